/*
 * Runs the headless daemon against local stream and mail servers and checks, from its log file and
 * from marker files, what it does when stations connect, lose their server, fall silent and
 * recover, and how quickly it quits. Each test copies the daemon and the language files into a
 * temporary folder, writes radio.ini there, starts the daemon in that folder and then changes the
 * servers step by step. markerCommand turns an event into a file on disk, so a command set in
 * radio.ini can be seen to have run. Log rereads the whole daemon.log on every poll.
 */
#include "ChildProcess.h"
#include "SmtpServer.h"
#include "StreamServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

// Returns the path of an executable script that only touches <name>.done in the test folder. For
// example, "break" gives break.sh, which creates break.done. The returned path is pasted into
// radio.ini as the value of an event command.
QByteArray markerCommand(const TestFolder& folder, const QString& name) {
    const QString script = folder.path(name + ".sh");
    folder.write(name + ".sh",
                 ("#!/bin/sh\ntouch \"" + folder.path(name + ".done") + "\"\n").toUtf8());
    // Owner read, write and execute only. Without the execute bit the daemon could not run the
    // script, and the marker file would never appear.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script.toUtf8();
}

// The daemon's log, read as it runs.
class Log {
public:
    explicit Log(const QString& path) : path_(path) {}
    // Rereads the file until the text appears or ms passes. It returns false on timeout, and the
    // tests assert on that result.
    bool waitFor(const QString& text, int ms = 30000) {
        return QTest::qWaitFor([&] { return read().contains(text); }, ms);
    }
    // A missing or unreadable log reads as empty, so a wait can start before the daemon has
    // created the file.
    QString read() const {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString path_;
};

} // namespace

TEST(DaemonStations, ConnectsWatchesReportsAndStops) {
    TestFolder folder;
    folder.copyShippedLanguages();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
    StreamServer first, second;
    ASSERT_TRUE(first.start({"--name", "First FM"}));
    ASSERT_TRUE(second.start({"--name", "Second FM"}));
    SmtpServer mail;
    ASSERT_TRUE(mail.start());
    // The mail settings point at the local SMTP server. Dropper shares the first server with
    // Manual and has Connect=2, the two seconds the outage below has to exceed. Quiet listens to
    // the second server with silence settings and its own pair of marker commands.
    const QByteArray ini = "[Settings]\nHTTPPort=0\nMailResponser=ops@example.org\n"
                           "MailSender=tidewell@example.org\nMailSMTP=127.0.0.1\nMailUser=robot\n"
                           "MailPort=" +
                           QByteArray::number(mail.port()) +
                           "\n"
                           "[Channel0]\nName=Manual\nURL=" +
                           first.url("/stream.mp3").toUtf8() +
                           "\nMode=0\n"
                           "[Channel1]\nName=Dropper\nURL=" +
                           first.url("/stream.mp3").toUtf8() +
                           "\nMode=1\nConnect=2\nEBreak=" + markerCommand(folder, "break") +
                           "\nERestore=" + markerCommand(folder, "restore") +
                           "\n"
                           "[Channel2]\nName=Quiet\nURL=" +
                           second.url("/stream.mp3").toUtf8() +
                           "\nMode=1\nConnect=30\nSilence=2\nNoSilence=1\nLevel=-40\nESilence=" +
                           markerCommand(folder, "silence") +
                           "\nENoSilence=" + markerCommand(folder, "sound") + "\n";
    folder.write("radio.ini", ini);

    // Standard error goes to a file through the shell, so the test can read it.
    ChildProcess daemon;
    ASSERT_TRUE(StartDaemonIn(daemon, QDir(folder.path(""))));
    Log log(folder.path("daemon.log"));
    // Both watched stations must be Online before any server is changed, so each later log line
    // follows from a change the test made.
    ASSERT_TRUE(log.waitFor("Dropper: Online")) << log.read().toStdString();
    ASSERT_TRUE(log.waitFor("Quiet: Online")) << log.read().toStdString();
    EXPECT_TRUE(log.waitFor("Quiet: stream \"Second FM\""));
    // A title cannot forge a log line of its own.
    ASSERT_TRUE(second.setTitle("Song\n2026-12-11 12:00:00.000 info: Quiet: Connection lost"));
    EXPECT_TRUE(log.waitFor("title \"Song\\n2026-12-11 12:00:00.000 info: Quiet"));
    EXPECT_FALSE(log.read().contains("\n2026-12-11 12:00:00.000"));
    // Channel0 has Mode=0: it is logged as stopped and never goes online.
    EXPECT_TRUE(log.read().contains("Manual: Stopped"));
    EXPECT_FALSE(log.read().contains("Manual: Online"));

    // The first server goes away for longer than Dropper's two seconds.
    ASSERT_TRUE(first.refuse(true));
    // The refusal is set before the drop, so the connection the daemon loses is not reopened until
    // refuse(false) below.
    ASSERT_TRUE(first.drop());
    EXPECT_TRUE(log.waitFor("Dropper: Error code "));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path("break.done")); }, 20000));
    // The operator hears of it by mail.
    const QList<QJsonObject> notices = mail.waitForMessages(1);
    // Asserted before indexing, because notices[0] is read on the next lines.
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices[0]["subject"].toString(), "Dropper");
    EXPECT_TRUE(notices[0]["body_lines"].toArray()[0].toString().contains("Error code"));
    // Lifting the refusal lets Dropper reconnect, which must log the restoration and run the
    // ERestore script.
    ASSERT_TRUE(first.refuse(false));
    EXPECT_TRUE(log.waitFor("Dropper: Connection restored"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path("restore.done")); }, 20000));

    // The second one falls silent, then plays again.
    ASSERT_TRUE(second.setSilence(true));
    EXPECT_TRUE(log.waitFor("Quiet: Silence detected"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path("silence.done")); }, 20000));
    ASSERT_TRUE(second.setSilence(false));
    EXPECT_TRUE(log.waitFor("Quiet: Sound restored"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.path("sound.done")); }, 20000));

    // The timer measures only stop(). Shutdown with two live stations must finish in under 5000
    // ms, well inside the 10000 ms that stop is allowed.
    QElapsedTimer timer;
    timer.start();
    daemon.stop(10000);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(log.read().contains("Shut down")) << log.read().toStdString();
}

// Six stations on one server, each Mode=1 on its own path, among them two on "/never", a playlist,
// an endless header and a high-resolution stream. SIGTERM must end the daemon with exit code 0
// within five seconds, whatever state those connections are in.
TEST(DaemonStations, QuitsWithinFiveSecondsWhateverTheServersDo) {
    TestFolder folder;
    folder.copyShippedLanguages();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
    StreamServer server;
    ASSERT_TRUE(server.start());
    QByteArray ini = "[Settings]\nHTTPPort=0\n";
    const QString paths[] = {"/stream.mp3",      "/never",          "/never",
                             "/dead-mirror.pls", "/endless-header", "/hires.mp3"};
    // Builds sections Channel0 to Channel5, named S0 to S5 in path order.
    for (int n = 0; n < int(std::size(paths)); ++n)
        ini += "[Channel" + QByteArray::number(n) + "]\nName=S" + QByteArray::number(n) +
               "\nURL=" + server.url(paths[n]).toUtf8() + "\nMode=1\n";
    folder.write("radio.ini", ini);
    ChildProcess daemon;
    ASSERT_TRUE(StartDaemonIn(daemon, QDir(folder.path(""))));
    Log log(folder.path("daemon.log"));
    // Only S0 is awaited. The extra second lets the other stations start their connections before
    // the signal.
    ASSERT_TRUE(log.waitFor("S0: Online")) << log.read().toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    QElapsedTimer timer;
    timer.start();
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.wait(5000), 0) << log.read().toStdString();
    EXPECT_LT(timer.elapsed(), 5000);
}
