/*
 * Parses the command line, then takes one of three paths: listing the codecs for the requested
 * rate and channels, checking the configuration, or running the daemon. The first two print lines
 * to standard output and return before the event loop starts.
 */
#include "Version.h"
#include "app/TidewellDaemon.h"
#include "base/Logging.h"
#include "codec/CodecList.h"
#include "codec/TACM.h"
#include "program/CommandLine.h"
#include "program/ConfigCheck.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    const CommandLine cmd = CommandLine::Parse(
        argc, argv, QStringLiteral("Records internet radio stations without a display."), true);
    // Handled before the application object exists, so listing codecs needs neither paths nor
    // logging.
    if (cmd.listCodecs) {
        const TACM catalogue;
        for (const QString& line : CodecListLines(catalogue, cmd.rate, cmd.channels))
            std::puts(line.toLocal8Bit().constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral(TIDEWELL_PRODUCT));
    QCoreApplication::setApplicationVersion(QStringLiteral(TIDEWELL_VERSION));
    const ProgramPaths paths =
        ProgramPaths::Resolve(QCoreApplication::applicationFilePath(), cmd.configFile);
    if (cmd.checkConfig) {
        const TACM catalogue;
        const QStringList problems = ConfigCheck(paths, catalogue).Problems();
        for (const QString& line : problems)
            std::puts(line.toLocal8Bit().constData());
        // The exit status is 1 as soon as the check reports any problem.
        return problems.isEmpty() ? 0 : 1;
    }
    // Installed only on the daemon path, so the listing and check outputs stay plain, without
    // timestamps.
    InstallTimestampedLog();
    TidewellDaemon daemon(paths);
    // A failed start exits with 1 before the event loop runs.
    if (!daemon.Start())
        return 1;
    return QCoreApplication::exec();
}
