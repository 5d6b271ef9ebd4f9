/*
 * Ties the program's parts together and runs its main loop. The constructor wires station, mail
 * and web signals; Create loads the language and sets the locale; InitProgram, run once after it,
 * loads the settings, opens sound, reads the stations, aims the web listener and starts the 100 ms
 * tick. Each TickProgram removes stations, runs web commands, sends mail, watches disk space and
 * saved files, polls devices and, while the listener is active, publishes a fresh status snapshot
 * for the web server. SettingsEdited ends the settings dialog and re-aims the listener, and
 * Shutdown stops the tick before the parts it drives.
 */
#include "program/ProgramCore.h"

#include "Version.h"
#include "base/Logging.h"
#include "base/TickCount.h"
#include "lang/LocaleTable.h"
#include "notify/RunExec.h"
#include "program/ConfigCheck.h"
#include "recording/FileNames.h"
#include "station/StationEngine.h"
#include "web/HealthPage.h"
#include "web/MetricsPage.h"
#include "web/StatusJson.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>

// savedFiles_ asks each station's keeping days through saveFilesDays, which gives -1 for a number
// no station has; it and disk_ start their timing from the current tick count.
ProgramCore::ProgramCore(ProgramPaths paths, DialogPresenter* presenter)
    : paths_(std::move(paths)), presenter_(presenter), store_(paths_.settingsFile),
      versionText_(QStringLiteral(TIDEWELL_VERSION)), startTime_(QDateTime::currentDateTime()),
      savedFiles_(
          paths_.savedFilesList, [this](int number) { return saveFilesDays(number); },
          GetTickCount64Ex()),
      disk_(GetTickCount64Ex()) {
    // When the registry wants a station's files gone, the saved-files list erases them under the
    // recording root as the settings stand at that moment.
    connect(&stations_, &StationRegistry::filesToErase, this, [this](int number, bool erase) {
        savedFiles_.EraseFiles(number, erase, RecordingRootPath());
    });
    // The registry's signals are passed on as the face's own, so the windows connect to
    // ProgramFace alone.
    connect(&stations_, &StationRegistry::added, this, &ProgramFace::stationAdded);
    connect(&stations_, &StationRegistry::removing, this, &ProgramFace::stationRemoving);
    // The mail goes out on a thread of its own; its progress reaches the windows here.
    connect(&mailer_, &MailSender::ShowMailProgress, this, &ProgramFace::mailProgress);
    connect(&mailer_, &MailSender::CloseMailProgress, this, &ProgramFace::mailProgressEnded);
    // The metrics and health pages read the tick beat, so they show whether TickProgram still
    // completes.
    web_.Routes().Add("metrics", MetricsRoute(beat_));
    web_.Routes().Add("health", HealthRoute(beat_));
    web_.Routes().Add("status.json", StatusJsonRoute());
}

// Only the pointers are gathered; the registry keeps the stations.
QList<StationEngine*> ProgramCore::StationList() const {
    QList<StationEngine*> list;
    for (int i = 0; i < stations_.Count(); ++i)
        list << stations_.At(i);
    return list;
}

SettingsEditor ProgramCore::EditSettings() {
    return SettingsEditor(*language_, settings_, AutoStartEntry(), devices_.DeviceList());
}

StationEditor ProgramCore::EditStation() {
    return StationEditor(*language_, Catalogue(), stations_, paths_.settingsFile);
}

// Shutdown returns at once when it already ran or Create never succeeded.
ProgramCore::~ProgramCore() {
    Shutdown();
}

QString ProgramCore::Caption() const {
    return QStringLiteral(TIDEWELL_PRODUCT " (%1)").arg(versionText_);
}

bool ProgramCore::Create() {
    language_ = std::make_unique<TLanguage>(paths_.languagePrefix, presenter_);
    // On a failed load the engine is dropped, so language_ stays null and a later Shutdown does
    // nothing.
    if (!language_->LoadLanguage(paths_.settingsFile, QStringLiteral("Settings"),
                                 QStringLiteral("English.lng"))) {
        language_.reset();
        return false;
    }
    const int locale = language_->GetConstantInt(QStringLiteral("Locale"));
    // A Locale constant of zero or less falls back to the fixed id 1049.
    QLocale::setDefault(LocaleFromWindowsId(locale > 0 ? locale : 1049));
    qCInfo(lcShell).noquote() << "Language" << language_->CurrentFile() << "locale"
                              << QLocale().name();
    return true;
}

void ProgramCore::InitProgram() {
    Catalogue(); // first of all: the stations and the station dialog read it
    store_.LoadSettings(settings_);
    // Set before the first poll, so from then on every station present hears when sound appears or
    // goes.
    devices_.OnSoundAvailable = [this](bool present) {
        for (int i = 0; i < stations_.Count(); ++i)
            stations_.At(i)->Set_Sound(present);
    };
    devices_.UpdateSoundCards(GetTickCount64Ex());
    // BassInit reports a fatal error as text; any text ends the event loop with exit code 1, and
    // the stations, web listener and tick are never started.
    QString fatal;
    devices_.BassInit(&fatal);
    if (!fatal.isEmpty()) {
        qCCritical(lcShell).noquote() << fatal;
        QCoreApplication::exit(1);
        return;
    }
    stations_.ReadStations();
    qCInfo(lcShell) << "Stations:" << stations_.Count();
    TryStartHTTPServer();
    // UniqueConnection keeps a repeated InitProgram from connecting the tick twice.
    connect(&tick_, &QTimer::timeout, this, &ProgramCore::TickProgram, Qt::UniqueConnection);
    tick_.start(100);
}

void ProgramCore::ReportSettings() {
    // A new ConfigCheck rereads the settings file, so the warnings match the file as it now
    // stands.
    for (const QString& line : ConfigCheck(paths_, Catalogue()).Problems())
        qCWarning(lcShell).noquote() << line;
    if (stations_.Count() == 0)
        qCInfo(lcShell).noquote()
            << QStringLiteral("No stations yet: add a [Channel0] section with Name, URL, Mode, "
                              "Driver and Codec to %1 (\"man tidewelld\" shows one), check it "
                              "with \"tidewelld --check-config --config %1\", then reload "
                              "(SIGHUP)")
                   .arg(paths_.settingsFile);
}

void ProgramCore::TickProgram() {
    stations_.DeleteStation();
    stations_.SaveMovedWindows();
    HTTP_Tick();
    if (mailer_.Due())
        mailer_.SendMailStep(mailSettings(settings_));
    checkFreeSize();
    savedFiles_.Work_With_SavedFiles(GetTickCount64Ex(), QDateTime::currentDateTime(),
                                     settings_.RemEmpDir, RecordingRootPath());
    devices_.UpdateSoundCards(GetTickCount64Ex());
    // Only the web server reads the snapshot, and building it for every station is a
    // good part of the tick.
    if (http_.Active())
        publishSnapshot();
    // The beat comes after all the tick's work, so a step that hangs stops the beat the health and
    // metrics pages watch.
    beat_.Beat();
    Q_EMIT ticked();
}

void ProgramCore::TryStartHTTPServer() {
    // Published first because ticks skip the snapshot while the listener is inactive; a listener
    // just started has current data at once.
    publishSnapshot();
    const int port = settings_.HTTPPort;
    const QString addressText = settings_.HTTPAddress.trimmed();
    const QHostAddress address(addressText);
    // Unchanged port and address on an active listener: nothing to do. A changed port or address,
    // or a port of 0 or less, stops the old listener first.
    if (http_.Active() && http_.Port() == port && http_.Address() == address)
        return;
    if (http_.Port() != port || http_.Address() != address || port <= 0)
        http_.Stop();
    if (port <= 0)
        return;
    if (!addressText.isEmpty() && address.isNull()) {
        qCWarning(lcWeb).noquote()
            << QStringLiteral("web page: HTTPAddress \"%1\" is no IP address").arg(addressText);
        return;
    }
    QString error;
    const QString host = address.isNull() ? QHostInfo::localHostName()
                         : address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    if (http_.Start(address, port, &error))
        qCInfo(lcWeb).noquote() << QStringLiteral("web page: http://%1:%2/").arg(host).arg(port);
    else
        qCWarning(lcWeb).noquote() << QStringLiteral("web page: ") + error;
}

// Every clear waiting is run each tick but at most one command; a command whose index is past the
// last station is taken and dropped.
void ProgramCore::HTTP_Tick() {
    web_.Tick();
    for (const QString& name : web_.TakeClears())
        clearStations(name);
    const std::optional<HttpCommand> command = web_.TakeCommand();
    if (!command || command->Index >= stations_.Count())
        return;
    StationEngine* station = stations_.At(command->Index);
    switch (command->Command) {
    case HttpCommand::Run:
        station->Link_Start();
        break;
    case HttpCommand::Stop:
        // A recording station is stopped recording before its link goes down.
        if (station->Station().Shared.RecState != Rec::Off)
            station->Record_Stop();
        station->Link_Stop();
        break;
    case HttpCommand::Record:
        station->Record_Start();
        break;
    case HttpCommand::StopRec:
        station->Record_Stop();
        break;
    }
}

// "*" empties the event log; an empty name clears every station, another name each
// station of that name.
void ProgramCore::clearStations(const QString& name) {
    if (name == u'*') {
        eventLog_.Clear();
        return;
    }
    for (int i = 0; i < stations_.Count(); ++i) {
        TStation& st = stations_.At(i)->Station();
        if (!name.isEmpty() && st.Config.Name != name)
            continue;
        st.Status.ErrorList.clear();
        st.Status.ErrorCount = 0;
    }
}

// Builds the mail settings from any TSettings, so the live sender and the dialog's test with typed
// values share one mapping; the charset comes from the language's EMailCodePage constant, with a
// fixed fallback, as Latin-1 bytes.
MailSettings ProgramCore::mailSettings(const TSettings& s) const {
    MailSettings m;
    m.Responser = s.MailResponser;
    m.Sender = s.MailSender;
    m.User = s.MailUser;
    m.Account = {s.MailSMTP, s.MailPort, s.MailUseSSL,    s.MailAuth,
                 s.MailUser, s.MailPass, s.MailVerifyCert};
    m.Charset =
        language_->GetConstant(QStringLiteral("EMailCodePage"), QStringLiteral("windows-1251"))
            .toLatin1();
    return m;
}

bool ProgramCore::SendTestEmail(const TSettings& typed) {
    const std::pair<QString, const char*> fields[] = {{typed.MailResponser, "EMailReceive"},
                                                      {typed.MailSender, "EMailSender"},
                                                      {typed.MailSMTP, "EMailSMTP"},
                                                      {typed.MailUser, "EMailUser"}};
    // Fields are checked in order and the first blank one, spaces counted as blank, shows its own
    // dialog: with sender and SMTP both empty only the EMailSender dialog appears.
    for (const auto& [value, key] : fields) {
        if (value.trimmed().isEmpty()) {
            language_->ShowDialog(QLatin1String(key), DialogType::Error);
            return false;
        }
    }
    mailer_.SendTestEmail(mailSettings(typed), language_->GetMessage(QStringLiteral("TestMSG")));
    return true;
}

void ProgramCore::publishSnapshot() {
    // A new snapshot is filled completely, with the web page's own settings and every station's
    // state, before Publish takes it over.
    auto snap = std::make_shared<WebSnapshot>();
    const QDateTime now = QDateTime::currentDateTime();
    snap->NowMs = now.toMSecsSinceEpoch();
    snap->StartMs = startTime_.toMSecsSinceEpoch();
    snap->NowText = ShownTime(now);
    snap->StartText = ShownTime(startTime_);
    snap->UpSeconds = startTime_.secsTo(now);
    snap->VersionText = versionText_;
    snap->FreeBytes = disk_.FreeBytes;
    snap->SpaceLow = disk_.SpaceLow;
    snap->MailQueued = mailQueue_.Count();
    snap->Mail = mailer_.Counts();
    snap->HTTPRefresh = settings_.HTTPRefresh;
    snap->HTTPEnableClear = settings_.HTTPEnableClear;
    snap->HTTPUser = settings_.HTTPUser;
    snap->HTTPPass = settings_.HTTPPass;
    snap->HTTPHosts = settings_.HTTPHosts;
    snap->Stations.reserve(size_t(stations_.Count()));
    for (int i = 0; i < stations_.Count(); ++i)
        snap->Stations.push_back(SnapshotOf(*stations_.At(i), now));
    snap->Events = eventLog_.Entries();
    web_.Publish(std::move(snap));
}

void ProgramCore::SettingsEdited(bool saved) {
    // The file is written only when confirmed, then read back in every case, so settings_ ends as
    // the file holds it, also after a failed save.
    if (saved && !store_.SaveSettings(settings_))
        qCWarning(lcShell).noquote() << "The settings could not be saved to" << store_.fileName();
    store_.LoadSettings(settings_);
    // A confirmed dialog makes the next device poll due now.
    if (saved)
        devices_.NextDevicePoll = GetTickCount64Ex();
    devices_.ApplyNetworkOptions();
    // The buffer time is copied to each station's shared state.
    for (int i = 0; i < stations_.Count(); ++i)
        stations_.At(i)->Station().Shared.BufferTimeout = settings_.Buffer;
    TryStartHTTPServer();
}

AutoStart ProgramCore::AutoStartEntry() const {
    return AutoStart::ForSession(paths_.programPath,
                                 {QStringLiteral("--config"), paths_.settingsFile});
}

void ProgramCore::checkFreeSize() {
    // The loop stops at the first station that is not Off; that one station is enough to count as
    // recording.
    bool recording = false;
    for (int i = 0; i < stations_.Count() && !recording; ++i)
        // A station held by a failed write still wants to record.
        recording = stations_.At(i)->Station().Shared.RecState != Rec::Off;
    const DiskGuard::Outcome outcome = disk_.Check_Free_Size(
        GetTickCount64Ex(), RecordingRootPath(), settings_.Available, recording);
    // Only a fresh drop below the limit is logged and queued as a notice without copy recipients.
    if (outcome.becameLow) {
        const QString text =
            language_->GetMessage(QStringLiteral("FreeSpace"), QString(), {disk_.Drive()});
        qCWarning(lcShell).noquote() << text;
        QueueNotice(QString(), QStringLiteral("Tidewell"), text);
    }
    // When the guard hands out its verdict, every station gets the same low-space flag.
    if (outcome.handOut)
        for (int i = 0; i < stations_.Count(); ++i)
            stations_.At(i)->Station().LessSize = disk_.SpaceLow;
}

// -1 for a number no station has, else that station's SaveFiles value.
int ProgramCore::saveFilesDays(int number) const {
    const int index = stations_.GetStation_Index(number);
    return index < 0 ? -1 : stations_.At(index)->Station().Config.SaveFiles;
}

QString ProgramCore::ProgramFolder() const {
    // The folder of the settings, where the default root lies too.
    return QFileInfo(paths_.settingsFile).absolutePath();
}

QString ProgramCore::RecordingRootPath() const {
    return RecordingRoot(settings_.Root, ProgramFolder());
}

void ProgramCore::AddFile(int number, const QString& fileName, const QDateTime& openedAt) {
    savedFiles_.AddFile(number, fileName, GetTickCount64Ex(), openedAt);
}

const TACM& ProgramCore::Catalogue() {
    // Start-up builds it before the stations are read; a station added from the menu
    // before start-up ran has it built then.
    if (!catalogue_)
        catalogue_ = std::make_unique<const TACM>();
    return *catalogue_;
}

void ProgramCore::CheckDiskSoon() {
    disk_.NextDiskCheck = GetTickCount64Ex();
}

// Order matters: the tick stops first so no tick runs against closing parts, the web listener
// next, then the stations; the catalogue they read is released only after they close, and the
// saved-files list works last.
void ProgramCore::Shutdown() {
    if (shutDown_ || !language_)
        return;
    shutDown_ = true;
    tick_.stop();
    http_.Stop();
    stations_.CloseAll();
    mailer_.Stop();
    catalogue_.reset();
    savedFiles_.RecAddFiles();
    qCInfo(lcShell) << "Shut down";
}

// The event goes both to the recent-events list and to the log as "station: text".
void ProgramCore::LogEvent(const QString& station, const QString& text) {
    eventLog_.LogEvent(station, text);
    qCInfo(lcShell).noquote() << station + QStringLiteral(": ") + text;
}

void ProgramCore::RunCommand(const QString& command) {
    RunExec(command);
}

void ProgramCore::QueueNotice(const QString& bcc, const QString& subject, const QString& text) {
    mailQueue_.QueueNotice(bcc, subject, text);
}
