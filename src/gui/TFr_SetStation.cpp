/*
 * Builds the station properties dialog. It holds text fields, a start mode, recording compression,
 * file deletion, detector sliders and commands to run on detector events. EditStationConfig
 * creates the dialog and loads a StationConfig through FillParm and the StationEditor; after that,
 * each user action (a codec choice, save or delete) goes to that editor, and the dialog shows what
 * comes back. The exec result is a StationChange, and it is passed back to the StationEngine
 * together with the editor's edit state. Radio choices live in QButtonGroups whose ids are item
 * positions, so a checked id of -1 means nothing is selected.
 */
#include "gui/TFr_SetStation.h"

#include "gui/FormBuilding.h"
#include "gui/FormTranslator.h"
#include "lang/TLanguage.h"
#include "program/ProgramFace.h"
#include "station/StationEngine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A group of radio buttons, as one control: its title and items by position.
QGroupBox* radioGroup(QWidget* parent, const char* name, const QString& title,
                      const QStringList& items, QButtonGroup** buttons, int columns = 1) {
    auto* box = named(new QGroupBox(title, parent), name);
    box->setProperty("radioGroup", true);
    *buttons = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    // Items fill columns top to bottom, and rows is the ceiling of items over columns. For
    // example, 5 items in 2 columns give 3 rows: items 0 to 2 go to column 0 and items 3 and 4 to
    // column 1.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], box);
        // Object names count from 1 (RGMode_1, ...), while button ids count from 0.
        radio->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i + 1));
        (*buttons)->addButton(radio, i);
        grid->addWidget(radio, i % rows, i / rows);
    }
    return box;
}

QSlider* slider(QWidget* parent, const char* name, int min, int max, int step = 1) {
    auto* s = named(new QSlider(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setSingleStep(step);
    // The page step equals the single step, so a click on the groove moves no further than an
    // arrow key. SlidConnect moves by 5 either way.
    s->setPageStep(step);
    s->setMinimumWidth(160);
    return s;
}

// Creates the value label and returns it through label; slidersChanged fills in its text later.
QGroupBox* sliderGroup(QWidget* parent, const char* name, const QString& title, QSlider* s,
                       QLabel** label, const char* labelName) {
    auto* box = named(new QGroupBox(title, parent), name);
    *label = named(new QLabel(box), labelName);
    (*label)->setMinimumWidth(56);
    auto* row = new QHBoxLayout(box);
    row->addWidget(s, 1);
    row->addWidget(*label);
    return box;
}

} // namespace

// editor_ is built from core.EditStation() before build() runs. FillParm and every handler rely on
// it.
TFr_SetStation::TFr_SetStation(ProgramFace& core, QWidget* parent)
    : QDialog(parent), core_(core), editor_(core.EditStation()) {
    setObjectName(QStringLiteral("Fr_SetStation"));
    setWindowTitle(QStringLiteral("Свойства канала"));
    build();
}

void TFr_SetStation::build() {
    auto* columns = new QHBoxLayout;
    columns->addWidget(buildLeft());
    columns->addWidget(buildRight());
    PanDel = named(new QWidget(this), "PanDel");
    // The filled background carries the colour that FillParm sets to show whether deletion is
    // allowed.
    PanDel->setAutoFillBackground(true);
    SBDelete = named(new QPushButton(QStringLiteral("Удалить"), PanDel), "SBDelete");
    SBDelete->setToolTip(
        QStringLiteral("Удаление канала возможно только при полной остановке потока"));
    auto* del = new QHBoxLayout(PanDel);
    del->setContentsMargins(4, 4, 4, 4);
    del->addWidget(SBDelete);
    SBSave = named(new QPushButton(QStringLiteral("Сохранить параметры"), this), "SBSave");
    SBCancel = named(new QPushButton(QStringLiteral("Отменить"), this), "SBCancel");
    SBSave->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PanDel);
    buttons->addStretch();
    buttons->addWidget(SBSave);
    buttons->addWidget(SBCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);

    // Copies the trimmed channel name into the folder field, replacing what was there.
    connect(SBCopy, &QPushButton::clicked, this,
            [this] { ERoot->setText(EName->text().trimmed()); });
    // A change of rate or channels asks the editor for new codec lists. idClicked fires only on
    // user clicks, not on setChecked, so FillParm calls FillCodecs itself.
    connect(rates_, &QButtonGroup::idClicked, this, &TFr_SetStation::FillCodecs);
    connect(stereo_, &QButtonGroup::idClicked, this, &TFr_SetStation::FillCodecs);
    // activated fires only on user choice, so showCodecs can rebuild CBDriver without re-entering
    // this handler.
    connect(CBDriver, &QComboBox::activated, this, &TFr_SetStation::CBDriverChange);
    // toggled also fires on setChecked, so SetSaveFiles and this handler agree on visibility.
    connect(CBSaveFiles, &QCheckBox::toggled, this, [this](bool on) {
        RXSaveFiles->setVisible(on);
        LabSaveFiles->setVisible(on);
    });
    // All four sliders share one handler, which refreshes every value label and the enabled state
    // of the command fields.
    for (QSlider* s : {SlidSilence, SlidNoSilence, SlideValue, SlidConnect})
        connect(s, &QSlider::valueChanged, this, &TFr_SetStation::slidersChanged);
    connect(SBSave, &QPushButton::clicked, this, &TFr_SetStation::SBSaveClick);
    connect(SBCancel, &QPushButton::clicked, this, [this] { done(int(StationChange::Cancelled)); });
    connect(SBDelete, &QPushButton::clicked, this, &TFr_SetStation::SBDeleteClick);
}

QWidget* TFr_SetStation::buildLeft() {
    auto* left = new QWidget(this);
    // Each edit under its label, as a labelled edit shows it.
    auto* form = new QVBoxLayout;
    form->setSpacing(2);
    // Creates the edit, puts a buddy label above it, and adds both to the column. A given field,
    // such as a row that holds the edit, is added in the edit's place.
    auto edit = [&](QLineEdit*& e, const char* name, const char* labelName, const QString& text,
                    QWidget* field = nullptr) {
        e = named(new QLineEdit(left), name);
        e->setMinimumWidth(360);
        auto* label = named(new QLabel(text, left), labelName);
        label->setBuddy(e);
        form->addWidget(label);
        form->addWidget(field ? field : e);
    };
    // Made before the folder edit because it is passed in as that edit's field. The layout below
    // moves ERoot into it.
    auto* rootRow = new QWidget(left);
    edit(EName, "EName", "LEName", QStringLiteral("Название канала"));
    edit(ERoot, "ERoot", "LERoot",
         QStringLiteral("Папка для хранения файлов (в формате имени файла RR)"), rootRow);
    // Made after the folder edit, so that Tab reaches it there and not before the name.
    SBCopy = named(new QPushButton(left), "SBCopy");
    SBCopy->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    SBCopy->setToolTip(QStringLiteral("Название канала → папка"));
    auto* rootLayout = new QHBoxLayout(rootRow);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(ERoot);
    rootLayout->addWidget(SBCopy);
    edit(EURL, "EURL", "LEURL", QStringLiteral("Адрес канала (URL)"));
    edit(EBCCMail, "EBCCMail", "LEBCCMail",
         QStringLiteral("Список адресов (через ; ) для отправки дублирующих сообщений"));
    RGMode = radioGroup(left, "RGMode", QStringLiteral("Запуск канала"),
                        {QStringLiteral("Не соединяться (ручное управление)"),
                         QStringLiteral("Не записывать (только детектор тишины)"),
                         QStringLiteral("Начинать запись")},
                        &modes_);
    GBAcm = named(new QGroupBox(QStringLiteral("Сжатие записи"), left), "GBAcm");
    CBDriver = named(new QComboBox(GBAcm), "CBDriver");
    CBCodec = named(new QComboBox(GBAcm), "CBCodec");
    QStringList rates;
    // Labels come from SampleRateFromIndex, so each button id equals its sample-rate index.
    for (int i = 0; i < kSampleRateCount; ++i)
        rates << QString::number(SampleRateFromIndex(i));
    RGFreq = radioGroup(GBAcm, "RGFreq", QStringLiteral("Частота дискретизации (Bitrate)"), rates,
                        &rates_, 2);
    RGStereo = radioGroup(GBAcm, "RGStereo", QStringLiteral("Stereo/Mono"),
                          {QStringLiteral("Mono"), QStringLiteral("Stereo")}, &stereo_);
    auto* acm = new QFormLayout(GBAcm);
    acm->addRow(named(new QLabel(QStringLiteral("Драйвер"), GBAcm), "LCBDriver"), CBDriver);
    acm->addRow(named(new QLabel(QStringLiteral("Качество"), GBAcm), "LCBCodec"), CBCodec);
    auto* radios = new QHBoxLayout;
    radios->addWidget(RGFreq);
    radios->addWidget(RGStereo);
    acm->addRow(radios);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(form);
    column->addWidget(RGMode);
    column->addWidget(GBAcm);
    column->addStretch();
    return left;
}

QWidget* TFr_SetStation::buildRight() {
    auto* right = new QWidget(this);
    auto* files = named(new QGroupBox(QStringLiteral("Удаление файлов"), right), "GBSaveFiles");
    CBSaveFiles = named(new QCheckBox(QStringLiteral("Удалять через"), files), "CBSaveFiles");
    RXSaveFiles = named(new QSpinBox(files), "RXSaveFiles");
    // Deletion age is 1 to 999 days. Off is expressed by CBSaveFiles, not by this value.
    RXSaveFiles->setRange(1, 999);
    LabSaveFiles = named(new QLabel(QStringLiteral("дней"), files), "LabSaveFiles");
    auto* filesRow = new QHBoxLayout(files);
    filesRow->addWidget(CBSaveFiles);
    filesRow->addWidget(RXSaveFiles);
    filesRow->addWidget(LabSaveFiles);
    filesRow->addStretch();
    SlidSilence = slider(right, "SlidSilence", 0, 30);
    SlidNoSilence = slider(right, "SlidNoSilence", 1, 30);
    // Level range is -42 to -1, shown as text by StationEditor::LevelText.
    SlideValue = slider(right, "SlideValue", -42, -1);
    // Range 0 to 120 in steps of 5. At 0, slidersChanged disables the break and restore commands.
    SlidConnect = slider(right, "SlidConnect", 0, 120, 5);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(files);
    column->addWidget(sliderGroup(right, "GBSilence", QStringLiteral("Детектор тишины"),
                                  SlidSilence, &LabSilence, "LabSilence"));
    column->addWidget(sliderGroup(right, "GBNoSilence", QStringLiteral("Детектор нетишины"),
                                  SlidNoSilence, &LabNoSilence, "LabNoSilence"));
    column->addWidget(sliderGroup(right, "GBLevel", QStringLiteral("Уровень детектора тишины"),
                                  SlideValue, &LabSlidValue, "LabSlidValue"));
    column->addWidget(sliderGroup(right, "GBConnect", QStringLiteral("Детектор соединения"),
                                  SlidConnect, &LabSlidConnect, "LabSlidConnect"));
    auto* exec = named(new QGroupBox(QStringLiteral("Выполнить при"), right), "GBExec");
    auto* execForm = new QFormLayout(exec);
    // Adds one command row: an edit with a browse button beside it, labelled in the form.
    auto command = [&](QLineEdit*& e, const char* name, const char* labelName,
                       const QString& text) {
        e = named(new QLineEdit(exec), name);
        e->setMinimumWidth(150);
        auto* browse = new QToolButton(exec);
        browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        // e is a reference to the member pointer, already set above. Capturing it by value copies
        // the widget pointer into the lambda.
        connect(browse, &QToolButton::clicked, this, [this, e] {
            const QString file = QFileDialog::getOpenFileName(
                this, QString(), e->text(),
                core_.Language().GetMessage(QStringLiteral("FilterPrograms")));
            if (!file.isEmpty())
                e->setText(file);
        });
        auto* row = new QWidget(exec);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(e);
        layout->addWidget(browse);
        auto* label = named(new QLabel(text, exec), labelName);
        label->setBuddy(e);
        execForm->addRow(label, row);
    };
    command(FEBreak, "FEBreak", "LFEBreak", QStringLiteral("Обрыве соединения"));
    command(FERConnect, "FERConnect", "LFERConnect", QStringLiteral("Восстановлении соед."));
    command(FESilence, "FESilence", "LFESilence", QStringLiteral("Тишине в канале"));
    command(FENoSilence, "FENoSilence", "LFENoSilence", QStringLiteral("Восстановлении звука"));
    column->addWidget(exec);
    column->addStretch();
    return right;
}

void TFr_SetStation::FillParm(int index, int number, bool deletable, const StationConfig& record) {
    // Translation runs each time the dialog is filled, before the values are set.
    TranslateComponent(core_.Language(), this);
    const StationForm f = editor_.FillParm(index, number, deletable, record);
    EName->setText(f.name);
    ERoot->setText(f.folder);
    EURL->setText(f.url);
    EBCCMail->setText(f.bccMail);
    FEBreak->setText(f.eBreak);
    FERConnect->setText(f.eRestore);
    FESilence->setText(f.eSilence);
    FENoSilence->setText(f.eNoSilence);
    SlidSilence->setValue(f.silence);
    SlidNoSilence->setValue(f.noSilence);
    SlideValue->setValue(f.level);
    SlidConnect->setValue(f.connect);
    // setValue emits valueChanged only on a change, so the labels are refreshed here. SlidSilence
    // already sits at 0, so loading 0 would otherwise leave its label empty and the silence
    // commands enabled.
    slidersChanged();
    // button() returns null for an id outside the group, and the previous choice then stays.
    if (QAbstractButton* b = rates_->button(f.rateIndex))
        b->setChecked(true);
    if (QAbstractButton* b = stereo_->button(f.stereoIndex))
        b->setChecked(true);
    // Codec lists depend on the rate and channels, so they are fetched only after those buttons
    // are set.
    FillCodecs();
    // 0 days stands for no deletion.
    SetSaveFiles(f.saveFiles ? f.saveDays : 0);
    PanDel->setStyleSheet(deletable ? QStringLiteral("background: #800000;")
                                    : QStringLiteral("background: #c0c0c0;"));
    SBDelete->setEnabled(deletable);
    // An exclusive group cannot have every button unchecked. Turning exclusivity off lets all of
    // them clear when f.mode matches none, for example -1.
    modes_->setExclusive(false);
    for (QAbstractButton* b : modes_->buttons())
        b->setChecked(modes_->id(b) == f.mode);
    modes_->setExclusive(true);
    // Otherwise the dialog would hand the focus to its default button, Save.
    EName->setFocus();
}

void TFr_SetStation::SetSaveFiles(int days) {
    CBSaveFiles->setChecked(days > 0);
    // When deletion is off, the spin box keeps 90, so checking the box later starts at 90 days.
    RXSaveFiles->setValue(days > 0 ? days : 90);
    RXSaveFiles->setVisible(days > 0);
    LabSaveFiles->setVisible(days > 0);
}

void TFr_SetStation::FillCodecs() {
    // checkedId is -1 when no button in the group is checked, and it is passed to the editor as
    // is.
    showCodecs(editor_.FillCodecs(rates_->checkedId(), stereo_->checkedId()));
}

void TFr_SetStation::CBDriverChange() {
    // Index -1 means the combo box is empty, with no driver name to ask about.
    if (CBDriver->currentIndex() >= 0)
        showCodecs(editor_.CBDriverChange(CBDriver->currentText(), rates_->checkedId(),
                                          stereo_->checkedId()));
}

void TFr_SetStation::showCodecs(const StationEditor::CodecLists& lists) {
    CBDriver->clear();
    CBDriver->addItems(lists.drivers);
    CBDriver->setCurrentIndex(lists.driver);
    CBCodec->clear();
    CBCodec->addItems(lists.formats);
    CBCodec->setCurrentIndex(lists.format);
    // When the codec follows the stream, rate and channels are fixed, so their radio groups are
    // disabled.
    RGFreq->setEnabled(!lists.followsStream);
    RGStereo->setEnabled(!lists.followsStream);
}

void TFr_SetStation::slidersChanged() {
    LabSilence->setText(StationEditor::SecondsText(SlidSilence->value()));
    LabNoSilence->setText(StationEditor::SecondsText(SlidNoSilence->value()));
    LabSlidValue->setText(StationEditor::LevelText(SlideValue->value()));
    LabSlidConnect->setText(StationEditor::SecondsText(SlidConnect->value()));
    // Silence commands need the silence detector on (a value above 0), and the no-silence command
    // follows the same switch. Break and restore likewise follow the connection detector.
    FESilence->setEnabled(SlidSilence->value() > 0);
    FENoSilence->setEnabled(FESilence->isEnabled());
    FEBreak->setEnabled(SlidConnect->value() > 0);
    FERConnect->setEnabled(FEBreak->isEnabled());
}

StationForm TFr_SetStation::Form() const {
    StationForm f;
    f.name = EName->text();
    f.folder = ERoot->text();
    f.url = EURL->text();
    f.bccMail = EBCCMail->text();
    // -1 when no mode is checked, as after FillParm with an unmatched mode.
    f.mode = modes_->checkedId();
    // An empty name when the combo box has no selection.
    f.driver = CBDriver->currentIndex() >= 0 ? CBDriver->currentText() : QString();
    f.format = CBCodec->currentIndex() >= 0 ? CBCodec->currentText() : QString();
    f.rateIndex = rates_->checkedId();
    f.stereoIndex = stereo_->checkedId();
    f.silence = SlidSilence->value();
    f.noSilence = SlidNoSilence->value();
    f.level = SlideValue->value();
    f.connect = SlidConnect->value();
    f.saveFiles = CBSaveFiles->isChecked();
    // Read even when deletion is off, so it holds the last value or 90.
    f.saveDays = RXSaveFiles->value();
    f.eBreak = FEBreak->text();
    f.eRestore = FERConnect->text();
    f.eSilence = FESilence->text();
    f.eNoSilence = FENoSilence->text();
    return f;
}

void TFr_SetStation::SBSaveClick() {
    // Refused keeps the dialog open; any other StationChange becomes exec's result.
    if (const StationChange result = editor_.SBSaveClick(Form()); result != StationChange::Refused)
        done(int(result));
}

void TFr_SetStation::SBDeleteClick() {
    // Closes with Cancelled once the editor accepts the deletion. A refused delete leaves the
    // dialog open.
    if (editor_.SBDeleteClick())
        done(int(StationChange::Cancelled));
}

StationChange EditStationConfig(ProgramFace& core, StationEngine& station, QWidget* parent) {
    TFr_SetStation dialog(core, parent);
    dialog.FillParm(station.Index(), station.Number(), station.Deletable(), station.Config());
    // exec's int is cast back to StationChange. Closing from the title bar gives QDialog's 0,
    // which is cast as is.
    const auto result = StationChange(dialog.exec());
    // In every case, cancel included, the station gets the result, the editor's edit state and the
    // output device choice.
    station.SettingsEdited(result, dialog.Editor().Edited(), core.OutputDeviceChosen());
    return result;
}
