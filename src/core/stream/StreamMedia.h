#pragma once

#include "stream/StreamPacket.h"
#include "stream/http/HttpSource.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVPacket;

// What one stream is read from: the HTTP body, the demuxer on it and the audio decoder.
// Opening finds them from an address, through redirects, play lists (their entries
// raced), HLS and the Content-Type's label. Afterwards the network thread reads packets
// (ReadPacket, CurrentMeta) and the playback thread decodes with Decoder().
class StreamMedia {
public:
    struct Settings {
        QString userAgent;
        bool hlsAvailable = false;
        // Asked on the opening thread while the stream opens: true gives up at once.
        std::function<bool()> cancelled;
    };

    // On failure returns nullptr with *error set to an audio-layer error code. `hls`
    // allows HLS content even without the HLS call.
    static std::unique_ptr<StreamMedia> Open(const QString& url, bool hls, const Settings& settings,
                                             int* error);
    ~StreamMedia();
    StreamMedia(const StreamMedia&) = delete;
    StreamMedia& operator=(const StreamMedia&) = delete;

    // Ends every wait of the reader at once; from any thread.
    void Stop() { stop_ = true; }

    // The next audio packet and its length in milliseconds; an FFmpeg error at the end.
    int ReadPacket(AVPacket* packet, qint64* ms);
    // The stream title as an ICY metadata text; empty before the first. Network thread.
    QByteArray CurrentMeta() const;
    // The response's status line and header lines, and the "icy-" ones.
    QList<QByteArray> HttpHeaders() const;
    QList<QByteArray> IcyHeaders() const;

    AVCodecContext* Decoder() const { return decoder_; }
    // What the packets of this connection are.
    const std::shared_ptr<const StreamCodec>& Codec() const { return codec_; }
    int Rate() const;
    int Channels() const;

    static constexpr int kReadTimeoutMs = 10000;

private:
    StreamMedia() = default;
    int openAddress(const QString& url, bool hls);
    int openBody(std::unique_ptr<HttpSource> source, bool hls, bool listAllowed);
    int openList(HttpSource& list);
    int openMedia(std::unique_ptr<HttpSource> source, const AVInputFormat* demuxer, bool hls);
    int openDemuxer(const AVInputFormat* demuxer, bool hls);
    int openDecoder();
    void closeMedia();
    void allocFormat();
    HttpSource::Request httpRequest(const QString& url);
    void restartDeadline();
    bool gaveUp() const;
    static int interrupted(void* self);
    static int openFetch(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                         AVDictionary** options);
    static int closeFetch(AVFormatContext* s, AVIOContext* pb);

    Settings settings_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> openDeadline_{0}; // steady-clock ticks; 0 once open
    std::unique_ptr<HttpSource> source_;  // the body the demuxer reads
    // FFmpeg's own openers, for what our reader does not fetch.
    int (*ffmpegOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*ffmpegClose_)(AVFormatContext*, AVIOContext*) = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    int audioIndex_ = -1;
    std::shared_ptr<const StreamCodec> codec_;
    // A packet's length when the demuxer gives none; fixed once open.
    qint64 fallbackPacketMs_ = 0;
};
