#pragma once

#include <QString>

// The one global settings record. Every subsystem reads its fields directly.
struct TSettings {
    double Buffer = 1.0; // network buffer length, seconds
    int DeviceIndex = 0; // chosen output device; not stored
    QString Language = QStringLiteral("English.lng");
    QString DeviceName; // output device for listening; empty = no sound
    bool InTray = false;
    bool RemEmpDir = false;
    int Available = 16; // free-space limit, megabytes; 0 = off
    QString Root;       // root folder of all recordings
    QString FileNames = QStringLiteral("RR\\yyyy\\mmmm\\dd\\HH-MM-SS");
    QString MailResponser;
    QString MailSender;
    QString MailSMTP;
    int MailPort = 25;
    bool MailUseSSL = false;
    bool MailAuth = false;
    QString MailUser;
    QString MailPass;
    bool MailVerifyCert = true; // check the mail server's TLS certificate
    int HTTPPort = 8070;
    bool HTTPEnableClear = true;
    QString HTTPUser;
    QString HTTPPass;
    int HTTPRefresh = 0;
    QString HTTPAddress; // the one address the web page listens on; empty = all
    QString HTTPHosts;   // further names the page answers to while no login is set

    bool operator==(const TSettings&) const = default;
};
