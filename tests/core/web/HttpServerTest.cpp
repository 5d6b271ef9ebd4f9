/*
 * Tests the web status server and its parts over real sockets and curl. StatusServer publishes a
 * snapshot of stations, then starts the server on a free port; the tests then check connection
 * reuse, header limits, the bounded command and clear queues, host checks, log-in hold-back and
 * cross-site refusal. HttpConnections and LoginGuard are also tested on their own, with socket
 * pairs and a fixed clock.
 */
#include "web/HttpServer.h"
#include "TestSupport.h"
#include "WebClient.h"
#include "web/HttpConnections.h"
#include "web/LoginGuard.h"
#include "web/WebStatus.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns the socket even if the connect fails; the failure is only reported through EXPECT.
int connectTo(quint16 port, const char* address = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// What the server sent until it closed or fell silent for a while.
QByteArray answerOn(int fd, int timeoutMs = 5000) {
    QByteArray answer;
    pollfd p{fd, POLLIN, 0};
    char buffer[65536];
    while (::poll(&p, 1, timeoutMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
        timeoutMs = 200;
    }
    return answer;
}

// One request on a fresh connection; MSG_NOSIGNAL keeps a server that already closed from raising
// SIGPIPE.
QByteArray exchange(quint16 port, const QByteArray& request) {
    const int fd = connectTo(port);
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    const QByteArray answer = answerOn(fd);
    ::close(fd);
    return answer;
}

QByteArray basic(const QByteArray& credentials) {
    return "Authorization: Basic " + credentials.toBase64();
}

// The status pages on a server of their own, over a snapshot the test sets.
class StatusServer : public ::testing::Test {
protected:
    // A snapshot is published before Start, so the first request already finds stations.
    void SetUp() override {
        publish();
        QString error;
        ASSERT_TRUE(server.Start({}, port, &error)) << error.toStdString();
    }
    // Stations are numbered 0, 5, 7, 9 and so on by position, and `change` is applied after they
    // are built. The default names include the two dot names.
    void publish(const std::function<void(WebSnapshot&)>& change = {},
                 const QStringList& names = {"Jazz", ".", ".."}) {
        auto snap = std::make_shared<WebSnapshot>();
        for (int i = 0; i < names.size(); ++i) {
            StationSnapshot st;
            st.Number = quint8(i == 0 ? 0 : 3 + 2 * i); // 0, 5, 7, ...
            st.Name = names[i];
            snap->Stations.push_back(st);
        }
        if (change)
            change(*snap);
        web.Publish(snap);
    }
    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery);
    }
    // Empties the command queue and returns how many commands it held.
    int queued() {
        int n = 0;
        while (web.TakeCommand())
            ++n;
        return n;
    }

    TestFolder folder;
    // Declared before the server, which is built with a reference to it.
    WebStatus web{"1.0"};
    HttpServer server{web};
    quint16 port = FreePort();
};

} // namespace

TEST_F(StatusServer, KeepsConnectionsOpenAndForbidsCachingAndFraming) {
    QList<Reply> r = CurlAll(folder, {}, {url("/"), url("/Jazz"), url("/-/nothing")});
    EXPECT_EQ(r[0].status, 200);
    EXPECT_EQ(r[2].status, 404);
    EXPECT_TRUE(r[0].newConnection);
    // CurlAll reuses one connection, so only the first reply opens a new one.
    EXPECT_FALSE(r[1].newConnection);
    EXPECT_FALSE(r[2].newConnection);
    // A refused log-in ends its connection.
    publish([](WebSnapshot& s) { s.HTTPPass = "pw"; });
    r += CurlAll(folder, {}, {url("/"), url("/")});
    EXPECT_EQ(r[3].status, 401);
    // After a refused log-in, the next request needs a new connection.
    EXPECT_TRUE(r[4].newConnection);
    for (const Reply& each : r) {
        EXPECT_EQ(each.cacheControl, "no-store");
        EXPECT_EQ(each.frameOptions, "DENY");
    }
}

TEST_F(StatusServer, BadRequestsAreRefusedBeforeAnythingRuns) {
    // The header may take 16 KiB, the request line and the blank line included.
    const auto sized = [](qsizetype size) {
        const QByteArray head = "GET /Jazz?Run HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        // Builds a request of exactly `size` bytes: the head, padding, then the two line ends,
        // which take 4 bytes.
        return head + QByteArray(size - head.size() - 4, 'a') + "\r\n\r\n";
    };
    // Exactly 16 KiB passes and queues its command; every larger size gets 431 and queues nothing.
    EXPECT_TRUE(exchange(port, sized(16 * 1024)).startsWith("HTTP/1.1 200"));
    EXPECT_EQ(queued(), 1);
    for (const qsizetype size : {16 * 1024 + 1, 20148, 20200, 20288, 30000, 60000})
        EXPECT_TRUE(exchange(port, sized(size)).startsWith("HTTP/1.1 431")) << size;
    EXPECT_EQ(queued(), 0);

    // A NUL never cuts a name short.
    const QList<Reply> nul =
        CurlAll(folder, {}, {url("/Jazz%00anything?Run"), url("/%00?Run"), url("/Jazz?Run%00")});
    // A NUL in the path is refused with 400, and one in the query runs nothing.
    EXPECT_EQ(nul[0].status, 400);
    EXPECT_EQ(nul[1].status, 400);
    EXPECT_FALSE(nul[2].body.contains("executed"));
    EXPECT_EQ(queued(), 0);

    // Nor a password or user name.
    publish([](WebSnapshot& s) {
        s.HTTPUser = "op";
        s.HTTPPass = "secret";
    });
    // A NUL inside the credentials, or credentials with no colon, never log in.
    for (const QByteArray& credentials : {QByteArray("op:secret\0more", 14),
                                          QByteArray("op\0x:secret", 11), QByteArray("opsecret")})
        EXPECT_EQ(Curl(folder, {"-H", basic(credentials)}, url("/")).status, 401);
    EXPECT_EQ(Curl(folder, {"-H", basic("op:secret")}, url("/")).status, 200);
}

TEST_F(StatusServer, TheLibraryDoesNotFloodTheLog) {
    const QByteArray broken = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nBroken\r\n\r\n";
    LogCapture log;
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(exchange(port, broken).startsWith("HTTP/1.1 400"));
    const QList<Reply> noColon =
        CurlAll(folder, {"-H", basic("no colon")}, QStringList(30, url("/")));
    EXPECT_EQ(noColon.last().status, 200);
    // Neither 30 broken headers nor 30 bad log-ins write anything to the log by default.
    EXPECT_TRUE(log.Lines().isEmpty()) << log.Lines().join('\n').toStdString();

    // Asked for, its lines are limited to 20 a minute.
    QLoggingCategory::setFilterRules("tidewell.web.library.debug=true");
    QString error;
    // The server is started again after the debug rule is set.
    ASSERT_TRUE(server.Start({}, port, &error));
    for (int i = 0; i < 30; ++i)
        exchange(port, broken);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(log.Lines("web library: ").size(), 20);
}

// Making room drops the oldest connection that still waits for its request, never one
// whose request has come: that one is answered.
TEST(HttpConnections, OnlyConnectionsWaitingForTheirRequestAreDropped) {
    // Room for three connections, with a 1 s wait for a request.
    HttpConnections table(3, std::chrono::seconds(1));
    struct Peer {
        int ours, theirs;
        HttpConnections::Connection* c = nullptr;
    };
    const auto open = [&](const QByteArray& sent) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ::send(fds[1], sent.constData(), size_t(sent.size()), MSG_NOSIGNAL);
        Peer p{fds[0], fds[1]};
        p.c = table.Opened(p.ours);
        return p;
    };
    // A dropped connection shows on the other end as readable, with a recv that returns 0.
    const auto dropped = [](const Peer& p) {
        pollfd poll{p.theirs, POLLIN, 0};
        char byte;
        return ::poll(&poll, 1, 0) > 0 && ::recv(p.theirs, &byte, 1, MSG_DONTWAIT) == 0;
    };
    const Peer idle = open({});
    const Peer arrived = open("GET /Jazz?Run HTTP/1.1\r\nHost: x\r\n\r\n");
    const Peer trickling = open("GET /Jazz?Ru");
    // The fourth connection drops the oldest one still waiting, which is the idle one.
    const Peer fourth = open({});
    EXPECT_TRUE(dropped(idle));
    // The fifth one skips `arrived`, whose request is complete, and drops `trickling`.
    const Peer fifth = open({});
    EXPECT_FALSE(dropped(arrived));
    EXPECT_TRUE(dropped(trickling));
    EXPECT_FALSE(table.Begin(trickling.c)); // too late: nothing of it may run
    EXPECT_TRUE(table.Begin(arrived.c));
    EXPECT_FALSE(dropped(fourth));

    // Waiting longer than the time-out is dropped too, a request being answered is not.
    QTest::qWait(2500);
    EXPECT_TRUE(dropped(fourth));
    EXPECT_TRUE(dropped(fifth));
    EXPECT_FALSE(dropped(arrived));
    for (const Peer& p : {idle, arrived, trickling, fourth, fifth}) {
        table.Closed(p.c);
        ::close(p.ours);
        ::close(p.theirs);
    }
}

// 81 requests: S0?Run twice, then four commands for each of 20 stations.
TEST_F(StatusServer, WaitingRequestsAreBoundedAndNeverDoubled) {
    QStringList names;
    for (int i = 0; i < 20; ++i)
        names << QStringLiteral("S%1").arg(i);
    publish({}, names);
    QStringList urls{url("/S0?Run")};
    for (const QString& name : names)
        for (const char* word : {"Run", "Stop", "Record", "StopRec"})
            urls << url("/" + name + "?" + word);
    const QList<Reply> r = CurlAll(folder, {}, urls);
    // The same command twice waits once; the 65th different one finds the queue full.
    int accepted = 0;
    for (const Reply& each : r)
        accepted += each.status == 200 && each.body.contains("executed");
    // The queue holds 64 different commands, and the repeated Run is accepted without a second
    // entry. That makes 65 accepted, and the 66th reply is the first 503, with Retry-After of 10.
    EXPECT_EQ(accepted, 65);
    EXPECT_EQ(r[65].status, 503);
    EXPECT_EQ(r[65].retryAfter, "10");
    EXPECT_EQ(r.last().status, 503);
    const std::optional<HttpCommand> first = web.TakeCommand();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Index, 0);
    EXPECT_EQ(first->Command, HttpCommand::Run);
    // After the first command, 63 more are queued, 64 in all.
    EXPECT_EQ(queued(), 63);

    QStringList clears;
    for (int i = 0; i < 70; ++i)
        clears << url(QStringLiteral("/X%1?Clear").arg(i % 68));
    const QList<Reply> c = CurlAll(folder, {}, clears);
    EXPECT_EQ(c[63].status, 200);
    EXPECT_EQ(c[64].status, 503);
    EXPECT_EQ(c[69].status, 200); // X1 waits already
    EXPECT_EQ(web.TakeClears().size(), 64);
}

TEST_F(StatusServer, StationsNamedWithDotsAreLinkedByNumber) {
    const Reply overview = Curl(folder, {}, url("/"));
    // Dot names are linked by station number, other names by a relative path.
    EXPECT_TRUE(overview.body.contains("<a href=\"/-/channel/5\">.</a>"));
    EXPECT_TRUE(overview.body.contains("<a href=\"/-/channel/7?Run\">Run</a>"));
    EXPECT_TRUE(overview.body.contains("<a href=\"./Jazz?Run\">Run</a>"));
    const QList<Reply> r = CurlAll(
        folder, {},
        {url("/-/channel/7"), url("/-/channel/7?Run"), url("/-/channel/9"), url("/-/channel/07")});
    EXPECT_TRUE(r[0].body.contains("<b>..</b>"));
    EXPECT_TRUE(r[1].body.contains("Run for .. executed"));
    EXPECT_EQ(r[2].status, 404);
    // Only the exact number finds a station: 07 doesn't match 7.
    EXPECT_EQ(r[3].status, 404);
    const std::optional<HttpCommand> command = web.TakeCommand();
    ASSERT_TRUE(command);
    // The command carries the station's position, 2, not its number, 7.
    EXPECT_EQ(command->Index, 2);
}

// Without a log-in, a page a foreign site reaches through its own name (DNS rebinding)
// gets nothing.
TEST_F(StatusServer, WithoutALogInOnlyThisMachinesNamesAreServed) {
    const QString p = QStringLiteral(":%1").arg(port);
    const auto status = [&](const QString& host) {
        return Curl(folder, {"-H", "Host: " + host}, url("/")).status;
    };
    for (const QString& own : QStringList{"127.0.0.1" + p, "localhost" + p, "[::1]" + p, "10.1.2.3",
                                          QHostInfo::localHostName() + p, "tidewell.localhost" + p})
        EXPECT_EQ(status(own), 200) << own.toStdString();
    for (const QString& foreign :
         QStringList{"evil.example" + p, "127.0.0.1.nip.io" + p, "a@127.0.0.1"})
        EXPECT_EQ(status(foreign), 421) << foreign.toStdString();
    // The refusal page names the HTTPHosts setting.
    EXPECT_TRUE(Curl(folder, {"-H", "Host: evil.example"}, url("/")).body.contains("HTTPHosts"));

    publish([](WebSnapshot& s) { s.HTTPHosts = "radio.example.org; other"; });
    EXPECT_EQ(status("radio.example.org"), 200);
    // A listed host matches regardless of case, with a trailing dot and a port.
    EXPECT_EQ(status("RADIO.Example.org.:443"), 200);
    EXPECT_EQ(status("evil.example"), 421);
    // With a log-in set, the log-in decides.
    publish([](WebSnapshot& s) { s.HTTPPass = "pw"; });
    // With a password set, the host check gives way to the log-in, so a foreign host gets 401.
    EXPECT_EQ(status("evil.example"), 401);
}

TEST_F(StatusServer, FailedLoginsAreLoggedAndHeldBack) {
    publish([](WebSnapshot& s) {
        s.HTTPUser = "op";
        s.HTTPPass = "secret";
    });
    LogCapture log;
    // A request with no credentials doesn't count as a failure.
    EXPECT_EQ(Curl(folder, {}, url("/")).status, 401); // no guess: the browser asks first
    const QList<Reply> guesses = CurlAll(folder, {"-u", "op:guess"}, QStringList(25, url("/")));
    EXPECT_EQ(guesses[19].status, 401);
    // The 21st failure within the minute is held back with 429, for about a minute.
    EXPECT_EQ(guesses[20].status, 429);
    EXPECT_EQ(guesses[24].status, 429);
    EXPECT_GE(guesses[24].retryAfter.toInt(), 59);
    // Held back even with the right password; another client is not.
    EXPECT_EQ(Curl(folder, {"-u", "op:secret"}, url("/")).status, 429);
    // Another source address is not held back.
    EXPECT_EQ(Curl(folder, {"-u", "op:secret", "--interface", "127.0.0.2"}, url("/")).status, 200);
    EXPECT_EQ(log.Lines("web: failed logins from 127.0.0.1: 1").size(), 1);
    EXPECT_EQ(log.Lines("web: 20 failed logins from 127.0.0.1 within a minute").size(), 1);
    EXPECT_EQ(log.Lines("web: ").size(), 2);
}

TEST(LoginGuard, CountsAMinuteAndHoldsBackForOne) {
    LoginGuard guard;
    LogCapture log;
    const QHostAddress client("10.0.0.7");
    // Times are taken from an hour past the clock's zero.
    const LoginGuard::Clock::time_point t0{std::chrono::hours(1)};
    const auto at = [&](int seconds) { return t0 + std::chrono::seconds(seconds); };
    // Failures more than a minute apart never add up.
    for (int i = 0; i < 25; ++i)
        guard.Failed(client, at(61 * i));
    // Failures 61 s apart never reach the limit, so nothing is held back.
    EXPECT_EQ(guard.HeldBack(client, at(61 * 24)), 0);
    // One line per minute, with the number the minute gathered.
    EXPECT_EQ(log.Lines("web: failed logins from 10.0.0.7: 1").size(), 25);

    const int start = 61 * 25;
    for (int i = 0; i < LoginGuard::kLimit; ++i)
        guard.Failed(client, at(start + i));
    // The 20th failure, at start+19, holds back for 60 s: 1 s is left at start+78 and none at
    // start+79.
    EXPECT_EQ(guard.HeldBack(client, at(start + 19)), 60);
    EXPECT_EQ(guard.HeldBack(client, at(start + 78)), 1);
    EXPECT_EQ(guard.HeldBack(client, at(start + 79)), 0);
    EXPECT_EQ(guard.HeldBack(QHostAddress("10.0.0.8"), at(start + 19)), 0);
    guard.Tick(at(start + 59));
    EXPECT_TRUE(log.Lines("from 10.0.0.7: 19").isEmpty());
    // The minute's line comes with the Tick a minute after its first failure, counting the 19
    // failures after the one logged at once.
    guard.Tick(at(start + 60));
    EXPECT_EQ(log.Lines("web: failed logins from 10.0.0.7: 19").size(), 1);

    // Addresses of one IPv6 /64 count together.
    for (int i = 0; i < LoginGuard::kLimit; ++i)
        guard.Failed(QHostAddress(QStringLiteral("2001:db8::%1").arg(i + 1)), at(start + 200));
    // Failures from one IPv6 /64 add up, while an address in another /64 is free.
    EXPECT_EQ(guard.HeldBack(QHostAddress("2001:db8::ffff"), at(start + 201)), 59);
    EXPECT_EQ(guard.HeldBack(QHostAddress("2001:db8:1::1"), at(start + 201)), 0);
}

TEST_F(StatusServer, ChangesComeOnlyByGetFromThePagesOwnSite) {
    const QString own = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const std::pair<QString, bool> cases[] = {{"Sec-Fetch-Site: cross-site", true},
                                              {"Sec-Fetch-Site: same-site", true},
                                              {"Origin: http://evil.example", true},
                                              {"Origin: null", true},
                                              {"Referer: http://127.0.0.1:1/attack.html", true},
                                              {"Referer: " + own + "/", false},
                                              {"Origin: " + own, false},
                                              {"Sec-Fetch-Site: same-origin", false},
                                              {"Sec-Fetch-Site: none", false},
                                              {"X-Nothing: 1", false}};
    for (const auto& [header, refused] : cases) {
        const Reply r = Curl(folder, {"-H", header}, url("/Jazz?Run"));
        // Cross-site or foreign origin and referrer headers are refused with 403 and queue
        // nothing. Same-origin, none, or no such header at all run the command.
        EXPECT_EQ(r.status, refused ? 403 : 200) << header.toStdString();
        EXPECT_EQ(queued(), refused ? 0 : 1) << header.toStdString();
    }
    EXPECT_EQ(Curl(folder, {"-H", "Sec-Fetch-Site: cross-site"}, url("/?Clear")).status, 403);
    EXPECT_TRUE(web.TakeClears().isEmpty());
    // HEAD shows pages, but changes nothing.
    const QList<Reply> head = CurlAll(folder, {"-I"}, {url("/Jazz?Run"), url("/")});
    // HEAD on a command gets 405 and Allow: GET, while HEAD on a page gets 200.
    EXPECT_EQ(head[0].status, 405);
    EXPECT_EQ(head[0].allow, "GET");
    EXPECT_EQ(head[1].status, 200);
    EXPECT_EQ(queued(), 0);
}
