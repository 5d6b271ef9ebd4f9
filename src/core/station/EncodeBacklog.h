#pragma once

#include <QByteArray>
#include <QList>

#include <deque>
#include <mutex>
#include <optional>

// The PCM a station's tick has handed to its encode strand and the strand has not yet
// taken. It holds a few seconds at most: when the encoder falls that far behind (more
// stations than the machine can encode), the oldest audio goes and is counted, so the
// memory stays flat however long the overload lasts.
//
// Blocks wait here rather than inside the strand's tasks so that they can be dropped;
// a section keeps them in order with the other tasks: blocks added after Mark() are
// taken only after the task posted next. Shared by the tick and the strand, under its
// own lock.
class EncodeBacklog {
public:
    explicit EncodeBacklog(double limitSeconds) : limitSeconds_(limitSeconds) {}

    // Adds blocks of `bytesPerSecond` audio. Returns the section a drain task must be
    // posted for, or nothing when one already posted will take the blocks too.
    std::optional<quint64> Add(QList<QByteArray> blocks, qint64 bytesPerSecond);
    // Blocks added from now on wait for the task posted next.
    void Mark();
    // For the strand: the blocks of `section` and of the ones before it.
    QList<QByteArray> Take(quint64 section);
    // Seconds of audio dropped since the last call.
    double TakeDropped();
    // Seconds of audio waiting.
    double Seconds() const;

private:
    struct Entry {
        QByteArray data;
        double seconds = 0.0;
        quint64 section = 0;
    };

    const double limitSeconds_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    double seconds_ = 0.0;
    double dropped_ = 0.0;
    quint64 section_ = 0;
    bool drainPosted_ = false; // a drain for `section_` is posted and has not yet taken
};
