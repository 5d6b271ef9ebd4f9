/*
 * End-to-end tests of the daemon's monitoring outputs. Daemon copies the built daemon and the
 * language files into a temporary folder, writes radio.ini with a login for its HTTP port and
 * three stations, and starts it. The first test runs a real Prometheus against the metrics path
 * and compares per-station query results. It then checks that the page's clear leaves the metric
 * counters alone, and that promtool accepts the exposition. The second test binds a Unix datagram
 * socket as the systemd notification socket, passes it and a watchdog period through the
 * environment, and counts the messages the daemon sends.
 */
#include "ChildProcess.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "settings/PasswordScrambler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A GET, with the test's event loop running meanwhile; the body, empty on failure.
QByteArray fetch(const QString& url, const QByteArray& login = QByteArray()) {
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    if (!login.isEmpty())
        request.setRawHeader("Authorization", "Basic " + login.toBase64());
    // The reply is declared after the manager and is therefore destroyed before it.
    std::unique_ptr<QNetworkReply> reply(net.get(request));
    // On timeout the empty result is returned without aborting the request.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

// tidewelld in a folder of its own with three stations on the local test station: one
// connected, one recording, one whose server does not answer (lost after a second).
class Daemon {
public:
    explicit Daemon(const QByteArray& extraSettings = QByteArray()) {
        folder.copyShippedLanguages();
        EXPECT_TRUE(
            QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
        // The stream server must be running first, because its URL goes into radio.ini.
        EXPECT_TRUE(stream.start());
        const QByteArray url = stream.url("/stream.mp3").toUtf8();
        // extraSettings lands inside [Settings], before the first station. Channel2 points at a
        // port that was free a moment ago and has nothing listening on it, so its connection
        // fails.
        folder.write(
            "radio.ini",
            "[Settings]\nHTTPPort=" + QByteArray::number(port) +
                "\nHTTPUser=monitor\nHTTPPass=" + PasswordScrambler::Scramble("secret").toLatin1() +
                '\n' + extraSettings + "[Channel0]\nName=On air\nMode=1\nURL=" + url +
                "\n[Channel1]\nName=Archive\nMode=2\nURL=" + url +
                "\nDriver=MPEG Layer-3 Encoder (LAME)\nCodec=67\nBitrate=22050\n"
                "Channels=1\n[Channel2]\nName=Gone\nMode=1\nConnect=1\nURL=http://"
                "127.0.0.1:" +
                QByteArray::number(freePort()) + "/stream.mp3\n");
        EXPECT_TRUE(StartDaemonIn(process, QDir(folder.path(""))));
    }
    // The whole log is read again on each call, so waits can poll it.
    QString log() const { return QString::fromUtf8(folder.read("daemon.log")); }
    QByteArray get(const QString& path) const {
        // Each request carries the same login that the ini configured for the HTTP port.
        return fetch(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path), "monitor:secret");
    }

    TestFolder folder;
    StreamServer stream;
    // Member initialisers run before the constructor body, so the port is known when radio.ini is
    // written.
    quint16 port = freePort();
    // Declared last, so the daemon process is torn down before the stream server and the folder.
    ChildProcess process;
};

// The value of each station's series in a Prometheus query answer, by station name.
QMap<QString, double> byStation(const QByteArray& answer) {
    QMap<QString, double> values;
    // The instant-query answer holds data.result, a list of series, each with metric labels and
    // value [time, "text"]; a value of "1" gives 1.0. A repeated station name keeps the last
    // value.
    const QJsonArray result = QJsonDocument::fromJson(answer)["data"]["result"].toArray();
    for (const QJsonValue& series : result)
        values[series["metric"]["station"].toString()] = series["value"][1].toString().toDouble();
    return values;
}

} // namespace

// A real Prometheus on loopback scrapes a running daemon with its login, with the shipped
// alert rules loaded; its query API then tells the three stations apart.
TEST(DaemonMonitoring, PrometheusScrapesTheStations) {
    Daemon daemon;
    // Both the lost station and the recording station must have reached their state before
    // scraping begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.log().contains("Gone: "); }, 30000))
        << daemon.log().toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return daemon.log().contains("Archive: Recording"); }, 30000));

    const quint16 prometheusPort = freePort();
    // Scrapes and rule evaluations run every second, against the daemon's metrics path with the
    // same login and with the rule file from the source tree.
    daemon.folder.write("prometheus.yml",
                        "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                        "rule_files:\n  - " TIDEWELL_SOURCE_DIR
                        "/packaging/prometheus/tidewell-rules.yml\n"
                        "scrape_configs:\n  - job_name: tidewell\n    metrics_path: /-/metrics\n"
                        "    basic_auth:\n      username: monitor\n      password: secret\n"
                        "    static_configs:\n      - targets: ['127.0.0.1:" +
                            QByteArray::number(daemon.port) + "']\n");
    ChildProcess prometheus;
    ASSERT_TRUE(prometheus.start(
        "prometheus", {"--config.file=" + daemon.folder.path("prometheus.yml"),
                       "--storage.tsdb.path=" + daemon.folder.path("tsdb"),
                       QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort),
                       "--log.level=warn"}));
    const auto query = [&](const QString& promql) {
        return byStation(fetch(QStringLiteral("http://127.0.0.1:%1/api/v1/query?query=%2")
                                   .arg(prometheusPort)
                                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(promql)))));
    };
    // Exactly one station with written bytes shows that Prometheus has scraped data in which
    // Archive is recording.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return query("tidewell_station_written_bytes_total > 0").size() == 1; }, 60000));
    using Values = QMap<QString, double>;
    EXPECT_EQ(query("tidewell_station_connected"),
              (Values{{"On air", 1}, {"Archive", 1}, {"Gone", 0}}));
    EXPECT_EQ(query("tidewell_station_recording"),
              (Values{{"On air", 0}, {"Archive", 1}, {"Gone", 0}}));
    EXPECT_EQ(query("tidewell_station_connection_lost"),
              (Values{{"On air", 0}, {"Archive", 0}, {"Gone", 1}}));
    EXPECT_EQ(query("tidewell_station_connection_losses_total"),
              (Values{{"On air", 0}, {"Archive", 0}, {"Gone", 1}}));
    EXPECT_EQ(query("tidewell_station_written_audio_seconds_total > 0").keys(),
              QStringList{"Archive"});
    EXPECT_EQ(query("tidewell_station_file_start_time_seconds").keys(), QStringList{"Archive"});
    // One target for the job, and the value 1 means its last scrape succeeded.
    EXPECT_EQ(query("up{job=\"tidewell\"}").size(), 1);
    EXPECT_EQ(query("up{job=\"tidewell\"}").first(), 1);
    // Counts the alerting rules that Prometheus loaded from the shipped rule file.
    EXPECT_EQ(fetch(QStringLiteral("http://127.0.0.1:%1/api/v1/rules").arg(prometheusPort))
                  .count("\"type\":\"alerting\""),
              7);

    // The page's clear empties its counters, not what monitoring counts.
    daemon.get("/?Clear");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonDocument status = QJsonDocument::fromJson(daemon.get("/-/status.json"));
            // toInt(-1) keeps a missing field from passing as a cleared counter.
            return status["stations"][2]["eventsTotal"].toInt(-1) == 0;
        },
        5000));
    EXPECT_TRUE(daemon.get("/-/metrics")
                    .contains("tidewell_station_connection_losses_total{number=\"2\","
                              "station=\"Gone\"} 1\n"));
    daemon.folder.write("metrics.txt", daemon.get("/-/metrics"));
    ChildProcess promtool;
    // The shell is needed for the standard-input redirection.
    ASSERT_TRUE(promtool.start(
        "sh", {"-c", "promtool check metrics < " + daemon.folder.path("metrics.txt")}));
    EXPECT_EQ(promtool.wait(30000), 0);
    prometheus.stop();
    daemon.process.stop(10000);
}

// Started by systemd (here: its notification socket and watchdog period in the
// environment), the daemon says when it is ready, feeds the watchdog from its main tick,
// and says when it stops.
TEST(DaemonMonitoring, SystemdHearsReadyAliveAndStopping) {
    TestFolder sockets;
    const QByteArray path = QFile::encodeName(sockets.path("notify"));
    // SOCK_CLOEXEC keeps this socket out of the daemon child, which must reach it only through its
    // path.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy truncates to the size of sun_path and always adds a terminator.
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Set before Daemon starts the child so it inherits them, and unset right after so later
    // children do not.
    qputenv("NOTIFY_SOCKET", path);
    // The period is 600 000 microseconds, i.e. 600 ms.
    qputenv("WATCHDOG_USEC", "600000");
    Daemon daemon;
    qunsetenv("NOTIFY_SOCKET");
    qunsetenv("WATCHDOG_USEC");
    QStringList heard;
    // Polls in 100 ms slices for the given time, keeping the test's event loop running between
    // slices; a failed recv adds an empty entry.
    const auto listen = [&](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char message[256];
                const ssize_t n = ::recv(fd, message, sizeof message, 0);
                heard << QString::fromLatin1(message, int(std::max<ssize_t>(n, 0)));
            }
            QCoreApplication::processEvents();
        }
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.log().contains("Stations: 3"); }, 30000));
    listen(3000);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.first(), "READY=1");
    // A third of the period: about every 200 ms, not at every tick of 100 ms.
    EXPECT_GE(heard.count("WATCHDOG=1"), 5) << heard.join(' ').toStdString();
    EXPECT_LE(heard.count("WATCHDOG=1"), 20) << heard.join(' ').toStdString();
    daemon.process.stop(10000);
    // Earlier messages are discarded so that only what came during and after the stop is checked;
    // datagrams queued before stop returned are still read here.
    heard.clear();
    listen(200);
    EXPECT_TRUE(heard.contains("STOPPING=1")) << heard.join(' ').toStdString();
    ::close(fd);
}
