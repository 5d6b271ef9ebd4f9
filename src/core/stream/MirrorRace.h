#pragma once

#include "stream/http/HttpSource.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The entries of a play list, tried so that a dead mirror costs at most a couple of
// seconds: when an entry has not answered within kStagger the next one starts beside
// it, and all have started after kAllStarted. Answers come out in the order they came,
// so the first live mirror wins wherever it stands in the list.
class MirrorRace {
public:
    static constexpr auto kStagger = std::chrono::seconds(2);
    static constexpr auto kAllStarted = std::chrono::seconds(6);
    // Each entry has this long to answer.
    static constexpr auto kAnswerTimeout = std::chrono::seconds(10);
    static constexpr int kMaxEntries = 32;

    // giveUp() ends the whole race; it is asked on the race's own threads.
    MirrorRace(QStringList entries, HttpSource::Request pattern, std::function<bool()> giveUp);
    // Gives up the entries still trying and waits for them.
    ~MirrorRace();
    MirrorRace(const MirrorRace&) = delete;
    MirrorRace& operator=(const MirrorRace&) = delete;

    // The next entry that answered, opened; null once none is left or the race was given
    // up, with *error the last entry's error (an FFmpeg error code). The source still
    // asks the race whether to give up: hand it an interrupt of its own before the race
    // ends.
    std::unique_ptr<HttpSource> Next(int* error);

private:
    void start(const QString& url);
    bool startDue(std::chrono::steady_clock::time_point now) const;

    QStringList entries_;
    HttpSource::Request pattern_;
    std::function<bool()> giveUp_;
    std::chrono::steady_clock::duration stagger_;
    std::chrono::steady_clock::time_point lastStart_;
    int started_ = 0;
    std::atomic<bool> over_{false};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<std::thread> attempts_;
    std::list<std::unique_ptr<HttpSource>> answered_; // under mutex_, oldest first
    int running_ = 0;                                 // under mutex_
    int lastError_ = 0;                               // under mutex_
};
