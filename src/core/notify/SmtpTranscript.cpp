/*
 * Follows libcurl's trace of an SMTP exchange to keep the last server reply, the step it answered
 * and the refused recipients. Sent records which command went out; Received splits incoming text
 * into lines for replyLine, which joins a multi-line reply and acts on its code once it ends. The
 * readers derive the code, a cleaned text and whether a refusal is final from that state.
 */
#include "notify/SmtpTranscript.h"

namespace {

// Long enough for any real reply; a server cannot flood a log line or a window.
constexpr qsizetype kMaxReply = 300;

SmtpTranscript::Step stepOf(QByteArrayView verb) {
    using Step = SmtpTranscript::Step;
    static const std::pair<const char*, Step> kSteps[] = {
        {"EHLO", Step::Hello},  {"HELO", Step::Hello},     {"AUTH", Step::Login},
        {"MAIL", Step::Sender}, {"RCPT", Step::Recipient}, {"DATA", Step::Data}};
    for (const auto& [name, step] : kSteps)
        if (verb.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0)
            return step;
    return Step::Other;
}

QByteArrayView firstWord(QByteArrayView line) {
    qsizetype end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\r' && line[end] != '\n')
        ++end;
    return line.first(end);
}

} // namespace

void SmtpTranscript::Sent(QByteArrayView line) {
    const QByteArrayView verb = firstWord(line);
    if (verb.isEmpty() || verb == ".")
        return; // the end of the message
    // Only the replies to these are skipped; the next command clears the mark again.
    housekeeping_ = verb.compare("QUIT", Qt::CaseInsensitive) == 0 ||
                    verb.compare("RSET", Qt::CaseInsensitive) == 0 ||
                    verb.compare("NOOP", Qt::CaseInsensitive) == 0;
    // The log-in's own lines are no commands.
    if (housekeeping_ || (step_ == Step::Login && stepOf(verb) == Step::Other))
        return;
    step_ = stepOf(verb);
    if (step_ == Step::Recipient) {
        const qsizetype open = line.indexOf('<');
        const qsizetype close = line.lastIndexOf('>');
        recipient_ = open >= 0 && close > open
                         ? line.sliced(open + 1, close - open - 1).toByteArray()
                         : QByteArray();
    }
}

void SmtpTranscript::Received(QByteArrayView lines) {
    while (!lines.isEmpty()) {
        const qsizetype end = lines.indexOf('\n');
        QByteArrayView line = end < 0 ? lines : lines.first(end);
        // Text after the last newline still counts as a line, and blank lines are skipped.
        lines = end < 0 ? QByteArrayView() : lines.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            replyLine(line);
    }
}

void SmtpTranscript::replyLine(QByteArrayView line) {
    if (housekeeping_)
        return;
    // A finished reply is replaced by the first line of the next, so reply_ holds a single reply.
    if (replyDone_)
        reply_.clear();
    if (!reply_.isEmpty())
        reply_ += ' ';
    reply_ += line;
    // "250-..." goes on, "250 ..." ends the reply.
    replyDone_ = line.size() < 4 || line[3] != '-';
    if (!replyDone_)
        return;
    const int code = LastCode();
    // 354 invites the message text, so a later refusal answers the message, not the DATA command.
    if (step_ == Step::Data && code == 354)
        step_ = Step::Message;
    if (step_ == Step::Recipient && code >= 400) {
        refused_ << QString::fromUtf8(recipient_) + QStringLiteral(": ") + LastReply();
        // One 4xx refusal marks the recipient refusals as not all final.
        recipientDeferred_ = recipientDeferred_ || code < 500;
    }
}

int SmtpTranscript::LastCode() const {
    const QByteArray digits = reply_.left(3);
    bool ok = false;
    const int code = digits.toInt(&ok);
    // A reply of fewer than three characters, such as "25", gives 0.
    return ok && digits.size() == 3 ? code : 0;
}

QString SmtpTranscript::LastReply() const {
    QString text = QString::fromUtf8(reply_.left(kMaxReply));
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    return text;
}

bool SmtpTranscript::RefusedForGood() const {
    // Only a 5xx counts, and only when it answered the sender, the message, or recipients none of
    // which was deferred; a 5xx to the greeting or log-in is left open to a retry.
    if (LastCode() / 100 != 5)
        return false;
    return step_ == Step::Sender || step_ == Step::Data || step_ == Step::Message ||
           (step_ == Step::Recipient && !recipientDeferred_);
}
