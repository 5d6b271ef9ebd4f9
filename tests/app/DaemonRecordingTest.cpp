#include "ChildProcess.h"
#include "SmtpServer.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "recording/FileNames.h"
#include "settings/IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const char* const kLame = "MPEG Layer-3 Encoder (LAME)";

// Under a sanitizer the daemon runs many times slower and tells of its state late, so
// the wall clock is a looser measure of what it recorded.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kDurationTolerance = 5.0;
#else
constexpr double kDurationTolerance = 1.0;
#endif

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray tagOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(128) : QByteArray();
}

// The opening time a tag records: its date field and the start of its time field.
QDateTime tagStart(const QByteArray& tag) {
    const QDate date = QDate::fromString(QString::fromLatin1(tag.mid(63, 10)), "yyyy.MM.dd");
    const QTime time = QTime::fromString(QString::fromLatin1(tag.mid(3, 8)), "HH:mm:ss");
    return QDateTime(date, time);
}

// A station section recording `url` with LAME's 64 kbit/s 22050 Hz mono format (67).
QByteArray jazzStation(const QString& url, int channels = 1) {
    return "[Channel0]\nName=Jazz\nFileDir=Jazz\nURL=" + url.toUtf8() +
           "\nMode=2\nDriver=" + kLame +
           "\nCodec=67\nBitrate=22050\nChannels=" + QByteArray::number(channels) + "\n";
}

// A copy of tidewelld with the languages in the folder, started on `ini` as radio.ini.
bool startDaemon(ChildProcess& daemon, const TestFolder& folder, const QByteArray& ini) {
    folder.copyShippedLanguages();
    folder.write("radio.ini", ini);
    return QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")) &&
           StartDaemonIn(daemon, QDir(folder.path("")));
}

} // namespace

// A real headless run: a Mode 2 station records the local stream (44100 Hz stereo) at
// 22050 Hz mono, 64 kbit/s, for about a minute.
TEST(DaemonRecording, RecordsAStationIntoTaggedMp3Files) {
    TestFolder folder;
    StreamServer server;
    ASSERT_TRUE(server.start({"--name", "Archive FM"}));
    ChildProcess daemon;
    ASSERT_TRUE(startDaemon(daemon, folder,
                            "[Settings]\nHTTPPort=0\n" + jazzStation(server.url("/stream.mp3")) +
                                "SaveFiles=3\n"));
    const QString log = folder.path("daemon.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readText(log).contains("Jazz: Recording"); }, 30000))
        << readText(log).toStdString();
    QElapsedTimer recording;
    recording.start();
    QTest::qWait(55000);
    daemon.stop(10000);
    const double seconds = recording.elapsed() / 1000.0;
    EXPECT_TRUE(readText(log).contains("Shut down"));

    // Normally one file; two when the run crossed a clock hour.
    const QString root = folder.path("Record");
    const QStringList files = RecordedFiles(root);
    ASSERT_GE(files.size(), 1);
    ASSERT_LE(files.size(), 2);
    double total = 0;
    const IniDocument list = IniFile(folder.path("radio.files")).load();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray tag = tagOf(file);
        ASSERT_TRUE(tag.startsWith("TAG"));
        EXPECT_EQ(tag.mid(33, 5), QByteArray("Jazz\0", 5));
        EXPECT_EQ(tag.mid(97, 12), QByteArray("QV Tidewell\0", 12));
        const QDateTime start = tagStart(tag);
        EXPECT_EQ(file, RecordingFileName(root, QString(), "RR\\yyyy\\mmmm\\dd\\HH-MM-SS", "Jazz",
                                          start));
        EXPECT_EQ(list.readString("Channel0", start.toString("yyMMdd_HHmmss"), QString()), file);
        const AudioProbe probe = ProbeAudio(file);
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.codec, "mp3");
        EXPECT_EQ(probe.sampleRate, 22050);
        EXPECT_EQ(probe.channels, 1);
        EXPECT_EQ(probe.bitRate, 64000);
        total += probe.duration;
    }
    EXPECT_NEAR(total, seconds, kDurationTolerance);
    EXPECT_TRUE(readText(log).contains("Jazz | /Jazz/")) << readText(log).toStdString();
}

// Two stations on one folder would record into the same files: the lower number does,
// the other says which station has the file.
TEST(DaemonRecording, OfTwoStationsOnOneFolderTheLowerNumberRecords) {
    TestFolder folder;
    StreamServer server;
    ASSERT_TRUE(server.start());
    QByteArray ini = "[Settings]\nHTTPPort=0\n";
    for (const char* station : {"7]\nName=High", "3]\nName=Low"})
        ini += QByteArray("[Channel") + station +
               "\nFileDir=Shared\nURL=" + server.url("/stream.mp3").toUtf8() +
               "\nMode=2\nDriver=" + kLame + "\nCodec=67\nBitrate=22050\nChannels=1\n";
    ChildProcess daemon;
    ASSERT_TRUE(startDaemon(daemon, folder, ini));
    const QString log = folder.path("daemon.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readText(log).contains("Low: Recording"); }, 30000))
        << readText(log).toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readText(log).contains("High: Station 3 (Low) records into the same file "); },
        10000))
        << readText(log).toStdString();
    QTest::qWait(3000);
    daemon.stop(10000);
    EXPECT_FALSE(readText(log).contains("Low: Station 7")) << readText(log).toStdString();
    const QStringList files = RecordedFiles(folder.path("Record"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(tagOf(files[0]).mid(33, 4), QByteArray("Low\0", 4));
}

// Three reloads while a station records: its section stays the same, so it goes on
// in the same file without a gap, whether the reload adds a station or is refused.
TEST(DaemonRecording, ReloadsLeaveAnUnchangedStationRecordingInItsFile) {
    TestFolder folder;
    StreamServer server;
    ASSERT_TRUE(server.start());
    const QString url = server.url("/stream.mp3");
    const QByteArray ini = "[Settings]\nHTTPPort=0\n" + jazzStation(url);
    ChildProcess daemon;
    ASSERT_TRUE(startDaemon(daemon, folder, ini));
    const QString log = folder.path("daemon.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readText(log).contains("Jazz: Recording"); }, 30000))
        << readText(log).toStdString();
    QElapsedTimer recording;
    recording.start();
    const int firstHour = QTime::currentTime().hour();

    const std::pair<QByteArray, QString> reloads[] = {
        {ini, "Settings reloaded, stations: 0 added, 0 changed, 0 removed, 1 unchanged"},
        {ini + "[Channel1]\nName=Talk\nURL=" + url.toUtf8() + "\nMode=1\n",
         "Settings reloaded, stations: 1 added, 0 changed, 0 removed, 1 unchanged"},
        {ini + "[Channel2\n", "Settings not reloaded, nothing changed: "},
    };
    for (const auto& [content, outcome] : reloads) {
        QTest::qWait(8000);
        folder.write("radio.ini", content);
        ASSERT_EQ(::kill(daemon.pid(), SIGHUP), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readText(log).contains(outcome); }, 5000))
            << readText(log).toStdString();
    }
    EXPECT_TRUE(readText(log).contains("Talk: Online")) << readText(log).toStdString();
    QTest::qWait(5000);
    daemon.stop(10000);
    const double seconds = recording.elapsed() / 1000.0;
    EXPECT_TRUE(readText(log).contains("Shut down"));

    // One file, or two when the run crossed a clock hour.
    const QStringList files = RecordedFiles(folder.path("Record"));
    ASSERT_EQ(files.size(), QTime::currentTime().hour() == firstHour ? 1 : 2);
    double total = 0;
    for (const QString& file : files) {
        const AudioProbe probe = ProbeAudio(file);
        ASSERT_TRUE(probe.ok) << file.toStdString();
        total += probe.duration;
    }
    EXPECT_NEAR(total, seconds, kDurationTolerance) << readText(log).toStdString();
}

// A codec that does not fit the station's rate and channels records nothing: the station
// says so (status, log, mail) once for the file it could not record, never "Recording".
TEST(DaemonRecording, ACodecThatDoesNotFitIsReportedAndMailed) {
    TestFolder folder;
    StreamServer server;
    ASSERT_TRUE(server.start());
    SmtpServer mail;
    ASSERT_TRUE(mail.start());
    const QByteArray ini = "[Settings]\nHTTPPort=0\nMailResponser=ops@example.org\n"
                           "MailSender=tidewell@example.org\nMailSMTP=127.0.0.1\nMailUser=robot\n"
                           "MailPort=" +
                           QByteArray::number(mail.port()) + "\n" +
                           jazzStation(server.url("/stream.mp3"), 2);
    ChildProcess daemon;
    ASSERT_TRUE(startDaemon(daemon, folder, ini));
    const int firstHour = QTime::currentTime().hour();
    const QString log = folder.path("daemon.log");
    const QString text = "Encoder error: Codec=67 does not fit Bitrate=22050 Channels=2";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readText(log).contains("Jazz: " + text); }, 30000))
        << readText(log).toStdString();
    const QList<QJsonObject> notices = mail.waitForMessages(1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0]["subject"].toString(), "Jazz");
    EXPECT_TRUE(notices[0]["body_lines"].toArray()[0].toString().contains(text));
    // The stream plays on meanwhile, with nothing recorded and nothing more said.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readText(log).contains("Jazz: stream "); }, 10000));
    QTest::qWait(3000);
    daemon.stop(10000);
    if (QTime::currentTime().hour() == firstHour) {
        EXPECT_EQ(readText(log).count("Jazz: " + text), 1) << readText(log).toStdString();
    }
    EXPECT_TRUE(readText(log).contains("Jazz: Error"));
    EXPECT_FALSE(readText(log).contains("Jazz: Recording")) << readText(log).toStdString();
    EXPECT_TRUE(RecordedFiles(folder.path("Record")).isEmpty());
}

TEST(DaemonRecording, ListsTheCodecCatalogue) {
    QProcess list;
    list.start(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"),
               {"--list-codecs", "--rate", "22050", "--channels", "1"});
    ASSERT_TRUE(list.waitForFinished(10000));
    EXPECT_EQ(list.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 15); // the MPEG-2 rates from 8 to 160 kbit/s, and the stream copy
    EXPECT_TRUE(lines.contains(QString(kLame) + "\t67\t64 kBit/s, 22050 Hz, Mono"));
    EXPECT_EQ(lines.last(), "Stream copy (as broadcast)\t0\tAs broadcast");
    list.start(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), {"--list-codecs", "--channels", "3"});
    ASSERT_TRUE(list.waitForFinished(10000));
    EXPECT_EQ(list.exitCode(), 2);
}
