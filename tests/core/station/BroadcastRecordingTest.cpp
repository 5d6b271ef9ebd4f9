#include "Icecast.h"
#include "RecordingHost.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "codec/StreamCopyDriver.h"
#include "program/SoundDevices.h"
#include "station/StationEngine.h"
#include "stream/StreamPacket.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <csignal>
#include <mutex>
#include <sys/resource.h>

namespace {

const QDateTime kBeforeTen(QDate(2026, 12, 7), QTime(9, 59, 56));

// Every packet the station's stream delivered while the station kept them, beside it.
struct PacketLog {
    std::mutex mutex;
    const std::atomic<bool>* wanted = nullptr;
    QList<QByteArray> packets;
    qint64 samples = 0;   // their length at the codec's rate
    qint64 frameMost = 0; // the longest packet, in samples
    int rate = 0;

    static void Tap(HDSP, HSTREAM, const StreamPacket& packet, void* user) {
        auto* log = static_cast<PacketLog*>(user);
        if (!*log->wanted)
            return;
        const StreamCodec& c = *packet.Codec;
        const std::lock_guard lock(log->mutex);
        log->rate = c.Params()->sample_rate;
        const qint64 n = packet.Duration * c.TimeBaseNum() * log->rate / c.TimeBaseDen();
        log->packets << packet.Data;
        log->samples += n;
        log->frameMost = std::max(log->frameMost, n);
    }
    QByteArray Bytes() {
        const std::lock_guard lock(mutex);
        return packets.join();
    }
};

struct Decoded {
    QByteArray errors; // what ffmpeg said while decoding
    qint64 samples = 0;
};

QByteArray run(const QStringList& args, QByteArray* errors) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error"} + args);
    p.waitForFinished(60000);
    *errors = p.readAllStandardError();
    if (p.exitCode() != 0)
        errors->append("exit " + QByteArray::number(p.exitCode()));
    return p.readAllStandardOutput();
}

// Decodes the whole file, one channel, counting its samples.
Decoded decode(const QString& file) {
    Decoded d;
    d.samples = run({"-i", file, "-ac", "1", "-f", "s16le", "-"}, &d.errors).size() / 2;
    return d;
}

// The packets' bytes as the file's demuxer reads them, without container or tags.
QByteArray payload(const QString& file) {
    QByteArray errors;
    return run({"-i", file, "-map", "0:a", "-c", "copy", "-f", "data", "-"}, &errors);
}

QString titleTag(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format_tags=title:stream_tags=title",
                        "-of", "default=nw=1:nk=1", file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(u'\n', 0, 0);
}

QStringList filesBelow(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    return files;
}

// A station recording a local test stream as broadcast.
class BroadcastRecording : public ::testing::Test {
protected:
    void SetUp() override {
        folder.copyShippedLanguages();
        host = std::make_unique<RecordingHost>(folder);
        ASSERT_TRUE(server.start({"--name", "Copy Radio"}));
        devices.BassInit();
        BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 1000);
        cfg.Name = "Jazz";
        cfg.FileDir = "Jazz";
        cfg.Driver = StreamCopyName();
        cfg.Codec = 0;
        cfg.Bitrate = 44100;
        cfg.Channels = 2;
        cfg.Connect = 30;
    }
    // Connects, taps the packets beside the station and starts recording.
    void record(const QString& url) {
        cfg.URL = url;
        engine = std::make_unique<StationEngine>(*host, 0, 4, cfg, 1.0);
        engine->Link_Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->StatusWord() == "Online"; }, 20000));
        log.wanted = &engine->Station().Shared.CopyWanted;
        BASS_ChannelSetPacketTap(engine->Station().Shared.StreamHandle, &PacketLog::Tap, &log);
        engine->Record_Start();
    }
    // Stops keeping packets first, so that the log and the files end on the same packet.
    void stop() {
        engine->Station().Shared.CopyWanted = false;
        engine->Record_Stop();
        engine->Recorder().Chain().Wait();
    }
    QString root() const { return folder.path("Record"); }

    TestFolder folder;
    std::unique_ptr<RecordingHost> host;
    StreamServer server;
    TSettings settings;
    SoundDevices devices{settings};
    StationConfig cfg;
    std::unique_ptr<StationEngine> engine;
    PacketLog log;
};

struct Source {
    const char* path;
    const char* extension;
};

void PrintTo(const Source& source, std::ostream* os) {
    *os << source.path;
}

class BroadcastPerCodec : public BroadcastRecording,
                          public ::testing::WithParamInterface<Source> {};

} // namespace

// Across the hour: two files of the stream's own kind, each playable with its tag, that
// together hold exactly the packets the stream sent, and decode to as many samples.
TEST_P(BroadcastPerCodec, CrossingTheHourSplitsThePacketsIntoTwoWholeFiles) {
    const Source source = GetParam();
    // A real server's burst begins wherever its queue stands, mostly within a frame.
    Icecast icecast;
    const bool real = QByteArray(source.path) == "icecast";
    ASSERT_TRUE(!real || icecast.start());
    if (real)
        QTest::qWait(2000); // the source is on the mount
    host->SetClock(kBeforeTen);
    record(real ? icecast.url("/live.mp3") : server.url(source.path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filesBelow(root()).size() == 2; }, 15000));
    QTest::qWait(2000);
    stop();

    const QString day = root() + "/Jazz/2026/December/07/";
    const QStringList files = filesBelow(root());
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith(day + "09-59-5") && files[0].endsWith(source.extension));
    EXPECT_EQ(files[1], day + "10-00-00" + source.extension);
    QByteArray copied;
    qint64 samples = 0;
    for (const QString& file : files) {
        const Decoded d = decode(file);
        EXPECT_TRUE(d.errors.isEmpty()) << file.toStdString() << ": " << d.errors.toStdString();
        samples += d.samples;
        copied += payload(file);
    }
    EXPECT_EQ(copied.size(), log.Bytes().size());
    EXPECT_TRUE(copied == log.Bytes());
    EXPECT_GT(log.samples, 4 * log.rate);
    // A decoder may hold back the first frame of a file it starts in the middle of.
    EXPECT_NEAR(double(samples), double(log.samples), double(2 * log.frameMost));
    EXPECT_EQ(titleTag(files[0]).left(17),
              files[0].section(u'/', -1).left(8).replace(u'-', u':') + "-10:00:00");
    EXPECT_TRUE(titleTag(files[1]).startsWith("10:00:00-10:00:0"));
}

INSTANTIATE_TEST_SUITE_P(
    , BroadcastPerCodec,
    ::testing::Values(Source{"/media/sine.mp3", ".MP3"}, Source{"/media/sine.aac", ".AAC"},
                      Source{"/media/sine.opus", ".OPUS"}, Source{"/media/sine.ogg", ".OGG"},
                      Source{"/media/sine.flac", ".FLAC"}, Source{"icecast", ".MP3"}),
    [](const auto& info) {
        return QByteArray(info.param.path) == "icecast"
                   ? std::string("IcecastMP3")
                   : QString(info.param.extension).mid(1).toStdString();
    });

// A server that is left and joined again sends a burst of what it played just before:
// the file goes on, and holds each frame of the broadcast once, none missing.
TEST_F(BroadcastRecording, AReconnectContinuesTheFileWithoutRepeats) {
    record(server.url("/live.mp3"));
    QTest::qWait(3000);
    ASSERT_TRUE(server.drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.totalConnections() == 2; }, 15000));
    QTest::qWait(4000);
    stop();
    const QStringList files = filesBelow(root());
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(decode(files[0]).errors.isEmpty());
    // The noise repeats no frame: the file is one unbroken run of the broadcast.
    const QByteArray copied = payload(files[0]);
    EXPECT_GT(copied.size(), 6 * 16000);
    EXPECT_TRUE(server.get("/control/live-source").contains(copied));
}

// A stream that switches from 44.1 kHz stereo to 48 kHz mono: the file of the first
// format ends, one of the second begins, both whole.
TEST_F(BroadcastRecording, AFormatChangeStartsANewFile) {
    record(server.url("/switch.mp3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filesBelow(root()).size() == 2; }, 15000));
    QTest::qWait(1500);
    stop();
    const QStringList files = filesBelow(root());
    ASSERT_EQ(files.size(), 2);
    QByteArray copied;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(decode(files[i]).errors.isEmpty());
        const AudioProbe probe = ProbeAudio(files[i]);
        EXPECT_EQ(probe.sampleRate, i == 0 ? 44100 : 48000);
        EXPECT_EQ(probe.channels, i == 0 ? 2 : 1);
        copied += payload(files[i]);
    }
    EXPECT_TRUE(copied == log.Bytes());
}

// The disk fills in the middle of a packet or an Ogg page: the file is cut back to the
// last one it holds whole, and still plays without an error.
TEST_F(BroadcastRecording, AFullDiskLeavesAFileThatDecodes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    for (const QString path : {"/media/sine.opus", "/media/sine.mp3"}) {
        rlimit limit = saved;
        limit.rlim_cur = 15000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        record(server.url(path));
        const bool failed = QTest::qWaitFor(
            [&] { return engine->Station().Shared.RecState == Rec::Blocked; }, 10000);
        engine->Recorder().Chain().Wait();
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_TRUE(failed);
        stop();
        engine.reset();
        const QStringList files = filesBelow(root());
        ASSERT_EQ(files.size(), 1);
        EXPECT_GT(QFileInfo(files[0]).size(), 5000);
        EXPECT_TRUE(decode(files[0]).errors.isEmpty()) << path.toStdString();
        QFile::remove(files[0]);
    }
}
