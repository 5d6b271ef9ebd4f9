/*
 * Opens a GET, follows redirects, and turns the response body into a byte stream for FFmpeg. Open
 * calls request() once per hop. Each call connects, writes the prepared request text, and has
 * readHead() parse the status and header lines out of pending_. startBody() then reads the framing
 * headers and builds the AVIOContext. Its readPacket hands out peeked_ bytes first, then
 * readAudio, which cuts out ICY metadata blocks, on top of readRaw, which cuts out chunk framing
 * and empties pending_ before reading the connection. While keeping_ is set, kept_ records what
 * readPacket hands out, so Rewind can replay it.
 */
#include "stream/http/HttpSource.h"

#include "stream/http/HostGate.h"

#include <QUrl>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxRedirects = 5;
constexpr int kMaxChunkLine = 1024;
constexpr int kReadBytes = 16 * 1024;
constexpr int kIoBufferBytes = 32 * 1024;

// Maps a final non-2xx code to an FFmpeg error: 500 and above is a server error, 404 is not found,
// and anything else is other 4xx, so a 302 without Location gives AVERROR_HTTP_OTHER_4XX.
int HttpError(int code) {
    if (code >= 500)
        return AVERROR_HTTP_SERVER_ERROR;
    return code == 404 ? AVERROR_HTTP_NOT_FOUND : AVERROR_HTTP_OTHER_4XX;
}

// Turning CR and LF into spaces keeps the user agent from ending its header line and starting
// lines of its own.
QByteArray OneLine(QByteArray text) {
    return text.replace('\r', ' ').replace('\n', ' ');
}

// Builds base64 of "user:password" in UTF-8. Without a user name nothing is sent, even when a
// password is given.
QByteArray BasicCredentials(const QUrl& url) {
    if (url.userName().isEmpty())
        return {};
    return (url.userName(QUrl::FullyDecoded) + u':' + url.password(QUrl::FullyDecoded))
        .toUtf8()
        .toBase64();
}

// The credentials for a hop: its own, or those of the first address while the hops
// stay on its server.
QByteArray CredentialsFor(const QUrl& first, const QUrl& hop) {
    // A hop's own user info always wins over the first address's.
    if (!hop.userName().isEmpty())
        return BasicCredentials(hop);
    const bool sameServer = hop.scheme().compare(first.scheme(), Qt::CaseInsensitive) == 0 &&
                            hop.host().compare(first.host(), Qt::CaseInsensitive) == 0 &&
                            hop.port() == first.port();
    return sameServer ? BasicCredentials(first) : QByteArray();
}

QByteArray RequestText(const QUrl& url, const QByteArray& credentials,
                       const HttpSource::Request& r) {
    // Path and query stay percent-encoded as given; an empty path becomes "/".
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal goes in brackets so that its colons are not read as the port separator.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray text = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                      "\r\nUser-Agent: " + OneLine(r.userAgent) +
                      "\r\nAccept: */*\r\nIcy-MetaData: 1\r\nConnection: close\r\n";
    // Offset 100 with endOffset 200 sends "bytes=100-199". Offset 100 with endOffset -1 sends the
    // open "bytes=100-". An endOffset of 0 also sends the open form.
    if (r.offset > 0 || r.endOffset >= 0)
        text += "Range: bytes=" + QByteArray::number(r.offset) + '-' +
                (r.endOffset > 0 ? QByteArray::number(r.endOffset - 1) : QByteArray()) + "\r\n";
    if (!credentials.isEmpty())
        text += "Authorization: Basic " + credentials + "\r\n";
    return text + "\r\n";
}

} // namespace

std::unique_ptr<HttpSource> HttpSource::Open(const Request& request, int* error) {
    std::unique_ptr<HttpSource> source(new HttpSource);
    const QUrl first(request.url);
    QString url = request.url;
    // Up to kMaxRedirects redirects are followed; a 3xx arriving when redirects is already 5 fails
    // instead.
    for (int redirects = 0;; ++redirects) {
        *error = source->request(url, CredentialsFor(first, QUrl(url)), request);
        if (*error < 0)
            return nullptr;
        if (source->code_ >= 200 && source->code_ < 300)
            break;
        const QByteArray location = source->Header("location");
        // No 1xx code reaches this point, because readHead only returns on a code of 200 or more.
        if (source->code_ < 300 || source->code_ >= 400 || location.isEmpty() ||
            redirects == kMaxRedirects) {
            *error = HttpError(source->code_);
            return nullptr;
        }
        // A relative Location is resolved against the hop that sent it. fromEncoded keeps its
        // percent escapes as they are.
        url = QUrl(url).resolved(QUrl::fromEncoded(location)).toString(QUrl::FullyEncoded);
    }
    // pending_ may already hold body bytes that arrived together with the header.
    source->startBody();
    return source;
}

// The buffer is freed through io_->buffer rather than the pointer given at creation, since
// avio_context_free leaves the buffer alone and FFmpeg may replace it.
HttpSource::~HttpSource() {
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

// Each call replaces connection_, which closes the previous hop's connection.
int HttpSource::request(const QString& address, const QByteArray& credentials, const Request& r) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return AVERROR_PROTOCOL_NOT_FOUND;
    const bool tls = scheme == "https";
    // Without an explicit port, 443 is used for https and 80 for http. The certificate is checked
    // only when credentials go out.
    const HttpConnection::Target target{url.host(QUrl::FullyEncoded),
                                        quint16(url.port(tls ? 443 : 80)), tls,
                                        !credentials.isEmpty()};
    // Ready before the connection is, so that it goes out the moment the server accepts.
    const QByteArray text = RequestText(url, credentials, r);
    // Clears bytes left over from the previous hop so they are not parsed as this response's
    // header.
    pending_.clear();
    pendingAt_ = 0;
    // The gate is keyed by host:port and stays held until this call returns, after the header has
    // been read.
    const HostGate gate(target.host + u':' + QString::number(target.port), r.interrupted);
    if (!gate.Entered())
        return AVERROR_EXIT;
    int error = 0;
    connection_ = HttpConnection::Open(target, r.timeoutMs, r.interrupted, &error);
    if (!connection_)
        return error;
    // Set only once the connection is up, so Url() names the last hop reached.
    url_ = address;
    if ((error = connection_->Write(text)) < 0)
        return error;
    return readHead();
}

// total caps the whole header: after 16000 bytes, the next line may take at most 384 bytes, its CR
// LF included.
int HttpSource::readHead() {
    status_.clear();
    lines_.clear();
    int total = 0;
    for (;;) {
        QByteArray line;
        const int n = readLine(&line, kMaxHeaderBytes - total);
        if (n < 0)
            return n;
        total += n;
        if (status_.isEmpty()) {
            status_ = line;
            const QList<QByteArray> parts = line.split(' ');
            // "HTTP/1.1 200 OK" and "ICY 200 OK" both give 200. A missing or non-numeric code
            // gives 0, which is refused.
            const bool known = parts[0].startsWith("HTTP/") || parts[0] == "ICY";
            code_ = known && parts.size() > 1 ? parts[1].toInt() : 0;
            if (code_ <= 0)
                return AVERROR_INVALIDDATA;
        } else if (line.isEmpty()) {
            // The blank line ends the header.
            if (code_ >= 200)
                return 0;
            // An interim answer ("100 Continue"): the real one follows.
            status_.clear();
            lines_.clear();
        } else {
            lines_.push_back(line);
        }
    }
}

// One line without its CR LF; gives the bytes it took, or an error when the line is
// longer than the limit.
int HttpSource::readLine(QByteArray* line, int limit) {
    // The limit counts the LF and any CR too; a bare LF also ends a line.
    line->clear();
    for (int taken = 0; taken < limit;) {
        const int c = readByte();
        if (c < 0)
            return c;
        ++taken;
        if (c == '\n') {
            if (line->endsWith('\r'))
                line->chop(1);
            return taken;
        }
        line->append(char(c));
    }
    return AVERROR_INVALIDDATA;
}

// fill() returns 0 only when the connection gave at least one byte, so the index below is always
// valid.
int HttpSource::readByte() {
    if (pendingAt_ == pending_.size())
        if (const int e = fill())
            return e;
    return uint8_t(pending_[pendingAt_++]);
}

int HttpSource::fill() {
    // Grows the buffer to the read size, then shrinks it to what arrived; on an error or EOF it is
    // left empty.
    pending_.resize(kReadBytes);
    const int n = connection_->Read(reinterpret_cast<uint8_t*>(pending_.data()), kReadBytes);
    pending_.resize(std::max(n, 0));
    pendingAt_ = 0;
    return n < 0 ? n : 0;
}

// Lines without a colon, or starting with one, are skipped.
QByteArray HttpSource::Header(const QByteArray& name) const {
    for (const QByteArray& line : lines_) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void HttpSource::startBody() {
    // For a chunked body left_ starts at 0, so the first readRaw reads a chunk size. A missing or
    // unparsable Content-Length gives -1: read until the server closes.
    chunked_ = Header("transfer-encoding").toLower().contains("chunked");
    bool known = false;
    const qint64 length = Header("content-length").toLongLong(&known);
    left_ = chunked_ ? 0 : known && length >= 0 ? length : -1;
    // A missing, invalid or negative icy-metaint gives 0, which turns metadata stripping off.
    metaInterval_ = std::max<qint64>(Header("icy-metaint").toLongLong(), 0);
    untilMeta_ = metaInterval_;
    newIo();
}

// Each call starts a fresh context with an empty buffer. It is read-only, and seekable is 0 so
// that demuxers do not seek.
void HttpSource::newIo() {
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, &HttpSource::readPacket, nullptr,
                             nullptr);
    io_->seekable = 0;
}

void HttpSource::KeepForReplay() {
    kept_.clear();
    keeping_ = true;
}

// The bytes already handed out are put back in front of the unread peeked ones. The new context
// drops whatever the old one had buffered. keeping_ stays set and kept_ starts over, so the
// replayed bytes are recorded again and a second Rewind returns to the same point.
bool HttpSource::Rewind() {
    if (!keeping_)
        return false;
    peeked_ = kept_ + peeked_.mid(peekedAt_);
    peekedAt_ = 0;
    kept_.clear();
    newIo();
    return true;
}

void HttpSource::DropReplay() {
    keeping_ = false;
    kept_ = QByteArray();
}

void HttpSource::SetInterrupted(std::function<bool()> interrupted) {
    connection_->SetInterrupted(std::move(interrupted));
}

// The buffer holds at least one byte, so data() is usable when bytes is 0 or less. With 1000 bytes
// already peeked, Peek(4096) reads at most 3096 more. At the end of the body, fewer bytes come
// back.
QByteArray HttpSource::Peek(int bytes) {
    std::vector<uint8_t> buffer(size_t(std::max(bytes, 1)));
    while (peeked_.size() - peekedAt_ < bytes) {
        const int n = readAudio(buffer.data(), int(bytes - (peeked_.size() - peekedAt_)));
        if (n <= 0)
            break;
        peeked_.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return peeked_.mid(peekedAt_);
}

// Contexts are recognised by their read callback, so a context made by any other code maps to
// null.
HttpSource* HttpSource::Owning(AVIOContext* io) {
    return io && io->read_packet == &HttpSource::readPacket ? static_cast<HttpSource*>(io->opaque)
                                                            : nullptr;
}

// A single call serves either peeked bytes or fresh ones, never both. Errors, AVERROR_EOF
// included, go back to FFmpeg unchanged.
int HttpSource::readPacket(void* self, uint8_t* buffer, int size) {
    auto* source = static_cast<HttpSource*>(self);
    const qsizetype peeked = source->peeked_.size() - source->peekedAt_;
    int n;
    if (peeked == 0) {
        n = source->readAudio(buffer, size);
    } else {
        n = int(std::min<qsizetype>(size, peeked));
        std::memcpy(buffer, source->peeked_.constData() + source->peekedAt_, size_t(n));
        source->peekedAt_ += n;
    }
    if (source->keeping_ && n > 0) {
        source->kept_.append(reinterpret_cast<const char*>(buffer), n);
        // Past kMaxReplayBytes the replay is given up, and Rewind then returns false.
        if (source->kept_.size() > kMaxReplayBytes)
            source->DropReplay(); // too far in to start again
    }
    return n;
}

// Body bytes with the metadata blocks taken out.
int HttpSource::readAudio(uint8_t* buffer, int size) {
    // With an interval of 16000, the 16000 audio bytes are followed by a length byte and its
    // metadata. The size is clamped so that no read crosses into a metadata block.
    if (metaInterval_ > 0) {
        if (untilMeta_ == 0) {
            if (const int e = readMetadata())
                return e;
            untilMeta_ = metaInterval_;
        }
        size = int(std::min<qint64>(size, untilMeta_));
    }
    const int n = readRaw(buffer, size);
    if (n > 0 && metaInterval_ > 0)
        untilMeta_ -= n;
    return n;
}

int HttpSource::readMetadata() {
    uint8_t length = 0;
    if (const int e = readExact(&length, 1))
        return e;
    // The length byte counts 16-byte units, so a block is 0 to 4080 bytes.
    QByteArray block(int(length) * 16, '\0');
    if (const int e = readExact(reinterpret_cast<uint8_t*>(block.data()), int(block.size())))
        return e;
    const qsizetype end = block.indexOf('\0');
    // Cuts off the NUL padding. An empty block keeps the previous metadata.
    if (end >= 0)
        block.truncate(end);
    if (!block.isEmpty())
        metadata_ = block;
    return 0;
}

// readRaw returns either at least one byte or an error, so this loop always ends; an EOF in the
// middle of a block is returned.
int HttpSource::readExact(uint8_t* buffer, int size) {
    while (size > 0) {
        const int n = readRaw(buffer, size);
        if (n < 0)
            return n;
        buffer += n;
        size -= n;
    }
    return 0;
}

// Body bytes as sent, the chunk framing taken out.
int HttpSource::readRaw(uint8_t* buffer, int size) {
    // Once the last chunk has been read, chunked_ is false with left_ at 0, so every later call
    // returns AVERROR_EOF.
    if (chunked_ && left_ == 0)
        if (const int e = nextChunk())
            return e;
    if (left_ == 0)
        return AVERROR_EOF;
    if (left_ > 0)
        size = int(std::min<qint64>(size, left_));
    int n;
    // Bytes already in pending_, such as those after the header or after a chunk-size line, go out
    // before the connection is read again.
    if (pendingAt_ < pending_.size()) {
        n = int(std::min<qsizetype>(size, pending_.size() - pendingAt_));
        std::memcpy(buffer, pending_.constData() + pendingAt_, size_t(n));
        pendingAt_ += n;
    } else {
        n = connection_->Read(buffer, size);
        if (n < 0)
            return n;
    }
    if (left_ > 0)
        left_ -= n;
    // Marks the CR LF that follows a chunk's data once all of that data has been read.
    chunkEndDue_ = chunked_ && left_ == 0;
    return n;
}

int HttpSource::nextChunk() {
    QByteArray line;
    if (chunkEndDue_) { // the CR LF after the last chunk's data
        if (const int e = readLine(&line, kMaxChunkLine); e < 0)
            return e;
        chunkEndDue_ = false;
    }
    if (const int e = readLine(&line, kMaxChunkLine); e < 0)
        return e;
    bool ok = false;
    // Extensions after ';' are ignored: "1a;name=x" gives 26.
    const qint64 size = line.split(';').first().trimmed().toLongLong(&ok, 16);
    if (!ok || size < 0)
        return AVERROR_INVALIDDATA;
    // Trailer lines after the last chunk are not read.
    if (size == 0) { // the last chunk: the body ends here
        chunked_ = false;
        return AVERROR_EOF;
    }
    left_ = size;
    return 0;
}
