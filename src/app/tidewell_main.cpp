/*
 * Entry point of the desktop program: it parses the command line, sets the application's names and
 * the timestamped log, then starts TidewellApp and runs the event loop unless Start returned an
 * exit code.
 */
#include "Version.h"
#include "app/TidewellApp.h"
#include "base/Logging.h"
#include "program/CommandLine.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const CommandLine cmd =
        CommandLine::Parse(argc, argv, QStringLiteral("Records internet radio stations."));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(TIDEWELL_PRODUCT));
    QApplication::setApplicationDisplayName(QStringLiteral(TIDEWELL_PRODUCT));
    QApplication::setApplicationVersion(QStringLiteral(TIDEWELL_VERSION));
    InstallTimestampedLog();
    TidewellApp program(ProgramPaths::Resolve(QApplication::applicationFilePath(), cmd.configFile));
    if (const std::optional<int> exitCode = program.Start())
        return *exitCode;
    // Reached only when Start returned no exit code, so the core exists and the window is shown.
    return QApplication::exec();
}
