/*
 * Reads what a recording kept in its stream's own container says of itself: size, duration and the
 * recorder's tag. It opens the file through libavformat, restricted to the local file protocol and
 * the ADTS, Ogg and FLAC demuxers, and looks only at the first stream. The duration comes from
 * that stream when it is known. Otherwise it is probed from the packets and flagged as estimated.
 * The title and album tags are then parsed back into the opening and closing times.
 */
#include "recording/ContainerFacts.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

namespace {

struct CloseInput {
    // avformat_close_input takes a pointer to the pointer, so a local copy is passed; it frees the
    // context and nulls only that copy.
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

QString tagOf(const AVFormatContext* ctx, const AVStream* stream, const char* key) {
    // The container's dictionary is searched before the stream's. The first one holding the key
    // wins.
    for (const AVDictionary* tags : {ctx->metadata, stream->metadata})
        if (const AVDictionaryEntry* e = av_dict_get(tags, key, nullptr, 0))
            return QString::fromUtf8(e->value);
    return {};
}

// The recorder's tag: title "HH:mm:ss-HH:mm:ss", album "yyyy.MM.dd".
void readTag(const AVFormatContext* ctx, const AVStream* stream, ContainerFacts* facts) {
    const QString title = tagOf(ctx, stream, "title");
    const QDate date = QDate::fromString(tagOf(ctx, stream, "album"), u"yyyy.MM.dd");
    const QTime start = QTime::fromString(title.left(8), u"HH:mm:ss");
    // Characters 9 to 16 of the title are the end time, after the "-" at position 8.
    const QTime end = QTime::fromString(title.mid(9, 8), u"HH:mm:ss");
    if (!date.isValid() || !start.isValid())
        return;
    facts->tagStart = QDateTime(date, start);
    if (end.isValid())
        facts->tagEnd = QDateTime(end < start ? date.addDays(1) : date, end);
}

} // namespace

std::optional<ContainerFacts> ReadContainerFacts(const QString& path) {
    // Only the local file, and only the demuxers of the formats kept as broadcast.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "aac,ogg,flac", 0);
    AVFormatContext* opened = nullptr;
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int r = avformat_open_input(&opened, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0)
        return std::nullopt;
    const std::unique_ptr<AVFormatContext, CloseInput> ctx(opened);
    // Anything but an audio first stream counts as not a broadcast recording.
    if (ctx->nb_streams < 1 || ctx->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return std::nullopt;
    const AVStream* stream = ctx->streams[0];
    ContainerFacts facts;
    facts.bytes = avio_size(ctx->pb);
    if (stream->duration > 0) {
        // For example, a duration of 2,646,000 in a 1/44100 time base gives 60000 ms.
        facts.durationMs = av_rescale_q(stream->duration, stream->time_base, {1, 1000});
    } else if (avformat_find_stream_info(ctx.get(), nullptr) >= 0 && ctx->duration > 0) {
        // The context's duration is in AV_TIME_BASE units (microseconds), so this divides by 1000.
        facts.durationMs = av_rescale(ctx->duration, 1000, AV_TIME_BASE);
        facts.estimated = true;
    }
    readTag(ctx.get(), stream, &facts);
    return facts;
}
