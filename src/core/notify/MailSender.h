#pragma once

#include "notify/MailCounts.h"
#include "notify/MailQueue.h"
#include "notify/SmtpClient.h"
#include "notify/SmtpSockets.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The mail settings one step works with, copied when it starts.
struct MailSettings {
    QString Responser, Sender, User;
    SmtpAccount Account;
    QByteArray Charset; // of the body, the subject and the names
};

// Sends the queued notices on a thread of its own, so that a slow or dead mail server
// never holds up the windows or the stations. A step runs when its time has come and
// no other step runs: one connection, every notice in queue order, each removed only
// once the server took it; after a failure the next step comes 30 s later, otherwise
// 1 s. A notice the server refuses for good is dropped after kRefusals tries. What
// happens is logged ("mail: ..."); progress texts go out as signals, from the sending
// thread.
class MailSender : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefusals = 3;

    using Clock = std::function<quint64()>;
    MailSender(MailQueue& queue, Clock clock);
    ~MailSender() override;

    // SendMailStep: starts a step when NextMailStep has come.
    void SendMailStep(const MailSettings& settings);
    // A test message with the values as typed, whatever the queue holds. Called on the
    // main thread, which dates it.
    void SendTestEmail(const MailSettings& settings, const QString& text);
    // Whether SendMailStep would start a step now.
    bool Due() const { return !running_ && clock_() >= next_; }
    quint64 NextMailStep() const { return next_; }
    bool StepRunning() const { return running_; }
    // Ends a running exchange at once, without waiting for the mail server, and the
    // thread with it; logs the notices left unsent. Nothing is sent afterwards.
    void Stop();
    MailCounts Counts() const { return {sent_, failed_, dropped_}; }

Q_SIGNALS:
    void ShowMailProgress(const QString& text, const QString& heading);
    void CloseMailProgress();

private:
    void post(std::function<void()> job);
    void run();
    void step(const MailSettings& settings);
    bool sendQueued(const MailSettings& settings);
    void testMessage(const MailSettings& settings, const QStringList& body);

    MailQueue& queue_;
    Clock clock_;
    std::atomic<quint64> next_;
    std::atomic<bool> running_{false};
    // Counted on the sending thread, read by the main tick.
    std::atomic<quint64> sent_{0}, failed_{0}, dropped_{0};
    SmtpSockets sockets_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
};
