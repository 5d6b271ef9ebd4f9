/*
 * Builds the answer for a span of recorded audio. It reads from and to as local times, checks
 * their order and length, and picks the index entries whose files may overlap the span. SpanPlan
 * then cuts those entries into pieces and gaps. The pieces go into a SpanBody, whose SpanReader
 * produces bytes only as the server reads them, and the gaps are reported in a header.
 */
#include "web/SpanReply.h"

#include "recording/SpanPlan.h"
#include "recording/SpanReader.h"
#include "web/RecordingFileReply.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 kLongestSpanMs = 24 * 3600 * 1000;
// A file holds a clock hour; one opened before a change of the clock, a little more.
constexpr qint64 kLongestFileMs = 2 * 3600 * 1000;

// The span's frames for the server, read while they are sent.
class SpanBody : public BodySource {
public:
    explicit SpanBody(QList<SpanPiece> pieces) : reader_(std::move(pieces)) {}
    qint64 Read(char* buffer, qint64 max) override { return reader_.Read(buffer, max); }

private:
    SpanReader reader_;
};

// A missing or malformed parameter yields an invalid QDateTime, which SpanReply answers with 400.
// Text without an offset is read as local time.
QDateTime timeOf(const QUrlQuery& query, const char* name) {
    return QDateTime::fromString(query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded),
                                 Qt::ISODate);
}

// Formats in the local time zone, the same zone the span's times were read in.
QString shown(qint64 ms, QStringView format = u"yyyy-MM-ddTHH:mm:ss") {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(format);
}

} // namespace

HttpResponse SpanReply(const QString& station, const StationRecordings& recordings,
                       const QUrlQuery& query) {
    const QDateTime from = timeOf(query, "from"), to = timeOf(query, "to");
    if (!from.isValid() || !to.isValid())
        return TextResponse(400, "a span needs from and to as local times, such as "
                                 "span?from=2026-12-11T14:35:00&to=2026-12-11T14:50:00");
    const qint64 fromMs = from.toMSecsSinceEpoch(), toMs = to.toMSecsSinceEpoch();
    if (fromMs >= toMs)
        return TextResponse(400, "from must come before to");
    if (toMs - fromMs > kLongestSpanMs)
        return TextResponse(400, "a span is at most 24 hours long");
    // The files that can hold audio of the span: those opened from kLongestFileMs before it.
    std::vector<RecordingEntry> entries;
    // The binary search on StartMs needs Entries sorted by start. Starting two hours early catches
    // a file that opened before the span and still runs into it; for example, from 14:35 the scan
    // begins with files opened at 12:35 or later.
    auto e = std::lower_bound(
        recordings.Entries.begin(), recordings.Entries.end(), fromMs - kLongestFileMs,
        [](const RecordingEntry& entry, qint64 ms) { return entry.StartMs < ms; });
    // The scan stops at the first file opened at or after to, since such a file holds nothing of
    // the span.
    for (; e != recordings.Entries.end() && e->StartMs < toMs; ++e)
        entries.push_back(WithSizeNow(*e));
    const SpanPlan plan(entries, fromMs, toMs);
    // Spans are cut on MPEG frames: a mixed station's span takes its MP3s only.
    const bool asBroadcast = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        // A non-MP3 file counts only when it overlaps the span: it opened before to, and it is
        // either still recording or ended after from.
        return e.Kind != RecordingKind::Mp3 && e.StartMs < toMs &&
               (e.Recording || e.EndMs > fromMs);
    });
    // No pieces while such a file overlaps means the span fell in audio of another format, so this
    // 404 says that instead of reporting no audio.
    if (plan.pieces.isEmpty() && asBroadcast)
        return TextResponse(404, "spans are cut from MP3 recordings only: this one was kept as "
                                 "broadcast in another format, download its hour files");
    if (plan.pieces.isEmpty())
        return TextResponse(404, "no audio was recorded from " + shown(fromMs).toUtf8() + " to " +
                                     shown(toMs).toUtf8());
    HttpResponse r;
    r.contentType = "audio/mpeg";
    QStringList gaps;
    for (const SpanGap& g : plan.gaps)
        gaps << shown(g.fromMs) + u'/' + shown(g.toMs);
    if (!gaps.isEmpty())
        r.headers.emplace_back("X-Recording-Gaps", gaps.join(u',').toLatin1());
    r.headers.emplace_back("Content-Disposition",
                           InlineFileName(station + u' ' + shown(fromMs, u"yyyy-MM-dd HH-mm-ss") +
                                          QStringLiteral(" to ") + shown(toMs, u"HH-mm-ss") +
                                          QStringLiteral(".mp3")));
    // The pieces are handed to the body as they are; frames are read from the files only while the
    // server sends them.
    r.source = std::make_shared<SpanBody>(plan.pieces);
    return r;
}
