/*
 * Answers a request for one recording straight from an open descriptor. RecordingFileReply opens
 * and stats the file, has rangeOf read the Range header against the size at that moment, and
 * returns a FileBody covering the whole file or the one range asked for, with Content-Range,
 * Accept-Ranges and a Content-Disposition that InlineFileName builds from DownloadName. From the
 * moment it is wrapped, the descriptor belongs to a FileBody, so the 416 return closes it with
 * that body.
 */
#include "web/RecordingFileReply.h"

#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

// What a Range header asks of a body: all of it, one range (first and last byte), or
// something that cannot be served.
struct Asked {
    enum class Kind { Whole, Range, Refused };
    Kind kind = Kind::Whole;
    qint64 first = 0, last = 0;
};

// toLongLong accepts a leading '+', which a byte position may not have; text that is not a whole
// number fails the ok check.
std::optional<qint64> number(const QByteArray& text) {
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= 0 && !text.startsWith('+') ? std::optional(n) : std::nullopt;
}

// Examples with size 1000: "bytes=0-499" gives 0..499, "bytes=-200" gives 800..999, "bytes=500-"
// gives 500..999, "bytes=900-5000" gives 900..999, "bytes=1000-" and "bytes=0-1,5-9" are refused.
Asked rangeOf(const QByteArray& header, qint64 size) {
    const QByteArray value = header.trimmed();
    // Another unit is not ours to understand: the whole body, as for no header.
    if (value.isEmpty() || !value.toLower().startsWith("bytes="))
        return {};
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    // A comma means several ranges, which are refused.
    if (spec.contains(',') || dash < 0)
        return {Asked::Kind::Refused};
    const QByteArray first = spec.left(dash).trimmed(), last = spec.mid(dash + 1).trimmed();
    if (first.isEmpty()) { // the last bytes
        const std::optional<qint64> count = number(last);
        // A suffix of 0 bytes, or any suffix of an empty file, selects nothing and is refused.
        if (!count || *count == 0 || size == 0)
            return {Asked::Kind::Refused};
        // A suffix longer than the file covers all of it: "bytes=-5000" on 1000 bytes gives
        // 0..999.
        return {Asked::Kind::Range, size - std::min(*count, size), size - 1};
    }
    const std::optional<qint64> from = number(first);
    const std::optional<qint64> to = last.isEmpty() ? std::optional(size - 1) : number(last);
    if (!from || !to || *to < *from || *from >= size)
        return {Asked::Kind::Refused};
    // The end is clipped to the last byte; the start was already checked to lie within the file.
    return {Asked::Kind::Range, *from, std::min(*to, size - 1)};
}

} // namespace

// filename= gets a printable ASCII fallback in which quotes, backslashes, control and non-ASCII
// characters become '_', so the quoted string stays well formed; filename* carries the real name
// percent-encoded as UTF-8. Example: "Radio Ü.mp3" gives filename="Radio _.mp3".
QByteArray InlineFileName(const QString& fileName) {
    QByteArray plain;
    // The name is walked by UTF-16 unit, so a character outside the BMP becomes two '_'.
    for (const QChar c : fileName)
        plain += c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'"' && c != u'\\'
                     ? char(c.unicode())
                     : '_';
    return "inline; filename=\"" + plain + "\"; filename*=UTF-8''" +
           QUrl::toPercentEncoding(fileName);
}

QString DownloadName(const QString& station, const RecordingEntry& entry) {
    return station + u' ' + entry.Start.Date().toString(u"yyyy-MM-dd") + u' ' +
           entry.Start.Time().toString(u"HH-mm-ss") + RecordingDownloadExtension(entry.Kind);
}

HttpResponse RecordingFileReply(const HttpRequest& request, const RecordingEntry& entry,
                                const QString& station) {
    const int fd = ::open(QFile::encodeName(entry.Path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size is taken from the open descriptor, so it describes the file actually opened even if
    // the path changes afterwards.
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return TextResponse(404, "this recording is no longer on the disk");
    }
    // The size is that of the file at this moment; a file still being recorded is sent up to here.
    auto file = std::make_shared<FileBody>(fd, 0, st.st_size);
    const Asked asked = rangeOf(request.range, st.st_size);
    if (asked.kind == Asked::Kind::Refused) {
        HttpResponse r = TextResponse(416, "one byte range within the file, such as bytes=0-999");
        r.headers.emplace_back("Content-Range", "bytes */" + QByteArray::number(st.st_size));
        return r;
    }
    HttpResponse r;
    r.contentType = RecordingContentType(entry.Kind);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    r.headers.emplace_back("Content-Disposition", InlineFileName(DownloadName(station, entry)));
    if (asked.kind == Asked::Kind::Range) {
        r.status = 206;
        r.headers.emplace_back("Content-Range", "bytes " + QByteArray::number(asked.first) + '-' +
                                                    QByteArray::number(asked.last) + '/' +
                                                    QByteArray::number(st.st_size));
        // Take moves the descriptor into the new body, so the whole-file body's destructor does
        // not close it; the length counts both ends, so 0..499 is 500 bytes.
        file = std::make_shared<FileBody>(file->Take(), asked.first, asked.last - asked.first + 1);
    }
    // The library wants a file part with bytes in it.
    if (file->Size() > 0)
        r.file = file;
    return r;
}
