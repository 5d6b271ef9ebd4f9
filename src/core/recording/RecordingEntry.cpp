/*
 * Converts epoch milliseconds to a local day and second, and refreshes an entry's size from its
 * file while that file is still being recorded.
 */
#include "recording/RecordingEntry.h"

#include "recording/ContainerFacts.h"

#include <QDateTime>

LocalTime LocalTime::Of(qint64 msSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // The offset once, then plain arithmetic on that clock.
    const QDateTime shifted =
        QDateTime::fromMSecsSinceEpoch(msSinceEpoch + local.offsetFromUtc() * 1000LL, Qt::UTC);
    // Example: 10:00:05 UTC at offset +7200 s shifts to 12:00:05, which gives second 43205 of that
    // date's Julian day.
    return {shifted.date().toJulianDay(), shifted.time().msecsSinceStartOfDay() / 1000};
}

RecordingEntry WithSizeNow(const RecordingEntry& entry) {
    RecordingEntry now = entry;
    if (!entry.Recording)
        return now;
    // Files in another container get their size and length here. An MP3 keeps LengthMs, and
    // DurationMs later derives its length from the frame fields copied below.
    if (entry.Kind != RecordingKind::Mp3) {
        if (const std::optional<ContainerFacts> facts = ReadContainerFacts(entry.Path)) {
            now.Bytes = facts->bytes;
            // ADTS and FLAC do not tell their length while written: since the audio began.
            now.LengthMs =
                facts->durationMs >= 0 && !facts->estimated
                    ? facts->durationMs
                    : QDateTime::currentMSecsSinceEpoch() - entry.Timeline().front().wallMs;
        }
        return now;
    }
    if (const std::optional<AudioFileFacts> facts = ReadAudioFileFacts(entry.Path)) {
        now.Bytes = facts->bytes;
        now.AudioEnd = facts->audioEnd;
        now.FirstFrame = facts->firstFrame;
        now.Format = facts->format;
    }
    return now;
}
