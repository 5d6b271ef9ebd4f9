#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

// One MPEG audio frame (layers I to III; MPEG-1, 2 and 2.5), as its header describes it.
struct MpegFrame {
    int bytes = 0;   // the whole frame, its header included
    int samples = 0; // per channel
    int rate = 0;    // Hz
    int bitrate = 0; // bit/s

    // The average length of such frames, padding spread over them.
    double averageBytes() const { return double(samples) / 8.0 * bitrate / rate; }
    double seconds() const { return double(samples) / rate; }
};

// The frame whose header the four bytes at `header` hold; none for anything else
// (free-format frames included).
std::optional<MpegFrame> ParseMpegFrame(const unsigned char* header);

// What the start and the end of a recording tell: its first frame and its tag.
struct AudioFileFacts {
    qint64 bytes = 0;      // the whole file
    qint64 audioEnd = 0;   // where the frames end: before the tag, when there is one
    qint64 firstFrame = 0; // where the first frame starts
    std::optional<MpegFrame> format;
    // From the tag: the opening and closing times; invalid without a tag.
    QDateTime tagStart, tagEnd;
    QDateTime modified;
};

// How long `bytes` of frames like `format` last: their number, at its bit rate, whole.
qint64 FramesDurationMs(const MpegFrame& format, qint64 bytes);

// Reads the facts of the recording at `path`; none when it cannot be read.
std::optional<AudioFileFacts> ReadAudioFileFacts(const QString& path);
