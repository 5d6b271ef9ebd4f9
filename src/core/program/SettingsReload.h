#pragma once

#include "program/ConfigCheck.h"

class StationRegistry;

// The settings file read again while the program runs (the service's reload). It is
// checked as at start-up and refused as a whole when it cannot be taken as it stands;
// otherwise every station follows its section: left alone when the section is the same,
// changed as by a saved settings dialog, added and started by its Mode when the section
// is new, stopped and removed when it went.
class SettingsReload {
public:
    SettingsReload(const ProgramPaths& paths, const TACM& catalogue);

    // Reads and checks the file, logging each problem as start-up does. False, after
    // logging why, when the file is refused: then nothing is to change.
    bool Check();
    // Brings the stations in line with the sections of the checked file, one log line
    // for each station that changes.
    void ApplyStations(StationRegistry& stations, bool soundAvailable);

private:
    ConfigCheck check_;
};
