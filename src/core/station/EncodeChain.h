#pragma once

#include "codec/AcmEncoder.h"
#include "codec/tWaveConverter.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class EncodeBacklog;
class Strand;

// What the recording is made of: the stream's PCM, the recording's PCM and the codec.
struct ChainFormat {
    int sourceRate = 0;
    int sourceChannels = 0;
    int rate = 0;
    int channels = 0;
    AcmFormatEntry codec;
};

// The costly half of a station's recording: the PCM stage, the encoder and the file
// writes. Everything runs on the station's strand of the encoding pool, so a station's
// blocks stay in order while stations encode in parallel; the station's tick posts its
// decisions (start, new file, close) into the same strand and collects what happened.
class EncodeChain {
public:
    struct Outcome {
        bool startFailed = false; // the PCM stage did not open: the next block tries again
        bool writeFailed = false;
        QString codecError;
        qint64 written = 0; // bytes that reached the file
        // Files that took their first audio, with their opening times: only these are
        // recordings.
        QList<std::pair<QString, QDateTime>> audioBegan;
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
    // The file the encoder's output goes to from now on; the chain closes it.
    void SetFile(int fd, const QString& path, const QDateTime& openedAt);
    // Flushes both stages into the file when asked, writes `tag`, closes the file. A
    // file that the disk refused every byte of audio is removed instead.
    void Finish(bool flush, const QByteArray& tag);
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
