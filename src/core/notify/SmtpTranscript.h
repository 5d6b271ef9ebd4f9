#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// What the mail server answered in one exchange, read from the library's trace of the
// dialogue: its last reply, the step that reply answered, and the recipients it would
// not take. Nothing sent is kept (the log-in is in the trace too).
class SmtpTranscript {
public:
    enum class Step { Greeting, Hello, Login, Sender, Recipient, Data, Message, Other };

    // A command line the library sent. The replies to QUIT, RSET and NOOP say nothing
    // about the message and are passed over.
    void Sent(QByteArrayView line);
    // Reply lines the library received.
    void Received(QByteArrayView lines);

    Step LastStep() const { return step_; }
    // The three-digit code of the last reply; 0 before any.
    int LastCode() const;
    // The last reply, its lines joined, cleaned for a log line or a window.
    QString LastReply() const;
    // Each recipient the server refused: "<address>: <reply>".
    const QStringList& Refused() const { return refused_; }
    // The server refused the message itself for good: a 5xx reply to the sender, to every
    // recipient, or to the message. Sending it again cannot help.
    bool RefusedForGood() const;

private:
    void replyLine(QByteArrayView line);

    Step step_ = Step::Greeting;
    QByteArray recipient_; // of the last RCPT command
    QByteArray reply_;     // lines of the last (or the current) reply
    bool replyDone_ = true;
    bool housekeeping_ = false;      // QUIT, RSET or NOOP was the last command
    bool recipientDeferred_ = false; // a recipient was refused for now only
    QStringList refused_;
};
