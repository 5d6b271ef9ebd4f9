#pragma once

#include "recording/RecordingEntry.h"

#include <QList>
#include <QString>

#include <vector>

// Part of one file in a span: its frames whose middle lies between `fromMs` and `toMs`
// of its audio.
struct SpanPiece {
    QString path;
    qint64 firstFrame = 0, audioEnd = 0; // where its frames lie in the file
    qint64 fromMs = 0, toMs = 0;
};

// Clock times without audio, since the epoch.
struct SpanGap {
    qint64 fromMs = 0, toMs = 0;
};

// Which audio of a station's recordings was heard between two clock times. A file's
// audio is placed on the clock by its syncs (or its opening time); within the span,
// audio that follows the audio before it within the jitter of the clock is taken as
// its continuation, so that nothing is left out or doubled where files meet. Breaks
// of kAudioBreakMs or more are gaps. MPEG files only.
struct SpanPlan {
    QList<SpanPiece> pieces;
    QList<SpanGap> gaps;

    // `entries` by opening time, with the sizes they have now: those opened from an
    // hour or two before the span to its end will do.
    SpanPlan(const std::vector<RecordingEntry>& entries, qint64 fromMs, qint64 toMs);
};
