/*
 * Reads the facts of an MPEG audio recording straight from the file: its size, modification time,
 * the 128-byte tag at its end, and the first real frame near its start. ParseMpegFrame decodes one
 * 4-byte frame header into bit rate, sample rate, samples and frame length using the standard MPEG
 * tables. The file reader uses it to find the first frame, which counts only when the next frame
 * also parses. FramesDurationMs turns a byte count back into milliseconds from a frame's format.
 */
#include "recording/MpegFrames.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bit rates in kbit/s by bit-rate index 1 to 14.
constexpr int kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 layer I
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 layers II, III
};
constexpr int kRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5
constexpr qint64 kHeadRead = 4096;
constexpr int kTagBytes = 128;

// The first place in `head` where a frame starts that is followed by another one (or by
// the end of what was read).
qint64 firstFrameIn(const QByteArray& head, std::optional<MpegFrame>* frame) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.constData());
    // The scan moves one byte at a time, because stray bytes before the first frame can hold the
    // sync pattern.
    for (qint64 at = 0; at + 4 <= head.size(); ++at) {
        const std::optional<MpegFrame> f = ParseMpegFrame(bytes + at);
        if (!f)
            continue;
        const qint64 next = at + f->bytes;
        // A frame whose successor would lie beyond the bytes read is accepted, since nothing there
        // can disprove it.
        if (next + 4 > head.size() || ParseMpegFrame(bytes + next)) {
            *frame = f;
            return at;
        }
    }
    // With no frame found, the offset is 0 and `*frame` is left as it was.
    return 0;
}

// The tag's "HH:MM:SS-HH:MM:SS" and "YYYY.MM.DD".
void readTag(const QByteArray& tag, AudioFileFacts* facts) {
    // The album field starts at byte 63 of the tag and the title at byte 3. The title's end time
    // sits at 12, after "HH:MM:SS-".
    const QDate date = QDate::fromString(QString::fromLatin1(tag.mid(63, 10)), u"yyyy.MM.dd");
    const QTime start = QTime::fromString(QString::fromLatin1(tag.mid(3, 8)), u"HH:mm:ss");
    const QTime end = QTime::fromString(QString::fromLatin1(tag.mid(12, 8)), u"HH:mm:ss");
    if (!date.isValid() || !start.isValid())
        return;
    facts->tagStart = QDateTime(date, start);
    if (end.isValid())
        facts->tagEnd = QDateTime(end < start ? date.addDays(1) : date, end);
}

} // namespace

std::optional<MpegFrame> ParseMpegFrame(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // These are the reserved version, the reserved layer, and the free and invalid bit-rate and
    // sample-rate indexes.
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    MpegFrame f;
    f.bitrate = kBitrates[table][bitrateIndex - 1] * 1000;
    // For example, index 0 gives 44100 for MPEG-1, 22050 for MPEG-2 and 11025 for MPEG-2.5.
    f.rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (h[2] >> 1) & 1;
    if (layer == 1) {
        f.samples = 384;
        f.bytes = (12 * f.bitrate / f.rate + padding) * 4;
    } else {
        f.samples = layer == 3 && !mpeg1 ? 576 : 1152;
        // For example, MPEG-1 layer III at 128 kbit/s and 44100 Hz without padding gives 144 ×
        // 128000 / 44100 = 417 bytes, with the integer division truncating.
        f.bytes = f.samples / 8 * f.bitrate / f.rate + padding;
    }
    return f;
}

qint64 FramesDurationMs(const MpegFrame& format, qint64 bytes) {
    // A negative byte count is treated as 0. For example, 1000 frames of 1152 samples at 44100 Hz
    // give 26122 ms.
    const qint64 frames = qRound64(double(qMax<qint64>(bytes, 0)) / format.averageBytes());
    return frames * format.samples * 1000 / format.rate;
}

std::optional<AudioFileFacts> ReadAudioFileFacts(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    AudioFileFacts facts;
    struct stat st {};
    // Only a regular file is read; a directory or device yields no facts.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        facts.bytes = st.st_size;
        facts.audioEnd = st.st_size;
        facts.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        QByteArray head(qMin(kHeadRead, facts.bytes), Qt::Uninitialized);
        QByteArray tag(kTagBytes, Qt::Uninitialized);
        // A short read of the head fails the whole call.
        ok = ::pread(fd, head.data(), size_t(head.size()), 0) == head.size();
        if (ok && facts.bytes >= kTagBytes &&
            ::pread(fd, tag.data(), kTagBytes, facts.bytes - kTagBytes) == kTagBytes &&
            tag.startsWith("TAG")) {
            facts.audioEnd -= kTagBytes;
            readTag(tag, &facts);
            // The head is cut where the tag starts, so in a small file the tag's bytes are never
            // scanned as frames.
            head.truncate(qMin(head.size(), facts.audioEnd));
        }
        facts.firstFrame = firstFrameIn(head, &facts.format);
    }
    ::close(fd);
    return ok ? std::optional(facts) : std::nullopt;
}
