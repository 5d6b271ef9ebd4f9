#include "ChildProcess.h"
#include "TestSupport.h"
#include "base/TickCount.h"
#include "program/SoundDevices.h"
#include "settings/FSettings.h"
#include "station/StreamDisplay.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"
#include "stream/StreamTags.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A real Icecast 2 server on 127.0.0.1 fed with a tone by an FFmpeg source client.
class Icecast {
public:
    bool start() {
        port_ = freePort();
        QFile::setPermissions(folder_.path(""), QFileDevice::Permissions(0x7777));
        // Icecast refuses to run as root unless told which user to become.
        const QString owner = ::geteuid() == 0 ? "<security><changeowner><user>icecast2</user>"
                                                 "<group>icecast</group></changeowner></security>"
                                               : "";
        folder_.write("icecast.xml", QStringLiteral(R"(<icecast>
  <limits><sources>2</sources></limits>
  <authentication><source-password>hackme</source-password>
    <admin-user>admin</admin-user><admin-password>adminpw</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>%1</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <paths><basedir>/usr/share/icecast2</basedir><logdir>%2</logdir>
    <webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</adminroot>
    <pidfile>%2/icecast.pid</pidfile></paths>
  <logging><accesslog>-</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  %3
</icecast>)")
                                         .arg(port_)
                                         .arg(folder_.path(""))
                                         .arg(owner)
                                         .toUtf8());
        if (!server_.start("icecast2", {"-c", folder_.path("icecast.xml")}) || !waitForPort())
            return false;
        return source_.start(
            "ffmpeg", {"-nostdin",
                       "-loglevel",
                       "error",
                       "-re",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=44100",
                       "-ac",
                       "2",
                       "-c:a",
                       "libmp3lame",
                       "-b:a",
                       "128k",
                       "-content_type",
                       "audio/mpeg",
                       "-ice_name",
                       "Icecast Test",
                       "-f",
                       "mp3",
                       QStringLiteral("icecast://source:hackme@127.0.0.1:%1/live.mp3").arg(port_)});
    }
    QString url(const QString& mount) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(mount);
    }
    bool setTitle(const QString& title) {
        ChildProcess curl;
        return curl.start("curl", {"-sf", "-o", "/dev/null", "-u", "admin:adminpw",
                                   url("/admin/metadata?mount=/live.mp3&mode=updinfo&song=" +
                                       QString::fromLatin1(QUrl::toPercentEncoding(title)))}) &&
               curl.wait(5000) == 0;
    }

private:
    bool waitForPort() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(200))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    TestFolder folder_;
    quint16 port_ = 0;
    // Declared in this order so the source stops before the server.
    ChildProcess server_;
    ChildProcess source_;
};

} // namespace

TEST(Icecast, AStationPlaysAnIcecastMountAndFollowsItsTitles) {
    TSettings settings;
    SoundDevices devices(settings);
    devices.BassInit();
    Icecast icecast;
    ASSERT_TRUE(icecast.start());

    TStation st;
    st.Config.URL = icecast.url("/live.mp3");
    st.Config.Connect = 30;
    st.BufferTimeout = 1.0;
    st.WorkerThread = std::thread(StreamWorker, &st);
    auto runUntil = [&](const std::function<bool()>& done, int ms) {
        QElapsedTimer timer;
        timer.start();
        QByteArray block;
        while (timer.elapsed() < ms && !done()) {
            // The mount appears once the source has connected; retry as the tick does.
            if (st.LinkState == LINK_ERROR && GetTickCount64Ex() >= st.RetryTick) {
                st.LinkState = LINK_CONNECT;
                st.WakeWorker();
            }
            Show_Buffer(st);
            while (st.BlockQueue.TakeOldest(&block)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    st.LinkState = LINK_CONNECT;
    st.WakeWorker();
    EXPECT_TRUE(runUntil([&] { return st.LinkState == LINK_ONLINE; }, 30000))
        << st.Message.get().toStdString();
    EXPECT_EQ(UTFDecodeWhile(st.StreamName.get().toLatin1()), "Icecast Test");
    EXPECT_EQ(st.StreamRate, 44100);
    ASSERT_TRUE(icecast.setTitle(QStringLiteral("Artist – Tïtle")));
    EXPECT_TRUE(runUntil(
        [&] { return UTFDecodeWhile(st.StreamTitle.get().toLatin1()) == "Artist – Tïtle"; }, 15000))
        << st.StreamTitle.get().toStdString();
    st.StopWorker = true;
    st.WakeWorker();
    st.WorkerThread.join();
}
