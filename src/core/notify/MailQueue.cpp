/*
 * Holds the notices waiting to be mailed, oldest first, behind one mutex that every method takes.
 * Producers append with QueueNotice. The sending step reads First, then calls RemoveFirst once the
 * server took the notice, or RefuseFirst after a refusal for good. Each call locks on its own, so
 * First followed by RemoveFirst relies on a single consumer.
 */
#include "notify/MailQueue.h"

#include "base/TextCut.h"

#include <QLocale>

QString LocalDateTimeText(const QDateTime& time) {
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(time.time(), QLocale::LongFormat);
}

// Bcc, subject and text are each cut to 255 characters. The time text is fixed here, in the locale
// of the moment.
void MailQueue::QueueNotice(const QString& bcc, const QString& subject, const QString& text) {
    const std::lock_guard lock(mutex_);
    const QDateTime now = QDateTime::currentDateTime();
    notices_.append({now, LocalDateTimeText(now), CutText(bcc, 255), CutText(subject, 255),
                     CutText(text, 255), 0});
}

QList<MailNotice> MailQueue::Notices() const {
    const std::lock_guard lock(mutex_);
    return notices_;
}

std::optional<MailNotice> MailQueue::First() const {
    const std::lock_guard lock(mutex_);
    return notices_.isEmpty() ? std::nullopt : std::optional(notices_.first());
}

int MailQueue::Clear() {
    const std::lock_guard lock(mutex_);
    const int count = int(notices_.size());
    notices_.clear();
    return count;
}

void MailQueue::RemoveFirst() {
    const std::lock_guard lock(mutex_);
    if (!notices_.isEmpty())
        notices_.removeFirst();
}

int MailQueue::RefuseFirst() {
    const std::lock_guard lock(mutex_);
    // Returns the new refusal count, or 0 when the queue is empty.
    return notices_.isEmpty() ? 0 : ++notices_.first().Refusals;
}

int MailQueue::Count() const {
    const std::lock_guard lock(mutex_);
    return int(notices_.size());
}
