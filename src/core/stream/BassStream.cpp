/*
 * Runs one opened network stream on two threads joined by a packet queue. networkLoop reads
 * packets, fires title-change syncs and pushes the packets, while the playback thread decodes
 * them, handing each compressed packet to the taps before decoding and each PCM block to the DSPs
 * after. Tag texts sit under tagMutex_; the callback lists sit under callbackMutex_, which is held
 * during every callback, so removing or detaching waits for a running call to end. Detach stops
 * the media and queue and empties the lists, then Close joins both threads.
 */
#include "stream/BassStream.h"

#include "base/ThreadName.h"
#include "stream/PcmConverter.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// At the live edge the network thread naps, so that a station's data is read in a few
// bunches a second rather than one wake-up per arriving segment; the socket holds what
// comes meanwhile. A read that waited longer than kLiveEdge found the edge.
constexpr auto kNetworkNap = std::chrono::milliseconds(500);
constexpr auto kLiveEdge = std::chrono::milliseconds(5);

// "key: value" lines to "key:value" texts each ended by a zero byte, the run ended by
// an empty text.
QByteArray headerRun(const QList<QByteArray>& lines) {
    QByteArray run;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped; "icy-name:  Radio One "
        // becomes "icy-name:Radio One" and a zero byte.
        if (colon <= 0)
            continue;
        run += line.left(colon + 1) + line.mid(colon + 1).trimmed() + '\0';
    }
    // With no usable line the run stays empty, so Tags reports it absent.
    return run.isEmpty() ? run : run + '\0';
}

// A quarter of the queued audio, capped at kNetworkNap: 1200 ms queued gives 300 ms, 4000 ms gives
// 500 ms, nothing queued gives no nap.
void napWithAudioLeft(qint64 queuedMs) {
    // Only while playback has plenty left, so the nap never starves it.
    const auto nap =
        std::min<Clock::duration>(kNetworkNap, std::chrono::milliseconds(queuedMs / 4));
    // One sleep: freeing the stream joins its threads in the background, so a nap holds
    // nobody up, and steps would only add wake-ups.
    std::this_thread::sleep_for(nap);
}

} // namespace

// The headers are read before either thread starts, so Tags answers at once; on a failed open no
// thread is started and *error keeps the media's code.
std::unique_ptr<BassStream> BassStream::Open(const QString& url, bool hls, const Settings& settings,
                                             int* error) {
    std::unique_ptr<StreamMedia> media = StreamMedia::Open(url, hls, settings.open, error);
    if (!media)
        return nullptr;
    std::unique_ptr<BassStream> stream(new BassStream(std::move(media), settings));
    stream->readHeaders();
    stream->network_ = std::thread(&BassStream::networkLoop, stream.get());
    stream->playbackThread_ = std::thread(&StreamPlayback::Run, &stream->playback_);
    return stream;
}

BassStream::BassStream(std::unique_ptr<StreamMedia> media, const Settings& settings)
    : media_(std::move(media)), queue_(settings.bufferMs),
      playback_(
          queue_, media_->Decoder(), media_->Rate(), media_->Channels(),
          [this](std::vector<qint16>& pcm, int, int channels) { deliver(pcm, channels); },
          [this](const AVPacket& packet) { tapPacket(packet); }) {
    // Placed on the device the layer had at open; BASS_Start and BASS_Pause move it later.
    playback_.SetOutputDevice(settings.outputDevice);
}

void BassStream::readHeaders() {
    const std::lock_guard lock(tagMutex_);
    icyTags_ = headerRun(media_->IcyHeaders());
    // Joined with zero bytes and ended by two, so even an empty header list gives two bytes and
    // counts as present.
    httpTags_ = media_->HttpHeaders().join('\0') + '\0' + '\0';
    // The title present at open is taken without firing syncs, since none can be registered yet.
    takeMeta();
}

// Under tagMutex_: whether the title changed.
bool BassStream::takeMeta() {
    const QByteArray meta = media_->CurrentMeta();
    // An empty title never replaces a known one, so a stream that stops sending titles keeps its
    // last one.
    if (meta.isEmpty() || meta == metaText_)
        return false;
    metaText_ = meta;
    return true;
}

// Called by BASS_StreamFree and again by Close; clearing the lists under callbackMutex_ waits for
// a running callback.
void BassStream::Detach() {
    media_->Stop();
    queue_.Stop();
    const std::lock_guard lock(callbackMutex_);
    dsps_.clear();
    taps_.clear();
    syncs_.clear();
}

void BassStream::Close() {
    Detach();
    // The joinable checks make a second Close, as from the destructor after the freeing thread's
    // Close, return at once.
    if (network_.joinable())
        network_.join();
    if (playbackThread_.joinable())
        playbackThread_.join();
}

BassStream::~BassStream() {
    Close();
}

QString BassStream::EndReason() const {
    // Set only by the network loop when a read fails; while it is 0, the answer depends on whether
    // the queue still counts as connected.
    const int error = endError_;
    if (error == 0)
        return queue_.Connected() ? QString() : QStringLiteral("the stream was closed");
    if (error == AVERROR_EOF)
        return QStringLiteral("the server ended the stream");
    if (error == AVERROR(ETIMEDOUT))
        return QStringLiteral("the server sent nothing for %1 s")
            .arg(StreamMedia::kReadTimeoutMs / 1000);
    if (error == AVERROR_INVALIDDATA)
        return QStringLiteral("the stream could not be read");
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Any other FFmpeg code is turned into text by av_strerror.
    av_strerror(error, text, sizeof text);
    return QStringLiteral("reading failed: ") + QString::fromLocal8Bit(text);
}

QByteArray BassStream::Tags(int type) const {
    const std::lock_guard lock(tagMutex_);
    switch (type) {
    case BASS_TAG_HTTP:
        return httpTags_;
    case BASS_TAG_ICY:
        return icyTags_;
    case BASS_TAG_META:
        // The title gets its own closing zero byte; no title counts as absent.
        return metaText_.isEmpty() ? QByteArray() : metaText_ + '\0';
    default:
        return {};
    }
}

quint64 BassStream::FilePosition(int mode) const {
    switch (mode) {
    // END is the queue's capacity and BUFFER what it holds, both in ms: 2500 of 5000 is half full.
    case BASS_FILEPOS_END:
        return quint64(queue_.BufferMs());
    case BASS_FILEPOS_BUFFER:
        return quint64(queue_.BufferedMs());
    case BASS_FILEPOS_CONNECTED:
        return queue_.Connected() ? 1 : 0;
    default:
        return quint64(-1);
    }
}

BASS_CHANNELINFO BassStream::Info() const {
    return {quint32(playback_.Rate()), quint32(playback_.Channels())};
}

HSYNC BassStream::AddSync(int type, SYNCPROC proc, void* user) {
    const std::lock_guard lock(callbackMutex_);
    // DSPs, taps and syncs share one counter, so a number names one entry only and RemoveDSP can
    // search DSPs and taps alike.
    const HSYNC handle = nextCallbackHandle_++;
    // Only stream titles change here; the WMA kinds never fire.
    if (type == BASS_SYNC_META)
        syncs_.push_back({handle, proc, user});
    return handle;
}

HDSP BassStream::AddDSP(DSPPROC proc, void* user) {
    const std::lock_guard lock(callbackMutex_);
    const HDSP handle = nextCallbackHandle_++;
    dsps_.push_back({handle, proc, user});
    return handle;
}

HDSP BassStream::AddPacketTap(PACKETPROC proc, void* user) {
    const std::lock_guard lock(callbackMutex_);
    const HDSP handle = nextCallbackHandle_++;
    taps_.push_back({handle, proc, user});
    return handle;
}

bool BassStream::RemoveDSP(HDSP dsp) {
    // Taking the lock waits for a running DSP call to end.
    const std::lock_guard lock(callbackMutex_);
    // The sum searches both lists; true when either held the handle.
    return std::erase_if(dsps_, [&](const Dsp& d) { return d.handle == dsp; }) +
               std::erase_if(taps_, [&](const Tap& t) { return t.handle == dsp; }) >
           0;
}

void BassStream::networkLoop() {
    NameThread("tw-network");
    // Ends when WaitForRoom returns false or a read fails with anything but EAGAIN; either way
    // EndOfInput then tells playback that no more packets follow.
    while (queue_.WaitForRoom()) {
        AVPacket* packet = av_packet_alloc();
        qint64 ms = 0;
        const auto readStart = Clock::now();
        const int r = media_->ReadPacket(packet, &ms);
        // Only the read is timed, so the nap follows a read that had to wait for the server.
        const bool atLiveEdge = Clock::now() - readStart > kLiveEdge;
        if (r < 0) {
            av_packet_free(&packet);
            // No packet yet: retry after 10 ms without ending the stream.
            if (r == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // Kept for EndReason; AVERROR_EOF, for one, gives the server-ended text.
            endError_ = r;
            break;
        }
        bool changed;
        {
            const std::lock_guard lock(tagMutex_);
            changed = takeMeta();
        }
        // The syncs run after tagMutex_ is released, so Tags is not blocked while they run.
        if (changed) {
            const std::lock_guard lock(callbackMutex_);
            for (const Sync& s : syncs_)
                s.proc(s.handle, handle_, 0, s.user);
        }
        // Push returns the audio queued in ms, which sets the nap's length.
        const qint64 queued = queue_.Push(packet, ms);
        if (atLiveEdge)
            napWithAudioLeft(queued);
    }
    queue_.EndOfInput();
}

void BassStream::tapPacket(const AVPacket& packet) {
    const std::lock_guard lock(callbackMutex_);
    // With no tap the packet is not copied; otherwise one copy serves all taps, and a duration of
    // 0 or less is passed as 0.
    if (taps_.empty())
        return;
    const StreamPacket copy{QByteArray(reinterpret_cast<const char*>(packet.data), packet.size),
                            packet.duration > 0 ? packet.duration : 0, media_->Codec()};
    for (const Tap& t : taps_)
        t.proc(t.handle, handle_, copy, t.user);
}

void BassStream::deliver(std::vector<qint16>& pcm, int channels) {
    // The level is taken from the block as decoded, before any DSP runs; each DSP gets a writable
    // pointer and the length in bytes, two per sample.
    level_ = PeakLevel(pcm, channels);
    const std::lock_guard lock(callbackMutex_);
    for (const Dsp& d : dsps_)
        d.proc(d.handle, handle_, pcm.data(), quint32(pcm.size() * sizeof(qint16)), d.user);
}
