#pragma once

#include <QString>

// Where the program finds and keeps its files. The desktop and the headless program
// share one base name, so both read the same settings and language files.
struct ProgramPaths {
    static constexpr const char* kBaseName = "tidewell";

    QString programPath;    // the running executable, for the autostart entry
    QString programDir;     // the folder of the program
    QString settingsFile;   // "tidewell.ini" beside the program, or --config
    QString savedFilesList; // the settings file with extension ".files"
    QString languagePrefix; // the folder of the language files (below) + "/tidewell."

    // configOption: the --config value, empty for the default settings file.
    // The language files are those beside the program when there are any there, else
    // those of an installed program (share/tidewell seen from its bin folder). A
    // settings file that is a symbolic link stands for the file it points to, so its
    // saved-files list and default recording folder lie beside the real file.
    static ProgramPaths Resolve(const QString& programPath, const QString& configOption);
};
