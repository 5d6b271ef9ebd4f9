#pragma once

#include "web/WebSnapshot.h"

#include <QStringList>
#include <QTimeZone>

// The bodies of the status pages, line by line, from a snapshot. Every text that
// comes from operators or radio servers is escaped.

// "RRGGBB" of a 0x00BBGGRR colour.
QString GetHtmlColor(quint32 color);
// The stream address without its user name and password.
QString WithoutUserInfo(const QString& url);
// The same as HTML, in bold when shortened.
QString GetNoUserURL(const QString& url);
// "hh:mm:ss" below a day, "d hh:mm:ss" from then on; negative counts as 0.
QString ElapsedText(qint64 seconds);
// A local time of the snapshot (an event's, a file's) in milliseconds since the epoch.
// The server's threads convert through Qt's own time-zone data, never through the C
// library's local time, whose state the main thread changes meanwhile.
qint64 EpochMs(const QDateTime& local, const QTimeZone& zone);
// & < > " as entities.
QString HtmlEscape(const QString& text);
// A station name as it goes into a link: percent-encoded UTF-8.
QString LinkName(const QString& name);
// The link to a station's page: `prefix` and its name. Browsers fold the names "." and
// ".." away, so those stations are linked by number instead, at kStationByNumber + N.
QString StationLink(const StationSnapshot& station, const QString& prefix);
inline constexpr char kStationByNumber[] = "/-/channel/";

void GetUnionInfo(const WebSnapshot& snapshot, QStringList& page);
void GetStationInfo(const WebSnapshot& snapshot, const QString& name, QStringList& page);
// The link back to the overview that ends most pages.
void AddBackLink(QStringList& page);
