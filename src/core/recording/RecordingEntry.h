#pragma once

#include "recording/MpegFrames.h"
#include "recording/RecordingKind.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

// Audio that comes this much later (or earlier) than the audio before it let expect
// followed a break in the stream; less is the jitter of playback and ticks.
constexpr qint64 kAudioBreakMs = 2000;

// From this point of a file's audio on, what it holds was heard at this time: the first
// one when its first audio came, another after each break in the stream.
struct AudioSync {
    qint64 audioMs = 0;
    qint64 wallMs = 0; // since the epoch
};

// A time on the local clock, worked out once: every conversion from the epoch costs a
// look at the time zone file under the C library's lock.
struct LocalTime {
    qint64 day = 0; // Julian day
    int second = 0; // of the day

    static LocalTime Of(qint64 msSinceEpoch);
    QDate Date() const { return QDate::fromJulianDay(day); }
    QTime Time() const { return QTime::fromMSecsSinceStartOfDay(second * 1000); }
    auto operator<=>(const LocalTime&) const = default;
};

// One recording file of a station, as the index knows it.
struct RecordingEntry {
    QString Path;
    RecordingKind Kind = RecordingKind::Mp3;
    qint64 StartMs = 0;   // opening time, since the epoch
    qint64 EndMs = -1;    // closing time; -1 while recorded or when it is not known
    LocalTime Start, End; // the same on the local clock
    // The file as last looked at: while recorded, the caller looks again (WithSizeNow).
    qint64 Bytes = 0;
    qint64 AudioEnd = 0;
    qint64 FirstFrame = 0;
    std::optional<MpegFrame> Format;
    qint64 LengthMs = 0;    // of a file kept as broadcast in another format, as it tells
    QList<AudioSync> Syncs; // by audio position; known only for files recorded in this run
    bool Recording = false;
    bool ThisRun = false; // opened by this run of the program

    qint64 DurationMs() const {
        if (Kind != RecordingKind::Mp3)
            return LengthMs;
        return Format ? FramesDurationMs(*Format, AudioEnd - FirstFrame) : 0;
    }
    // The file's times on the clock: the first sync, or its opening time.
    QList<AudioSync> Timeline() const {
        return Syncs.isEmpty() ? QList<AudioSync>{{0, StartMs}} : Syncs;
    }
};

// A copy of the entry with the size its file has now; while it is recorded it grows.
RecordingEntry WithSizeNow(const RecordingEntry& entry);
