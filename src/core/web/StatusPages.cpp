/*
 * Builds the HTML of the status overview and of a single station's page as a list of fragments. It
 * also holds helpers that other pages share: colour conversion, cutting credentials from URLs,
 * elapsed-time text, local-to-epoch conversion, escaping and station links. GetUnionInfo writes
 * the information block, the station table with a small state strip per row, and the global
 * events. GetStationInfo finds a station by exact name and writes its details, a full-size strip
 * and its events. Command and clear links appear only when HTTPEnableClear is set.
 */
#include "web/StatusPages.h"

#include "web/StateStrip.h"

#include <QUrl>

namespace {

QString headerCell(const QString& caption) {
    return QStringLiteral("<th scope=\"col\"><font color=\"#FFFFFF\">") + caption +
           QStringLiteral("</font></th>");
}

// A count of 0 shows as an empty cell.
QString countCell(int count) {
    // Negative counts are blank as well.
    return count < 1 ? QStringLiteral("<td>&nbsp;</td>")
                     : QStringLiteral("<td><div align=\"Center\">%1</div></td>").arg(count);
}

// The opening of a status cell: its background only when it has one.
QString statusCellColors(const tErrorLst& s) {
    return s.StatusBackColor != 0
               ? QStringLiteral(" bgcolor=\"#") + GetHtmlColor(s.StatusBackColor) + u'"'
               : QString();
}

// This closes the td whose opening tag and colour attribute the caller wrote with
// statusCellColors, so the two must be used together.
QString statusText(const tErrorLst& s) {
    return QStringLiteral("<div align=\"center\"><font color=\"#") +
           GetHtmlColor(s.StatusTextColor) + QStringLiteral("\">") + HtmlEscape(s.StatusText) +
           QStringLiteral("</font></div></td>");
}

QString commandLink(const StationSnapshot& st, const char* command, const char* caption) {
    // StationLink gives the by-number form for stations named "." and ".."; otherwise the link is
    // the percent-encoded name relative to the current page.
    return QStringLiteral("<td><div align=\"Center\"><a href=\"%1?%2\">%3</a></td>")
        .arg(StationLink(st, QStringLiteral("./")), QLatin1String(command), QLatin1String(caption));
}

void addStationRow(const WebSnapshot& snap, const StationSnapshot& st, const StateStrip& strip,
                   QStringList& page) {
    page << QStringLiteral("<tr><td><a href=\"%1\">%2</a></td>")
                .arg(StationLink(st, QStringLiteral("./")), HtmlEscape(st.Name));
    // The strip is built once by the caller for every row, so the hour ticks are worked out once
    // per page.
    page << QStringLiteral("<td>") + strip.Svg(st) + QStringLiteral("</td>");
    page << QStringLiteral("<td") + statusCellColors(st.Status) + u'>' + statusText(st.Status);
    page << countCell(st.OneDayCount);
    page << countCell(st.Status.ErrorCount);
    // Without HTTPEnableClear the row ends after the counts, matching a header with no Connect or
    // Record columns.
    if (!snap.HTTPEnableClear) {
        page << QStringLiteral("</tr>");
        return;
    }
    // No connection control while a recording is wanted.
    if (st.RecState != Rec::Off)
        page << QStringLiteral("<td>&nbsp;</td>");
    else
        page << (st.LinkState != Link::Stop ? commandLink(st, "Stop", "Stop")
                                            : commandLink(st, "Run", "Run"));
    // A station that cannot record gets an empty cell. Otherwise the cell links Stop while a
    // recording is wanted and Record while it is off.
    if (!st.RecordEnabled)
        page << QStringLiteral("<td>&nbsp</td></tr>");
    else
        page << (st.RecState != Rec::Off ? commandLink(st, "StopRec", "Stop")
                                         : commandLink(st, "Record", "Record")) +
                    QStringLiteral("</tr>");
}

void addInformation(const WebSnapshot& snap, QStringList& page) {
    // Times come from the snapshot's preformatted texts. Free space is divided by 1048576 and
    // shown with two decimals, so 1572864 bytes shows as "    1.50 Mb".
    page << QStringLiteral("<p><b>Information:</b></p>")
         << QStringLiteral("<table width=\"100%\"  border=\"0\">")
         << QStringLiteral("<tr><td width=\"50%\"><div align=\"right\">System time: </div></td>")
         << QStringLiteral("<td width=\"50%\">") + snap.NowText + QStringLiteral("</td></tr>")
         << QStringLiteral("<tr><td><div align=\"right\">Run time: </div></td>")
         << QStringLiteral("<td>") + snap.StartText + QStringLiteral("</td>")
         << QStringLiteral("</tr><tr><td><div align=\"right\">Up time: </div></td>")
         << QStringLiteral("<td>") + ElapsedText(snap.UpSeconds) + QStringLiteral("</td></tr>")
         << QStringLiteral("<tr><td><div align=\"right\">Available space: </div></td>")
         << QStringLiteral("<td>") + QString::asprintf("%8.2f", double(snap.FreeBytes) / 1048576) +
                QStringLiteral(" Mb</td></tr>")
         << QStringLiteral("</table><hr>");
}

void addStreams(const WebSnapshot& snap, QStringList& page) {
    page << QStringLiteral("<p><b>Streams:</b></p>")
         << (snap.HTTPEnableClear
                 ? QStringLiteral("<p align=\"right\"><a href=\"?Clear\">-> Drop counters <-</a>")
                 : QStringLiteral("<p>"))
         << QStringLiteral("<table width=\"100%\"  border=\"0\">")
         << QStringLiteral("<tr bgcolor=\"#993300\">");
    // Five fixed headers, plus Connect and Record only when commands are enabled, match the cells
    // addStationRow writes.
    for (const char* caption :
         {"Stream name", "Last 24 hours", "Status", "Event for day", "Total events"})
        page << headerCell(QLatin1String(caption));
    if (snap.HTTPEnableClear)
        page << headerCell(QStringLiteral("Connect"))
             << headerCell(QStringLiteral("Record")) + QStringLiteral("</tr>");
    else
        page << QStringLiteral("</tr>");
    // One row-sized strip serves all rows and is drawn at the snapshot's time.
    const StateStrip strip(snap.NowMs, StateStrip::kRow);
    for (const StationSnapshot& st : snap.Stations)
        addStationRow(snap, st, strip, page);
    page << QStringLiteral("</table>");
}

void addEvents(const WebSnapshot& snap, QStringList& page) {
    page << QStringLiteral("<hr><p><b>Events:</b></p>")
         << (snap.HTTPEnableClear
                 ? QStringLiteral("<p align=\"right\"><a href=\"*?Clear\">-> Clear <-</a>")
                 : QStringLiteral("<p>"))
         << QStringLiteral("<table width=\"100%\"  border=\"0\"><tr bgcolor=\"#993300\">")
         << headerCell(QStringLiteral("Time")) << headerCell(QStringLiteral("Stream"))
         << headerCell(QStringLiteral("Event")) + QStringLiteral("</tr>");
    // Events are walked from the end, reversing their stored order as the JSON does.
    for (auto it = snap.Events.crbegin(); it != snap.Events.crend(); ++it)
        page << QStringLiteral("<tr><td>") + it->TimeText + QStringLiteral("</td>")
             << QStringLiteral("<td>") + HtmlEscape(it->Station) + QStringLiteral("</td>")
             << QStringLiteral("<td>") + HtmlEscape(it->Text) + QStringLiteral("</td></tr>");
    page << QStringLiteral("</table></p>");
}

void addRow(QStringList& page, const char* caption, const QString& value) {
    page << QStringLiteral("<tr><td><div align=\"right\">%1</div></td>").arg(QLatin1String(caption))
         << QStringLiteral("<td>") + value + QStringLiteral("</td></tr>");
}

// A quality line, or an empty cell while the station has none.
QString quality(const QString& freq, const QString& bitrate, const QString& channels) {
    return freq.isEmpty()
               ? QStringLiteral("&nbsp")
               : HtmlEscape(QStringList{freq, bitrate, channels}.join(QLatin1String(", ")));
}

void addStationEvents(const WebSnapshot& snap, const StationSnapshot& st, QStringList& page) {
    page << QStringLiteral("<hr><p><b>Events:</b></p>")
         << (snap.HTTPEnableClear
                 ? QStringLiteral("<p align=\"right\"><a href=\"%1?Clear\">-> Clear <-</a>")
                       .arg(StationLink(st, QString()))
                 : QStringLiteral("<p>"))
         << QStringLiteral("<table width=\"100%\"  border=\"0\"><tr bgcolor=\"#993300\">")
         << headerCell(QStringLiteral("Time"))
         << headerCell(QStringLiteral("Event")) + QStringLiteral("</tr>");
    const QList<ErrorEntry>& list = st.Status.ErrorList;
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        page << QStringLiteral("<tr><td>") + it->TimeText + QStringLiteral("</td>")
             << QStringLiteral("<td>") + HtmlEscape(it->Text) + QStringLiteral("</td></tr>");
    page << QStringLiteral("</table></p>");
}

} // namespace

QString GetHtmlColor(quint32 color) {
    // The colour is read as 0x00BBGGRR, with red in the low byte: 0x0000FF gives "FF0000".
    return QString::asprintf("%2.2X%2.2X%2.2X", color & 0xFF, (color >> 8) & 0xFF,
                             (color >> 16) & 0xFF);
}

QString WithoutUserInfo(const QString& url) {
    const qsizetype at = url.indexOf(u'@');
    if (at < 0)
        return url;
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    const qsizetype start = slashes >= 0 && slashes < at ? slashes + 2 : 0;
    return url.left(start) + url.mid(at + 1);
}

QString GetNoUserURL(const QString& url) {
    const QString shortened = WithoutUserInfo(url);
    // Equal strings mean nothing was cut; a shortened address is shown in bold.
    if (shortened == url)
        return HtmlEscape(url);
    return QStringLiteral("<b>") + HtmlEscape(shortened) + QStringLiteral("</b>");
}

QString ElapsedText(qint64 seconds) {
    // Negative input counts as zero. Under a day the text is "HH:MM:SS"; from one day on, the day
    // count is put in front, so 90061 seconds gives "1 01:01:01".
    const qint64 s = std::max<qint64>(seconds, 0);
    const QString time =
        QString::asprintf("%2.2lld:%2.2lld:%2.2lld", s / 3600 % 24, s / 60 % 60, s % 60);
    return s < 86400 ? time : QString::number(s / 86400) + u' ' + time;
}

qint64 EpochMs(const QDateTime& local, const QTimeZone& zone) {
    // Only local's wall-clock date and time are kept and read in zone, so local's own zone or
    // offset plays no part.
    return QDateTime(local.date(), local.time(), zone).toMSecsSinceEpoch();
}

QString HtmlEscape(const QString& text) {
    return text.toHtmlEscaped();
}

QString LinkName(const QString& name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString StationLink(const StationSnapshot& st, const QString& prefix) {
    // The names "." and ".." would be folded away in a URL path, so those stations are linked by
    // number through kStationByNumber.
    if (st.Name == u'.' || st.Name == QLatin1String(".."))
        return QLatin1String(kStationByNumber) + QString::number(st.Number);
    return prefix + LinkName(st.Name);
}

void AddBackLink(QStringList& page) {
    page << QStringLiteral("<p></p><p align=\"center\"><a href=\"/\">-> Back <-</a></p>");
}

void GetUnionInfo(const WebSnapshot& snap, QStringList& page) {
    // A positive HTTPRefresh adds a meta refresh that reloads "/" after that many seconds.
    if (snap.HTTPRefresh > 0)
        page << QStringLiteral("<META HTTP-EQUIV=\"REFRESH\" content=\"%1; URL=/\">")
                    .arg(snap.HTTPRefresh);
    addInformation(snap, page);
    // The station and event sections are left out entirely while they would be empty.
    if (!snap.Stations.empty())
        addStreams(snap, page);
    if (!snap.Events.isEmpty())
        addEvents(snap, page);
}

void GetStationInfo(const WebSnapshot& snap, const QString& name, QStringList& page) {
    // The name must match exactly, case included; the first station of that name is shown.
    const auto it = std::find_if(snap.Stations.begin(), snap.Stations.end(),
                                 [&](const StationSnapshot& s) { return s.Name == name; });
    if (it == snap.Stations.end()) {
        // An unknown name gets a notice and a back link in the page itself.
        page << QStringLiteral("<p align=\"center\" size=+1>A stream does not exist: \"") +
                    HtmlEscape(name) + QStringLiteral("\"</p>");
        AddBackLink(page);
        return;
    }
    const StationSnapshot& st = *it;
    page << QStringLiteral("<p align=\"center\"><font color=\"#993300\" size=\"+1\" ><b>") +
                HtmlEscape(name) + QStringLiteral("</b></font></p>")
         << QStringLiteral("<table width=\"50%\"  border=\"0\"><tr bgcolor=\"#993300\">")
         << QStringLiteral("<tr>")
         << QStringLiteral("<td colspan=\"2\" ") + statusCellColors(st.Status) + u'>' +
                statusText(st.Status) + QStringLiteral("</tr>");
    addRow(page, "URL:", GetNoUserURL(st.URL));
    addRow(page, "Source quality:", quality(st.InFreq, st.InBitrate, st.InCh));
    addRow(page, "Root directory:", HtmlEscape(st.FileDir));
    addRow(page, "Driver:", HtmlEscape(st.Driver));
    addRow(page, "Record quality:", quality(st.OutFreq, st.OutBitrate, st.OutCh));
    addRow(page, "Station:", HtmlEscape(st.LStation));
    addRow(page, "Title:", HtmlEscape(st.LTitle));
    // The file-name row appears only while a file is open.
    if (st.FileOpen)
        addRow(page, "Filename:", HtmlEscape(st.FileName));
    page << QStringLiteral("</table><br>");
    // The station page builds its own full-size strip, with labels and a legend.
    page << QStringLiteral("<p>") + StateStrip(snap.NowMs, StateStrip::kStation).Svg(st) +
                QStringLiteral("</p>");
    if (!st.Status.ErrorList.isEmpty())
        addStationEvents(snap, st, page);
    AddBackLink(page);
}
