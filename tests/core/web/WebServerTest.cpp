/*
 * Runs the whole program in this process against a local stream server and checks its HTTP
 * interface from outside, through curl, raw sockets and a headless browser. The fixture saves
 * settings with a port, user and password, configures two stations and starts the program. The
 * tests then request pages and give the event loop time with QTest, so that the main tick can run.
 * That tick carries out queued commands and publishes settings, so every check on station state or
 * settings polls or waits instead of reading at once.
 */
#include "ChildProcess.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "WebClient.h"
#include "codec/LameDriver.h"
#include "lang/Charset.h"
#include "program/ProgramCore.h"
#include "settings/StationConfig.h"
#include "station/ConnectionCheck.h"
#include "station/StationEngine.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The program in this process with two stations on the local test station, and a web
// page on a port of its own.
class WebServer : public ::testing::Test {
protected:
    // The stream server must be up first, because each station's URL is taken from it. Settings
    // and station configs are written before InitProgram, so it starts with them.
    void SetUp() override {
        ASSERT_TRUE(stream.start());
        folder.copyShippedLanguages();
        core = std::make_unique<ProgramCore>(ProgramPaths::Resolve(folder.path("tidewell"), {}),
                                             &presenter);
        ASSERT_TRUE(core->Create());
        TSettings s;
        s.Root = folder.path("rec");
        s.HTTPPort = port;
        s.HTTPUser = "op";
        s.HTTPPass = "secret";
        ASSERT_TRUE(core->SettingsStore().SaveSettings(s));
        StationConfigStore store(core->Paths().settingsFile);
        // The second, non-ASCII name is the one that the percent-encoded links and paths in the
        // tests refer to.
        for (const auto& [number, name] : {std::pair{0, "Jazz"}, std::pair{1, "Радио"}}) {
            StationConfig c;
            c.Name = QString::fromUtf8(name);
            c.FileDir = QStringLiteral("s%1").arg(number);
            c.URL = stream.url("/stream.mp3");
            c.Driver = LameDriver().LongName();
            c.Codec = 67;
            c.Bitrate = 22050;
            c.Channels = 1;
            store.WriteStationConfig(number, c);
        }
        core->InitProgram();
        ASSERT_EQ(core->Stations().Count(), 2);
        QTest::qWait(200); // the stations' first ticks and the snapshot after them
    }
    // One page by curl, with a log-in unless both are empty.
    Reply get(const QString& pathAndQuery, const QString& user = "op",
              const QString& password = "secret", quint16 on = 0) {
        // If both are empty, no -u is passed and no credentials are sent. An empty user with a
        // password still sends ":password".
        QStringList options;
        if (!user.isEmpty() || !password.isEmpty())
            options << "-u" << user + u':' + password;
        // A port of 0 means the fixture's own web port.
        return Curl(folder, options,
                    QStringLiteral("http://127.0.0.1:%1%2").arg(on ? on : port).arg(pathAndQuery));
    }
    StationEngine& station(int index) { return *core->Stations().At(index); }
    void setSettings(const std::function<void(TSettings&)>& change) {
        change(core->Settings());
        QTest::qWait(150); // the next tick publishes them
    }

    StreamServer stream;
    TestFolder folder;
    LogDialogPresenter presenter;
    // Taken when the fixture is built, before SetUp saves it as HTTPPort.
    quint16 port = FreePort();
    std::unique_ptr<ProgramCore> core;
};

} // namespace

TEST_F(WebServer, AsksForTheLogInThenShowsTheStations) {
    // No credentials, a wrong password and a wrong user each get 401, and the first also carries
    // the realm challenge.
    Reply r = get("/", "", "");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.authenticate, "Basic realm=\"Tidewell\"");
    EXPECT_EQ(r.body, "unauthorized");
    EXPECT_EQ(get("/", "op", "wrong").status, 401);
    EXPECT_EQ(get("/", "other", "secret").status, 401);

    r = get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, "text/html; charset=windows-1251");
    EXPECT_TRUE(r.body.contains("<a href=\"./Jazz\">Jazz</a>"));
    EXPECT_TRUE(r.body.contains(
        QString::fromUtf8("<a href=\"./%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE\">Радио</a>")));
    EXPECT_TRUE(r.body.contains(">Stopped</font>"));

    // Requesting the link taken from the index page opens that station's page, which shows its
    // name and its folder s1.
    r = get("/%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE");
    EXPECT_TRUE(r.body.contains(QString::fromUtf8("<b>Радио</b>")));
    EXPECT_TRUE(r.body.contains("<td>s1</td></tr>"));
    EXPECT_TRUE(get("/Nobody").body.contains("A stream does not exist: \"Nobody\""));

    // Only a password: any user name will do.
    setSettings([](TSettings& s) { s.HTTPUser.clear(); });
    EXPECT_EQ(get("/", "anyone", "secret").status, 200);
    // With only a password set, an empty password still fails.
    EXPECT_EQ(get("/", "anyone", "").status, 401);
}

TEST_F(WebServer, CommandsReachTheStationsOnTheMainTick) {
    LogCapture log;
    // The answer comes before the station acts. The log line is written at request time, while
    // Online and Recording appear only after later ticks, so this polls for up to 30 s for the
    // stream to connect.
    Reply r = get("/Jazz?Record");
    EXPECT_TRUE(r.body.contains("Record for Jazz executed"));
    EXPECT_EQ(log.Lines("web: Record for \"Jazz\" from 127.0.0.1, user op").size(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return station(0).Station().Shared.LinkState == Link::Online; }, 30000));
    EXPECT_EQ(station(0).Station().Shared.RecState, Rec::Recording);
    // While recording, the index offers StopRec in place of the record link.
    EXPECT_TRUE(get("/").body.contains("<a href=\"./Jazz?StopRec\">Stop</a>"));

    // Stop on a recording station ends the recording and the connection together.
    get("/Jazz?Stop");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return station(0).Station().Shared.RecState == Rec::Off; }, 5000));
    EXPECT_EQ(station(0).Station().Shared.LinkState, Link::Stop);

    // Unknown words, "clear" in lower case and the bare path queue nothing.
    for (const char* request : {"/Jazz?Start", "/Jazz?clear", "/?Run", "/Nobody?Run"}) {
        r = get(request);
        // Each such request still gets the page that refreshes back to / after one second.
        EXPECT_TRUE(r.body.contains("content=\"1; URL=/\"")) << request;
        EXPECT_FALSE(r.body.contains("executed")) << request;
    }
    get("/%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE?Run");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return station(1).Station().Shared.LinkState != Link::Stop; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(station(0).Station().Shared.LinkState, Link::Stop);

    // With HTTPEnableClear off, Run is refused as well, so the flag gates commands and not only
    // Clear.
    setSettings([](TSettings& s) { s.HTTPEnableClear = false; });
    r = get("/Jazz?Run");
    EXPECT_FALSE(r.body.contains("executed"));
    QTest::qWait(300);
    EXPECT_EQ(station(0).Station().Shared.LinkState, Link::Stop);
}

TEST_F(WebServer, ClearsEmptyWhatTheyName) {
    // Gives each station one status error and adds one program event under Jazz.
    auto addEvents = [&] {
        for (int i = 0; i < 2; ++i)
            ErrorListAdd(station(i).Station().Status, "Silence");
        core->LogEvent("Jazz", "Silence");
    };
    auto count = [&](int i) { return station(i).Station().Status.ErrorCount; };
    addEvents();
    // A Clear that names Jazz empties only Jazz's errors, and the one event stays in the log.
    EXPECT_TRUE(get("/Jazz?Clear").body.contains("Clear for Jazz"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(0) == 0; }, 2000));
    EXPECT_EQ(count(1), 1);
    EXPECT_EQ(core->Events().Entries().size(), 1);

    get("/*?Clear");
    EXPECT_TRUE(QTest::qWaitFor([&] { return core->Events().Entries().isEmpty(); }, 2000));
    EXPECT_EQ(count(1), 1);

    addEvents();
    // Set directly so that the metrics check below has a known value of 2.
    station(0).Station().Tally.Silences = 2;
    get("/?Clear");
    EXPECT_TRUE(QTest::qWaitFor([&] { return count(0) == 0 && count(1) == 0; }, 2000));
    EXPECT_EQ(core->Events().Entries().size(), 1);
    // What monitoring counts is no page's counter: a clear leaves it.
    EXPECT_TRUE(
        get("/-/metrics")
            .body.contains("tidewell_station_silences_total{number=\"0\",station=\"Jazz\"} 2\n"));
    // The station's history also survives a clear.
    EXPECT_FALSE(station(0).Station().History.Changes().isEmpty());

    addEvents();
    // With clearing disabled, the page names no Clear and Jazz keeps the error added just before.
    setSettings([](TSettings& s) { s.HTTPEnableClear = false; });
    EXPECT_FALSE(get("/?Clear").body.contains("Clear"));
    QTest::qWait(300);
    EXPECT_EQ(count(0), 1);
}

TEST_F(WebServer, TheListenerFollowsThePort) {
    const quint16 moved = FreePort();
    core->Settings().HTTPPort = moved;
    // TryStartHTTPServer rebinds to whatever HTTPPort holds now, and the old port stops answering.
    core->TryStartHTTPServer();
    EXPECT_EQ(get("/", "op", "secret", moved).status, 200);
    EXPECT_EQ(get("/").status, 0); // nothing listens on the old port

    // Port 0 turns the listener off instead of choosing a port.
    core->Settings().HTTPPort = 0;
    core->TryStartHTTPServer();
    EXPECT_FALSE(core->WebServer().Active());
    EXPECT_EQ(get("/", "op", "secret", moved).status, 0);

    // A port another program holds: the program goes on and tries again later.
    QTcpServer other;
    // Port 0 lets the system pick a free port, and holding it makes the program's bind fail.
    ASSERT_TRUE(other.listen(QHostAddress::Any, 0));
    core->Settings().HTTPPort = other.serverPort();
    core->TryStartHTTPServer();
    EXPECT_FALSE(core->WebServer().Active());
    other.close();
    // Once the other listener has closed, the next call binds.
    core->TryStartHTTPServer();
    EXPECT_TRUE(core->WebServer().Active());

    // HTTPAddress: that address only, or none when it is no address.
    core->Settings().HTTPAddress = "127.0.0.2";
    core->TryStartHTTPServer();
    // The port is still the one left over from the previous block.
    const quint16 last = quint16(core->Settings().HTTPPort);
    const QString second = QStringLiteral("http://127.0.0.2:%1/").arg(last);
    EXPECT_EQ(Curl(folder, {"-u", "op:secret"}, second).status, 200);
    EXPECT_EQ(get("/", "op", "secret", last).status, 0);
    LogCapture log;
    core->Settings().HTTPAddress = "recorder.lan";
    // A host name is not resolved: the server stays off and logs the refusal once.
    core->TryStartHTTPServer();
    EXPECT_FALSE(core->WebServer().Active());
    EXPECT_EQ(log.Lines("HTTPAddress \"recorder.lan\" is no IP address").size(), 1);
}

// The attack as a browser makes it: a page of another site (here another port of this
// machine) embeds a command as an image. A command typed into the browser still works.
TEST_F(WebServer, ABrowserRunsNoCommandForAnotherSitesPage) {
    // Credentials are cleared so that the browser needs no log-in, which leaves the cross-site
    // check as the only thing that can refuse the command.
    setSettings([](TSettings& s) {
        s.HTTPUser.clear();
        s.HTTPPass.clear();
    });
    // A second free port acts as the other site. Its page loads an image from the program's Run
    // URL.
    const quint16 otherPort = FreePort();
    folder.write("attack.html", QStringLiteral("<html><body><img src=\"http://127.0.0.1:%1/"
                                               "Jazz?Run\"></body></html>")
                                    .arg(port)
                                    .toUtf8());
    ChildProcess site;
    // Python's http.server serves the test folder. The wait loop polls with curl until the page
    // loads, which means that server is up.
    ASSERT_TRUE(
        site.start("/usr/bin/python3", {"-m", "http.server", QString::number(otherPort), "--bind",
                                        "127.0.0.1", "--directory", folder.path("")}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return get("/attack.html", "", "", otherPort).status == 200; }, 10000));
    // The program's answers come from the server's threads; its ticks run after.
    const auto browse = [&](const QString& url) {
        ChildProcess chromium;
        // --dump-dom makes the headless browser load the page and then exit. The profile lives in
        // the test folder.
        ASSERT_TRUE(chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu",
                                                "--no-first-run", "--disable-background-networking",
                                                "--user-data-dir=" + folder.path("chromium"),
                                                "--dump-dom", url}));
        EXPECT_EQ(chromium.wait(60000), 0);
    };
    LogCapture log;
    // The embedded request must be refused and logged once. The 500 ms wait lets any queued
    // command reach the ticks before Jazz is checked.
    browse(QStringLiteral("http://127.0.0.1:%1/attack.html").arg(otherPort));
    QTest::qWait(500);
    EXPECT_EQ(station(0).Station().Shared.LinkState, Link::Stop);
    EXPECT_EQ(log.Lines("web: refused Run for \"Jazz\"").size(), 1)
        << log.Lines("web").join('\n').toStdString();

    // Opening the Run URL directly is a top-level navigation, and it is carried out.
    browse(QStringLiteral("http://127.0.0.1:%1/Jazz?Run").arg(port));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return station(0).Station().Shared.LinkState == Link::Online; }, 30000));
}

TEST_F(WebServer, IdleClientsAndHugeHeadersDoNotStopOthers) {
    std::vector<int> idle;
    // 200 sockets connect and never send. The connect result is not checked.
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        idle.push_back(fd);
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(get("/").status, 200);
    // Answered at once, not after the idle ones timed out.
    EXPECT_LT(timer.elapsed(), 5000);
    for (const int fd : idle)
        ::close(fd);

    QTcpSocket huge;
    huge.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(huge.waitForConnected(5000));
    // A 20000-byte header line. The read loop ends after 5 s without data or when the peer closes,
    // and the answer must not be a 200.
    huge.write("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n");
    QByteArray answer;
    while (huge.waitForReadyRead(5000))
        answer += huge.readAll();
    EXPECT_FALSE(answer.startsWith("HTTP/1.1 200")) << answer.left(40).toStdString();
}

// The pages under /-/ log in like the status pages; the health page looks at the main
// tick itself, which here is held by keeping the test's thread busy.
TEST_F(WebServer, HealthFailsWhileTheMainTickIsHeld) {
    // The /-/ pages need the same credentials, and a path below health is 404.
    EXPECT_EQ(get("/-/health", "", "").status, 401);
    Reply r = get("/-/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "ok\n");
    EXPECT_EQ(get("/-/health/more").status, 404);
    EXPECT_EQ(get("/-/metrics").contentType, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(get("/-/status.json").contentType, "application/json");

    // Sleeping blocks this thread's event loop, so the main tick cannot run for 5.3 s and health
    // turns to 503.
    std::this_thread::sleep_for(std::chrono::milliseconds(5300));
    r = get("/-/health");
    EXPECT_EQ(r.status, 503);
    // A busy machine may oversleep: the age is at least the time held, never less.
    const QString said = QStringLiteral("the main tick has not run for ");
    ASSERT_TRUE(r.body.startsWith(said)) << r.body.toStdString();
    // The first word after the prefix is the age in seconds; for example, "5.31 ..." gives 5.31.
    EXPECT_GE(r.body.mid(said.size()).split(' ').first().toDouble(), 5.0);
    const QString metrics = get("/-/metrics").body;
    const QString age = QStringLiteral("\ntidewell_main_tick_age_seconds ");
    // The leading newline makes the match start at the metric's own line.
    const qsizetype at = metrics.indexOf(age);
    ASSERT_GE(at, 0);
    EXPECT_GE(metrics.mid(at + age.size()).split('\n').first().toDouble(), 5.0);
    // 300 ms of event loop lets the tick run again, so health goes back to 200.
    QTest::qWait(300);
    EXPECT_EQ(get("/-/health").status, 200);
}

// Scrapes from several threads while the ticks change the stations and publish their
// snapshots (the race detector watches this one).
TEST_F(WebServer, ScrapesWhileTheTicksRun) {
    // Recording on Jazz keeps the station's state changing while the scrapes run.
    station(0).Record_Start();
    const auto scrape = [this](const char* path) {
        // Plain sockets work from threads that have no Qt event loop. HTTP/1.0 lets recv read
        // until the server closes.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const QByteArray request = QByteArray("GET ") + path +
                                       " HTTP/1.0\r\nAuthorization: Basic b3A6c2VjcmV0\r\n\r\n";
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            char buffer[65536];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, n);
        }
        ::close(fd);
        return answer;
    };
    std::atomic<int> good{0}, done{0};
    std::vector<std::thread> scrapers;
    for (const char* path : {"/-/metrics", "/-/status.json", "/"})
        scrapers.emplace_back([&, path] {
            for (int i = 0; i < 40; ++i) {
                const QByteArray answer = scrape(path);
                // Bytes 9 to 12 are the status code and a space after "HTTP/1.x ". Each path must
                // also be complete: the build-info metric, the closing brace of the JSON, or the
                // HTML end.
                if (answer.mid(9, 4) == "200 " &&
                    (answer.contains("tidewell_build_info") || answer.endsWith("}") ||
                     answer.endsWith("</html>\r\n")))
                    ++good;
            }
            ++done;
        });
    // qWaitFor keeps the main tick running while the threads scrape. Joining first would block the
    // tick for the whole run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 60000));
    for (std::thread& t : scrapers)
        t.join();
    // 3 paths × 40 requests = 120, so every scrape must succeed.
    EXPECT_EQ(good, 120);
}
