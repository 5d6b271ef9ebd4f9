#pragma once

#include "notify/EventLog.h"
#include "notify/MailCounts.h"
#include "station/StateHistory.h"
#include "station/StationShared.h"
#include "station/StationTally.h"
#include "station/tErrorLst.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <vector>

class StationEngine;

// What the pages show of one station, copied on the main thread.
struct StationSnapshot {
    quint8 Number = 0;
    QString Name, URL, FileDir, Driver;
    Rec RecState = Rec::Off;
    Link LinkState = Link::Stop;
    bool FileOpen = false;
    QString FileName;
    tErrorLst Status;
    int OneDayCount = 0;
    bool RecordEnabled = false; // the record button
    QString InFreq, InBitrate, InCh, OutFreq, OutBitrate, OutCh;
    QString LStation, LTitle;
    // For monitoring.
    bool ConnectionLost = false; // declared by the connection detector
    bool Silent = false;         // declared by the silence detector
    int BufferFill = 0;          // percent
    QDateTime FileStartTime;     // while FileOpen; local time, see EpochMs
    StationTally Tally;
    QList<PhaseChange> History; // oldest first
};

// Everything the status pages show, as the main tick last left it. Immutable once
// published, so the server's threads read it without locks.
struct WebSnapshot {
    qint64 NowMs = 0, StartMs = 0; // since the epoch
    QString NowText, StartText;    // ShownTime
    qint64 UpSeconds = 0;
    QString VersionText;
    quint64 FreeBytes = 0;
    bool SpaceLow = false; // the disk guard holds the recordings
    int MailQueued = 0;
    MailCounts Mail;
    int HTTPRefresh = 0;
    bool HTTPEnableClear = true;
    QString HTTPUser, HTTPPass;
    QString HTTPHosts;                     // further names the page answers to without a login
    std::vector<StationSnapshot> Stations; // in index order
    QList<EventLogEntry> Events;           // oldest first
};

StationSnapshot SnapshotOf(StationEngine& station, const QDateTime& now);
