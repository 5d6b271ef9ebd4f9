#pragma once

#include "recording/SpanPlan.h"

#include <QByteArray>
#include <QList>

// The frames of a span's pieces, one file after the other, read as they are sent: one
// MPEG stream without the files' tags, cut on frame boundaries. A frame whose header
// does not parse is skipped byte by byte; a frame cut short at a file's end is left out.
class SpanReader {
public:
    explicit SpanReader(QList<SpanPiece> pieces) : pieces_(std::move(pieces)) {}
    ~SpanReader();
    SpanReader(const SpanReader&) = delete;
    SpanReader& operator=(const SpanReader&) = delete;

    // Up to `max` bytes of the span; 0 at its end, -1 when a file cannot be read.
    qint64 Read(char* buffer, qint64 max);

private:
    bool nextPiece();
    bool more(qint64 bytes);
    // Frames of the current piece into out_ until it holds `want` bytes or the piece ends.
    void produce(qint64 want);

    QList<SpanPiece> pieces_;
    qsizetype piece_ = -1;
    int fd_ = -1;
    qint64 readAt_ = 0; // the file offset after in_
    QByteArray in_;     // read, not yet parsed
    qsizetype parsed_ = 0;
    double timeMs_ = 0; // the audio time where the next frame begins
    bool pieceDone_ = true;
    bool failed_ = false;
    QByteArray out_;
};
