/*
 * Builds a station's fixed-size window and keeps it in step with its StationEngine. The engine's
 * changed signal calls refresh, which redraws through showAll only while the window can be seen,
 * and showEvent catches up when it appears again. showAll pulls the status word, buttons, name,
 * title, status line, format texts, buffer fill, detector bars and level from the engine. The
 * status colours, button faces, listen strip, buffer colour and bars remember what they last
 * showed, so a tick touches them only when they differ. The record, open and listen buttons call
 * the engine directly, the link button chooses start or stop from its face, and the settings
 * button is re-emitted as settingsRequested for the main window.
 */
#include "gui/TFr_Station.h"

#include "gui/LedMetterView.h"
#include "gui/QtColor.h"
#include "lang/TLanguage.h"
#include "station/StationEngine.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// One width shared by the name, title and status labels, the bar pixmaps and the LED meter image,
// so they line up in the column.
constexpr int kBarWidth = 286;
// Height of the silence and connection bar pixmaps painted in showBar.
constexpr int kBarHeight = 5;
// Height of the meter image asked from LedMetter for the reset, click and level pictures.
constexpr int kMeterHeight = 30;

// Gives the colour's "#rrggbb" name, the form a style sheet takes.
QString hex(quint32 c) {
    return ToQColor(c).name();
}

// A framed, centred label for one format value; the minimum width keeps the box from shrinking
// when its text is short or empty.
QLabel* formatField(QWidget* parent, const char* name, const QString& hint) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::StyledPanel);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(44);
    label->setToolTip(hint);
    return label;
}

// An auto-raised tool button whose icon comes from the parent's style.
QToolButton* button(QWidget* parent, const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    return b;
}

// The record face: a red dot, as recorders show it.
QIcon recordIcon() {
    // The pixmap starts filled transparent so that only the 11-pixel dot, inset 2.5 pixels on each
    // side, is drawn.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(220, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

} // namespace

// Order matters here: build creates the buttons that the connections below use, resetMeter clears
// the level state before the first showAll, and the size is fixed only after showAll has filled
// the widgets.
TFr_Station::TFr_Station(StationEngine& engine, TLanguage& language, QWidget* parent)
    : QWidget(parent), engine_(engine) {
    setObjectName(QStringLiteral("Fr_Station"));
    build(language);
    connect(&engine_, &StationEngine::changed, this, &TFr_Station::refresh);
    connect(SBLink, &QToolButton::clicked, this, &TFr_Station::SBLinkClick);
    // The record, open and listen buttons go straight to the engine; the window only redraws when
    // the engine reports a change.
    connect(SBR, &QToolButton::clicked, &engine_, &StationEngine::SBRClick);
    connect(SBOpen, &QToolButton::clicked, &engine_, &StationEngine::SBOpenClick);
    connect(SBListen, &QToolButton::clicked, &engine_, &StationEngine::SBListenClick);
    connect(SBSetting, &QToolButton::clicked, this, [this] { Q_EMIT settingsRequested(&engine_); });
    connect(&engine_, &StationEngine::meterReset, this, &TFr_Station::resetMeter);
    connect(ImgLed, &LedMetterView::clicked, this, &TFr_Station::ImgLedClick);
    // The connection bar is a plain label, so its clicks are caught through eventFilter.
    ImgConnect->installEventFilter(this);
    resetMeter();
    showAll();
    setFixedSize(sizeHint());
}

// Lays out one column: the status word and buttons, the station name, the title, the buffer and
// format row, the meter, the silence bar, the connection bar and the status line.
void TFr_Station::build(TLanguage& language) {
    PanStatus = new QLabel(this);
    PanStatus->setObjectName(QStringLiteral("PanStatus"));
    PanStatus->setAlignment(Qt::AlignCenter);
    // A fixed size keeps the buttons in place as the status word changes length.
    PanStatus->setFixedSize(96, 24);
    QFont bold = PanStatus->font();
    bold.setBold(true);
    PanStatus->setFont(bold);
    // Its colours come from the palette: the word pulses on every tick, and a style
    // sheet per tick cost more than the whole station.
    PanStatus->setAutoFillBackground(true);
    SBLink = button(this, "SBLink", QStyle::SP_MediaPlay);
    SBR = button(this, "SBR", QStyle::SP_MediaStop);
    SBSetting = button(this, "SBSetting", QStyle::SP_FileDialogDetailedView);
    SBOpen = button(this, "SBOpen", QStyle::SP_DirOpenIcon);
    // The listen button and its HDListen strip sit in one panel, so showButtons hides or shows
    // both together.
    PanListen = new QWidget(this);
    PanListen->setObjectName(QStringLiteral("PanListen"));
    SBListen = button(PanListen, "SBListen", QStyle::SP_MediaVolume);
    HDListen = new QWidget(PanListen);
    HDListen->setObjectName(QStringLiteral("HDListen"));
    // The strip's gradient is set in showButtons and tells whether the station is being listened
    // to.
    HDListen->setFixedSize(8, 20);
    auto* listen = new QHBoxLayout(PanListen);
    listen->setContentsMargins(0, 0, 0, 0);
    listen->setSpacing(1);
    listen->addWidget(SBListen);
    listen->addWidget(HDListen);

    auto* top = new QHBoxLayout;
    top->addWidget(PanStatus);
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(SBLink), static_cast<QWidget*>(SBR),
                       static_cast<QWidget*>(SBSetting), static_cast<QWidget*>(SBOpen), PanListen})
        top->addWidget(w);
    top->addStretch();

    LStation = new QLabel(this);
    LStation->setObjectName(QStringLiteral("LStation"));
    LStation->setFont(bold);
    LTitle = new QLabel(this);
    LTitle->setObjectName(QStringLiteral("LTitle"));
    for (QLabel* l : {LStation, LTitle}) {
        l->setFixedWidth(kBarWidth);
        // Plain text shows a name or title containing markup exactly as given.
        l->setTextFormat(Qt::PlainText);
    }

    GBuffer = new QProgressBar(this);
    GBuffer->setObjectName(QStringLiteral("GBuffer"));
    // The bar reads the engine's BufferFill on a 0 to 100 scale.
    GBuffer->setRange(0, 100);
    GBuffer->setTextVisible(false);
    GBuffer->setFixedSize(30, 20);
    E_InFreq = formatField(this, "E_InFreq", language.GetMessage(QStringLiteral("HintInFreq")));
    E_InBitrate =
        formatField(this, "E_InBitrate", language.GetMessage(QStringLiteral("HintInBitrate")));
    E_InCh = formatField(this, "E_InCh", language.GetMessage(QStringLiteral("HintInCh")));
    ImgTo = new QLabel(this);
    ImgTo->setObjectName(QStringLiteral("ImgTo"));
    // The arrow between input and output formats is shown or hidden by the status look.
    ImgTo->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(14, 14));
    ImgTo->setFixedWidth(16);
    E_OutFreq = formatField(this, "E_OutFreq", language.GetMessage(QStringLiteral("HintOutFreq")));
    E_OutBitrate =
        formatField(this, "E_OutBitrate", language.GetMessage(QStringLiteral("HintOutBitrate")));
    E_OutCh = formatField(this, "E_OutCh", language.GetMessage(QStringLiteral("HintOutCh")));
    auto* formats = new QHBoxLayout;
    formats->setSpacing(2);
    for (QWidget* w : {static_cast<QWidget*>(GBuffer), static_cast<QWidget*>(E_InFreq),
                       static_cast<QWidget*>(E_InBitrate), static_cast<QWidget*>(E_InCh),
                       static_cast<QWidget*>(ImgTo), static_cast<QWidget*>(E_OutFreq),
                       static_cast<QWidget*>(E_OutBitrate), static_cast<QWidget*>(E_OutCh)})
        formats->addWidget(w);

    ImgLed = new LedMetterView(this);
    ImgLed->setObjectName(QStringLiteral("ImgLed"));
    ImgLed->setToolTip(language.GetMessage(QStringLiteral("HintLevel")));
    ImgSilence = new QLabel(this);
    ImgSilence->setObjectName(QStringLiteral("ImgSilence"));
    ImgSilence->setToolTip(language.GetMessage(QStringLiteral("HintSilence")));
    ImgConnect = new QLabel(this);
    ImgConnect->setObjectName(QStringLiteral("ImgConnect"));
    ImgConnect->setToolTip(language.GetMessage(QStringLiteral("HintConnection")));
    LStatus = new QLabel(this);
    LStatus->setObjectName(QStringLiteral("LStatus"));
    LStatus->setFixedWidth(kBarWidth);
    LStatus->setTextFormat(Qt::PlainText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(3);
    column->addLayout(top);
    column->addWidget(LStation);
    column->addWidget(LTitle);
    column->addLayout(formats);
    column->addWidget(ImgLed);
    column->addWidget(ImgSilence);
    column->addWidget(ImgConnect);
    column->addWidget(LStatus);
}

// Whether drawing can be seen: shown, the program not minimised or in the tray, and some
// of the window inside the area and not covered by others.
bool TFr_Station::seen() const {
    return isVisible() && !window()->isMinimized() && !visibleRegion().isEmpty();
}

// refresh draws nothing while the window is hidden, so showing it redraws at once instead of
// waiting for the next tick.
void TFr_Station::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showAll();
}

// Runs on every tick: a window that cannot be seen does no drawing work and catches up
// on the first tick it can be seen again.
void TFr_Station::refresh() {
    if (seen())
        showAll();
}

// Texts are set on every call; the status colours, button faces, listen strip, buffer colour and
// bars first compare against what they last showed.
void TFr_Station::showAll() {
    showStatusWord();
    showButtons();
    LStation->setText(engine_.Labels().Station);
    LTitle->setText(engine_.Labels().Title);
    LStatus->setText(engine_.StatusLine());
    const FormatTexts& f = engine_.Formats();
    E_InFreq->setText(f.InFreq);
    E_InBitrate->setText(f.InBitrate);
    E_InCh->setText(f.InCh);
    E_OutFreq->setText(f.OutFreq);
    E_OutBitrate->setText(f.OutBitrate);
    E_OutCh->setText(f.OutCh);
    showBuffer();
    showBars();
    Show_Level();
}

// The chunk's colour changes only where the fill crosses into another of its three
// colours, not with the ticks.
void TFr_Station::showBuffer() {
    GBuffer->setValue(engine_.BufferFill());
    const quint32 color = engine_.BufferColorNow();
    // std::exchange stores the new colour and returns the old one; on the first call the old value
    // is empty, so the style sheet is always applied once.
    if (std::exchange(bufferColor_, color) != color)
        GBuffer->setStyleSheet(
            QStringLiteral("QProgressBar::chunk { background: %1; }").arg(hex(color)));
}

void TFr_Station::Show_Level() {
    // The free Show_Level works from the raw level and level_; when it yields no levels the meter
    // keeps its picture.
    if (const std::optional<MeterLevels> levels = ::Show_Level(true, engine_.RawLevel(), level_))
        ImgLed->Apply(LedMetter::Bars(engine_.Number(), kBarWidth, kMeterHeight, levels->left,
                                      levels->right));
}

// The connection bar answers a click as the meter does.
bool TFr_Station::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ImgConnect && event->type() == QEvent::MouseButtonPress)
        ImgLedClick();
    // The base class's answer is returned, so the press is not consumed here.
    return QWidget::eventFilter(watched, event);
}

void TFr_Station::resetMeter() {
    // Clearing level_ first makes the next level reading start from nothing.
    level_ = LevelState();
    ImgLed->Apply(LedMetter::Reset(engine_.Number(), kBarWidth, kMeterHeight));
}

void TFr_Station::ImgLedClick() {
    // The click picture is applied before the level state is cleared.
    ImgLed->Apply(LedMetter::Click(engine_.Number(), kBarWidth, kMeterHeight));
    level_ = LevelState();
}

void TFr_Station::showStatusWord() {
    const StatusLook& look = engine_.Look();
    const std::pair colors{look.Panel, look.Font};
    // statusColors_ starts empty, so the palette is set on the first call and then only when the
    // panel or font colour changes.
    if (std::exchange(statusColors_, colors) != colors) {
        QPalette palette = PanStatus->palette();
        palette.setColor(QPalette::Window, ToQColor(look.Panel));
        palette.setColor(QPalette::WindowText, ToQColor(look.Font));
        PanStatus->setPalette(palette);
    }
    // Comparing first spares the label a setText when the word is unchanged.
    if (PanStatus->text() != engine_.StatusWord())
        PanStatus->setText(engine_.StatusWord());
    ImgTo->setVisible(look.ShowsArrow);
}

void TFr_Station::showButtons() {
    SBLink->setEnabled(engine_.LinkEnabled());
    SBR->setEnabled(engine_.RecordEnabled());
    // Faces change with the state, not with every tick.
    if (SBLink->property("stopFace") != engine_.LinkShowsStop()) {
        SBLink->setProperty("stopFace", engine_.LinkShowsStop());
        SBLink->setIcon(style()->standardIcon(engine_.LinkShowsStop() ? QStyle::SP_MediaPause
                                                                      : QStyle::SP_MediaPlay));
    }
    if (SBR->property("stopFace") != engine_.RecordShowsStop()) {
        SBR->setProperty("stopFace", engine_.RecordShowsStop());
        SBR->setIcon(engine_.RecordShowsStop() ? style()->standardIcon(QStyle::SP_MediaStop)
                                               : recordIcon());
    }
    PanListen->setVisible(engine_.ListenVisible());
    const bool listening = engine_.Listening();
    // listening_ starts empty, so the strip gets its gradient on the first call and then only when
    // listening changes.
    if (std::exchange(listening_, listening) != listening)
        HDListen->setStyleSheet(
            QStringLiteral(
                "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);")
                .arg(listening ? "#00ff00" : "#ffffff", listening ? "#008000" : "#c0c0c0"));
}

void TFr_Station::showBars() {
    showBar(ImgSilence, silenceShown_, engine_.SilenceBarFor(kBarWidth));
    showBar(ImgConnect, connectShown_, engine_.ConnectionBarFor(kBarWidth));
}

// A bar's pixmap is painted only where it changed: between the old and the new width
// while its colours stay, all of it when they change.
void TFr_Station::showBar(QLabel* label, ShownBar& shown, const BarImage& bar) {
    // An identical image needs no painting.
    if (shown.bar == bar)
        return;
    // The pixmap is made on first use and reused afterwards.
    if (shown.pixmap.isNull())
        shown.pixmap = QPixmap(kBarWidth, kBarHeight);
    QPainter painter(&shown.pixmap);
    const BarImage* old = shown.bar ? &*shown.bar : nullptr;
    // A panel-coloured bar is drawn as the window's background over the whole pixmap.
    if (bar.PanelColor) {
        painter.fillRect(shown.pixmap.rect(), palette().color(QPalette::Window));
    } else if (old && !old->PanelColor && old->BarColor == bar.BarColor &&
               old->RestColor == bar.RestColor) {
        // With the same colours only the span between the two widths is painted: from old width
        // 100 to new 140 fills 100 to 140 with the bar colour, and from 100 to 60 fills 60 to 100
        // with the rest colour; clamping keeps the span within 0 and kBarWidth.
        const int from = std::clamp(std::min(old->Width, bar.Width), 0, kBarWidth);
        const int to = std::clamp(std::max(old->Width, bar.Width), 0, kBarWidth);
        painter.fillRect(from, 0, to - from, kBarHeight,
                         ToQColor(bar.Width > old->Width ? bar.BarColor : bar.RestColor));
    } else {
        // A first image, a change of colour or a change from the panel look repaints all of it:
        // the rest colour, then the bar from the left edge.
        painter.fillRect(shown.pixmap.rect(), ToQColor(bar.RestColor));
        painter.fillRect(0, 0, std::clamp(bar.Width, 0, kBarWidth), kBarHeight,
                         ToQColor(bar.BarColor));
    }
    // Painting is ended before the pixmap is handed to the label.
    painter.end();
    // The stored image is what the next call compares against.
    shown.bar = bar;
    label->setPixmap(shown.pixmap);
}

void TFr_Station::SBLinkClick() {
    // The button's stop face means the link is running, so a click stops it; otherwise it starts
    // it.
    if (engine_.LinkShowsStop())
        engine_.Link_Stop();
    else
        engine_.Link_Start();
}
