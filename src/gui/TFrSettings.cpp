/*
 * Builds the global settings dialog in two columns, fills it from the SettingsForm that the
 * SettingsEditor returns, and gathers the controls back into a SettingsForm to save or to send a
 * test mail. Construction runs FormCreate, which creates every control through buildLeft and
 * buildRight, wires their signals, and only then translates the dialog and loads the values. Save
 * hands Form() to the editor and closes with 1 only if the editor accepts it; Cancel closes with
 * -1. EditSettings runs the dialog modally and reports to ProgramFace whether the operator saved.
 */
#include "gui/TFrSettings.h"

#include "gui/FormBuilding.h"
#include "gui/FormTranslator.h"
#include "gui/TemplatePreview.h"
#include "program/ProgramFace.h"
#include "settings/TSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared tooltip for the numeric fields where the value 0 switches the feature off.
const QString kDisableHint = QStringLiteral("0 - Disable (выключен )");
const QString kShowPassHint =
    QStringLiteral("Check to show password\nВключите, чтобы показать пароль");

// Creates a named spin box limited to [min, max]. QSpinBox clamps later values into that range, so
// a stored value of 70000 in a 1..65535 box shows as 65535.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max) {
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(min, max);
    return s;
}

// Password edits stay masked until their show box is checked.
QLineEdit* passwordEdit(QWidget* parent, const char* name) {
    auto* e = named(new QLineEdit(parent), name);
    e->setEchoMode(QLineEdit::Password);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return e;
}

// The box that shows a password in clear stands where the edit's label would.
void showPasswordBox(QLineEdit* edit, QCheckBox* show) {
    show->setToolTip(kShowPassHint);
    // The edit is the connection's context object, so the connection ends with it. Unchecking the
    // box masks the text again.
    QObject::connect(show, &QCheckBox::toggled, edit, [edit](bool clear) {
        edit->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
    });
}

// Makes a label whose mnemonic moves focus to buddy, which may be an edit, a spin box or a combo
// box.
QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* l = named(new QLabel(text, parent), name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

// editor_ is built from core.EditSettings() in the initializer list, before FormCreate runs.
// FullScreenParm, at the end of FormCreate, reads from it.
TFrSettings::TFrSettings(ProgramFace& core, QWidget* parent)
    : QDialog(parent), core_(core), editor_(core.EditSettings()) {
    setObjectName(QStringLiteral("FrSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    FormCreate();
}

void TFrSettings::FormCreate() {
    auto* columns = new QHBoxLayout;
    columns->addWidget(buildLeft());
    columns->addWidget(buildRight());
    SBSave = named(new QPushButton(QStringLiteral("Сохранить параметры"), this), "SBSave");
    SBCancel = named(new QPushButton(QStringLiteral("Отменить"), this), "SBCancel");
    // As the default button, Save is pressed by Enter in any line edit of the dialog.
    SBSave->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SBSave);
    buttons->addWidget(SBCancel);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);

    // These connections need the controls made in buildLeft and buildRight, so they come after
    // both.
    connect(SlidBuffer, &QSlider::valueChanged, this, &TFrSettings::SlidBufferChange);
    // Toggling SSL replaces the port in RxPort with the one SettingsEditor::CBUseSSLClick returns
    // for the new state, so a port typed by hand is lost.
    connect(CBUseSSL, &QCheckBox::clicked, this,
            [this](bool on) { RxPort->setValue(SettingsEditor::CBUseSSLClick(on)); });
    // The autostart choice goes to the editor at once, not only on save. clicked fires only on
    // user action, not on setChecked, so loading the value in FullScreenParm does not call the
    // editor.
    connect(CBAutoStart, &QCheckBox::clicked, this,
            [this](bool on) { editor_.CBAutoStartClick(on); });
    // activated fires only on user choice. The clear, addItems and setCurrentIndex calls in
    // FullScreenParm and CB_LanguageChange therefore do not re-enter the handler.
    connect(CB_Language, &QComboBox::activated, this, &TFrSettings::CB_LanguageChange);
    connect(SBRootBrowse, &QToolButton::clicked, this, [this] {
        // The folder dialog opens at the current text. An empty result means the operator
        // cancelled, and the field is kept.
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), DERoot->text());
        if (!dir.isEmpty())
            DERoot->setText(dir);
    });
    connect(SBTestFileName, &QToolButton::clicked, this, &TFrSettings::SBTestFileNameClick);
    connect(SBTestMSG, &QPushButton::clicked, this, &TFrSettings::SBTestMSGClick);
    connect(SBSave, &QPushButton::clicked, this, &TFrSettings::SBSaveClick);
    // EditSettings counts any result other than 1 as not saved.
    connect(SBCancel, &QPushButton::clicked, this, [this] { done(-1); });

    // Runs once every control exists, so all of them get translated text; the values are loaded
    // last.
    TranslateComponent(core_.Language(), this);
    FullScreenParm();
}

QWidget* TFrSettings::buildLeft() {
    auto* left = new QWidget(this);
    auto* device = named(new QGroupBox(QStringLiteral("Прослушка сигнала"), left), "GBDevice");
    CBDevice = named(new QComboBox(device), "CBDevice");
    (new QVBoxLayout(device))->addWidget(CBDevice);

    auto* root =
        named(new QGroupBox(QStringLiteral("Корневая папка для записи станций"), left), "GBRoot");
    DERoot = named(new QLineEdit(root), "DERoot");
    DERoot->setMinimumWidth(280);
    SBRootBrowse = named(new QToolButton(root), "SBRootBrowse");
    SBRootBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    EFileNames = named(new QLineEdit(root), "EFileNames");
    SBTestFileName = named(new QToolButton(root), "SBTestFileName");
    SBTestFileName->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SBTestFileName->setToolTip(QStringLiteral("Проверить имя файла"));
    CBRemEmpDir = named(new QCheckBox(QStringLiteral("Удалять пустые папки"), root), "CBRemEmpDir");
    auto* rootGrid = new QGridLayout(root);
    rootGrid->addWidget(DERoot, 0, 0);
    rootGrid->addWidget(SBRootBrowse, 0, 1);
    rootGrid->addWidget(
        label(root, "LEFileNames", QStringLiteral("Формирование имени файла"), EFileNames), 1, 0, 1,
        2);
    rootGrid->addWidget(EFileNames, 2, 0);
    rootGrid->addWidget(SBTestFileName, 2, 1);
    rootGrid->addWidget(CBRemEmpDir, 3, 0, 1, 2);

    auto* buffer = named(new QGroupBox(QStringLiteral("Размер буфера"), left), "GBBuffer");
    SlidBuffer = named(new QSlider(Qt::Horizontal, buffer), "SlidBuffer");
    // Buffer range is 5 to 300. LabBuffer shows the value as text and is kept current by
    // SlidBufferChange.
    SlidBuffer->setRange(5, 300);
    LabBuffer = named(new QLabel(buffer), "LabBuffer");
    LabBuffer->setMinimumWidth(64);
    auto* bufferRow = new QHBoxLayout(buffer);
    bufferRow->addWidget(SlidBuffer, 1);
    bufferRow->addWidget(LabBuffer);

    CBInTray = named(new QCheckBox(QStringLiteral("Запуск программы свернуто"), left), "CBInTray");
    CBAutoStart = named(new QCheckBox(QStringLiteral("Запуск с системой"), left), "CBAutoStart");
    // 0 to 1024 MB, where 0 turns the low-space notice off, as the tooltip says.
    EAvailable = spin(left, "EAvailable", 0, 1024);
    EAvailable->setToolTip(kDisableHint);
    CB_Language = named(new QComboBox(left), "CB_Language");
    // Labels over their fields: long captions never squeeze the fields.
    auto* rest = new QGridLayout;
    rest->addWidget(label(left, "LEAvailable",
                          QStringLiteral("Уведомлять о недостатке места менее (MB)"), EAvailable),
                    0, 0, 1, 2);
    rest->addWidget(EAvailable, 1, 0);
    rest->addWidget(label(left, "LCB_Language", QStringLiteral("Language"), CB_Language), 2, 0, 1,
                    2);
    rest->addWidget(CB_Language, 3, 0);
    // Column 1 takes the spare width, so the fields in column 0 keep their own size while the
    // labels span both columns.
    rest->setColumnStretch(1, 1);

    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    // Sets the top-to-bottom order of the left column; the language and space fields come under
    // these.
    for (QWidget* w : std::initializer_list<QWidget*>{device, root, buffer, CBInTray, CBAutoStart})
        column->addWidget(w);
    column->addLayout(rest);
    column->addStretch();
    return left;
}

QWidget* TFrSettings::buildRight() {
    auto* right = new QWidget(this);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildMail(right));
    column->addWidget(buildHttp(right));
    column->addStretch();
    return right;
}

QWidget* TFrSettings::buildMail(QWidget* parent) {
    auto* mail = named(new QGroupBox(QStringLiteral("Отправка сообщений"), parent), "GBMail");
    EResp = named(new QLineEdit(mail), "EResp");
    ESender = named(new QLineEdit(mail), "ESender");
    ESMTP = named(new QLineEdit(mail), "ESMTP");
    // Unlike the HTTP port, the mail port cannot be 0; its range starts at 1.
    RxPort = spin(mail, "RxPort", 1, 65535);
    CBUseSSL = named(new QCheckBox(QStringLiteral("Использовать SSL"), mail), "CBUseSSL");
    CBVerifyCert =
        named(new QCheckBox(QStringLiteral("Проверять сертификат сервера"), mail), "CBVerifyCert");
    CBAuth = named(new QCheckBox(QStringLiteral("Требуется авторизация"), mail), "CBAuth");
    EUser = named(new QLineEdit(mail), "EUser");
    EPass = passwordEdit(mail, "EPass");
    CBShowPass = named(new QCheckBox(QStringLiteral("Пароль"), mail), "CBShowPass");
    SBTestMSG =
        named(new QPushButton(QStringLiteral("Проверить отправку сообщения"), mail), "SBTestMSG");
    auto* form = new QFormLayout(mail);
    form->addRow(label(mail, "LEResp", QStringLiteral("Получатель"), EResp), EResp);
    form->addRow(label(mail, "LESender", QStringLiteral("Отправитель"), ESender), ESender);
    form->addRow(label(mail, "LESMTP", QStringLiteral("SMTP Host"), ESMTP), ESMTP);
    form->addRow(label(mail, "LRxPort", QStringLiteral("Порт"), RxPort), RxPort);
    form->addRow(CBUseSSL);
    form->addRow(CBVerifyCert);
    form->addRow(CBAuth);
    form->addRow(label(mail, "LEUser", QStringLiteral("Пользователь"), EUser), EUser);
    // The show box goes in the label column of the password row.
    showPasswordBox(EPass, CBShowPass);
    form->addRow(CBShowPass, EPass);
    form->addRow(SBTestMSG);
    return mail;
}

QWidget* TFrSettings::buildHttp(QWidget* parent) {
    auto* http = named(new QGroupBox(QStringLiteral("Сервер HTTP"), parent), "GBHTTP");
    // 0 turns the HTTP server off; the tooltip notes that a change takes effect only after a
    // restart.
    EHTTPPort = spin(http, "EHTTPPort", 0, 65535);
    EHTTPPort->setToolTip(kDisableHint + QStringLiteral("\nNeed restart (требуется перезапуск)"));
    CBHTTPEnableClear = named(new QCheckBox(QStringLiteral("Разрешить сброс счетчиков"), http),
                              "CBHTTPEnableClear");
    EHTTPUser = named(new QLineEdit(http), "EHTTPUser");
    EHTTPUser->setToolTip(QStringLiteral("Разрешить вход только по имени и паролю"));
    EHTTPPass = passwordEdit(http, "EHTTPPass");
    CBHTTPShowPass = named(new QCheckBox(QStringLiteral("Пароль"), http), "CBHTTPShowPass");
    EHTTPRefresh = spin(http, "EHTTPRefresh", 0, 600);
    EHTTPRefresh->setToolTip(kDisableHint);
    // A shared minimum width keeps the four HTTP fields the same width.
    for (QWidget* w :
         std::initializer_list<QWidget*>{EHTTPPort, EHTTPUser, EHTTPPass, EHTTPRefresh})
        w->setMinimumWidth(160);
    auto* form = new QFormLayout(http);
    form->addRow(label(http, "LEHTTPPort", QStringLiteral("Порт"), EHTTPPort), EHTTPPort);
    form->addRow(CBHTTPEnableClear);
    form->addRow(label(http, "LEHTTPUser", QStringLiteral("Пользователь"), EHTTPUser), EHTTPUser);
    showPasswordBox(EHTTPPass, CBHTTPShowPass);
    form->addRow(CBHTTPShowPass, EHTTPPass);
    form->addRow(label(http, "LEHTTPRefresh",
                       QStringLiteral("Обновлять главную страницу каждые (сек)"), EHTTPRefresh),
                 EHTTPRefresh);
    return http;
}

void TFrSettings::FullScreenParm() {
    // Loads the editor's snapshot into the controls. Each combo box is cleared before its items
    // are added, so reloading does not duplicate entries, and its index is set only once the items
    // exist.
    const SettingsForm f = editor_.FullScreenParm();
    CB_Language->clear();
    CB_Language->addItems(f.languages);
    CB_Language->setCurrentIndex(f.language);
    SlidBuffer->setValue(f.buffer);
    // setValue emits valueChanged only when the value changes, so the label is refreshed here.
    // setRange(5, 300) already moved the slider from 0 to 5 before it was connected, so a stored
    // buffer of 5 would otherwise leave LabBuffer empty.
    SlidBufferChange();
    DERoot->setText(f.root);
    EFileNames->setText(f.fileNames);
    CBRemEmpDir->setChecked(f.remEmpDir);
    EResp->setText(f.responser);
    ESender->setText(f.sender);
    ESMTP->setText(f.smtp);
    RxPort->setValue(f.mailPort);
    // setChecked does not emit clicked, so loading useSSL leaves the loaded mail port alone.
    CBUseSSL->setChecked(f.useSSL);
    CBVerifyCert->setChecked(f.verifyCert);
    CBAuth->setChecked(f.auth);
    EUser->setText(f.mailUser);
    EPass->setText(f.mailPass);
    CBInTray->setChecked(f.inTray);
    CBAutoStart->setChecked(f.autoStart);
    EHTTPPort->setValue(f.httpPort);
    CBHTTPEnableClear->setChecked(f.httpEnableClear);
    EHTTPUser->setText(f.httpUser);
    EHTTPPass->setText(f.httpPass);
    EHTTPRefresh->setValue(f.httpRefresh);
    EAvailable->setValue(f.available);
    CBDevice->clear();
    CBDevice->addItems(f.devices);
    CBDevice->setCurrentIndex(f.device);
}

// Reads every control back. The device list is returned whole with the chosen index, and each
// index is -1 when its combo box is empty.
SettingsForm TFrSettings::Form() const {
    SettingsForm f;
    for (int i = 0; i < CBDevice->count(); ++i)
        f.devices << CBDevice->itemText(i);
    f.device = CBDevice->currentIndex();
    f.root = DERoot->text();
    f.fileNames = EFileNames->text();
    f.remEmpDir = CBRemEmpDir->isChecked();
    f.responser = EResp->text();
    f.sender = ESender->text();
    f.smtp = ESMTP->text();
    f.mailPort = RxPort->value();
    f.useSSL = CBUseSSL->isChecked();
    f.verifyCert = CBVerifyCert->isChecked();
    f.auth = CBAuth->isChecked();
    f.mailUser = EUser->text();
    f.mailPass = EPass->text();
    f.buffer = SlidBuffer->value();
    f.inTray = CBInTray->isChecked();
    f.autoStart = CBAutoStart->isChecked();
    f.httpPort = EHTTPPort->value();
    f.httpEnableClear = CBHTTPEnableClear->isChecked();
    f.httpUser = EHTTPUser->text();
    f.httpPass = EHTTPPass->text();
    f.httpRefresh = EHTTPRefresh->value();
    f.available = EAvailable->value();
    f.language = CB_Language->currentIndex();
    return f;
}

void TFrSettings::SlidBufferChange() {
    // A static helper, so the label text depends only on the slider value.
    LabBuffer->setText(SettingsEditor::BufferText(SlidBuffer->value()));
}

void TFrSettings::SBSaveClick() {
    // When the editor refuses, the dialog stays open with the operator's input intact.
    if (editor_.ApplySettings(Form()))
        done(1);
}

void TFrSettings::SBTestFileNameClick() {
    // The template is passed by reference. The possibly changed text is written back only when
    // TestFileName returns true.
    QString tmpl = EFileNames->text();
    if (TestFileName(core_.Language(), tmpl, this))
        EFileNames->setText(tmpl);
}

void TFrSettings::SBTestMSGClick() {
    // Takes the values now in the dialog, not the saved ones, so unsaved mail settings can be
    // tried. The editor's Typed turns the form into what SendTestEmail takes.
    core_.SendTestEmail(editor_.Typed(Form()));
}

void TFrSettings::CB_LanguageChange() {
    // The editor decides whether the language changed. When it returns false, nothing is
    // retranslated.
    if (!editor_.CB_LanguageChange(CB_Language->currentIndex()))
        return;
    // The chosen index is kept across retranslation and restored afterwards. The buffer label is
    // then rebuilt from the slider value.
    const int chosen = CB_Language->currentIndex();
    TranslateComponent(core_.Language(), this);
    CB_Language->setCurrentIndex(chosen);
    SlidBufferChange();
    // Texts of another language need another size.
    adjustSize();
}

bool EditSettings(ProgramFace& core, QWidget* parent) {
    // The dialog lives on the stack and is destroyed on return. Closing it from the title bar
    // makes exec return 0, which, like Cancel's -1, counts as not saved.
    TFrSettings dialog(core, parent);
    const bool ok = dialog.exec() == 1;
    // ProgramFace is told the outcome in both cases, saved or not.
    core.SettingsEdited(ok);
    return ok;
}
