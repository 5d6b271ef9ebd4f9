/*
 * Streams the pieces of a SpanPlan as one MPEG byte stream. Read fills out_ through produce, which
 * pulls bytes with more() from firstFrame up to audioEnd in 64 KiB pread blocks and keeps each
 * parsed frame whose middle falls within the piece's audio times. nextPiece opens the next file
 * once a piece is done.
 */
#include "recording/SpanReader.h"

#include "recording/MpegFrames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kReadBlock = 64 * 1024;

} // namespace

SpanReader::~SpanReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

// A file that went away since the plan (retention) is left out.
bool SpanReader::nextPiece() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Files that cannot be opened are skipped, so false means no piece is left.
    while (fd_ < 0 && ++piece_ < pieces_.size())
        fd_ = ::open(QFile::encodeName(pieces_[piece_].path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    readAt_ = pieces_[piece_].firstFrame;
    in_.clear();
    parsed_ = 0;
    timeMs_ = 0;
    pieceDone_ = false;
    return true;
}

// At least `bytes` unparsed bytes, unless the piece's frames end first (or the file is
// shorter than planned, or cannot be read): false then.
bool SpanReader::more(qint64 bytes) {
    const qint64 end = pieces_[piece_].audioEnd;
    // Parsed bytes are dropped only when more must be read, which keeps the buffer from growing.
    while (in_.size() - parsed_ < bytes && readAt_ < end) {
        if (parsed_ > 0) {
            in_.remove(0, parsed_);
            parsed_ = 0;
        }
        const qint64 count = std::min(kReadBlock, end - readAt_);
        const qsizetype had = in_.size();
        in_.resize(had + count);
        const ssize_t n = ::pread(fd_, in_.data() + had, size_t(count), readAt_);
        in_.resize(had + std::max<ssize_t>(n, 0));
        // An interrupted read is retried; n == 0 means the file ended early, which ends the piece
        // without failing.
        if (n < 0 && errno == EINTR)
            continue;
        failed_ = n < 0;
        if (n <= 0)
            return false;
        readAt_ += n;
    }
    return in_.size() - parsed_ >= bytes;
}

void SpanReader::produce(qint64 want) {
    const SpanPiece& piece = pieces_[piece_];
    while (out_.size() < want) {
        if (!more(4)) {
            pieceDone_ = true;
            return;
        }
        const auto* at = reinterpret_cast<const unsigned char*>(in_.constData()) + parsed_;
        const std::optional<MpegFrame> frame = ParseMpegFrame(at);
        if (!frame) {
            ++parsed_;
            continue;
        }
        // A frame of 26 ms starting at 100 ms has its middle at 113 ms and is kept when fromMs <=
        // 113 < toMs.
        const double middle = timeMs_ + frame->seconds() * 500;
        if (middle >= piece.toMs || !more(frame->bytes)) {
            pieceDone_ = true;
            return;
        }
        if (middle >= piece.fromMs)
            out_.append(in_.constData() + parsed_, frame->bytes);
        parsed_ += frame->bytes;
        timeMs_ += frame->seconds() * 1000;
    }
}

qint64 SpanReader::Read(char* buffer, qint64 max) {
    while (out_.size() < max && !failed_) {
        // pieceDone_ starts true, so the first Read opens the first piece; 0 is returned once none
        // is left.
        if (pieceDone_ && !nextPiece())
            break;
        produce(max);
    }
    if (failed_)
        return -1;
    const qint64 n = std::min<qint64>(max, out_.size());
    std::memcpy(buffer, out_.constData(), size_t(n));
    out_.remove(0, n);
    return n;
}
