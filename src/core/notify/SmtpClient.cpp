/*
 * Sends each message over SMTP through one libcurl handle kept for the client's lifetime, so later
 * calls reuse the open connection. Send sets every option afresh, runs the transfer, and reads the
 * outcome from an SmtpTranscript fed by the trace callback. Sockets are made and closed through
 * SmtpSockets, so another thread can cut them, and the progress callback ends a transfer once
 * Abort was called. The destructor runs the handle's cleanup, which ends the connection, inside
 * SmtpSockets::CloseWithin, so it cannot hang past kQuitWait.
 */
#include "notify/SmtpClient.h"

#include "notify/MailMessage.h"
#include "notify/SmtpSockets.h"
#include "notify/SmtpTranscript.h"

#include <curl/curl.h>

#include <cstring>

#if LIBCURL_VERSION_NUM < 0x080200
// The option's name before libcurl 8.2 (Debian 12 has 7.88).
#define CURLOPT_MAIL_RCPT_ALLOWFAILS CURLOPT_MAIL_RCPT_ALLLOWFAILS
#endif

namespace {

// Read state for one upload: the message is borrowed, so it must outlive curl_easy_perform, and
// sent is the offset of the next byte to hand over.
struct Upload {
    const QByteArray& data;
    qsizetype sent = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    // Copies at most the buffer's room, and returns 0 once every byte is sent, which libcurl takes
    // as the end of the message. A 10000-byte message read into 4096-byte buffers goes out as
    // 4096, 4096, 1808, then 0.
    const size_t n = std::min(size * count, size_t(up->data.size() - up->sent));
    std::memcpy(buffer, up->data.constData() + up->sent, n);
    up->sent += qsizetype(n);
    return n;
}

int progress(void* sockets, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl end the transfer with an error, so an Abort from another
    // thread also stops a long wait for a reply.
    return static_cast<const SmtpSockets*>(sockets)->Aborted() ? 1 : 0;
}

curl_socket_t openSocket(void* sockets, curlsocktype, curl_sockaddr* a) {
    // Going through SmtpSockets records the socket so it can be cut; CURL_SOCKET_BAD tells libcurl
    // the socket could not be made, as happens after Abort.
    const int fd = static_cast<SmtpSockets*>(sockets)->Open(a->family, a->socktype, a->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

int closeSocket(void* sockets, curl_socket_t fd) {
    static_cast<SmtpSockets*>(sockets)->Close(fd);
    return 0;
}

// The library's trace of the dialogue: what was said, and what the server replied.
int trace(CURL*, curl_infotype type, char* data, size_t size, void* transcript) {
    // Commands reach the transcript as outgoing header data and replies as incoming; the message
    // text and the other trace types are dropped.
    auto* t = static_cast<SmtpTranscript*>(transcript);
    if (type == CURLINFO_HEADER_OUT)
        t->Sent(QByteArrayView(data, qsizetype(size)));
    else if (type == CURLINFO_HEADER_IN)
        t->Received(QByteArrayView(data, qsizetype(size)));
    return 0;
}

QString errorText(CURLcode code, const char* detail, const QString& reply) {
    // The error buffer's detail is preferred when libcurl filled it; an empty buffer falls back to
    // the code's generic text.
    QString text = QString::fromUtf8(*detail ? detail : curl_easy_strerror(code));
    if (!reply.isEmpty())
        text += QStringLiteral(" - the server said: ") + reply;
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        text += QStringLiteral(" (the mail server's certificate was not accepted; for a server "
                               "with a self-signed certificate set MailVerifyCert=0)");
    return text;
}

// The library is set up once for the whole program, before any thread uses it.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

} // namespace

QString SmtpUrl(const SmtpAccount& a) {
    const bool implicitTls = a.UseSSL && a.Port != 587;
    return QStringLiteral("%1://%2:%3")
        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), a.Host.trimmed())
        .arg(a.Port);
}

// curl_ stays null when the global setup or the handle creation failed, and Send then returns that
// as its error.
SmtpClient::SmtpClient(SmtpAccount account, SmtpSockets& sockets)
    : account_(std::move(account)), sockets_(sockets),
      curl_(kCurlReady ? curl_easy_init() : nullptr) {}

SmtpClient::~SmtpClient() {
    // The library says goodbye as the connection closes, and would wait minutes for a
    // server that never answers it.
    if (curl_)
        sockets_.CloseWithin(kQuitWait, [this] { curl_easy_cleanup(curl_); });
}

SmtpResult SmtpClient::Send(const QString& from, const QStringList& recipients,
                            const QByteArray& message) {
    if (!curl_)
        return {QStringLiteral("The mail library could not be started"), {}, false, {}};
    CURL* c = curl_;
    const QByteArray url = SmtpUrl(account_).toUtf8();
    const QByteArray sender = AngleAddress(from);
    const QByteArray user = account_.User.toUtf8(), pass = account_.Pass.toUtf8();
    // The recipient list, error buffer, upload state and transcript are only pointed to by the
    // handle, so they must live until perform returns.
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, AngleAddress(r).constData());
    Upload upload{message};
    SmtpTranscript transcript;
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    // Keeps libcurl from using signals for its timeouts, which a program with several threads
    // cannot allow.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // kReplySeconds is 600, so each reply may take ten minutes and the whole message, just below,
    // twenty.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kReplySeconds));
    // A last bound for one message, beyond any single wait.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 2 * 1000L * kReplySeconds);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &sockets_);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, &sockets_);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, account_.VerifyCert ? 1L : 0L);
    // With VerifyCert off neither the certificate chain nor the host name is checked; 2 makes the
    // certificate's name match the host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, account_.VerifyCert ? 2L : 0L);
    // On the submission port TLS is required, never optional.
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        long(account_.UseSSL && account_.Port == 587 ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (account_.Auth) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    // One refused address (a mistyped blind copy) does not keep the notice from the others.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // Progress reporting must be on, or progress, and with it the abort check, is never called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sockets_);
    // Verbose output must be on for trace to receive anything.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, trace);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &transcript);
    const CURLcode code = curl_easy_perform(c);
    // The connection stays for the next message; the trace of its goodbye goes nowhere.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, nullptr);
    // The list is freed next and the error buffer dies with this call, so the handle must not keep
    // pointing at them.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(rcpt);
    SmtpResult result;
    // Kept on success too: with failing recipients allowed, a delivered message may still list
    // refused ones.
    result.reply = transcript.LastReply();
    result.refused = transcript.Refused();
    if (code != CURLE_OK) {
        result.error = errorText(code, detail, result.reply);
        // Whether a retry can help is judged only for a failed transfer.
        result.refusedForGood = transcript.RefusedForGood();
    }
    return result;
}
