#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

class SmtpSockets;

// Where and how the notices are handed over.
struct SmtpAccount {
    QString Host;
    int Port = 25;
    bool UseSSL = false;
    bool Auth = false; // AUTH LOGIN with User and Pass
    QString User, Pass;
    bool VerifyCert = true;
};

// The server's address for the mail library: TLS from the first byte ("smtps") with
// UseSSL, except on the submission port 587, where TLS can only start in the dialogue.
QString SmtpUrl(const SmtpAccount& account);

// How one message went.
struct SmtpResult {
    QString error; // empty when the server took the message; else what went wrong
    QString reply; // the server's last reply ("250 2.0.0 Ok: queued as 4F3A"), may be empty
    // A 5xx refusal of the message itself (its sender, every recipient, or its text):
    // sending it again cannot help.
    bool refusedForGood = false;
    // Recipients the server would not take, "<address>: <reply>"; the message went to
    // the others.
    QStringList refused;
};

// An SMTP client on libcurl. Messages sent through one client share one connection,
// opened by the first and closed when the client goes. TLS is 1.2 or newer. Replies are
// waited for as long as the mail standard asks (minutes: a busy server may check a
// message long before it answers its end), except when the sockets are aborted.
class SmtpClient {
public:
    // Replies are waited for this long.
    static constexpr int kReplySeconds = 600;
    // The goodbye (QUIT) is waited for this long.
    static constexpr std::chrono::seconds kQuitWait{5};

    SmtpClient(SmtpAccount account, SmtpSockets& sockets);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Hands one message to the server for every recipient (shown and blind) it takes.
    SmtpResult Send(const QString& from, const QStringList& recipients, const QByteArray& message);

private:
    SmtpAccount account_;
    SmtpSockets& sockets_;
    void* curl_;
};
