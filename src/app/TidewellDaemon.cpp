#include "app/TidewellDaemon.h"

#include "base/Logging.h"

#include <QCoreApplication>
#include <QTimer>

TidewellDaemon::TidewellDaemon(const ProgramPaths& paths)
    : core_(paths, &presenter_), instance_(paths.settingsFile) {}

TidewellDaemon::~TidewellDaemon() = default;

bool TidewellDaemon::Start() {
    qCInfo(lcShell).noquote() << core_.Caption() << "starting headless, settings"
                              << core_.Paths().settingsFile;
    // Two programs on one settings file would record the same stations into the same files.
    if (!instance_.Claim())
        return false;
    if (!core_.Create())
        return false;
    connect(&stopSignals_, &StopSignals::stopRequested, this, &TidewellDaemon::onSignal);
    connect(&core_, &ProgramCore::ticked, this, [this] { service_.Alive(); });
    // The second start-up stage runs from the event loop, as the desktop's first tick.
    QTimer::singleShot(100, this, [this] {
        core_.InitProgram();
        core_.ReportSettings();
        service_.Ready();
    });
    return true;
}

void TidewellDaemon::onSignal() {
    qCInfo(lcShell) << "Stop requested";
    service_.Stopping();
    core_.Shutdown();
    QCoreApplication::quit();
}
