/*
 * Writes one recording of a stream's packets, without re-encoding, through a libavformat muxer
 * whose output goes to a caller-supplied writer by way of a custom AVIO context. The constructor
 * picks a muxer from the codec, copies the codec parameters, sets the tags from the opening facts
 * and writes the header at once. It keeps a copy of every header byte so that ClosedHeader can
 * later patch the end time and year into it. Write then stamps each packet with the file's own
 * timestamps and flushes it out, and Finish writes the trailer. BroadcastFormat gives the key that
 * decides when packets must go into a new file.
 */
#include "recording/BroadcastFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <libavutil/intreadwrite.h>
}

namespace {

// Size of the AVIO write buffer. The muxer's bytes reach `write` in chunks of at most this size,
// and also at each flush.
constexpr int kIoBufferBytes = 32 * 1024;

struct Kind {
    AVCodecID codec;
    const char* muxer;
    const char* extension;
};
// Codecs with no entry here are not kept as broadcast, so BroadcastExtension returns an empty
// string and the constructor fails with the codec's name. Vorbis and Opus both use the "ogg" muxer
// and differ only in extension.
constexpr Kind kKinds[] = {
    {AV_CODEC_ID_MP3, "mp3", ".MP3"},    {AV_CODEC_ID_AAC, "adts", ".AAC"},
    {AV_CODEC_ID_VORBIS, "ogg", ".OGG"}, {AV_CODEC_ID_OPUS, "ogg", ".OPUS"},
    {AV_CODEC_ID_FLAC, "flac", ".FLAC"},
};

const Kind* kindOf(const AVCodecParameters* params) {
    for (const Kind& k : kKinds)
        if (k.codec == params->codec_id)
            return &k;
    return nullptr;
}

QString times(const QDateTime& start, const QDateTime& end) {
    return start.toString(QStringLiteral("HH:mm:ss")) + u'-' +
           end.toString(QStringLiteral("HH:mm:ss"));
}

QString year(const QDateTime& time) {
    return QString::number(time.date().year()).rightJustified(4, u'0');
}

// The facts of the 128-byte tag, field by field; the year is the closing one, so the
// opening's stands in until the file is closed.
void setTags(AVDictionary** tags, const RecordingFacts& f) {
    // The same fields go into both the format and the stream dictionaries, so either place a muxer
    // reads from gets them.
    const auto set = [&](const char* key, const QString& value) {
        av_dict_set(tags, key, value.toUtf8().constData(), 0);
    };
    set("title", times(f.start, f.start));
    set("artist", f.station);
    set("album", f.start.toString(QStringLiteral("yyyy.MM.dd")));
    set("date", year(f.start));
    set("comment", QStringLiteral("QV Tidewell"));
    set("track", QString::number(f.start.time().hour() + 1));
}

// A FLAC header copied from the stream keeps its block and frame sizes, but the stream's
// length and checksum say nothing true of one hour of it: they become "unknown".
void forgetFlacLength(AVCodecParameters* params) {
    // Clears the low four bits of byte 13 and bytes 14 to 33 of the FLAC stream info. A shorter or
    // absent extradata is left as it is.
    if (params->codec_id != AV_CODEC_ID_FLAC || params->extradata_size < 34)
        return;
    params->extradata[13] &= 0xF0;
    std::fill(params->extradata + 14, params->extradata + 34, 0);
}

} // namespace

QString BroadcastExtension(const StreamCodec& codec) {
    const Kind* kind = kindOf(codec.Params());
    return kind ? QLatin1String(kind->extension) : QString();
}

QByteArray BroadcastFormat(const StreamPacket& packet) {
    const AVCodecParameters* p = packet.Codec->Params();
    // The key starts with the codec id, so packets of two codecs never share a file even when the
    // rest matches.
    QByteArray key = QByteArray::number(int(p->codec_id)) + ':';
    const auto* head = reinterpret_cast<const quint8*>(packet.Data.constData());
    // An MPEG audio or ADTS frame starts with eleven set bits. A packet under 4 bytes or without
    // them falls through to the parameter-based key below.
    const bool synced = packet.Data.size() >= 4 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    if (synced && p->codec_id == AV_CODEC_ID_MP3) {
        // Version and layer; rate index; mono or not.
        return key + char(head[1] & 0x1E) + char(head[2] & 0x0C) + char((head[3] >> 6) == 3);
    }
    if (synced && p->codec_id == AV_CODEC_ID_AAC) {
        // Profile, rate index and channel configuration of the ADTS header.
        return key + char(head[2] & 0xFD) + char(head[3] & 0xC0);
    }
    // For the other codecs, the sample rate, channel count and raw extradata decide. For example,
    // a new Vorbis or FLAC header in the stream yields a new key.
    return key + QByteArray::number(p->sample_rate) + ':' +
           QByteArray::number(p->ch_layout.nb_channels) + ':' +
           QByteArray(reinterpret_cast<const char*>(p->extradata), p->extradata_size);
}

BroadcastFile::BroadcastFile(const StreamCodec& codec, const RecordingFacts& opening, Writer write)
    : write_(std::move(write)), opening_(opening) {
    // When open fails after setting its own message (the unsupported codec's name), that message
    // is kept. Otherwise a generic one is used.
    if (!open(codec, opening))
        error_ =
            error_.isEmpty() ? QStringLiteral("the stream's format cannot be written") : error_;
}

BroadcastFile::~BroadcastFile() {
    if (io_) {
        // The buffer is freed through the context because avio may have replaced the one allocated
        // in open. avio_context_free does not free it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    // Because AVFMT_FLAG_CUSTOM_IO is set, freeing the format context leaves `io_` alone, which is
    // why it is freed separately above.
    avformat_free_context(format_);
}

bool BroadcastFile::open(const StreamCodec& codec, const RecordingFacts& opening) {
    const Kind* kind = kindOf(codec.Params());
    if (!kind) {
        error_ = codec.Name();
        return false;
    }
    if (avformat_alloc_output_context2(&format_, nullptr, kind->muxer, nullptr) < 0)
        return false;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    // Write-only context whose opaque pointer is this object. Every byte the muxer emits passes
    // through writePacket.
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &BroadcastFile::writePacket,
                             nullptr);
    if (!io_) {
        av_free(buffer);
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, codec.Params()) < 0)
        return false;
    // Clearing the tag lets the chosen muxer pick its own tag instead of inheriting the source
    // container's.
    stream->codecpar->codec_tag = 0;
    // The muxer may change this time base while writing the header. Write rescales into whatever
    // the stream holds afterwards.
    stream->time_base = {codec.TimeBaseNum(), codec.TimeBaseDen()};
    forgetFlacLength(stream->codecpar);
    ogg_ = kind->muxer == std::string_view("ogg");
    appendsTag_ = kind->codec == AV_CODEC_ID_MP3;
    // An MP3 file gets no muxer tags because the caller appends the 128-byte tag itself.
    if (!appendsTag_) {
        setTags(&format_->metadata, opening);
        setTags(&stream->metadata, opening);
    }
    // Options a muxer does not recognise stay in the dictionary after writing the header and are
    // freed with it. This lets one set serve every muxer.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "id3v2_version", "0", 0);
    av_dict_set(&options, "write_xing", "0", 0);
    av_dict_set(&options, "write_id3v2", "1", 0);
    const int r = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (r < 0)
        return false;
    // The flush must come before inHeader_ is cleared; otherwise header bytes still sitting in the
    // AVIO buffer would reach `write` without being copied into header_.
    avio_flush(io_);
    inHeader_ = false;
    return true;
}

int BroadcastFile::writePacket(void* self, uint8_t* bytes, int count) {
    auto* file = static_cast<BroadcastFile*>(self);
    if (file->inHeader_)
        file->header_.append(reinterpret_cast<const char*>(bytes), count);
    file->write_(bytes, count);
    // Always reports every byte as written, so the muxer never sees a short write.
    return count;
}

qint64 BroadcastFile::Write(const StreamPacket& packet) {
    // After a failed open, no packet is muxed.
    if (!error_.isEmpty())
        return avio_tell(io_);
    // A packet without its own duration reuses the previous one. The first such packet in a file
    // gets 0.
    const qint64 duration = packet.Duration > 0 ? packet.Duration : lastDuration_;
    lastDuration_ = duration;
    AVPacket* p = av_packet_alloc();
    p->data = reinterpret_cast<uint8_t*>(const_cast<char*>(packet.Data.constData()));
    p->size = int(packet.Data.size());
    // Each file counts its own time from 0, whatever the stream's clock said.
    p->pts = p->dts = nextPts_;
    p->duration = duration;
    nextPts_ += duration;
    const AVRational from{packet.Codec->TimeBaseNum(), packet.Codec->TimeBaseDen()};
    // Converts pts, dts and duration together from the codec's time base into the stream's.
    av_packet_rescale_ts(p, from, format_->streams[0]->time_base);
    av_write_frame(format_, p);
    av_packet_free(&p);
    // What the muxer made reaches the file with the task, as an encoder's frames do.
    avio_flush(io_);
    return avio_tell(io_);
}

qint64 BroadcastFile::Finish() {
    // The trailer is written only when the header was.
    if (error_.isEmpty())
        av_write_trailer(format_);
    if (!io_)
        return 0;
    avio_flush(io_);
    return avio_tell(io_);
}

QByteArray BroadcastFile::ClosedHeader(const QDateTime& closing) const {
    // Every edit is a same-length swap, so byte offsets and Ogg page sizes in the copy stay valid.
    QByteArray h = header_;
    // The title was written with the start as both ends, for example "14:00:00-14:00:00". The
    // closing time makes it "14:00:00-15:00:00".
    const QByteArray opened = times(opening_.start, opening_.start).toLatin1();
    const qsizetype title = h.indexOf(opened);
    if (title >= 0)
        h.replace(title, opened.size(), times(opening_.start, closing).toLatin1());
    // ID3v2 keeps the year in its recording-time frame, Vorbis comments in DATE.
    const QByteArray startYear = year(opening_.start).toLatin1();
    const qsizetype frame = h.indexOf("TDRC");
    const qsizetype comment = h.toLower().indexOf("date=" + startYear);
    // When an ID3v2 TDRC frame exists, the year is the first start-year string after it. Otherwise
    // it follows a case-insensitive "date=", and the +5 skips those five characters.
    const qsizetype at = frame >= 0 ? h.indexOf(startYear, frame) : comment >= 0 ? comment + 5 : -1;
    if (at >= 0)
        h.replace(at, 4, year(closing).toLatin1());
    // An unchanged header (no title found and the same year) is reported as empty, so the caller
    // rewrites nothing.
    if (h == header_)
        return {};
    // Only Ogg needs checksums redone; ID3v2 and FLAC headers carry none over these bytes.
    if (ogg_)
        checksumPages(&h);
    return h;
}

// Ogg pages carry a checksum over their bytes: each page of the patched header gets its
// own again.
void BroadcastFile::checksumPages(QByteArray* header) {
    QByteArray& h = *header;
    // An Ogg page header is 27 bytes, with the segment count at byte 26 followed by that many
    // lacing bytes. The page length is 27, plus the segment count, plus the sum of the lacing
    // bytes.
    for (qsizetype page = h.indexOf("OggS"); page >= 0 && page + 27 <= h.size();) {
        const int segments = quint8(h[page + 26]);
        qsizetype length = 27 + segments;
        for (int i = 0; i < segments && page + 27 + i < h.size(); ++i)
            length += quint8(h[page + 27 + i]);
        // A page running past the end of the copied header is left unchecked, and the walk stops
        // there.
        if (page + length > h.size())
            break;
        auto* bytes = reinterpret_cast<uint8_t*>(h.data() + page);
        // The checksum field, bytes 22 to 25, must be zero while the CRC over the page is
        // computed.
        AV_WL32(bytes + 22, 0);
        AV_WB32(bytes + 22, av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, bytes, size_t(length)));
        page = h.indexOf("OggS", page + length);
    }
}
