#pragma once

#include "base/TickCount.h"
#include "base/WorkerPool.h"
#include "codec/TACM.h"
#include "lang/TLanguage.h"
#include "notify/EventLog.h"
#include "notify/MailQueue.h"
#include "notify/MailSender.h"
#include "program/ProgramFace.h"
#include "program/ProgramPaths.h"
#include "program/SoundDevices.h"
#include "program/StationRegistry.h"
#include "recording/DiskGuard.h"
#include "recording/SavedFiles.h"
#include "settings/AutoStart.h"
#include "settings/FSettings.h"
#include "station/StationHost.h"
#include "web/HttpServer.h"
#include "web/TickBeat.h"
#include "web/WebStatus.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <memory>

// The program without its windows: what the desktop's main window and the headless
// service both drive. It owns the language engine, the global settings, the stations,
// the shared queues and the main tick. The windows see it as a ProgramFace; the
// stations as their StationHost.
class ProgramCore : public ProgramFace, public StationHost {
    Q_OBJECT
public:
    ProgramCore(ProgramPaths paths, DialogPresenter* presenter);
    ~ProgramCore() override;

    // The first stage of start-up: load the language and set the locale from it.
    // Returns false, after telling the operator, when there is no language file.
    bool Create();
    // The second stage, run once from the first timer tick: settings, sound, stations;
    // then the main tick runs every 100 ms.
    void InitProgram() override;
    // Logs each problem of the settings file as a warning and, when there is no
    // station, how to add one; for a program without windows, after InitProgram.
    void ReportSettings();
    // Brings the web page's listener in line with HTTPPort: started, moved to another
    // port, or stopped (0). A port that cannot be had is logged and tried again on the
    // next call.
    void TryStartHTTPServer();
    const HttpServer& WebServer() const { return http_; }
    // The test message of the settings dialog, with the values typed there. False,
    // after telling the operator, when a field it needs is empty.
    bool SendTestEmail(const TSettings& typed) override;
    MailSender& Mailer() { return mailer_; }
    // The end of the settings dialog: saved when confirmed, reloaded in every case;
    // the device choice is looked at again, the buffer applies to new connections and
    // the web page follows its port.
    void SettingsEdited(bool saved) override;
    // Orderly shutdown; safe to call more than once.
    void Shutdown() override;

    const ProgramPaths& Paths() const { return paths_; }
    TLanguage& Language() override { return *language_; }
    TSettings& Settings() { return settings_; }
    const FSettings& SettingsStore() const { return store_; }
    // "Quorvane Tidewell (<version>)".
    QString Caption() const override;

    // How stations and guards report: the recent-events list (also logged) and the
    // notices waiting to be mailed.
    void LogEvent(const QString& station, const QString& text) override;
    void QueueNotice(const QString& bcc, const QString& subject, const QString& text) override;
    void RunCommand(const QString& command) override;
    void ListenShutup() override { stations_.Listen_Shutup(); }
    void WriteListenChannel(int number) override { store_.WriteListenChannel(number); }
    const TSettings& GlobalSettings() override { return settings_; }
    QString ProgramFolder() const override;
    void AddFile(int number, const QString& fileName, const QDateTime& openedAt) override;
    // Built by the first step of start-up.
    const TACM& Catalogue() override;
    WorkerPool& EncodingPool() override { return encoders_; }
    void CheckDiskSoon() override;
    QString RecorderOf(const QString& fileName, int number) override {
        return stations_.RecorderOf(fileName, number, Now());
    }
    const EventLog& Events() const { return eventLog_; }
    MailQueue& Notices() { return mailQueue_; }
    StationRegistry& Stations() { return stations_; }
    SoundDevices& Devices() { return devices_; }

    // What the windows see.
    bool StartsInTray() const override { return settings_.InTray; }
    bool OutputDeviceChosen() const override { return settings_.DeviceIndex > 0; }
    QRect MainWindowBounds(const QSize& screen) const override {
        return store_.LoadMainWindowPos(screen);
    }
    void SaveMainWindowBounds(const QRect& bounds) override { store_.SaveMainWindowPos(bounds); }
    QList<StationEngine*> StationList() const override;
    StationEngine* AddStation() override { return stations_.AddStation(); }
    SettingsEditor EditSettings() override;
    StationEditor EditStation() override;

Q_SIGNALS:
    // The end of every main tick: a service manager's watchdog is fed from here, so that
    // a hung tick starves it.
    void ticked();

private:
    void TickProgram();
    // Runs what the web page asked for: every clear, and one command per tick.
    void HTTP_Tick();
    // The session's autostart entry of this program.
    AutoStart AutoStartEntry() const;
    // The root of all recordings, "/"-separated.
    QString RecordingRootPath() const;
    void checkFreeSize();
    void publishSnapshot();
    MailSettings mailSettings(const TSettings& s) const;
    void clearStations(const QString& name);
    int saveFilesDays(int number) const;

    ProgramPaths paths_;
    DialogPresenter* presenter_;
    FSettings store_;
    TSettings settings_;
    std::unique_ptr<TLanguage> language_;
    QString versionText_;
    QDateTime startTime_;
    EventLog eventLog_;
    MailQueue mailQueue_;
    MailSender mailer_{mailQueue_, GetTickCount64Ex};
    SoundDevices devices_{settings_};
    // Outlives the stations, whose last files are tagged on it.
    WorkerPool encoders_;
    // Outlives the stations, which read it.
    std::unique_ptr<const TACM> catalogue_;
    StationRegistry stations_{*this, store_, settings_};
    SavedFiles savedFiles_;
    DiskGuard disk_;
    WebStatus web_{versionText_};
    TickBeat beat_; // the main tick's, read by the health and metrics pages
    HttpServer http_{web_};
    QTimer tick_;
    bool shutDown_ = false;
};
