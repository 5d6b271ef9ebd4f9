#include "ChildProcess.h"
#include "TestSupport.h"
#include "web/MetricsPage.h"
#include "web/StatusJson.h"
#include "web/StatusPages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

WebSnapshot fleet() {
    WebSnapshot snap;
    const QDateTime now(QDate(2026, 12, 7), QTime(12, 0));
    snap.NowMs = now.toMSecsSinceEpoch();
    snap.StartMs = snap.NowMs - 3600 * 1000;
    snap.NowText = ShownTime(now);
    snap.StartText = ShownTime(now.addSecs(-3600));
    snap.UpSeconds = 3600;
    snap.VersionText = "1.2.3.4";
    snap.FreeBytes = 5368709120;
    StationSnapshot jazz;
    jazz.Number = 3;
    jazz.Name = "Jazz";
    jazz.URL = "http://me:pw@radio:8000/live";
    jazz.FileDir = "jazz";
    jazz.Driver = "MPEG Layer-3 Encoder (LAME)";
    jazz.LinkState = Link::Online;
    jazz.RecState = Rec::Recording;
    jazz.FileOpen = true;
    jazz.FileName = "/rec/jazz/12-00-00.MP3";
    jazz.Status = {{{now.addSecs(-7200), "10:00:00 07.12.26", "Connection lost"},
                    {now.addSecs(-60), "11:59:00 07.12.26", "Connection restored"}},
                   5,
                   "Recording",
                   0x000000,
                   0x0000FF};
    jazz.OneDayCount = 2;
    jazz.RecordEnabled = true;
    jazz.InFreq = "44 KHz";
    jazz.InBitrate = "128 Kb";
    jazz.InCh = "Stereo";
    jazz.OutFreq = "22 KHz";
    jazz.OutBitrate = "64 Kb";
    jazz.OutCh = "Mono";
    jazz.LStation = "Jazz FM";
    jazz.LTitle = "Miles - So What";
    StationSnapshot rock;
    rock.Number = 9;
    rock.Name = "Rock";
    rock.URL = "http://radio/rock";
    rock.Status.StatusText = "Stopped";
    rock.Status.StatusBackColor = 0xC0C0C0;
    snap.Stations = {jazz, rock};
    snap.Events = {{now.addSecs(-7200), "10:00:00 07.12.26", "Jazz", "Connection lost"},
                   {now.addSecs(-60), "11:59:00 07.12.26", "Jazz", "Connection restored"}};
    return snap;
}

QJsonObject statusJson(const WebSnapshot& snap, QByteArray* raw = nullptr) {
    const HttpResponse r = StatusJsonRoute()(HttpRequest(), snap, QByteArray());
    EXPECT_EQ(r.contentType, "application/json");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    if (raw)
        *raw = r.body;
    return doc.object();
}

QString shown(const QJsonValue& utc) {
    return ShownTime(QDateTime::fromString(utc.toString(), Qt::ISODate).toLocalTime());
}

} // namespace

// Every value of the JSON is found on the pages built from the same snapshot, as the
// pages write it.
TEST(MonitoringPages, StatusJsonSaysWhatThePagesShow) {
    const WebSnapshot snap = fleet();
    const QJsonObject json = statusJson(snap);
    QStringList lines;
    GetUnionInfo(snap, lines);
    const QString overview = lines.join('\n');
    EXPECT_EQ(json["version"].toString(), "1.2.3.4");
    EXPECT_TRUE(overview.contains("<td width=\"50%\">" + shown(json["time"]) + "</td>"));
    EXPECT_TRUE(overview.contains("<td>" + shown(json["startTime"]) + "</td>"));
    EXPECT_TRUE(overview.contains("<td>" + ElapsedText(json["upSeconds"].toInteger()) + "</td>"));
    EXPECT_EQ(json["freeBytes"].toDouble(), 5368709120.0);

    const QJsonArray events = json["events"].toArray();
    ASSERT_EQ(events.size(), 2);
    QString rows;
    for (const QJsonValue& e : events) // newest first, as the page lists them
        rows += "<tr><td>" + shown(e["time"]) + "</td>\n<td>" + e["station"].toString() +
                "</td>\n<td>" + e["text"].toString() + "</td></tr>\n";
    EXPECT_TRUE(overview.contains(rows)) << rows.toStdString();

    const QJsonArray stations = json["stations"].toArray();
    ASSERT_EQ(stations.size(), 2);
    for (const QJsonValue& st : stations) {
        const QString name = st["name"].toString();
        SCOPED_TRACE(name.toStdString());
        QStringList page;
        GetStationInfo(snap, name, page);
        const QString html = page.join('\n');
        const QJsonObject status = st["status"].toObject();
        const QString cell =
            (status["backColor"].isNull() ? QString()
                                          : " bgcolor=\"" + status["backColor"].toString() + '"') +
            "><div align=\"center\"><font color=\"" + status["textColor"].toString() + "\">" +
            status["text"].toString();
        EXPECT_TRUE(overview.contains("<td" + cell)) << cell.toStdString();
        EXPECT_TRUE(html.contains("<td colspan=\"2\" " + cell));
        const auto count = [](const QJsonValue& v) {
            return v.toInt() < 1
                       ? QString("<td>&nbsp;</td>")
                       : QString("<td><div align=\"Center\">%1</div></td>").arg(v.toInt());
        };
        EXPECT_TRUE(
            overview.contains(count(st["eventsLastDay"]) + '\n' + count(st["eventsTotal"])));
        const QString url = st["url"].toString();
        EXPECT_TRUE(html.contains("<td>" + url + "</td>") ||
                    html.contains("<td><b>" + url + "</b></td>"));
        EXPECT_FALSE(url.contains("pw"));
        for (const char* key : {"sourceQuality", "recordQuality"}) {
            const QJsonObject q = st[key].toObject();
            const QString text = q.isEmpty()
                                     ? QString("&nbsp")
                                     : q["frequency"].toString() + ", " + q["bitrate"].toString() +
                                           ", " + q["channels"].toString();
            EXPECT_TRUE(html.contains("<td>" + text + "</td></tr>")) << key;
        }
        for (const char* key : {"rootDirectory", "driver", "streamName", "title"})
            EXPECT_TRUE(html.contains("<td>" + st[key].toString() + "</td></tr>")) << key;
        EXPECT_EQ(
            html.contains("Filename:</div></td>\n<td>" + st["fileName"].toString() + "</td></tr>"),
            !st["fileName"].isNull());
        const bool recording = st["recording"].toString() != "off";
        EXPECT_EQ(overview.contains("./" + name + "?StopRec"),
                  st["canRecord"].toBool() && recording);
        // No connection control while a recording is wanted.
        EXPECT_EQ(overview.contains("./" + name + "?Stop\""),
                  st["link"].toString() != "stop" && !recording);
        for (const QJsonValue& e : st["events"].toArray())
            EXPECT_TRUE(html.contains("<tr><td>" + shown(e["time"]) + "</td>\n<td>" +
                                      e["text"].toString() + "</td></tr>"));
    }
}

// Names and titles from operators and radio servers come through every format as they
// were, and break none: the strip's SVG holds the name as text, the JSON reads back the
// same text, the exposition passes promtool with the label value escaped as the format
// asks.
TEST(MonitoringPages, HostileTextsStayTextInSvgJsonAndMetrics) {
    TestFolder folder;
    WebSnapshot snap = fleet();
    const QString name = QString::fromUtf8("Évil \"</script><script>alert(1)</script>\\ %1\nx");
    snap.Stations[0].Name = name;
    snap.Stations[0].LTitle = "\"},\"title\":\"forged\u0001";
    snap.Stations[1].Name = name; // the same name twice: told apart by number

    QStringList page;
    GetStationInfo(snap, name, page);
    const QString svg = page.filter("<svg ").value(0);
    EXPECT_TRUE(
        svg.contains(QString::fromUtf8("aria-label=\"Évil &quot;&lt;/script&gt;&lt;script&gt;"
                                       "alert(1)&lt;/script&gt;\\ %1\nx: the last 24 hours\">")))
        << svg.toStdString();
    EXPECT_FALSE(svg.contains("<script>"));

    QByteArray raw;
    const QJsonObject json = statusJson(snap, &raw);
    const QJsonArray stations = json["stations"].toArray();
    EXPECT_EQ(stations[0]["name"].toString(), name);
    EXPECT_EQ(stations[0]["title"].toString(), snap.Stations[0].LTitle);
    EXPECT_EQ(stations[1]["name"].toString(), name);
    EXPECT_FALSE(raw.contains('\n'));
    const HttpResponse r = StatusJsonRoute()(HttpRequest(), snap, QByteArray());
    EXPECT_EQ(r.headers, (decltype(r.headers){{"X-Content-Type-Options", "nosniff"}}));

    const QByteArray metrics = MetricsText(snap, 0.25);
    EXPECT_TRUE(metrics.contains("tidewell_station_connected{number=\"3\",station=\"\xC3\x89vil "
                                 "\\\"</script><script>alert(1)</script>\\\\ %1\\nx\"} 1\n"))
        << metrics.toStdString();
    EXPECT_TRUE(metrics.contains("tidewell_station_connected{number=\"9\",station=\"\xC3\x89vil"));
    EXPECT_TRUE(metrics.contains("tidewell_build_info{version=\"1.2.3.4\"} 1\n"));
    EXPECT_TRUE(metrics.contains("tidewell_main_tick_age_seconds 0.25\n"));
    folder.write("metrics.txt", metrics);
    ChildProcess promtool;
    ASSERT_TRUE(
        promtool.start("sh", {"-c", "promtool check metrics < " + folder.path("metrics.txt")}));
    EXPECT_EQ(promtool.wait(30000), 0);
}
