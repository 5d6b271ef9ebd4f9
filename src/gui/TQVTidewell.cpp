/*
 * Main window that holds one MDI sub-window per station the core announces, keyed by engine in
 * windows_, and passes the menu actions on to the core and the settings dialogs. A timer starts
 * the core once, shortly after the window is built. Minimising moves the program to the tray icon
 * when the desktop has one, and a tray click restores it. Closing asks for confirmation unless the
 * session is ending, then shuts the core down and saves the window's bounds; closed_ lets station
 * sub-windows close only from then on.
 */
#include "gui/TQVTidewell.h"

#include "gui/FormTranslator.h"
#include "gui/TFrSettings.h"
#include "gui/TFr_Email.h"
#include "gui/TFr_SetStation.h"
#include "gui/TFr_Station.h"
#include "lang/TLanguage.h"
#include "program/ProgramFace.h"
#include "program/StationRegistry.h"
#include "station/StationEngine.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>

TQVTidewell::TQVTidewell(ProgramFace& core, QWidget* parent)
    : QMainWindow(parent), core_(core), mdi_(new QMdiArea(this)),
      RTIcon(new QSystemTrayIcon(this)) {
    setObjectName(QStringLiteral("QVTidewell"));
    setCentralWidget(mdi_);
    setWindowTitle(core_.Caption());
    setMinimumSize(330, 200);
    buildMenu();
    TranslateComponent(core_.Language(), this);
    // The core chooses the window's place and size from the primary screen's available area.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QRect bounds = core_.MainWindowBounds(screen);
    move(bounds.topLeft());
    resize(bounds.size());
    RTIcon->setIcon(QIcon::fromTheme(QStringLiteral("audio-x-generic"),
                                     style()->standardIcon(QStyle::SP_MediaVolume)));
    RTIcon->setToolTip(core_.Caption());
    connect(RTIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            RestoreWindow();
    });
    connect(&core_, &ProgramFace::stationAdded, this, &TQVTidewell::addStationWindow);
    connect(&core_, &ProgramFace::stationRemoving, this, &TQVTidewell::removeStationWindow);
    connect(&core_, &ProgramFace::mailProgress, this, &TQVTidewell::ShowMailProgress);
    connect(&core_, &ProgramFace::mailProgressEnded, this, &TQVTidewell::CloseMailProgress);
    // Its first timeout calls InitProgram, which stops it, so it runs once.
    TimerNuclear.setInterval(100);
    connect(&TimerNuclear, &QTimer::timeout, this, &TQVTidewell::InitProgram);
    TimerNuclear.start();
}

TQVTidewell::~TQVTidewell() = default;

void TQVTidewell::buildMenu() {
    // The items stand on the menu bar itself, with their designed captions; the
    // language file translates them.
    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    QAction* add =
        menu->addAction(QStringLiteral("Добавить станцию"), this, &TQVTidewell::AddStationClick);
    add->setObjectName(QStringLiteral("AddStation"));
    menu->addSeparator()->setObjectName(QStringLiteral("N1"));
    QAction* settings = menu->addAction(QStringLiteral("Настройки программы"), this,
                                        &TQVTidewell::MainsettingsClick);
    settings->setObjectName(QStringLiteral("Mainsettings"));
    menu->addSeparator()->setObjectName(QStringLiteral("N2"));
    QAction* order = menu->addAction(QStringLiteral("Упорядочить"), this, &TQVTidewell::OrderClick);
    order->setObjectName(QStringLiteral("Order"));
}

// The first tick starts everything; from then on the core runs the main tick.
void TQVTidewell::InitProgram() {
    TimerNuclear.stop();
    core_.InitProgram();
    // showMinimized reaches OnMinimized through changeEvent, so the program starts in the tray.
    if (core_.StartsInTray())
        showMinimized();
}

void TQVTidewell::addStationWindow(StationEngine* engine) {
    auto* station = new TFr_Station(*engine, core_.Language());
    station->setWindowTitle(engine->Name());
    connect(station, &TFr_Station::settingsRequested, this, &TQVTidewell::EditStation);
    // The flags give a title and a minimise button, with no close or maximise button.
    QMdiSubWindow* sub = mdi_->addSubWindow(station, Qt::SubWindow | Qt::WindowTitleHint |
                                                         Qt::WindowMinimizeButtonHint);
    // A sub-window is never deleted by closing; removeStationWindow deletes it.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setFixedSize(sub->sizeHint());
    sub->show();
    // Placed after showing: the area would otherwise cascade it.
    sub->move(engine->WindowPos());
    // The filter records moves and refuses closes.
    sub->installEventFilter(this);
    // windows_ maps each engine to its sub-window; removal and lookup go through it.
    windows_[engine] = sub;
}

void TQVTidewell::removeStationWindow(StationEngine* engine) {
    const auto it = windows_.find(engine);
    if (it == windows_.end())
        return;
    QMdiSubWindow* sub = it->second;
    windows_.erase(it);
    // The filter is removed before the sub-window is taken out and deleted.
    sub->removeEventFilter(this);
    mdi_->removeSubWindow(sub);
    delete sub;
}

TFr_Station* TQVTidewell::StationWindow(StationEngine* engine) const {
    const auto it = windows_.find(engine);
    // Each sub-window holds the TFr_Station made in addStationWindow, so the cast holds.
    return it == windows_.end() ? nullptr : static_cast<TFr_Station*>(it->second->widget());
}

bool TQVTidewell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move)
        for (const auto& [engine, sub] : windows_)
            if (sub == watched)
                engine->MoveWindow(sub->pos());
    // A station window has one size; closing it is the station's delete button's job.
    if (event->type() == QEvent::Close && !closed_) {
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TQVTidewell::AddStationClick() {
    StationEngine* engine = core_.AddStation();
    if (!engine)
        return;
    // at expects the station's window to be registered already through stationAdded.
    QMdiSubWindow* sub = windows_.at(engine);
    const QSize area = mdi_->viewport()->size();
    // Centres the new window in the viewport: an 800 by 600 area and a 300 by 200 window give 250,
    // 200.
    sub->move((area.width() - sub->width()) / 2, (area.height() - sub->height()) / 2);
    EditStation(engine);
}

void TQVTidewell::EditStation(StationEngine* engine) {
    EditStationConfig(core_, *engine, this);
    // The dialog may rename the station or delete it; a station no longer in windows_ is skipped.
    if (QMdiSubWindow* sub = windows_.count(engine) ? windows_.at(engine) : nullptr)
        sub->widget()->setWindowTitle(engine->Name());
}

void TQVTidewell::MainsettingsClick() {
    EditSettings(core_, this);
    // The language may have changed, so the menu is translated again.
    TranslateComponent(core_.Language(), this);
}

void TQVTidewell::OrderClick() {
    QList<QSize> sizes;
    QList<QMdiSubWindow*> subs;
    for (StationEngine* engine : core_.StationList()) {
        QMdiSubWindow* sub = windows_.at(engine);
        subs << sub;
        sizes << sub->size();
    }
    // Positions come back in the same order as StationList, so places[i] belongs to subs[i].
    const QList<QPoint> places = OrderStation(sizes, mdi_->viewport()->width());
    for (int i = 0; i < subs.size(); ++i)
        subs[i]->move(places[i]);
}

void TQVTidewell::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        OnMinimized();
}

// Minimised, the program lives in the tray when the desktop has one.
void TQVTidewell::OnMinimized() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    RTIcon->show();
    // Hiding is put off until the state change has been handled.
    QTimer::singleShot(0, this, &QWidget::hide);
}

void TQVTidewell::RestoreWindow() {
    RTIcon->hide();
    showNormal();
    raise();
    activateWindow();
}

void TQVTidewell::ShowMailProgress(const QString& text, const QString& heading) {
    // No mail window is shown while the program is in the tray.
    if (RTIcon->isVisible())
        return;
    if (!mailWindow_)
        mailWindow_ = new TFr_Email(this);
    mailWindow_->Show(text, heading);
}

void TQVTidewell::CloseMailProgress() {
    if (mailWindow_)
        mailWindow_->close();
}

void TQVTidewell::SessionEnding() {
    // A session ending closes without the question.
    AskOnClose = false;
    close();
}

void TQVTidewell::closeEvent(QCloseEvent* event) {
    if (AskOnClose &&
        core_.Language().ShowDialog(QStringLiteral("Exit"), DialogType::Confirmation, {}, QString(),
                                    DialogButton::Yes | DialogButton::No) != DialogButton::Yes) {
        event->ignore();
        return;
    }
    // From here station sub-windows may close with the main window.
    closed_ = true;
    TimerNuclear.stop();
    core_.Shutdown();
    // The bounds are saved after the core has shut down.
    core_.SaveMainWindowBounds(QRect(pos(), size()));
    RTIcon->hide();
    event->accept();
}
