#include "recording/RecordingEntry.h"

#include <QDateTime>

LocalTime LocalTime::Of(qint64 msSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // The offset once, then plain arithmetic on that clock.
    const QDateTime shifted =
        QDateTime::fromMSecsSinceEpoch(msSinceEpoch + local.offsetFromUtc() * 1000LL, Qt::UTC);
    return {shifted.date().toJulianDay(), shifted.time().msecsSinceStartOfDay() / 1000};
}

RecordingEntry WithSizeNow(const RecordingEntry& entry) {
    RecordingEntry now = entry;
    if (!entry.Recording)
        return now;
    if (const std::optional<AudioFileFacts> facts = ReadAudioFileFacts(entry.Path)) {
        now.Bytes = facts->bytes;
        now.AudioEnd = facts->audioEnd;
        now.FirstFrame = facts->firstFrame;
        now.Format = facts->format;
    }
    return now;
}
