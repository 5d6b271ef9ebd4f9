/*
 * Answers requests under the recordings prefix. The rest of the path is split into a station
 * segment and an optional second segment, and the station is found in the snapshot. Its recordings
 * come from the index, and the request then goes to the list page, the span cut or a single file.
 * RecordingsRoute captures the index by reference, so the index must outlive the route it returns.
 */
#include "web/RecordingRoutes.h"

#include "recording/RecordingIndex.h"
#include "web/RecordingFileReply.h"
#include "web/RecordingListPage.h"
#include "web/SpanReply.h"

#include <QUrlQuery>

namespace {

// The first station of that name; a number names a station only when its own name is
// one that browsers fold away.
const StationSnapshot* stationOf(const WebSnapshot& snap, const QByteArray& segment) {
    // The segment arrives raw, so it is percent-decoded and read as UTF-8 before it is compared
    // with station names.
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
    for (const StationSnapshot& st : snap.Stations)
        if (st.Name == name)
            return &st;
    // This is reached only when no name matched. A segment such as "3" picks station number 3 only
    // if that station is called "." or "..", so a station really named "3" still wins in the first
    // loop.
    for (const StationSnapshot& st : snap.Stations)
        if (QString::number(st.Number) == name &&
            (st.Name == u'.' || st.Name == QLatin1String("..")))
            return &st;
    return nullptr;
}

HttpResponse answer(const RecordingIndex& index, const HttpRequest& request,
                    const WebSnapshot& snap, const QByteArray& rest) {
    // For rest "/Jazz/span", mid(1) gives "Jazz/span" and parts ["Jazz", "span"]. An empty rest
    // gives one empty part, which the check below turns into a 404.
    const QList<QByteArray> parts = rest.mid(1).split('/');
    if (!rest.startsWith('/') || parts.size() > 2 || parts[0].isEmpty())
        return TextResponse(404, "not found: recordings are at /-/recordings/<station>");
    const StationSnapshot* station = stationOf(snap, parts[0]);
    if (!station)
        return TextResponse(404, "no station of that name");
    // A null result means the station has no recordings list yet, which is answered with 503 and
    // Retry-After rather than with an empty list.
    const std::shared_ptr<const StationRecordings> recordings = index.Of(station->Number);
    if (!recordings) {
        HttpResponse r = TextResponse(503, "the recordings are being looked for; try again soon");
        r.headers.emplace_back("Retry-After", "5");
        return r;
    }
    const QUrlQuery query(QString::fromLatin1(request.query));
    if (parts.size() == 1)
        return RecordingListPage(snap, *station, *recordings, query);
    // "span" is tested before the file lookup, so no file id of that spelling can be reached here.
    if (parts[1] == "span")
        return SpanReply(station->Name, *recordings, query);
    // The id is looked up in the station's index; an id the index does not hold is a 404.
    const RecordingEntry* entry = recordings->Find(QString::fromLatin1(parts[1]));
    if (!entry)
        return TextResponse(404, "no recording of that name");
    return RecordingFileReply(request, *entry, station->Name);
}

} // namespace

ReservedRoutes::Route RecordingsRoute(const RecordingIndex& index) {
    return [&index](const HttpRequest& request, const WebSnapshot& snap, const QByteArray& rest) {
        return answer(index, request, snap, rest);
    };
}
