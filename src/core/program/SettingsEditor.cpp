/*
 * Carries the global settings to the settings dialog and back. FullScreenParm fills a form from
 * the settings, Typed builds settings from a form on top of the current ones, and ApplySettings
 * checks the form before storing Typed's result. The buffer is seconds in the settings and tenths
 * on the slider.
 */
#include "program/SettingsEditor.h"

#include "lang/LocaleTable.h"
#include "lang/TLanguage.h"
#include "settings/TSettings.h"

#include <QLocale>

#include <cmath>

SettingsEditor::SettingsEditor(TLanguage& language, TSettings& settings, AutoStart autoStart,
                               QStringList deviceList)
    : language_(language), settings_(settings), autoStart_(std::move(autoStart)),
      deviceList_(std::move(deviceList)) {}

SettingsForm SettingsEditor::FullScreenParm() const {
    const TSettings& s = settings_;
    SettingsForm f;
    f.languages = language_.GetLanguageNames();
    f.language = language_.FindLanguage(s.Language);
    // Rounded to whole tenths: 2.54 s becomes slider 25.
    f.buffer = int(std::lround(s.Buffer * 10));
    f.root = s.Root;
    f.fileNames = s.FileNames;
    f.remEmpDir = s.RemEmpDir;
    f.responser = s.MailResponser;
    f.sender = s.MailSender;
    f.smtp = s.MailSMTP;
    f.mailPort = s.MailPort;
    f.useSSL = s.MailUseSSL;
    f.auth = s.MailAuth;
    f.verifyCert = s.MailVerifyCert;
    f.mailUser = s.MailUser;
    f.mailPass = s.MailPass;
    f.inTray = s.InTray;
    f.autoStart = autoStart_.IsAutoStart();
    f.httpPort = s.HTTPPort;
    f.httpEnableClear = s.HTTPEnableClear;
    f.httpUser = s.HTTPUser;
    f.httpPass = s.HTTPPass;
    f.httpRefresh = s.HTTPRefresh;
    f.available = s.Available;
    f.devices = deviceList_;
    f.device = 0;
    // Device 0 means none; the list is searched from 1 for the stored name, ignoring case, and the
    // first match wins. No match leaves 0.
    if (s.DeviceIndex > 0) {
        for (int i = 1; i < deviceList_.size() && f.device == 0; ++i)
            if (deviceList_[i].compare(s.DeviceName, Qt::CaseInsensitive) == 0)
                f.device = i;
    }
    return f;
}

QString SettingsEditor::BufferText(int slider) {
    // Slider 25 shows "2.5 sec", with the locale's decimal sign, padded to at least three
    // characters.
    return QStringLiteral("%1 sec").arg(QLocale().toString(slider / 10.0, 'f', 1), 3);
}

bool SettingsEditor::ApplySettings(const SettingsForm& form) {
    // A file-name pattern without "RR" needs a Yes to go on; No, or an empty root, returns false
    // with the settings unchanged.
    if (!form.fileNames.contains(QLatin1String("RR")) &&
        language_.ShowDialog(QStringLiteral("PathFileName"), DialogType::Confirmation, {},
                             QString(), DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return false;
    if (form.root.isEmpty()) {
        language_.ShowDialog(QStringLiteral("RootPath"), DialogType::Error);
        return false;
    }
    settings_ = Typed(form);
    return true;
}

TSettings SettingsEditor::Typed(const SettingsForm& form) const {
    // Starts from a copy, so fields not on the form, such as DeviceIndex, keep their values;
    // device 0 stores an empty name and a negative language index keeps the current language.
    TSettings s = settings_;
    s.Root = form.root;
    s.InTray = form.inTray;
    s.Buffer = form.buffer / 10.0;
    s.DeviceName = form.device >= 1 ? form.devices.value(form.device) : QString();
    s.FileNames = form.fileNames;
    s.MailResponser = form.responser;
    s.MailSender = form.sender;
    s.MailSMTP = form.smtp;
    s.MailPort = form.mailPort;
    s.MailUseSSL = form.useSSL;
    s.MailAuth = form.auth;
    s.MailVerifyCert = form.verifyCert;
    s.MailUser = form.mailUser;
    s.MailPass = form.mailPass;
    s.HTTPPort = form.httpPort;
    s.HTTPEnableClear = form.httpEnableClear;
    s.HTTPUser = form.httpUser;
    s.HTTPPass = form.httpPass;
    s.HTTPRefresh = form.httpRefresh;
    s.Available = form.available;
    s.RemEmpDir = form.remEmpDir;
    if (form.language >= 0)
        s.Language = language_.GetLanguageFile(form.language);
    return s;
}

bool SettingsEditor::CB_LanguageChange(int index) {
    // A negative index or a failed selection returns false and leaves the locale as it was.
    if (index < 0 || !language_.SelectLanguage(index))
        return false;
    QLocale::setDefault(LocaleFromWindowsId(language_.GetConstantInt(QStringLiteral("Locale"))));
    return true;
}
