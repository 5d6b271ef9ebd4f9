/*
 * Builds the HTML page listing one station's recordings by day. RecordingListPage groups entries
 * by start date in a QMap sorted oldest first, then shows either the day named by the "day" query
 * or the newest kDaysShown days, newest first; a day picker appears only when there are more days
 * than that. Each row is drawn from WithSizeNow's copy, so a recording in progress shows its
 * current size, and links to base + "/" + the entry's id. The Days map holds pointers into
 * recordings.Entries, which must not change while the page is built.
 */
#include "web/RecordingListPage.h"

#include "web/RecordingFileReply.h"
#include "web/StatusPages.h"

#include <QMap>

namespace {

using Days = QMap<QDate, QList<const RecordingEntry*>>;

// step="1" lets the seconds be entered; the form sends from and to to base + "/span".
void addSpanForm(QStringList& page, const QString& base) {
    page << QStringLiteral("<form method=\"get\" action=\"%1/span\"><p align=\"center\">Cut from "
                           "<input type=\"datetime-local\" name=\"from\" step=\"1\" required> to "
                           "<input type=\"datetime-local\" name=\"to\" step=\"1\" required> "
                           "<input type=\"submit\" value=\"Play\"></p></form>")
                .arg(base);
}

void addDayPicker(QStringList& page, const QString& base, const Days& days, const QDate& asked) {
    page << QStringLiteral("<form method=\"get\" action=\"%1\"><p align=\"center\">Day "
                           "<select name=\"day\">")
                .arg(base);
    // The keys are walked backwards, so the newest day is listed first; the day asked for is
    // preselected.
    for (auto it = days.keyEnd(); it != days.keyBegin();) {
        --it;
        page << QStringLiteral("<option%1>%2</option>")
                    .arg(*it == asked ? QStringLiteral(" selected") : QString(),
                         it->toString(Qt::ISODate));
    }
    page << QStringLiteral("</select> <input type=\"submit\" value=\"Show\"></p></form>");
}

// A file still recorded is shown as far as it is written now.
void addRow(QStringList& page, const QString& base, const QString& station,
            const RecordingEntry& entry, const QString& id) {
    // A copy, so the entry's size and end can be taken as they are now without changing the
    // listing's own data.
    const RecordingEntry e = WithSizeNow(entry);
    const QTime start = e.Start.Time();
    const QString link = base + u'/' + id;
    const QString name = HtmlEscape(DownloadName(station, e));
    // The end column reads "recording" while the file is open, the end time when EndMs is not
    // negative, and stays blank otherwise.
    page << QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>")
                .arg(start.toString(u"HH"), start.toString(u"HH:mm:ss"),
                     e.Recording    ? QStringLiteral("recording")
                     : e.EndMs >= 0 ? e.End.Time().toString(u"HH:mm:ss")
                                    : QStringLiteral("&nbsp;"))
         << QStringLiteral("<td>%1 Mb</td><td>%2</td>")
                .arg(QString::asprintf("%.1f", double(e.Bytes) / 1048576),
                     ElapsedText(e.DurationMs() / 1000))
         << QStringLiteral("<td><audio preload=\"none\" controls><source src=\"%1\" "
                           "type=\"%2\"></audio></td><td><a href=\"%1\" download=\"%3\">"
                           "Download</a></td></tr>")
                .arg(link, QLatin1String(RecordingContentType(e.Kind)), name);
}

void addDay(QStringList& page, const QString& base, const QString& station,
            const StationRecordings& recordings, const QDate& day,
            const QList<const RecordingEntry*>& entries) {
    page << QStringLiteral("<p><b>%1</b></p>").arg(day.toString(u"dddd, yyyy-MM-dd"))
         << QStringLiteral("<table width=\"100%\"  border=\"0\"><tr bgcolor=\"#993300\">");
    for (const char* caption : {"Hour", "Start", "End", "Size", "Duration", "Listen"})
        page << HeaderCell(QLatin1String(caption));
    page << HeaderCell(QStringLiteral("File")) + QStringLiteral("</tr>");
    // Rows are shown in the reverse of the order in which Entries listed them.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        addRow(page, base, station, **it, recordings.IdOf(**it));
    page << QStringLiteral("</table>");
}

} // namespace

HttpResponse RecordingListPage(const WebSnapshot& snap, const StationSnapshot& station,
                               const StationRecordings& recordings, const QUrlQuery& query) {
    const QString base = RecordingsLink(station);
    QStringList page = PageStart(snap.VersionText);
    page << QStringLiteral("<p align=\"center\"><font color=\"#993300\" size=\"+1\" ><b>"
                           "Recordings of %1</b></font></p>")
                .arg(HtmlEscape(station.Name));
    if (!recordings.Complete)
        page << QStringLiteral("<p align=\"center\">Older recordings are still being looked for "
                               "on the disk.</p>");
    Days days;
    // The pointers point into recordings.Entries; entries keep their Entries order within a day.
    for (const RecordingEntry& e : recordings.Entries)
        days[e.Start.Date()].append(&e);
    addSpanForm(page, base);
    // A missing or malformed day gives an invalid date, which means the newest days are shown.
    const QDate asked = QDate::fromString(query.queryItemValue(QStringLiteral("day")), Qt::ISODate);
    if (days.size() > kDaysShown)
        addDayPicker(page, base, days, asked);
    if (days.isEmpty())
        page << QStringLiteral("<p align=\"center\">No recordings.</p>");
    else if (asked.isValid() && !days.contains(asked))
        page << QStringLiteral("<p align=\"center\">No recordings on %1.</p>")
                    .arg(asked.toString(Qt::ISODate));
    else if (asked.isValid())
        addDay(page, base, station.Name, recordings, asked, days.value(asked));
    int shown = 0;
    // The loop runs only when no valid day was asked for, and stops after kDaysShown days or at
    // the oldest one.
    for (auto it = days.constEnd();
         !asked.isValid() && it != days.constBegin() && shown < kDaysShown; ++shown) {
        --it;
        addDay(page, base, station.Name, recordings, it.key(), it.value());
    }
    page << QStringLiteral("<p></p><p align=\"center\"><a href=\"%1\">-> %2 <-</a></p>")
                .arg(StationLink(station, QStringLiteral("/")), HtmlEscape(station.Name));
    AddBackLink(page);
    return PageResponse(page);
}
