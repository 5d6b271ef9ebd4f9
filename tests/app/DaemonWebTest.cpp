/*
 * Starts the daemon with one station named in Cyrillic, then checks its web pages as headless
 * Chromium loads and paints them. A title sent by the stream server must show only as escaped
 * text, the overview must link the station, and the station page's day strip must paint the
 * current column in the Online green. browserDom returns the DOM Chromium builds, browserShot a
 * screenshot at 1000x1000, tallestRun the height of a colour in that picture, and curl the raw
 * HTML used for polling.
 */
#include "ChildProcess.h"
#include "StreamServer.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The page as a real browser builds it: headless Chromium's document after loading.
QString browserDom(const QString& url, const TestFolder& folder) {
    // The Chromium profile is kept inside the test folder.
    QProcess chromium;
    chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync",
                                "--user-data-dir=" + folder.path("chromium"), "--dump-dom", url});
    // On timeout the expectation fails, but whatever output has arrived is still returned.
    EXPECT_TRUE(chromium.waitForFinished(60000));
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

// The page as headless Chromium paints it.
QImage browserShot(const QString& url, const TestFolder& folder) {
    QProcess chromium;
    const QString file = folder.path("shot.png");
    chromium.start("chromium",
                   {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                    "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                    "--window-size=1000,1000", "--user-data-dir=" + folder.path("chromium"),
                    "--screenshot=" + file, url});
    EXPECT_TRUE(chromium.waitForFinished(60000));
    // A missing or unreadable screenshot gives a null QImage, which the test asserts against.
    return QImage(file);
}

// The highest stack of pixels of one colour in one column of a picture.
int tallestRun(const QImage& image, QRgb color) {
    // The longest vertical run of exactly this colour over all columns. A column reading green,
    // green, white, green counts 2. run starts at 0 for each column because it is declared in the
    // inner loop.
    int tallest = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0, run = 0; y < image.height(); ++y) {
            run = image.pixel(x, y) == color ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
    return tallest;
}

// Raw HTML without a browser, used for polling. On failure or timeout it returns whatever was
// read, possibly nothing.
QString curl(const QString& url) {
    QProcess curl;
    curl.start("curl", {"-s", url});
    curl.waitForFinished(10000);
    return QString::fromLatin1(curl.readAllStandardOutput());
}

} // namespace

TEST(DaemonWeb, TheStatusPageInABrowser) {
    TestFolder folder;
    folder.copyShippedLanguages();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
    StreamServer stream;
    ASSERT_TRUE(stream.start());
    // Finds a free port by binding port 0 and closing again, then hands that port to the daemon.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    folder.write("radio.ini", "[Settings]\nHTTPPort=" + QByteArray::number(port) +
                                  "\nHTTPUser=op\n[Channel0]\nName=Радио\nMode=1\nURL=" +
                                  stream.url("/stream.mp3").toUtf8() + "\n");
    ChildProcess daemon;
    ASSERT_TRUE(StartDaemonIn(daemon, QDir(folder.path(""))));
    auto log = [&] { return QString::fromUtf8(folder.read("daemon.log")); };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return log().contains(QString::fromUtf8("Радио: Online")); }, 30000));
    EXPECT_TRUE(log().contains(QStringLiteral("web page: http://")) &&
                log().contains(QStringLiteral(":%1/").arg(port)))
        << log().toStdString();

    // A hostile title from the radio server shows as text.
    ASSERT_TRUE(stream.setTitle("<script>alert(1)</script>"));
    const QString base = QStringLiteral("http://op:x@127.0.0.1:%1/").arg(port);
    // The station's page, with its name percent-encoded in the path.
    const QString stationPage = base + "%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE";
    // Polls the raw page until the escaped title appears, so the browser checks below see the new
    // title.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return curl(stationPage).contains("&lt;script&gt;"); }, 20000));

    const QString overview = browserDom(base, folder);
    EXPECT_TRUE(overview.contains(QString::fromUtf8(">Радио</a>"))) << overview.toStdString();
    EXPECT_TRUE(overview.contains(">Online</font>"));
    const QString station = browserDom(stationPage, folder);
    EXPECT_TRUE(station.contains("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"))
        << station.toStdString();
    // No live script element may come from the title.
    EXPECT_FALSE(station.contains("<script>"));

    // The day's strip: in the overview's row and on the station page, where the column of
    // now is painted in the green of "Online", as tall as the link's lane.
    EXPECT_TRUE(overview.contains(QString::fromUtf8("aria-label=\"Радио: the last 24 hours\"")));
    EXPECT_TRUE(station.contains(QString::fromUtf8("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                                   "width=\"720\"")));
    EXPECT_TRUE(station.contains("fill=\"#008000\"><title>online "));
    const QImage shot = browserShot(stationPage, folder);
    ASSERT_FALSE(shot.isNull());
    // qRgb(0,128,0) is the #008000 fill checked above. At least 16 pixels of it stacked in one
    // column means the column of now is painted to the height of the link's lane.
    EXPECT_GE(tallestRun(shot, qRgb(0, 128, 0)), 16);
    daemon.stop(10000);
}
