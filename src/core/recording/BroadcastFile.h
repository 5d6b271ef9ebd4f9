#pragma once

#include "stream/StreamPacket.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

struct AVFormatContext;
struct AVIOContext;

// What a recording's tag tells: when the file began and ended, and whose it is.
struct RecordingFacts {
    QDateTime start;
    QString station;
};

// The file kind a stream's packets are kept in as broadcast: ".MP3", ".AAC" (ADTS),
// ".OGG" (Vorbis), ".OPUS", ".FLAC"; empty for a codec that is not kept so.
QString BroadcastExtension(const StreamCodec& codec);

// What packets must share to go into one file: the codec with its parameters, and for
// MPEG audio and ADTS the rate, channels and profile in each frame's header, since those
// may change within one connection.
QByteArray BroadcastFormat(const StreamPacket& packet);

// One recording of a stream's own packets, written through libavformat's muxer for
// their codec so that each file plays on its own: Ogg and FLAC get their headers, the
// tag's facts go in as Vorbis comments (Ogg, FLAC) or ID3v2 (ADTS); an MP3 gets
// nothing of the muxer's own (its 128-byte tag is appended by the caller). The bytes go
// to `write` as the muxer makes them.
class BroadcastFile {
public:
    using Writer = std::function<void(const quint8* bytes, qint64 count)>;
    BroadcastFile(const StreamCodec& codec, const RecordingFacts& opening, Writer write);
    ~BroadcastFile();
    BroadcastFile(const BroadcastFile&) = delete;
    BroadcastFile& operator=(const BroadcastFile&) = delete;

    // Empty once the header is written; else why the file cannot be made.
    QString Error() const { return error_; }
    // Hands the packet to the muxer; returns the bytes given to `write` so far, which
    // after every packet is a place where the file may end whole (an Ogg page's end).
    qint64 Write(const StreamPacket& packet);
    // The muxer's trailer; returns the bytes given to `write` in all.
    qint64 Finish();
    // The header once the closing time is known, to be written over the file's start:
    // its tag was written with the opening time as the end. Empty when nothing changes.
    QByteArray ClosedHeader(const QDateTime& closing) const;
    bool AppendsTag() const { return appendsTag_; }

private:
    static int writePacket(void* self, uint8_t* bytes, int count);
    bool open(const StreamCodec& codec, const RecordingFacts& opening);
    static void checksumPages(QByteArray* header);

    Writer write_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    QString error_;
    bool appendsTag_ = false;
    bool ogg_ = false;
    RecordingFacts opening_;
    QByteArray header_; // what the muxer wrote before the first packet
    bool inHeader_ = true;
    qint64 nextPts_ = 0;
    qint64 lastDuration_ = 0;
};
