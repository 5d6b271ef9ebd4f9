#include "station/EncodeChain.h"

#include "base/WorkerPool.h"
#include "recording/OpenRecordings.h"
#include "recording/RecordingFile.h"
#include "station/CopyQueue.h"
#include "station/EncodeBacklog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <deque>
#include <unistd.h>

#include <utility>

namespace {

constexpr qsizetype kPendingLimit = 64 * 1024;
constexpr qint64 kTagBytes = 128;
// How far the encoder may fall behind the stream before audio is dropped: enough for
// a slow disk or a busy moment, little enough that 255 stations fit in memory.
constexpr double kBacklogSeconds = 5.0;

qint64 pcmBytesPerSecond(int rate, int channels) {
    return 2 * qint64(rate) * channels;
}

// How many of the bytes the disk took: fewer than given when it is full or a size
// limit is reached.
qint64 writeAll(int fd, const quint8* bytes, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

// Touched only on the strand, except `outcome`, which the tick collects.
struct EncodeChain::Stages {
    tWaveConverter resampler;
    AcmEncoder encoder{44100, 2};
    int fd = -1;
    QString path;
    RecordingFacts facts;
    qint64 fileBytes = 0; // what the file took
    int sourceRate = 0, sourceChannels = 0;
    // The file's audio so far, and the time its beginning was heard if it had come
    // without a break; -1 before the first audio.
    double fedMs = 0;
    double originMs = -1;
    bool writeFailed = false;
    bool encoderRefused = false;
    QByteArray pending; // encoded, not yet written
    // Kept as broadcast: the open file's muxer (from its first packet), and where the
    // file ends whole (after a packet or an Ogg page), from the last end the disk holds.
    bool copying = false;
    std::unique_ptr<BroadcastFile> muxer;
    std::deque<qint64> wholeEnds;
    std::mutex outcomeLock;
    Outcome outcome;

    Stages() {
        resampler.OnData = [this](const quint8* b, qint32 n) {
            if (encoder.IsOpen)
                encoder.Convert(b, n);
        };
        encoder.OnData = [this](const quint8* b, qint32 n) { write(b, n); };
        encoder.OnError = [this](const QString& message) {
            const std::lock_guard lock(outcomeLock);
            outcome.codecError = message;
        };
    }
    ~Stages() { closeFile(); }

    // The encoder's frames gather here and go to the disk in one write per task: a
    // write per frame was a system call every 26 ms for each station.
    void write(const quint8* bytes, qint32 count) {
        if (fd < 0 || writeFailed)
            return;
        pending.append(reinterpret_cast<const char*>(bytes), count);
        if (pending.size() >= kPendingLimit)
            flush();
    }
    void flush() {
        if (pending.isEmpty())
            return;
        const qint64 count = pending.size();
        const qint64 taken =
            fd >= 0 && !writeFailed
                ? writeAll(fd, reinterpret_cast<const quint8*>(pending.constData()), count)
                : 0;
        pending.resize(0); // keeps its capacity for the next task
        const std::lock_guard lock(outcomeLock);
        if (fileBytes == 0 && taken > 0)
            outcome.audioBegan.append({path, facts.start});
        fileBytes += taken;
        outcome.written += taken;
        if (taken < count)
            writeFailed = outcome.writeFailed = true;
        while (wholeEnds.size() > 1 && wholeEnds[1] + kTagBytes <= fileBytes)
            wholeEnds.pop_front();
    }
    void mux(const StreamPacket& packet) {
        if (fd < 0 || writeFailed)
            return;
        if (!muxer) {
            muxer = std::make_unique<BroadcastFile>(
                *packet.Codec, facts, [this](const quint8* b, qint64 n) { write(b, qint32(n)); });
            if (!muxer->Error().isEmpty()) {
                const std::lock_guard lock(outcomeLock);
                outcome.codecError = muxer->Error();
            }
        }
        if (muxer->Error().isEmpty())
            wholeEnds.push_back(muxer->Write(packet));
    }
    // A file without audio because the disk or the encoder failed is no recording.
    bool spoiled() const { return (writeFailed || encoderRefused) && fileBytes == 0; }
    // Ends the open file with its tag: appended to encoded recordings and copied MP3s,
    // put into the header of the other copies.
    void finishFile(const QDateTime& closing) {
        const bool copied = muxer && muxer->Error().isEmpty();
        if (copied && !writeFailed)
            wholeEnds.push_back(muxer->Finish());
        flush();
        if (fd < 0 || spoiled() || (copying && !copied))
            return;
        const QByteArray tag = !copying || muxer->AppendsTag()
                                   ? WriteTag(facts.start, closing, facts.station)
                                   : QByteArray();
        if (writeFailed && !cutBack(tag.size()))
            return;
        if (!tag.isEmpty())
            writeAll(fd, reinterpret_cast<const quint8*>(tag.constData()), tag.size());
        else if (const QByteArray header = muxer->ClosedHeader(closing);
                 !header.isEmpty() && header.size() <= fileBytes)
            ::pwrite(fd, header.constData(), size_t(header.size()), 0);
    }
    // After a write the disk took only in part, the tag goes over the end of what the
    // file already holds, so that even a full disk leaves it ending with its tag. An
    // encoded file's last frame loses its tail, which players skip; a copy is cut back
    // to where it ends whole. False when nothing whole is left.
    bool cutBack(qint64 room) {
        const off_t end = ::lseek(fd, 0, SEEK_END);
        off_t at = std::min<off_t>(fileBytes, end - room);
        if (copying) {
            const auto whole = std::find_if(wholeEnds.rbegin(), wholeEnds.rend(),
                                            [at](qint64 e) { return e <= at; });
            at = whole == wholeEnds.rend() ? 0 : off_t(*whole);
            fileBytes = std::min<qint64>(fileBytes, at);
        }
        if (at >= 0 && ::ftruncate(fd, at) == 0)
            ::lseek(fd, at, SEEK_SET);
        return fileBytes > 0;
    }
    // How long the stream's PCM blocks last; 0 while its format is not known.
    double pcmMs(const QList<QByteArray>& blocks) const {
        if (sourceRate <= 0 || sourceChannels <= 0)
            return 0;
        qint64 bytes = 0;
        for (const QByteArray& b : blocks)
            bytes += b.size();
        return double(bytes) * 1000 / (2.0 * sourceChannels * sourceRate);
    }
    // The `ms` of audio about to go into the file were heard up to now: a sync at its first
    // audio and wherever audio comes after a break.
    void noteAudio(double ms) {
        if (fd < 0 || ms <= 0)
            return;
        const double heard = double(QDateTime::currentMSecsSinceEpoch()) - ms;
        if (originMs < 0 || std::abs(heard - fedMs - originMs) > kAudioBreakMs) {
            const std::lock_guard lock(outcomeLock);
            outcome.synced.append({path, {qRound64(fedMs), qRound64(heard)}});
        }
        originMs = heard - fedMs;
        fedMs += ms;
    }
    void closeFile() {
        flush();
        if (fd < 0)
            return;
        {
            const std::lock_guard lock(outcomeLock);
            outcome.closed.append(path);
        }
        // The file stays protected from replacement and retention until really closed.
        OpenRecordings::Remove(fd);
        // A full disk or an encoder that took nothing leaves no empty, untagged file
        // behind, nor does a copy that got no packet.
        if (spoiled() || (copying && fileBytes == 0))
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
        fd = -1;
        muxer.reset();
        wholeEnds.clear();
    }
    void start(const ChainFormat& f) {
        flush();
        // What an earlier start left in the stages never reaches the file.
        const int file = std::exchange(fd, -1);
        resampler.Close();
        encoder.Close();
        encoderRefused = false;
        fd = file;
        sourceRate = f.sourceRate;
        sourceChannels = f.sourceChannels;
        copying = f.copy;
        if (copying)
            return;
        resampler.SetSourceFormat(f.sourceRate, f.sourceChannels, 16);
        resampler.SetDestFormat(f.rate, f.channels, 16);
        encoder.SetSampleRate(f.rate);
        encoder.SetChannels(f.channels);
        encoder.SetThreshold(512);
        encoder.SetInputBufferSize(2 * f.rate);
        if (!resampler.Open()) {
            const std::lock_guard lock(outcomeLock);
            outcome.startFailed = true;
            return;
        }
        // An encoder that does not open drops the PCM stage's output until the
        // stages are next closed; the station hears of it once and waits for its next
        // file, since every block would fail alike.
        if (const MMRESULT result = encoder.Open(f.codec)) {
            encoderRefused = true;
            const std::lock_guard lock(outcomeLock);
            outcome.encoderRefused = true;
            outcome.codecError = QStringLiteral("Codec=%1 (%2) did not open (error %3)")
                                     .arg(QString::number(f.codec.FormatIndex), f.codec.Description,
                                          QString::number(result));
        }
    }
};

EncodeChain::EncodeChain(std::shared_ptr<Strand> strand)
    : stages_(std::make_shared<Stages>()),
      backlog_(std::make_shared<EncodeBacklog>(kBacklogSeconds)), strand_(std::move(strand)) {}

EncodeChain::~EncodeChain() {
    Wait();
}

void EncodeChain::post(std::function<void()> task) {
    backlog_->Mark();
    strand_->Post(std::move(task));
}

void EncodeChain::Start(const ChainFormat& format) {
    sourceBytesPerSecond_ = pcmBytesPerSecond(format.sourceRate, format.sourceChannels);
    post([s = stages_, format] { s->start(format); });
}

void EncodeChain::FollowSource(int rate, int channels) {
    sourceBytesPerSecond_ = pcmBytesPerSecond(rate, channels);
    post([s = stages_, rate, channels] {
        if (!s->resampler.IsOpen)
            return;
        // Closing flushes what the old format left into the encoder.
        s->resampler.Close();
        s->flush();
        s->sourceRate = rate;
        s->sourceChannels = channels;
        s->resampler.SetSourceFormat(rate, channels, 16);
        if (!s->resampler.Open()) {
            const std::lock_guard lock(s->outcomeLock);
            s->outcome.codecError = QStringLiteral("%1 Hz, %2 ch").arg(rate).arg(channels);
        }
    });
}

void EncodeChain::Feed(QList<QByteArray> blocks) {
    const std::optional<quint64> section = backlog_->Add(std::move(blocks), sourceBytesPerSecond_);
    if (!section)
        return;
    strand_->Post([s = stages_, backlog = backlog_, section = *section] {
        const QList<QByteArray> blocks = backlog->Take(section);
        if (!s->resampler.IsOpen)
            return;
        s->noteAudio(s->pcmMs(blocks));
        for (const QByteArray& b : blocks)
            s->resampler.Convert(reinterpret_cast<const quint8*>(b.constData()), qint32(b.size()));
        s->flush();
    });
}

void EncodeChain::FeedPackets(std::vector<StreamPacket> packets) {
    post([s = stages_, packets = std::move(packets)] {
        qint64 us = 0;
        for (const StreamPacket& p : packets)
            us += PacketDurationUs(p);
        if (!s->writeFailed)
            s->noteAudio(double(us) / 1000);
        for (const StreamPacket& p : packets)
            s->mux(p);
        s->flush();
    });
}

void EncodeChain::SetFile(int fd, const QString& path, const RecordingFacts& opening) {
    post([s = stages_, fd, path, opening] {
        s->closeFile();
        s->fd = fd;
        s->path = path;
        s->facts = opening;
        s->fileBytes = 0;
        s->writeFailed = false;
        s->fedMs = 0;
        s->originMs = -1;
    });
}

void EncodeChain::Finish(bool flush, const QDateTime& closing) {
    post([s = stages_, flush, closing] {
        if (flush) {
            // The PCM stage's flush feeds the encoder, whose flush goes to the file.
            s->resampler.Close();
            s->encoder.Close();
        }
        s->finishFile(closing);
        s->closeFile();
    });
}

EncodeChain::Outcome EncodeChain::Collect() {
    Outcome outcome;
    {
        const std::lock_guard lock(stages_->outcomeLock);
        outcome = std::exchange(stages_->outcome, Outcome{});
    }
    outcome.droppedSeconds = backlog_->TakeDropped();
    return outcome;
}

void EncodeChain::Wait() const {
    strand_->Wait();
}

double EncodeChain::Backlog() const {
    return backlog_->Seconds();
}
