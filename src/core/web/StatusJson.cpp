/*
 * Turns a WebSnapshot into the status JSON. Each station gets one object with its link and
 * recording states, status colours, qualities, events and phase history of the last 24 hours. The
 * snapshot adds its time, uptime, free space and global events. Epoch times are written as UTC ISO
 * 8601; local event times are first placed in the system zone. StatusJsonRoute wraps this in a
 * route that answers only its own bare segment.
 */
#include "web/StatusJson.h"

#include "web/StateStrip.h"
#include "web/StatusPages.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString utc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Event times are wall-clock values, so EpochMs reads them in the given zone before they are
// written as UTC.
QString utc(const QDateTime& local, const QTimeZone& zone) {
    return utc(EpochMs(local, zone));
}

QString linkName(Link link) {
    // A name is picked by the enum's numeric value, so this list's order must match the order of
    // Link's enumerators.
    static const char* const names[] = {"stop", "connect", "buffering", "online", "error"};
    return QLatin1String(names[int(link)]);
}

QString recName(Rec rec) {
    // Picked by numeric value as well, in the order of Rec's enumerators.
    static const char* const names[] = {"off", "recording", "blocked"};
    return QLatin1String(names[int(rec)]);
}

QJsonValue quality(const QString& freq, const QString& bitrate, const QString& channels) {
    // An empty frequency means no quality is known, which gives JSON null rather than an object of
    // empty strings.
    if (freq.isEmpty())
        return QJsonValue();
    return QJsonObject{{"frequency", freq}, {"bitrate", bitrate}, {"channels", channels}};
}

// The phases that reach into the last 24 hours, the one in force at their start first.
QJsonArray history(const QList<PhaseChange>& changes, qint64 nowMs) {
    const qint64 start = nowMs - StateStrip::kSpanMs;
    QJsonArray out;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // A change is skipped only when the next one starts at or before the window start. The
        // phase in force at the start is kept with its own earlier time. Changes at 30, 26 and 1
        // hours ago yield the last two.
        if (i + 1 < changes.size() && changes[i + 1].atMs <= start)
            continue;
        out.append(QJsonObject{{"from", utc(changes[i].atMs)},
                               {"link", PhaseName(changes[i].phase.link)},
                               {"recording", PhaseName(changes[i].phase.record)}});
    }
    return out;
}

QJsonObject station(const StationSnapshot& st, qint64 nowMs, const QTimeZone& zone) {
    QJsonArray events;
    // The list is walked from its end, reversing its stored order, the same order the HTML pages
    // use.
    for (auto it = st.Status.ErrorList.crbegin(); it != st.Status.ErrorList.crend(); ++it)
        events.append(QJsonObject{{"time", utc(it->Time, zone)}, {"text", it->Text}});
    const tErrorLst& s = st.Status;
    const QJsonObject status{{"text", s.StatusText},
                             {"textColor", u'#' + GetHtmlColor(s.StatusTextColor)},
                             {"backColor", s.StatusBackColor != 0
                                               ? QJsonValue(u'#' + GetHtmlColor(s.StatusBackColor))
                                               : QJsonValue()}};
    // The stream address goes out through WithoutUserInfo, so any user info in it is cut before it
    // reaches the JSON.
    return {{"number", st.Number},
            {"name", st.Name},
            {"url", WithoutUserInfo(st.URL)},
            {"rootDirectory", st.FileDir},
            {"driver", st.Driver},
            {"status", status},
            {"link", linkName(st.LinkState)},
            {"recording", recName(st.RecState)},
            {"canRecord", st.RecordEnabled},
            {"eventsLastDay", st.OneDayCount},
            {"eventsTotal", s.ErrorCount},
            {"sourceQuality", quality(st.InFreq, st.InBitrate, st.InCh)},
            {"recordQuality", quality(st.OutFreq, st.OutBitrate, st.OutCh)},
            {"streamName", st.LStation},
            {"title", st.LTitle},
            {"fileName", st.FileOpen ? QJsonValue(st.FileName) : QJsonValue()},
            {"events", events},
            {"history", history(st.History, nowMs)}};
}

} // namespace

QJsonObject StatusJsonOf(const WebSnapshot& snap) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QJsonArray stations;
    for (const StationSnapshot& st : snap.Stations)
        stations.append(station(st, snap.NowMs, zone));
    QJsonArray events;
    for (auto it = snap.Events.crbegin(); it != snap.Events.crend(); ++it)
        events.append(QJsonObject{
            {"time", utc(it->Time, zone)}, {"station", it->Station}, {"text", it->Text}});
    return {{"version", snap.VersionText},
            {"time", utc(snap.NowMs)},
            {"startTime", utc(snap.StartMs)},
            {"upSeconds", snap.UpSeconds},
            {"freeBytes", double(snap.FreeBytes)},
            {"spaceLow", snap.SpaceLow},
            {"stations", stations},
            {"events", events}};
}

ReservedRoutes::Route StatusJsonRoute() {
    return [](const HttpRequest&, const WebSnapshot& snap, const QByteArray& rest) {
        // Any path below the route's own segment is a 404.
        if (!rest.isEmpty())
            return TextResponse(404, "not found");
        // The nosniff header tells browsers not to reinterpret the body as another content type.
        return HttpResponse{200,
                            "application/json",
                            QJsonDocument(StatusJsonOf(snap)).toJson(QJsonDocument::Compact),
                            {},
                            {{"X-Content-Type-Options", "nosniff"}}};
    };
}
