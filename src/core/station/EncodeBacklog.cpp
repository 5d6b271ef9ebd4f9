/*
 * Queues PCM blocks under one lock and tags each with the current section. Add drops the oldest
 * blocks beyond the limit and asks the caller to post a drain at most once per section.
 */
#include "station/EncodeBacklog.h"

#include <utility>

std::optional<quint64> EncodeBacklog::Add(QList<QByteArray> blocks, qint64 bytesPerSecond) {
    const std::lock_guard lock(mutex_);
    for (QByteArray& b : blocks) {
        const double seconds = bytesPerSecond > 0 ? double(b.size()) / double(bytesPerSecond) : 0.0;
        seconds_ += seconds;
        entries_.push_back({std::move(b), seconds, section_});
    }
    // The newest block always stays, however long it is.
    while (seconds_ > limitSeconds_ && entries_.size() > 1) {
        seconds_ -= entries_.front().seconds;
        dropped_ += entries_.front().seconds;
        entries_.pop_front();
    }
    if (entries_.empty() || drainPosted_)
        return std::nullopt;
    drainPosted_ = true;
    return section_;
}

void EncodeBacklog::Mark() {
    const std::lock_guard lock(mutex_);
    ++section_;
    drainPosted_ = false;
}

QList<QByteArray> EncodeBacklog::Take(quint64 section) {
    QList<QByteArray> blocks;
    const std::lock_guard lock(mutex_);
    while (!entries_.empty() && entries_.front().section <= section) {
        seconds_ -= entries_.front().seconds;
        blocks.append(std::move(entries_.front().data));
        entries_.pop_front();
    }
    if (section == section_)
        drainPosted_ = false;
    if (entries_.empty())
        seconds_ = 0.0; // no rounding left behind
    return blocks;
}

double EncodeBacklog::TakeDropped() {
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0.0);
}

double EncodeBacklog::Seconds() const {
    const std::lock_guard lock(mutex_);
    return seconds_;
}
