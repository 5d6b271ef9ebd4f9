#include "web/StatusPages.h"
#include "TestSupport.h"
#include "lang/Charset.h"

#include <gtest/gtest.h>

namespace {

StationSnapshot station(const QString& name) {
    StationSnapshot s;
    s.Name = name;
    s.Status.StatusText = "Recording";
    s.Status.StatusBackColor = 0x0000FF;
    s.RecordEnabled = true;
    return s;
}

QString body(const WebSnapshot& snap) {
    QStringList page;
    GetUnionInfo(snap, page);
    return page.join('\n');
}

} // namespace

TEST(StatusPages, ColoursUrlsAndTimes) {
    EXPECT_EQ(GetHtmlColor(255), "FF0000");
    EXPECT_EQ(GetHtmlColor(0x00FF00), "00FF00");
    EXPECT_EQ(GetHtmlColor(0xFF0000), "0000FF");
    EXPECT_EQ(GetNoUserURL("http://radio/live"), "http://radio/live");
    EXPECT_EQ(GetNoUserURL("http://me:secret@radio:8000/live"), "<b>http://radio:8000/live</b>");
    EXPECT_EQ(GetNoUserURL("me:secret@radio/live"), "<b>radio/live</b>");
    EXPECT_EQ(ElapsedText(3 * 3600 + 2 * 60 + 1), "03:02:01");
    EXPECT_EQ(ElapsedText(2 * 86400 + 3 * 3600 + 2 * 60 + 1), "2 03:02:01");
    EXPECT_EQ(ElapsedText(-5), "00:00:00");
}

TEST(StatusPages, OverviewFollowsTheSettingsAndTheStations) {
    WebSnapshot snap;
    snap.FreeBytes = 5368709120;
    QString page = body(snap);
    EXPECT_TRUE(page.contains("<td> 5120.00 Mb</td></tr>"));
    EXPECT_FALSE(page.contains("Streams:"));
    EXPECT_FALSE(page.contains("REFRESH"));

    snap.FreeBytes = 512ull << 20;
    snap.HTTPRefresh = 30;
    snap.Stations = {station("Jazz"), station("Rock")};
    snap.Stations[1].RecState = Rec::Recording;
    snap.Stations[1].Status.ErrorCount = 3;
    page = body(snap);
    EXPECT_TRUE(page.contains("<td>  512.00 Mb</td></tr>"));
    EXPECT_TRUE(page.startsWith("<META HTTP-EQUIV=\"REFRESH\" content=\"30; URL=/\">"));
    EXPECT_TRUE(page.contains("<td bgcolor=\"#FF0000\"><div align=\"center\"><font "
                              "color=\"#000000\">Recording</font></div></td>"));
    EXPECT_TRUE(page.contains("<a href=\"./Jazz?Run\">Run</a></td>\n"
                              "<td><div align=\"Center\"><a href=\"./Jazz?Record\">Record</a>"
                              "</td></tr>"));
    // A recording station offers no connection control, and shows its counter.
    EXPECT_TRUE(page.contains("<td><div align=\"Center\">3</div></td>\n<td>&nbsp;</td>\n"
                              "<td><div align=\"Center\"><a href=\"./Rock?StopRec\">Stop</a>"));
    EXPECT_FALSE(page.contains("Events:"));

    snap.HTTPEnableClear = false;
    snap.Events = {{QDateTime::currentDateTime(), "10:00:00 01.01.26", "Jazz", "Silence"}};
    page = body(snap);
    EXPECT_FALSE(page.contains("Drop counters"));
    EXPECT_FALSE(page.contains("?Clear"));
    EXPECT_FALSE(page.contains("Connect"));
    EXPECT_EQ(page.count("<td>&nbsp;</td>\n</tr>"), 1); // Jazz: no events, row closed plainly
    EXPECT_TRUE(
        page.contains("<tr><td>10:00:00 01.01.26</td>\n<td>Jazz</td>\n<td>Silence</td></tr>"));
}

TEST(StatusPages, UntrustedTextsAreEscapedAndLinksEncoded) {
    WebSnapshot snap;
    snap.Stations = {station("A&B \"<i>\"")};
    StationSnapshot& st = snap.Stations[0];
    st.LTitle = "<script>alert(1)</script>";
    st.Status.ErrorList = {{QDateTime::currentDateTime(), "", "<img src=x onerror=alert(2)>"}};
    snap.Events = {{QDateTime::currentDateTime(), "", "<b>x</b>", "</td><script>"}};
    QStringList page;
    GetUnionInfo(snap, page);
    GetStationInfo(snap, st.Name, page);
    GetStationInfo(snap, "<none>", page);
    const QString html = page.join('\n');
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_FALSE(html.contains("<img"));
    EXPECT_FALSE(html.contains("<i>"));
    EXPECT_TRUE(html.contains("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td></tr>"));
    EXPECT_TRUE(
        html.contains("<a href=\"./A%26B%20%22%3Ci%3E%22\">A&amp;B &quot;&lt;i&gt;&quot;</a>"));
    EXPECT_TRUE(html.contains("A stream does not exist: \"&lt;none&gt;\""));
    EXPECT_TRUE(html.contains("aria-label=\"A&amp;B &quot;&lt;i&gt;&quot;: the last 24 hours\">"
                              "<title>A&amp;B &quot;&lt;i&gt;&quot;: the last 24 hours</title>"));
    // The page goes out in windows-1251; what it lacks becomes a reference.
    EXPECT_EQ(Charset::EncodeHtml(QString::fromUtf8("Ра ✓ €"), "WINDOWS-1251"),
              QByteArray("\xD0\xE0 &#10003; \x88"));
}

// The last day in columns: what was before the window tells its start, a loss of 30 s
// still takes a column (and outweighs the rest of the column), hours before anything
// was known stay blank, ticks fall on the local clock's hours.
TEST(StatusPages, TheStripShowsTheLastDayOnBothPages) {
    WebSnapshot snap;
    const qint64 now = QDateTime(QDate(2026, 12, 7), QTime(12, 0)).toMSecsSinceEpoch();
    snap.NowMs = now;
    const qint64 hour = 3600 * 1000;
    const StationPhase recording{LinkPhase::Online, RecordPhase::Recording};
    snap.Stations = {station("Jazz"), station("Rock")};
    snap.Stations[0].History = {{now - 30 * hour, recording},
                                {now - 10 * hour, {LinkPhase::Lost, RecordPhase::Failed}},
                                {now - 10 * hour + 30000, recording},
                                {now - 2 * hour, {}}};
    snap.Stations[1].History = {{now - 3 * hour, {LinkPhase::Silent, RecordPhase::Off}}};

    QStringList page;
    GetStationInfo(snap, "Jazz", page);
    const qsizetype table = page.indexOf("</table><br>");
    ASSERT_GT(table, 0);
    const QString svg = page.value(table + 1);
    ASSERT_TRUE(svg.startsWith("<p><svg ")) << svg.toStdString();
    const auto rect = [](int x, int y, int width, int height, const char* color) {
        return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#%5\">")
            .arg(x)
            .arg(y)
            .arg(width)
            .arg(height)
            .arg(QLatin1String(color));
    };
    // One column is two minutes.
    EXPECT_TRUE(svg.contains(rect(0, 0, 420, 18, "008000") + "<title>online 12:00-02:00</title>"));
    EXPECT_TRUE(svg.contains(rect(420, 0, 1, 18, "FF0000") + "<title>lost 02:00-02:02</title>"));
    EXPECT_TRUE(svg.contains(rect(421, 0, 239, 18, "008000")));
    EXPECT_TRUE(
        svg.contains(rect(660, 0, 60, 18, "C0C0C0") + "<title>stopped 10:00-12:00</title>"));
    EXPECT_TRUE(svg.contains(rect(0, 19, 420, 8, "800000") + "<title>recording"));
    EXPECT_TRUE(svg.contains(rect(420, 19, 1, 8, "FF0000") + "<title>failed"));
    EXPECT_EQ(svg.count("<rect x="), 7 + 8); // the lanes, and the legend's eight
    EXPECT_EQ(svg.count("<line "), 23);
    EXPECT_TRUE(svg.contains(">15:00</text>") && svg.contains(">00:00</text>"));
    EXPECT_FALSE(svg.contains(">12:00</text>"));

    const QString overview = body(snap);
    EXPECT_TRUE(
        overview.contains("<th scope=\"col\"><font color=\"#FFFFFF\">Stream name</font></th>\n"
                          "<th scope=\"col\"><font color=\"#FFFFFF\">Last 24 hours</font></th>\n"
                          "<th scope=\"col\"><font color=\"#FFFFFF\">Status</font></th>"));
    // Ten minutes a column; Rock known for its last three hours only.
    EXPECT_TRUE(overview.contains("<tr><td><a href=\"./Jazz\">Jazz</a></td>\n<td><svg "));
    EXPECT_TRUE(overview.contains(rect(84, 0, 1, 8, "FF0000") + "</rect>"));
    EXPECT_TRUE(overview.contains(rect(126, 0, 18, 8, "FFFF00") + "</rect>"));
    EXPECT_FALSE(overview.contains("<title>online"));
}
