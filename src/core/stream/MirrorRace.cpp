/*
 * Starts each play-list entry's HTTP open on a thread of its own, always from Next under mutex_,
 * so started_, lastStart_ and running_ change only under the lock. A finished attempt queues its
 * source or records its error, then wakes Next through changed_. Next hands out answers oldest
 * first, starts the next entry when due, and fails once all have started and none is running. The
 * destructor sets over_, which every attempt's interrupt checks, and joins all the threads.
 */
#include "stream/MirrorRace.h"

#include "base/ThreadName.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

MirrorRace::MirrorRace(QStringList entries, HttpSource::Request pattern,
                       std::function<bool()> giveUp)
    : entries_(std::move(entries)), pattern_(std::move(pattern)), giveUp_(std::move(giveUp)) {
    // Entries past kMaxEntries are never tried.
    entries_ = entries_.mid(0, kMaxEntries);
    // Long lists start closer together, so that the last entry too starts in time.
    const auto spread =
        std::chrono::milliseconds(kAllStarted) / std::max<qsizetype>(entries_.size() - 1, 1);
    // With 32 entries the spread is 6000 ms / 31 ≈ 193 ms, which beats kStagger; with 3 entries it
    // is 3000 ms, so the 2 s stagger holds. One entry divides by 1.
    stagger_ = std::min<Clock::duration>(kStagger, spread);
}

MirrorRace::~MirrorRace() {
    over_ = true;
    for (std::thread& attempt : attempts_)
        attempt.join();
}

void MirrorRace::start(const QString& url) {
    // Counted here, under the lock, so the thread cannot decrement running_ before it was raised.
    ++running_;
    lastStart_ = Clock::now();
    ++started_;
    HttpSource::Request request = pattern_;
    request.url = url;
    const auto deadline = lastStart_ + kAnswerTimeout;
    // Each attempt has its own deadline, kAnswerTimeout after its own start.
    request.interrupted = [this, deadline] {
        return over_ || (giveUp_ && giveUp_()) || Clock::now() > deadline;
    };
    attempts_.emplace_back([this, request = std::move(request)] {
        NameThread("tw-mirror");
        int error = 0;
        std::unique_ptr<HttpSource> source = HttpSource::Open(request, &error);
        {
            const std::lock_guard lock(mutex_);
            if (source)
                answered_.push_back(std::move(source));
            else
                lastError_ = error;
            --running_;
        }
        // Notified after unlocking, so Next wakes to a free mutex.
        changed_.notify_all();
    });
}

bool MirrorRace::startDue(Clock::time_point now) const {
    if (started_ >= entries_.size())
        return false;
    // The next entry starts at once when none is trying, otherwise after the stagger.
    return running_ == 0 || now - lastStart_ >= stagger_;
}

std::unique_ptr<HttpSource> MirrorRace::Next(int* error) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (giveUp_ && giveUp_()) {
            *error = AVERROR_EXIT;
            return nullptr;
        }
        if (!answered_.empty()) {
            std::unique_ptr<HttpSource> source = std::move(answered_.front());
            answered_.pop_front();
            return source;
        }
        const auto now = Clock::now();
        if (startDue(now)) {
            start(entries_[started_]);
            continue;
        }
        if (running_ == 0) {
            *error = lastError_ != 0 ? lastError_ : AVERROR(ENOENT);
            return nullptr;
        }
        // Woken by an answer or an ending; the short step notices giving up.
        changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
}
