#include "recording/RecordingEntry.h"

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
