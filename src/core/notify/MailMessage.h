#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One plain-text message as it goes to the mail server.
struct MailMessage {
    QString FromAddress;
    QString FromName;
    QStringList To; // shown in the header; blind copies go only into the envelope
    QString Subject;
    QStringList Body; // lines
    QDateTime Date;
};

// The addresses of a list separated by "," or ";".
QStringList SplitAddresses(const QString& list);
// An address for the envelope or a header, in angle brackets, without control
// characters: a line break in a setting can never start a command or a header of its own.
QByteArray AngleAddress(const QString& address);
// A header value that starts after `used` characters of its line ("Subject: " is 9),
// folded as RFC 5322 and 2047 ask: plain ASCII at its blanks into lines of at most 78
// characters; other text (or a word too long to fold) as "B" encoded words in the charset,
// in lines of at most 76. Line breaks in the text never reach the header.
QByteArray IdMessageInitializeISO(const QString& text, const QByteArray& charset, int used);
// The whole message: headers, then the body in the charset, base64 encoded. Every line
// break of the body (CR LF, a lone CR or LF) goes out as CR LF.
QByteArray ComposeMessage(const MailMessage& message, const QByteArray& charset);
