#pragma once

#include "settings/StationConfig.h"
#include "station/StateHistory.h"
#include "station/StationShared.h"
#include "station/StationTally.h"
#include "station/tErrorLst.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <thread>

// The run-time record of one station. Everything outside `Shared` belongs to the
// station's tick on the main thread (the windows and the web snapshot read it there
// too); `Shared` is what the stream threads see.
struct TStation {
    explicit TStation(int number = 0) : Number(number), Shared(number) {}

    int Index = 0; // its position in the list; changes when an earlier station goes
    const int Number;
    // Changed only through SetConfig, which hands the worker what it reads.
    StationConfig Config;
    StationShared Shared;
    tErrorLst Status;

    std::thread WorkerThread;
    bool LessSize = false; // the disk guard holds the recording
    bool Listening = false;
    bool SoundAvailable = false;
    // The recording file: its handle (written and closed by the encode chain), name,
    // opening time and clock hour; no hour while no file is open.
    int FileHandle = -1;
    QString FileName;
    QDateTime FileStartTime;
    std::optional<int> FileHour;
    qint32 RecordRate = 0;
    qint32 RecordBitRate = 0;
    quint8 RecordChannels = 0;
    bool RecordInfoChanged = false;
    // The connection detector.
    quint64 LastCheckTick = 0;
    double LossSeconds = 0.0;
    // For monitoring; both outlive every clear of the web page.
    StationTally Tally;
    StateHistory History;

    void SetConfig(const StationConfig& config);
};
