#include "stream/StreamMedia.h"

#include "stream/Bass.h"
#include "stream/MirrorRace.h"
#include "stream/Playlist.h"

#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Enough of a body to tell a play list, HLS, or a format its label does not name.
constexpr int kSniffBytes = 4096;
// Only network protocols: a hostile play list must not reach local files.
constexpr const char* kProtocols = "http,https,tls,tcp,crypto";
constexpr int kMaxPlaylistBytes = 64 * 1024;
// Looking up, connecting and finding the format of one address (the play list, then
// each entry) may take this long in all, however slowly the server answers.
constexpr auto kOpenTimeout = std::chrono::seconds(10);

int errorFromAv(int err) {
    if (err == AVERROR(ETIMEDOUT) || err == AVERROR_EXIT)
        return BASS_ERROR_TIMEOUT;
    if (err == AVERROR_INVALIDDATA || err == AVERROR_STREAM_NOT_FOUND)
        return BASS_ERROR_FILEFORM;
    if (err == AVERROR_DECODER_NOT_FOUND)
        return BASS_ERROR_CODEC;
    if (err == AVERROR(ENOMEM))
        return BASS_ERROR_MEM;
    return BASS_ERROR_FILEOPEN;
}

// For what FFmpeg still fetches itself: encrypted HLS segments.
AVDictionary* networkOptions(const StreamMedia::Settings& s) {
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "user_agent", s.userAgent.toUtf8().constData(), 0);
    av_dict_set(&opts, "rw_timeout", std::to_string(StreamMedia::kReadTimeoutMs * 1000).c_str(), 0);
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    // FFmpeg's keep-alive and parallel fetches work with its own protocol only.
    av_dict_set(&opts, "http_persistent", "0", 0);
    av_dict_set(&opts, "http_multiple", "0", 0);
    return opts;
}

// The demuxer for a Content-Type that names an audio format; null (probe) for others.
const AVInputFormat* DemuxerForMime(const QByteArray& mime) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"audio/mpeg", "mp3"},  {"audio/mp3", "mp3"}, {"audio/x-mpeg", "mp3"},
        {"audio/mpeg3", "mp3"}, {"audio/aac", "aac"}, {"audio/aacp", "aac"},
        {"audio/x-aac", "aac"}, {"audio/ogg", "ogg"}, {"application/ogg", "ogg"},
        {"audio/flac", "flac"},
    };
    const QByteArray type = mime.split(';').first().trimmed().toLower();
    for (const auto& [name, demuxer] : kinds)
        if (type == name)
            return av_find_input_format(demuxer);
    return nullptr;
}

// The label's demuxer, unless the first bytes plainly say another format: a label that
// is wrong would have its demuxer search the stream for frames until the time-out.
// A labelled stream that joins in mid-frame probes too weakly to overrule its label.
const AVInputFormat* LabelledDemuxer(const QByteArray& type, const QByteArray& start) {
    const AVInputFormat* labelled = DemuxerForMime(type);
    if (!labelled || start.isEmpty())
        return labelled;
    QByteArray padded = start;
    padded.append(AVPROBE_PADDING_SIZE, '\0');
    AVProbeData probe{"", reinterpret_cast<unsigned char*>(padded.data()), int(start.size()),
                      nullptr};
    int score = 0;
    const AVInputFormat* content = av_probe_input_format3(&probe, 1, &score);
    return content && content != labelled && score > AVPROBE_SCORE_EXTENSION ? nullptr : labelled;
}

} // namespace

std::unique_ptr<StreamMedia> StreamMedia::Open(const QString& url, bool hls,
                                               const Settings& settings, int* error) {
    std::unique_ptr<StreamMedia> media(new StreamMedia);
    media->settings_ = settings;
    *error = media->openAddress(url, hls);
    media->openDeadline_ = 0;
    // From here on only the stream's own threads use the interrupt callback.
    media->settings_.cancelled = nullptr;
    return *error == BASS_OK ? std::move(media) : nullptr;
}

StreamMedia::~StreamMedia() {
    closeMedia();
}

int StreamMedia::openAddress(const QString& url, bool hls) {
    restartDeadline();
    int avError = 0;
    std::unique_ptr<HttpSource> source = HttpSource::Open(httpRequest(url), &avError);
    if (!source)
        return errorFromAv(avError);
    return openBody(std::move(source), hls, true);
}

int StreamMedia::openBody(std::unique_ptr<HttpSource> source, bool hls, bool listAllowed) {
    const QByteArray type = source->Header("content-type");
    const QByteArray start = source->Peek(kSniffBytes);
    switch (KindOfBody(source->Url(), type, start)) {
    case BodyKind::PlayList:
        // One level of play lists only.
        return listAllowed ? openList(*source) : BASS_ERROR_FILEFORM;
    case BodyKind::Hls:
        // Without the HLS call an HLS play list is a format the stream cannot play.
        if (!hls && !settings_.hlsAvailable)
            return BASS_ERROR_FILEFORM;
        return openMedia(std::move(source), av_find_input_format("hls"), hls);
    case BodyKind::Media:
        break;
    }
    return openMedia(std::move(source), LabelledDemuxer(type, start), hls);
}

int StreamMedia::openList(HttpSource& list) {
    std::vector<unsigned char> buf(kMaxPlaylistBytes);
    const int n = avio_read(list.Io(), buf.data(), kMaxPlaylistBytes);
    const QByteArray text(reinterpret_cast<const char*>(buf.data()), std::max(n, 0));
    MirrorRace race(PlaylistEntries(text, list.Url()), httpRequest(QString()),
                    [this] { return gaveUp(); });
    int avError = 0;
    int error = BASS_ERROR_FILEOPEN;
    while (std::unique_ptr<HttpSource> source = race.Next(&avError)) {
        source->SetInterrupted([this] { return interrupted(this) != 0; });
        // The entry that answered has the whole time-out to show its format.
        restartDeadline();
        error = openBody(std::move(source), settings_.hlsAvailable, false);
        if (error == BASS_OK)
            return error;
    }
    if (avError == AVERROR_EXIT)
        return BASS_ERROR_TIMEOUT;
    return error != BASS_ERROR_FILEOPEN ? error : errorFromAv(avError);
}

// A labelled stream opens with the demuxer its label names; when that fails, the same
// bytes are probed, as for a stream without a label.
int StreamMedia::openMedia(std::unique_ptr<HttpSource> source, const AVInputFormat* demuxer,
                           bool hls) {
    closeMedia();
    source_ = std::move(source);
    const bool replay = demuxer && std::string_view(demuxer->name) != "hls";
    if (replay)
        source_->KeepForReplay();
    int error = openDemuxer(demuxer, hls);
    if (error != BASS_OK && replay && !interrupted(this) && source_->Rewind()) {
        closeMedia();
        error = openDemuxer(nullptr, hls);
    }
    source_->DropReplay();
    return error;
}

int StreamMedia::openDemuxer(const AVInputFormat* demuxer, bool hls) {
    allocFormat();
    format_->pb = source_->Io();
    AVDictionary* opts = networkOptions(settings_);
    // The address after redirects, against which HLS resolves its segments.
    const int r =
        avformat_open_input(&format_, source_->Url().toUtf8().constData(), demuxer, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return errorFromAv(r);
    if (!hls && !settings_.hlsAvailable && std::string_view(format_->iformat->name) == "hls")
        return BASS_ERROR_FILEFORM;
    return openDecoder();
}

int StreamMedia::openDecoder() {
    // A live stream is never sought, so the demuxer's seek index would only grow, by a
    // megabyte per stream at most, and cost a reallocation now and then.
    format_->max_index_size = 0;
    const int r = avformat_find_stream_info(format_, nullptr);
    if (r < 0)
        return errorFromAv(r);
    const AVCodec* codec = nullptr;
    audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (audioIndex_ < 0)
        return errorFromAv(audioIndex_);
    // The floating-point MP3 decoder has FFmpeg's SIMD paths and costs about 40 % less
    // than the fixed-point one; its 16-bit output differs by at most one step.
    if (codec->id == AV_CODEC_ID_MP3)
        if (const AVCodec* simd = avcodec_find_decoder_by_name("mp3float"))
            codec = simd;
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_ ||
        avcodec_parameters_to_context(decoder_, format_->streams[audioIndex_]->codecpar) < 0 ||
        avcodec_open2(decoder_, codec, nullptr) < 0)
        return BASS_ERROR_CODEC;
    if (decoder_->sample_rate <= 0)
        return BASS_ERROR_FILEFORM;
    fallbackPacketMs_ =
        decoder_->frame_size > 0 ? qint64(decoder_->frame_size) * 1000 / decoder_->sample_rate : 0;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = int(i) == audioIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream* audio = format_->streams[audioIndex_];
    codec_ = std::make_shared<const StreamCodec>(audio->codecpar, audio->time_base.num,
                                                 audio->time_base.den);
    return BASS_OK;
}

void StreamMedia::closeMedia() {
    avcodec_free_context(&decoder_);
    // The demuxer leaves a reader handed to it for us to close.
    avformat_close_input(&format_);
}

// HLS fetches its play lists and segments itself: through our reader too, so that
// their headers are bounded and their look-ups can be given up.
void StreamMedia::allocFormat() {
    format_ = avformat_alloc_context();
    format_->interrupt_callback = {&StreamMedia::interrupted, this};
    format_->opaque = this;
    ffmpegOpen_ = format_->io_open;
    ffmpegClose_ = format_->io_close2;
    format_->io_open = &StreamMedia::openFetch;
    format_->io_close2 = &StreamMedia::closeFetch;
    // Enough to know the format without waiting seconds for a live stream.
    format_->format_probesize = 32 * 1024;
    format_->probesize = 64 * 1024;
    format_->max_analyze_duration = 500000;
}

int StreamMedia::openFetch(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                           AVDictionary** options) {
    auto* self = static_cast<StreamMedia*>(s->opaque);
    const QString address = QString::fromUtf8(url);
    const QString scheme = QUrl(address).scheme().toLower();
    // Encrypted segments ("crypto+http://...") stay with FFmpeg's protocols.
    if ((scheme != "http" && scheme != "https") || (flags & AVIO_FLAG_WRITE))
        return self->ffmpegOpen_(s, pb, url, flags, options);
    HttpSource::Request request = self->httpRequest(address);
    const AVDictionary* given = options ? *options : nullptr;
    const AVDictionaryEntry* offset = av_dict_get(given, "offset", nullptr, 0);
    const AVDictionaryEntry* end = av_dict_get(given, "end_offset", nullptr, 0);
    request.offset = offset ? std::atoll(offset->value) : 0;
    request.endOffset = end ? std::atoll(end->value) : -1;
    int error = 0;
    std::unique_ptr<HttpSource> source = HttpSource::Open(request, &error);
    if (!source)
        return error;
    *pb = source.release()->Io(); // owned by FFmpeg until closeFetch
    return 0;
}

int StreamMedia::closeFetch(AVFormatContext* s, AVIOContext* pb) {
    if (HttpSource* source = HttpSource::Owning(pb)) {
        delete source;
        return 0;
    }
    return static_cast<StreamMedia*>(s->opaque)->ffmpegClose_(s, pb);
}

HttpSource::Request StreamMedia::httpRequest(const QString& url) {
    return {url, settings_.userAgent.toUtf8(), kReadTimeoutMs,
            [this] { return interrupted(this) != 0; }};
}

void StreamMedia::restartDeadline() {
    openDeadline_ = (Clock::now() + kOpenTimeout).time_since_epoch().count();
}

bool StreamMedia::gaveUp() const {
    return stop_ || (settings_.cancelled && settings_.cancelled());
}

int StreamMedia::interrupted(void* self) {
    const auto* media = static_cast<StreamMedia*>(self);
    if (media->stop_)
        return 1;
    const qint64 deadline = media->openDeadline_;
    if (deadline == 0)
        return 0;
    if (media->gaveUp())
        return 1;
    return Clock::now().time_since_epoch().count() > deadline ? 1 : 0;
}

int StreamMedia::ReadPacket(AVPacket* packet, qint64* ms) {
    for (;;) {
        const int r = av_read_frame(format_, packet);
        if (r < 0)
            return r;
        if (packet->stream_index == audioIndex_)
            break;
        av_packet_unref(packet);
    }
    const AVRational tb = format_->streams[audioIndex_]->time_base;
    *ms = packet->duration > 0 ? av_rescale_q(packet->duration, tb, {1, 1000}) : 0;
    if (*ms <= 0)
        *ms = fallbackPacketMs_;
    *ms = std::max<qint64>(*ms, 1);
    return 0;
}

QByteArray StreamMedia::CurrentMeta() const {
    const QByteArray icy = source_->IcyMetadata();
    if (!icy.isEmpty())
        return icy;
    // HLS carries titles as ID3 tags, which FFmpeg reports as stream metadata.
    const AVDictionaryEntry* title =
        av_dict_get(format_->streams[audioIndex_]->metadata, "title", nullptr, 0);
    if (!title)
        title = av_dict_get(format_->metadata, "title", nullptr, 0);
    return title ? "StreamTitle='" + QByteArray(title->value) + "';" : QByteArray();
}

QList<QByteArray> StreamMedia::HttpHeaders() const {
    return QList<QByteArray>{source_->StatusLine()} + source_->HeaderLines();
}

QList<QByteArray> StreamMedia::IcyHeaders() const {
    QList<QByteArray> icy;
    for (const QByteArray& line : source_->HeaderLines())
        if (line.toLower().startsWith("icy-"))
            icy += line;
    return icy;
}

int StreamMedia::Rate() const {
    return decoder_->sample_rate;
}

int StreamMedia::Channels() const {
    return std::clamp(decoder_->ch_layout.nb_channels, 1, 2);
}
