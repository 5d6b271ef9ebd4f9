/*
 * Works out where the program finds its settings, saved-files list and language files, from the
 * executable path and the --config value. The settings file decides the saved-files list; the
 * language folder is picked by what lies beside the program.
 */
#include "program/ProgramPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// True when the folder holds any file named "tidewell.*.lng".
bool holdsLanguages(const QString& folder) {
    const QString pattern = QLatin1String(ProgramPaths::kBaseName) + QStringLiteral(".*.lng");
    return !QDir(folder).entryList({pattern}, QDir::Files).isEmpty();
}

QString languageDirFor(const QString& programDir) {
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(TIDEWELL_LANG_DIR_FROM_BIN)));
    // The installed folder wins only when the program folder has no language file and it has one;
    // otherwise the program folder is used, also when neither has any.
    return !holdsLanguages(programDir) && holdsLanguages(installed) ? installed : programDir;
}

} // namespace

ProgramPaths ProgramPaths::Resolve(const QString& programPath, const QString& configOption) {
    ProgramPaths p;
    p.programPath = QFileInfo(programPath).absoluteFilePath();
    p.programDir = QFileInfo(programPath).absolutePath();
    const QString base = QDir(p.programDir).filePath(QLatin1String(kBaseName));
    const QFileInfo given(configOption.isEmpty() ? base + QStringLiteral(".ini") : configOption);
    // A link is followed to its target; a link whose target cannot be resolved keeps its own
    // absolute path.
    p.settingsFile = given.isSymLink() && !given.canonicalFilePath().isEmpty()
                         ? given.canonicalFilePath()
                         : given.absoluteFilePath();
    const QFileInfo settings(p.settingsFile);
    // completeBaseName drops only the last suffix: "/etc/tw/main.ini" gives "/etc/tw/main.files".
    p.savedFilesList =
        settings.dir().filePath(settings.completeBaseName() + QStringLiteral(".files"));
    p.languagePrefix = QDir(languageDirFor(p.programDir)).filePath(QLatin1String(kBaseName)) + u'.';
    return p;
}
