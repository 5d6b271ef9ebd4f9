/*
 * Runs mail work on one worker thread that executes posted jobs in order. A due SendMailStep posts
 * a step. The step drops every notice when settings are incomplete, or else sends the queue over
 * one connection. It then schedules the next step 1 s later, or 30 s later after a failure.
 * running_ is set before posting and cleared when the step ends, so at most one step is queued or
 * running. Stop aborts the sockets, discards pending jobs and joins the thread.
 */
#include "notify/MailSender.h"

#include "base/Logging.h"
#include "notify/MailMessage.h"

namespace {

const QString kSeparator(16, u'_');

bool incomplete(const MailSettings& s) {
    return s.Responser.isEmpty() || s.Sender.isEmpty() || s.Account.Host.isEmpty() ||
           s.User.isEmpty();
}

MailMessage messageFrom(const MailSettings& s) {
    MailMessage m;
    m.FromAddress = s.Sender;
    m.FromName = QStringLiteral("Tidewell");
    m.To = SplitAddresses(s.Responser);
    m.Date = QDateTime::currentDateTimeUtc();
    return m;
}

void logRefusedRecipients(const QString& subject, const SmtpResult& r) {
    for (const QString& refused : r.refused)
        qCWarning(lcMail).noquote()
            << QStringLiteral("mail: \"%1\" did not go to %2").arg(subject, refused);
}

} // namespace

// The first step comes no sooner than 1000 ms after construction. The thread starts last because
// thread_ is declared last, so every member run() touches exists first.
MailSender::MailSender(MailQueue& queue, Clock clock)
    : queue_(queue), clock_(std::move(clock)), next_(clock_() + 1000), thread_([this] { run(); }) {}

MailSender::~MailSender() {
    Stop();
}

// The joinable check makes a second call, such as the destructor's after an explicit Stop, do
// nothing. Aborting first makes a blocked send return, so join does not wait on the server.
// Clearing the jobs keeps posted steps and tests from running.
void MailSender::Stop() {
    if (!thread_.joinable())
        return;
    sockets_.Abort();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    thread_.join();
    if (const int left = queue_.Count(); left > 0)
        qCWarning(lcMail).noquote()
            << QStringLiteral("mail: %1 notices not sent: the program ends").arg(left);
}

void MailSender::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

// stopping_ is checked before any job is taken, so jobs still queued at Stop are never run.
void MailSender::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

// Setting running_ before posting makes Due false until the step finishes. The Aborted check keeps
// new steps out after Stop.
void MailSender::SendMailStep(const MailSettings& settings) {
    if (!Due() || sockets_.Aborted())
        return;
    running_ = true;
    post([this, settings] { step(settings); });
}

void MailSender::step(const MailSettings& s) {
    // Milliseconds until the next step: 1000 normally, 30000 after a failed send.
    quint64 delay = 1000;
    if (incomplete(s)) {
        // Nobody to tell: the notices are dropped rather than piled up.
        const int dropped = queue_.Clear();
        dropped_ += quint64(dropped);
        if (dropped > 0)
            qCWarning(lcMail).noquote()
                << QStringLiteral("mail: %1 notices dropped: MailResponser, MailSender, MailSMTP "
                                  "and MailUser must all be set")
                       .arg(dropped);
    } else if (queue_.Count() > 0) {
        if (!sendQueued(s))
            delay = 30000;
        // Only a step that showed something closes the window: an idle one leaves the
        // test message's error standing.
        Q_EMIT CloseMailProgress();
    }
    next_ = clock_() + delay;
    running_ = false;
}

// Every waiting notice over one connection; false after a failure.
bool MailSender::sendQueued(const MailSettings& s) {
    Q_EMIT ShowMailProgress(QString(), QStringLiteral("Connect to ") + s.Account.Host);
    SmtpClient client(s.Account, sockets_);
    MailMessage m = messageFrom(s);
    std::optional<MailNotice> notice;
    // The head notice is read again each round and stays queued until the server accepts it. The
    // loop ends when the queue empties or the sockets are aborted.
    while (!sockets_.Aborted() && (notice = queue_.First())) {
        m.Subject = notice->Subject.trimmed();
        m.Body = {notice->Text, kSeparator, notice->Subject, notice->TimeText};
        m.Date = QDateTime::currentDateTimeUtc();
        Q_EMIT ShowMailProgress(notice->Text, m.Subject);
        // The envelope gets the header recipients plus the notice's Bcc addresses; the To header
        // lists only the former.
        const SmtpResult r =
            client.Send(s.Sender, m.To + SplitAddresses(notice->BCC), ComposeMessage(m, s.Charset));
        logRefusedRecipients(m.Subject, r);
        if (sockets_.Aborted())
            return false; // the program ends; Stop tells what is left
        if (!r.error.isEmpty()) {
            Q_EMIT ShowMailProgress(r.error, QString());
            ++failed_;
            // Only refusals for good are counted. With kRefusals at 3, the first two retry 30 s
            // later and the third removes the notice. Other errors leave it untouched.
            if (r.refusedForGood && queue_.RefuseFirst() >= kRefusals) {
                queue_.RemoveFirst();
                ++dropped_;
                qCWarning(lcMail).noquote()
                    << QStringLiteral("mail: \"%1\" dropped after %2 refusals: %3")
                           .arg(m.Subject)
                           .arg(kRefusals)
                           .arg(r.error);
            } else {
                qCWarning(lcMail).noquote()
                    << QStringLiteral("mail: \"%1\" not sent, next try in 30 s: %2")
                           .arg(m.Subject, r.error);
            }
            // One failure ends the step, so later notices wait for the next one.
            return false;
        }
        qCInfo(lcMail).noquote() << QStringLiteral("mail: \"%1\" sent: %2").arg(m.Subject, r.reply);
        queue_.RemoveFirst();
        ++sent_;
    }
    return true;
}

// The body is dated on the calling thread, and the settings are copied into the job.
void MailSender::SendTestEmail(const MailSettings& settings, const QString& text) {
    const QStringList body{text, kSeparator, LocalDateTimeText(QDateTime::currentDateTime())};
    post([this, settings, body] { testMessage(settings, body); });
}

// Leaves the queue, the counters and the step timing as they are.
void MailSender::testMessage(const MailSettings& s, const QStringList& body) {
    Q_EMIT ShowMailProgress(QString(), QStringLiteral("Connect to ") + s.Account.Host);
    SmtpClient client(s.Account, sockets_);
    MailMessage m = messageFrom(s);
    m.Subject = QStringLiteral("Test message");
    m.Body = body;
    Q_EMIT ShowMailProgress(QStringLiteral("This is test message"), m.Subject);
    const SmtpResult r = client.Send(s.Sender, m.To, ComposeMessage(m, s.Charset));
    logRefusedRecipients(m.Subject, r);
    if (!r.error.isEmpty()) {
        // The window stays open with what went wrong.
        Q_EMIT ShowMailProgress(r.error, QString());
        qCWarning(lcMail).noquote() << QStringLiteral("mail: test message not sent: ") + r.error;
        return;
    }
    qCInfo(lcMail).noquote() << QStringLiteral("mail: test message sent: ") + r.reply;
    Q_EMIT CloseMailProgress();
}
