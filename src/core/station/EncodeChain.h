#pragma once

#include "codec/AcmEncoder.h"
#include "codec/tWaveConverter.h"
#include "recording/BroadcastFile.h"
#include "recording/RecordingEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class EncodeBacklog;
class Strand;

// What the recording is made of: the stream's PCM, the recording's PCM and the codec;
// or, kept as broadcast, the stream's own packets.
struct ChainFormat {
    int sourceRate = 0;
    int sourceChannels = 0;
    int rate = 0;
    int channels = 0;
    AcmFormatEntry codec;
    bool copy = false;
};

// The costly half of a station's recording: the PCM stage, the encoder and the file
// writes, or the stream's packets through their muxer. Everything runs on the station's strand of
// the encoding pool, so a station's blocks stay in order while stations encode in parallel; the
// station's tick posts its decisions (start, new file, close) into the same strand and collects
// what happened.
class EncodeChain {
public:
    struct Outcome {
        bool startFailed = false; // the PCM stage did not open: the next block tries again
        bool writeFailed = false;
        QString codecError;
        bool encoderRefused = false; // the encoder did not open: nothing of the file is encoded
        qint64 written = 0;          // bytes that reached the file
        // Files that took their first audio, with their opening times: only these are
        // recordings.
        QList<std::pair<QString, QDateTime>> audioBegan;
        // When a file's audio was heard: from its first audio on, and again after each
        // break in the stream.
        QList<std::pair<QString, AudioSync>> synced;
        QStringList closed; // files closed, with their tags
        // Audio dropped because the encoder fell too far behind.
        double droppedSeconds = 0.0;
    };

    explicit EncodeChain(std::shared_ptr<Strand> strand);
    // Waits for what was posted: the last file gets its tag before the chain goes.
    ~EncodeChain();

    void Start(const ChainFormat& format);
    // The stream's format changed: the PCM stage follows, the encoder and file stay.
    void FollowSource(int rate, int channels);
    // What waits for the encoder is bounded: beyond a few seconds the oldest goes.
    void Feed(QList<QByteArray> blocks);
    // Packets kept as broadcast, all of one format: the file's muxer opens on the first.
    void FeedPackets(std::vector<StreamPacket> packets);
    // The file the output goes to from now on, with the facts its tag tells (the closing
    // time comes with Finish); the chain closes it.
    void SetFile(int fd, const QString& path, const RecordingFacts& opening);
    // Flushes both stages into the file when asked, finishes its tag, closes the file. A
    // file that the disk refused every byte of audio, or whose encoder did not open, is
    // removed instead.
    void Finish(bool flush, const QDateTime& closing);
    // Takes what happened since the last call.
    Outcome Collect();
    // Returns once everything posted so far has run; for tests and shutdown.
    void Wait() const;
    // Seconds of audio waiting for the encoder.
    double Backlog() const;

private:
    // Every task but Feed's goes through here, so blocks fed later wait for it.
    void post(std::function<void()> task);

    struct Stages;
    std::shared_ptr<Stages> stages_;
    std::shared_ptr<EncodeBacklog> backlog_;
    std::shared_ptr<Strand> strand_;
    qint64 sourceBytesPerSecond_ = 0; // of the blocks fed, as Start and FollowSource set it
};
