// The recordings on the web page at their largest: the program in this process with N
// stations, each with D days of hourly recordings on the disk and in the saved-files
// list (255 x 90 x 24 = 550,800 files, small ones: a second of 8 kbit/s audio and the
// tag), and the first R stations recording the local test station. Measures how long the
// index takes to find them all and what it holds in memory, then runs wrk for S seconds:
// 16 connections fetching listings of random stations, 16 fetching two-minute spans of
// the recording stations. Prints the listings' and the spans' latency (50th and 99th
// percentile), the longest the main thread was held (its ticks wait for it; also for 10 s
// without requests), and whether the recording stations recorded as much audio as time
// went by.
//
//   recordings_bench [stations=255] [days=90] [recording=8] [seconds=30]

#include "StreamServer.h"
#include "ToneFile.h"
#include "codec/LameDriver.h"
#include "lang/DialogRequest.h"
#include "program/ProgramCore.h"
#include "recording/RecordingFile.h"
#include "recording/SavedFileKey.h"
#include "settings/StationConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <malloc.h>

namespace {

// The longest the main thread went without running a 5 ms timer, beyond its period.
class PauseWatch : public QObject {
public:
    PauseWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this,
                [this] { longest_ = std::max(longest_, since_.restart() - kPeriodMs); });
        since_.start();
        timer_.start(kPeriodMs);
    }
    qint64 TakeLongest() { return std::exchange(longest_, 0); }

private:
    static constexpr int kPeriodMs = 5;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

QByteArray oneSecondOfAudio(const QString& folder) {
    const QString file = folder + QStringLiteral("/second.mp3");
    QFile f(file);
    return WriteToneMp3(file, 1, 8000, 8) && f.open(QIODevice::ReadOnly) ? f.readAll()
                                                                         : QByteArray();
}

QString stationName(int n) {
    return QStringLiteral("Station %1").arg(n);
}

// Hourly files of `days` days before `until`, by the default template, and the list.
int writeHistory(const QString& root, const QString& list, int stations, int days,
                 const QDateTime& until, const QByteArray& audio) {
    QFile listFile(list);
    listFile.open(QIODevice::WriteOnly);
    int files = 0;
    QString folder;
    for (int st = 0; st < stations; ++st) {
        listFile.write("[Channel" + QByteArray::number(st) + "]\n");
        for (int h = days * 24; h > 0; --h) {
            const QDateTime opened = until.addSecs(-3600LL * h);
            const QString path = root + u'/' + stationName(st) + u'/' +
                                 opened.toString(QStringLiteral("yyyy/MMMM/dd/HH-mm-ss")) +
                                 QStringLiteral(".MP3");
            if (path.left(path.lastIndexOf(u'/')) != folder) {
                folder = path.left(path.lastIndexOf(u'/'));
                QDir().mkpath(folder);
            }
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(audio + WriteTag(opened, opened.addSecs(3600), stationName(st)));
            listFile.write(SavedFileKey(opened).toUtf8() + '=' + path.toUtf8() + '\n');
            ++files;
        }
    }
    return files;
}

// What the process holds, after handing freed memory back.
double residentMiB() {
    ::malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s*(\\d+) kB"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024;
}

// A wrk script that asks for `paths` in turn.
QString script(const QString& folder, const QString& name, const QStringList& paths) {
    const QString file = folder + u'/' + name + QStringLiteral(".lua");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("paths = {\n");
    for (const QString& p : paths)
        f.write("  \"" + p.toUtf8() + "\",\n");
    f.write("}\ni = 0\nrequest = function()\n  i = i % #paths + 1\n"
            "  return wrk.format(\"GET\", paths[i])\nend\n");
    return file;
}

// "p50 / p99, requests a second" from wrk's report, in milliseconds.
QString summary(const QString& report) {
    const auto ms = [&](const char* percent) {
        const QRegularExpression line(
            QStringLiteral("\\n\\s*%1%\\s*([0-9.]+)(us|ms|s)").arg(QLatin1String(percent)));
        const QRegularExpressionMatch m = line.match(report);
        const double scale = m.captured(2) == u"us" ? 0.001 : m.captured(2) == u"s" ? 1000 : 1;
        return m.captured(1).toDouble() * scale;
    };
    const QRegularExpression rate(QStringLiteral("Requests/sec:\\s*([0-9.]+)"));
    const QRegularExpression errors(QStringLiteral("Non-2xx or 3xx responses: (\\d+)"));
    return QString::asprintf("p50 %.1f ms, p99 %.1f ms, %s requests/s, %s not 2xx", ms("50"),
                             ms("99"), qPrintable(rate.match(report).captured(1)),
                             qPrintable(errors.match(report).hasMatch()
                                            ? errors.match(report).captured(1)
                                            : QStringLiteral("none")));
}

// The audio each recording station has written this run.
std::vector<double> recordedSeconds(ProgramCore& core, int recording) {
    std::vector<double> seconds(size_t(recording), 0.0);
    for (int st = 0; st < recording; ++st)
        for (const RecordingEntry& e : core.Recordings()->Of(st)->Entries)
            if (e.ThisRun)
                seconds[size_t(st)] += WithSizeNow(e).DurationMs() / 1000.0;
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int stations = argc > 1 ? std::atoi(argv[1]) : 255;
    const int days = argc > 2 ? std::atoi(argv[2]) : 90;
    const int recording = argc > 3 ? std::atoi(argv[3]) : 8;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Record"));
    QElapsedTimer made;
    made.start();
    const QDateTime thisHour(QDate::currentDate(), QTime(QTime::currentTime().hour(), 0));
    const int files = writeHistory(root, dir.filePath(QStringLiteral("tidewell.files")), stations,
                                   days, thisHour, oneSecondOfAudio(dir.path()));
    std::printf("history:   %d files written in %.0f s\n", files, made.elapsed() / 1000.0);

    StreamServer stream;
    if (!stream.start()) {
        std::fprintf(stderr, "the test station did not start\n");
        return 1;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    LogDialogPresenter presenter;
    QFile::copy(QStringLiteral(TIDEWELL_SOURCE_DIR "/lang/tidewell.English.lng"),
                dir.filePath(QStringLiteral("tidewell.English.lng")));
    ProgramCore core(ProgramPaths::Resolve(dir.filePath(QStringLiteral("tidewell")), {}),
                     &presenter);
    if (!core.Create())
        return 1;
    TSettings s;
    s.Root = root;
    s.HTTPPort = port;
    core.SettingsStore().SaveSettings(s);
    StationConfigStore store(core.Paths().settingsFile);
    for (int st = 0; st < stations; ++st) {
        StationConfig c;
        c.Name = c.FileDir = stationName(st);
        c.SaveFiles = days + 1;
        if (st < recording) {
            c.URL = stream.url(QStringLiteral("/stream.mp3"));
            c.Mode = StartMode::Record;
            c.Driver = LameDriver().LongName();
            c.Codec = 67;
            c.Bitrate = 22050;
            c.Channels = 1;
        }
        store.WriteStationConfig(st, c);
    }

    QElapsedTimer indexing;
    indexing.start();
    core.InitProgram();
    const double startUp = indexing.elapsed() / 1000.0;
    PauseWatch pauses;
    qsizetype indexed = 0;
    const auto complete = [&] {
        indexed = 0;
        for (int st = 0; st < stations; ++st) {
            const auto list = core.Recordings()->Of(st);
            if (!list || !list->Complete)
                return false;
            indexed += qsizetype(list->Entries.size());
        }
        return true;
    };
    while (!complete())
        QTest::qWait(20);
    std::printf("index:     %lld files of %d stations %.1f s after the start (which took %.1f s), "
                "process %.0f MiB; main thread held at most %lld ms meanwhile\n",
                qlonglong(indexed), stations, indexing.elapsed() / 1000.0, startUp, residentMiB(),
                pauses.TakeLongest());

    const QDateTime started = QDateTime::currentDateTime();
    QStringList lists, spans;
    for (int i = 0; i < 1000; ++i)
        lists << QStringLiteral("/-/recordings/Station%20") + QString::number((i * 37) % stations);
    for (int st = 0; st < std::max(recording, 1); ++st)
        spans << QStringLiteral("/-/recordings/Station%20%1/span?from=%2&to=%3")
                     .arg(st)
                     .arg(started.toString(Qt::ISODate),
                          started.addSecs(120).toString(Qt::ISODate));
    QTest::qWait(5000); // the recording stations connect
    pauses.TakeLongest();
    QTest::qWait(10000);
    std::printf("quiet:     main thread held at most %lld ms in 10 s without requests\n",
                pauses.TakeLongest());
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QProcess listWrk, spanWrk;
    for (auto [wrk, name, paths] :
         {std::tuple{&listWrk, "lists", lists}, {&spanWrk, "spans", spans}})
        wrk->start("wrk", {"-t", "2", "-c", "16", "-d", QString::number(seconds) + u's',
                           "--latency", "-s", script(dir.path(), QLatin1String(name), paths), url});
    const std::vector<double> audioBefore = recordedSeconds(core, recording);
    QElapsedTimer load;
    load.start();
    while (listWrk.state() != QProcess::NotRunning || spanWrk.state() != QProcess::NotRunning)
        QTest::qWait(50);
    const qint64 loadPause = pauses.TakeLongest();
    std::printf("listings:  %s\n",
                qPrintable(summary(QString::fromLatin1(listWrk.readAllStandardOutput()))));
    std::printf("spans:     %s\n",
                qPrintable(summary(QString::fromLatin1(spanWrk.readAllStandardOutput()))));
    std::printf("main:      held at most %lld ms while wrk ran (%.0f s)\n", loadPause,
                load.elapsed() / 1000.0);

    const std::vector<double> audioAfter = recordedSeconds(core, recording);
    double least = 1e9;
    for (int st = 0; st < recording; ++st)
        least = std::min(least, audioAfter[size_t(st)] - audioBefore[size_t(st)]);
    if (recording > 0)
        std::printf("recording: %d stations, each at least %.1f s of audio in %.1f s\n", recording,
                    least, load.elapsed() / 1000.0);
    core.Shutdown();
    return 0;
}
