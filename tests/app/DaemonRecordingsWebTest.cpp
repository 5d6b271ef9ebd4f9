#include "ChildProcess.h"
#include "StreamServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kLame = "MPEG Layer-3 Encoder (LAME)";
constexpr int kRate = 22050;
constexpr int kFrameSamples = 576; // MPEG-2 layer III

// The samples a decoder makes of an MP3, and what it complained of.
struct Decoded {
    qint64 samples = 0;
    QByteArray errors;
};
Decoded decode(const QByteArray& mp3, const TestFolder& folder) {
    folder.write("cut.mp3", mp3);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", folder.path("cut.mp3"), "-f", "s16le", "-"});
    EXPECT_TRUE(ffmpeg.waitForFinished(30000));
    return {ffmpeg.readAllStandardOutput().size() / 2, ffmpeg.readAllStandardError()};
}

// The files a listing links to, newest first.
QStringList idsIn(const QByteArray& page, const QString& station) {
    const QRegularExpression link("src=\"/-/recordings/" + station + "/(\\d{8}-\\d{6})\"");
    QStringList ids;
    for (const QRegularExpressionMatch& m : link.globalMatch(QString::fromLatin1(page)))
        ids << m.captured(1);
    return ids;
}

// Whether `span` is the frames of `first` from one of them to their end, then the
// first frames of `second`: where the files meet, no frame is doubled or left out.
bool joins(const QByteArray& span, const QByteArray& first, const QByteArray& second) {
    const QByteArray audio = first.chopped(128); // without the tag
    const QByteArray head = span.left(64);
    for (qsizetype at = audio.indexOf(head); at >= 0; at = audio.indexOf(head, at + 1)) {
        const qsizetype tail = audio.size() - at;
        if (tail < span.size() && span.left(tail) == audio.mid(at) &&
            span.mid(tail) == second.left(span.size() - tail))
            return true;
    }
    return false;
}

} // namespace

// Two stations record the local stream while the daemon's clock (libfaketime) crosses
// 14:00; the web page lists, serves and cuts what they recorded, and names a gap.
TEST(DaemonRecordingsWeb, ListsServesAndCutsAcrossAnHour) {
    TestFolder folder;
    folder.copyShippedLanguages();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
    StreamServer stream;
    ASSERT_TRUE(stream.start());
    const quint16 port = FreePort();
    QByteArray ini = "[Settings]\nHTTPPort=" + QByteArray::number(port) + "\nHTTPUser=op\n";
    for (const char* station : {"0]\nName=Jazz\nFileDir=Jazz", "1]\nName=Rock\nFileDir=Rock"})
        ini += QByteArray("[Channel") + station + "\nURL=" + stream.url("/stream.mp3").toUtf8() +
               "\nMode=2\nDriver=" + kLame + "\nCodec=67\nBitrate=22050\nChannels=1\n";
    folder.write("radio.ini", ini);

    const QDate day(2026, 12, 11);
    const QDateTime started(day, QTime(13, 59, 50));
    QElapsedTimer clock;
    clock.start();
    ChildProcess daemon;
    ASSERT_TRUE(StartDaemonIn(daemon, QDir(folder.path("")),
                              {"LD_PRELOAD=" TIDEWELL_FAKETIME, "FAKETIME=@2026-12-11 13:59:50"}));
    const auto now = [&] { return started.addMSecs(clock.elapsed()); }; // the daemon's clock
    const auto waitUntil = [&](const QDateTime& t) {
        QTest::qWait(int(qMax(0, now().msecsTo(t))));
    };
    const auto log = [&] { return QString::fromUtf8(folder.read("daemon.log")); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log().contains("Jazz: Recording") && log().contains("Rock: Recording"); },
        8000))
        << log().toStdString();
    waitUntil(QDateTime(day, QTime(14, 0, 10)));

    const QString base = QStringLiteral("http://op:x@127.0.0.1:%1/-/recordings/").arg(port);
    QStringList ids;
    for (const QString station : {"Rock", "Jazz"}) {
        const HttpAnswer list = HttpGet(base + station);
        ids = idsIn(list.body, station);
        ASSERT_EQ(ids.size(), 2) << list.body.toStdString();
        EXPECT_EQ(ids[0], "20261211-140000");
        EXPECT_TRUE(list.body.contains("<td>14</td><td>14:00:00</td><td>recording</td>"));
    }
    const QStringList files = RecordedFiles(folder.path("Record/Jazz"));
    ASSERT_EQ(files.size(), 2);
    QFile closed(files[0]);
    ASSERT_TRUE(closed.open(QIODevice::ReadOnly));
    const QByteArray before = closed.readAll();
    EXPECT_EQ(HttpGet(base + "Jazz/" + ids[1]).body, before);
    const HttpAnswer range = HttpGet(base + "Jazz/" + ids[1], {"-r", "1000-1999"});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.header("Content-Range"),
              "bytes 1000-1999/" + QByteArray::number(before.size()));
    EXPECT_EQ(range.body, before.mid(1000, 1000));
    // The file being recorded, as far as it is written.
    const QByteArray live = HttpGet(base + "Jazz/" + ids[0]).body;
    QFile current(files[1]);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray after = current.readAll();
    EXPECT_GT(live.size(), 40000);
    EXPECT_EQ(after.left(live.size()), live);

    // Twelve seconds across the hour: whole frames of both files, no frame twice or lost.
    const HttpAnswer span =
        HttpGet(base + "Jazz/span?from=2026-12-11T13:59:55&to=2026-12-11T14:00:07");
    EXPECT_EQ(span.status, 200);
    EXPECT_EQ(span.header("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(span.header("X-Recording-Gaps").isEmpty());
    const Decoded decoded = decode(span.body, folder);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_NEAR(decoded.samples, 12 * kRate, kFrameSamples);
    EXPECT_TRUE(joins(span.body, before, after));

    const QString page = BrowserDom(base + "Jazz", folder);
    EXPECT_EQ(page.count("<audio preload=\"none\" controls=\"\"><source src=\"/-/recordings/Jazz/"),
              2)
        << page.toStdString();
    EXPECT_EQ(page.count("type=\"audio/mpeg\"></audio>"), 2);
    EXPECT_TRUE(page.contains("<td>recording</td>"));

    // The station goes silent on the network for a while: the span says when.
    const QDateTime stalled = now();
    ASSERT_TRUE(stream.stall(12));
    waitUntil(stalled.addSecs(24));
    const auto iso = [](const QDateTime& t) { return t.toString(Qt::ISODate); };
    const HttpAnswer gapped = HttpGet(base + "Jazz/span?from=" + iso(stalled.addSecs(-4)) +
                                      "&to=" + iso(stalled.addSecs(20)));
    EXPECT_EQ(gapped.status, 200);
    const QList<QByteArray> gap = gapped.header("X-Recording-Gaps").split('/');
    ASSERT_EQ(gap.size(), 2) << gapped.head.toStdString();
    const QDateTime gapFrom = QDateTime::fromString(QString::fromLatin1(gap[0]), Qt::ISODate);
    const QDateTime gapTo = QDateTime::fromString(QString::fromLatin1(gap[1]), Qt::ISODate);
    EXPECT_GE(gapFrom, stalled.addSecs(-1));
    EXPECT_GE(gapFrom.secsTo(gapTo), 5);
    EXPECT_LE(gapTo, stalled.addSecs(20));
    const Decoded rest = decode(gapped.body, folder);
    EXPECT_EQ(rest.errors, "");
    EXPECT_NEAR(double(rest.samples) / kRate, 24 - gapFrom.secsTo(gapTo), 1.5);
    daemon.stop(10000);
}

namespace {

// What ffprobe says a file lasts, in seconds.
double probedSeconds(const QString& file) {
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// The listing's row of a file: its start, its end, and its duration in seconds.
struct ListedRow {
    QString start, end;
    int seconds = -1;
    QString type;
};
ListedRow rowOf(const QByteArray& page, const QString& id) {
    const QRegularExpression row(
        "<td>\\d\\d</td><td>([\\d:]+)</td><td>([^<]+)</td>\\s*<td>[^<]+</td>"
        "<td>(\\d\\d):(\\d\\d):(\\d\\d)</td>\\s*<td><audio preload=\"none\" "
        "controls><source src=\"[^\"]*/" +
        id + "\" type=\"([^\"]+)\">");
    const QRegularExpressionMatch m = row.match(QString::fromUtf8(page));
    if (!m.hasMatch())
        return {};
    return {m.captured(1), m.captured(2),
            m.captured(3).toInt() * 3600 + m.captured(4).toInt() * 60 + m.captured(5).toInt(),
            m.captured(6)};
}

} // namespace

// A station kept as broadcast (Opus) while the daemon's clock crosses 14:00, beside AAC,
// Vorbis and FLAC files of earlier hours found on the disk at start: all are listed with
// their lengths and served as what they are; a span over them is refused.
TEST(DaemonRecordingsWeb, ListsAndServesRecordingsKeptAsBroadcast) {
    TestFolder folder;
    folder.copyShippedLanguages();
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(TIDEWELL_BIN_DIR "/tidewelld"), folder.path("tidewelld")));
    const QString day = folder.path("Record/Jazz/2026/December/11/");
    ASSERT_TRUE(QDir().mkpath(day));
    // With the recorder's tag: an ADTS file tells its length by nothing else.
    const QList<std::pair<QString, QStringList>> earlier = {
        {"11-00-00.AAC", {"-c:a", "aac", "-f", "adts", "-write_id3v2", "1"}},
        {"12-00-00.OGG", {"-c:a", "libvorbis", "-f", "ogg"}},
        {"13-00-00.FLAC", {"-c:a", "flac", "-f", "flac"}}};
    for (const auto& [name, codec] : earlier) {
        const QString title = name.left(2) + ":00:00-" + name.left(2) + ":00:05";
        ASSERT_EQ(QProcess::execute("ffmpeg",
                                    QStringList{"-v", "error", "-f", "lavfi", "-i",
                                                "sine=sample_rate=44100:duration=5", "-metadata",
                                                "title=" + title, "-metadata", "album=2026.12.11"} +
                                        codec + QStringList{day + name}),
                  0);
    }
    StreamServer stream;
    ASSERT_TRUE(stream.start());
    const quint16 port = FreePort();
    folder.write("radio.ini", "[Settings]\nHTTPPort=" + QByteArray::number(port) +
                                  "\nHTTPUser=op\n[Channel0]\nName=Jazz\nFileDir=Jazz\nURL=" +
                                  stream.url("/media/sine.opus").toUtf8() +
                                  "\nMode=2\nDriver=Stream copy (as broadcast)\nCodec=0\n");
    ChildProcess daemon;
    ASSERT_TRUE(StartDaemonIn(daemon, QDir(folder.path("")),
                              {"LD_PRELOAD=" TIDEWELL_FAKETIME, "FAKETIME=@2026-12-11 13:59:54"}));
    const auto opus = [&] { return QDir(day).entryList({"*.OPUS"}, QDir::Files, QDir::Name); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return opus().size() == 2; }, 15000));
    QTest::qWait(4000);

    const QString base = QStringLiteral("http://op:x@127.0.0.1:%1/-/recordings/Jazz").arg(port);
    const QByteArray list = HttpGet(base).body;
    const QStringList ids = idsIn(list, "Jazz");
    ASSERT_EQ(ids.size(), 5) << list.toStdString();
    EXPECT_EQ(ids.mid(1), QStringList({"20261211-" + opus()[0].left(8).remove('-'),
                                       "20261211-130000", "20261211-120000", "20261211-110000"}));
    // The file closed at 14:00, the one still recorded, and those found at start.
    const ListedRow closed = rowOf(list, ids[1]), live = rowOf(list, ids[0]);
    EXPECT_EQ(closed.end, "14:00:00");
    EXPECT_NEAR(closed.seconds, probedSeconds(day + opus()[0]), 1.5);
    EXPECT_EQ(closed.type, "audio/ogg");
    EXPECT_EQ(live.end, "recording");
    EXPECT_NEAR(live.seconds, probedSeconds(day + opus()[1]), 1.5);
    const QStringList types = {"audio/flac", "audio/ogg", "audio/aac"};
    for (int i = 2; i < 5; ++i) {
        const ListedRow found = rowOf(list, ids[i]);
        EXPECT_EQ(found.seconds, 5) << ids[i].toStdString();
        EXPECT_EQ(found.type, types[i - 2]);
    }

    const HttpAnswer file = HttpGet(base + '/' + ids[1]);
    EXPECT_EQ(file.header("Content-Type"), "audio/ogg");
    EXPECT_TRUE(file.header("Content-Disposition").contains(".opus\""));
    EXPECT_EQ(file.body, folder.read("Record/Jazz/2026/December/11/" + opus()[0]));
    EXPECT_EQ(HttpGet(base + "/20261211-110000").header("Content-Type"), "audio/aac");
    const HttpAnswer span = HttpGet(base + "/span?from=2026-12-11T13:59:58&to=2026-12-11T14:00:02");
    EXPECT_EQ(span.status, 404);
    EXPECT_TRUE(span.body.contains("MP3 recordings only"));
    daemon.stop(10000);
}
