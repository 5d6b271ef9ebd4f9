// Runs the real tidewelld with N stations on a local Icecast mount (128 kbit/s MPEG
// Layer-3, 44100 Hz stereo) and, in the same run, ffmpeg recorders of the same
// conversion at the same LAME quality on the same stream; recording as broadcast
// ("copy"), streamripper and ffmpeg -c copy recorders instead. Prints CPU seconds per
// station-hour for both and their ratio, how busy the machine was, tidewelld's memory
// over time, whether every station recorded the wall time measured (its file grew by
// that much audio) and whether every file ends with its tag.
//
//   record_bench [stations=255] [seconds=120] [format=mono22|stereo44|copy|online] [ffmpegs=4]
//                [web] [sine] [perf] [music=FILE]
//
// The stream is program-like material (bench/music) unless "sine" asks for the 440 Hz
// tone or "music=FILE" names an MP3 (128 kbit/s, 44100 Hz stereo) to play in a loop.
// "copy" keeps the stream as broadcast and runs streamripper and ffmpeg -c copy recorders
// beside it. "online" connects the stations without recording them. "web" also loads the
// status page with wrk (32 connections, 20 s) during the measurement and prints its pages
// a second and 99th percentile latency. "perf" samples tidewelld with perf and prints the
// CPU per station-hour spent outside LAME and the MP3 decoder (libavcodec).

#include "BenchSupport.h"
#include "Icecast.h"
#include "codec/LameDriver.h"
#include "codec/StreamCopyDriver.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QStringList recordings(const QString& root) {
    QStringList files;
    QDirIterator it(root, {"*.MP3"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// Bytes recorded per station (each has a folder of its own), across a change of hour.
QHash<QString, qint64> stationBytes(const QString& root) {
    QHash<QString, qint64> bytes;
    for (const QString& file : recordings(root))
        bytes[QFileInfo(file).path()] += QFileInfo(file).size();
    return bytes;
}

// Until every recording station has a file with audio in it (at least ten seconds, at
// most a minute), then ten seconds more, so that the measurement sees only stations in
// their stride.
void waitForFiles(const QString& root, int stations) {
    QElapsedTimer waited;
    waited.start();
    const auto recording = [&] {
        const QHash<QString, qint64> bytes = stationBytes(root);
        return bytes.size() >= stations &&
               std::all_of(bytes.begin(), bytes.end(), [](qint64 b) { return b > 0; });
    };
    while ((waited.elapsed() < 10000 || !recording()) && waited.elapsed() < 60000)
        QTest::qWait(1000);
    QTest::qWait(10000);
}

// How long until every station said it is online (or recording) in the daemon's log, and
// how many said "Error" before.
struct StartUp {
    double seconds = -1.0; // -1: not all within the time
    int errors = 0;
};

StartUp waitForStations(const QString& log, int stations, const QElapsedTimer& since) {
    static const QRegularExpression said(
        QStringLiteral("info: (S\\d+): (Online|Recording|Error)\n"));
    StartUp result;
    while (since.elapsed() < 60000) {
        QFile file(log);
        const QString text =
            file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        QSet<QString> up, failed;
        for (auto it = said.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(2) == QLatin1String("Error"))
                failed.insert(m.captured(1));
            else
                up.insert(m.captured(1));
        }
        result.errors = int(failed.size());
        if (up.size() >= stations) {
            result.seconds = since.elapsed() / 1000.0;
            break;
        }
        QTest::qWait(100);
    }
    return result;
}

bool endsWithTag(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.size() >= 128 && f.seek(f.size() - 128) &&
           f.read(3) == "TAG";
}

// "Requests/sec" and the 99th percentile from wrk's report.
void printWrk(const QString& report) {
    const QRegularExpression rate(QStringLiteral("Requests/sec:\\s*([0-9.]+)"));
    const QRegularExpression p99(QStringLiteral("\\n\\s*99%\\s*([0-9.]+\\w+)"));
    std::printf("web page:  %s pages/s, 99%% within %s\n",
                qPrintable(rate.match(report).captured(1)),
                qPrintable(p99.match(report).captured(1)));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 255;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    const QString name = argc > 3 ? QString::fromLatin1(argv[3]) : QStringLiteral("mono22");
    const int ffmpegs = argc > 4 ? std::atoi(argv[4]) : 4;
    QSet<QByteArray> options;
    QString music;
    for (int i = 5; i < argc; ++i) {
        options.insert(argv[i]);
        if (QByteArray(argv[i]).startsWith("music="))
            music = QString::fromLocal8Bit(argv[i] + 6);
    }
    const quint16 webPort = options.contains("web") ? freePort() : 0;
    const BenchFormat format = name == "stereo44" ? BenchFormat{44100, 2, 128, true}
                               : name == "copy"   ? BenchFormat{44100, 2, 128, true, true}
                               : name == "online" ? BenchFormat{22050, 1, 64, false}
                                                  : BenchFormat{22050, 1, 64, true};
    const QString audio = !music.isEmpty()           ? music
                          : options.contains("sine") ? QString()
                                                     : programAudio();
    if (!options.contains("sine") && audio.isEmpty()) {
        std::fprintf(stderr, "the program-like audio could not be made\n");
        return 1;
    }
    Icecast icecast(count + 2 * ffmpegs, 44100, 128, audio);
    QTemporaryDir dir;
    if (!icecast.start() || !dir.isValid()) {
        std::fprintf(stderr, "the Icecast server did not start\n");
        return 1;
    }
    const QString url = icecast.url(QStringLiteral("/live.mp3"));
    const QString root = dir.filePath(QStringLiteral("Record"));
    writeSettings(dir.filePath("tidewell.ini"), root, url, count, format, webPort);
    QTest::qWait(2000); // the source is on the mount

    QProcess daemon;
    daemon.setStandardErrorFile(dir.filePath("tidewelld.log"));
    QElapsedTimer started;
    started.start();
    daemon.start(QCoreApplication::applicationDirPath() + "/tidewelld",
                 {"--config", dir.filePath("tidewell.ini")});
    std::vector<std::unique_ptr<QProcess>> recorders, rippers;
    for (int i = 0; format.copy && i < ffmpegs; ++i) {
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->start("ffmpeg",
                                {"-nostdin", "-loglevel", "error", "-i", url, "-c", "copy", "-f",
                                 "mp3", "-y", dir.filePath(QStringLiteral("copy%1.mp3").arg(i))});
        rippers.push_back(std::make_unique<QProcess>());
        rippers.back()->start("streamripper",
                              {url, "-d", dir.filePath(QStringLiteral("ripper%1").arg(i)), "-a",
                               "-A", "-s", "--quiet"});
    }
    for (int i = 0; format.record && !format.copy && i < ffmpegs; ++i) {
        recorders.push_back(std::make_unique<QProcess>());
        recorders.back()->start(
            "ffmpeg", {"-nostdin", "-loglevel", "error", "-i", url, "-ar",
                       QString::number(format.rate), "-ac", QString::number(format.channels),
                       "-c:a", "libmp3lame", "-b:a", QStringLiteral("%1k").arg(format.kbps),
                       "-compression_level", QString::number(kLameQuality), "-f", "mp3", "-y",
                       dir.filePath(QStringLiteral("ffmpeg%1.mp3").arg(i))});
    }
    if (!daemon.waitForStarted()) {
        std::fprintf(stderr, "tidewelld did not start\n");
        return 1;
    }
    // Every station connects and starts its file.
    const StartUp startUp = waitForStations(dir.filePath("tidewelld.log"), count, started);
    waitForFiles(root, format.record ? count : 0);
    const QHash<QString, qint64> bytesBefore = stationBytes(root);

    const qint64 pid = daemon.processId();
    const double cpuStart = processCpu(pid);
    double ffmpegStart = 0, ripperStart = 0;
    for (const auto& r : recorders)
        ffmpegStart += processCpu(r->processId());
    for (const auto& r : rippers)
        ripperStart += processCpu(r->processId());
    const auto [busyStart, totalStart] = machineTime();
    QProcess wrk;
    if (webPort)
        wrk.start("wrk", {"-c", "32", "-t", "2", "-d", "20s", "--latency",
                          QStringLiteral("http://127.0.0.1:%1/").arg(webPort)});
    QProcess perf;
    if (options.contains("perf"))
        perf.start("perf", {"record", "-F", "199", "-p", QString::number(pid), "-o",
                            dir.filePath("perf.data"), "--", "sleep", QString::number(seconds)});
    QElapsedTimer timer;
    timer.start();
    std::vector<double> memory;
    while (timer.elapsed() < seconds * 1000) {
        memory.push_back(residentMiB(pid));
        QTest::qWait(10000);
    }
    const double wall = timer.elapsed() / 1000.0;
    const QHash<QString, qint64> bytesAfter = stationBytes(root);
    const double cpu = processCpu(pid) - cpuStart;
    double ffmpegCpu = -ffmpegStart;
    for (const auto& r : recorders)
        ffmpegCpu += processCpu(r->processId());
    double ripperCpu = -ripperStart;
    for (const auto& r : rippers)
        ripperCpu += processCpu(r->processId());
    const auto [busyEnd, totalEnd] = machineTime();
    wrk.waitForFinished(30000);
    perf.waitForFinished(60000);
    for (const auto* list : {&recorders, &rippers})
        for (const auto& r : *list) {
            r->terminate();
            r->waitForFinished(10000);
        }
    daemon.terminate();
    daemon.waitForFinished(30000);

    // At a constant bit rate the bytes a file grew by are the audio it took in: in real
    // time that is the wall time measured.
    int off = 0;
    double worst = 0;
    for (auto it = bytesAfter.begin(); it != bytesAfter.end(); ++it) {
        const double audio =
            (it.value() - bytesBefore.value(it.key())) * 8.0 / (format.kbps * 1000);
        if (std::abs(audio - wall) > std::abs(worst))
            worst = audio - wall;
        off += std::abs(audio - wall) > 2.0;
    }
    int files = 0, untagged = 0;
    for (const QString& file : recordings(root)) {
        ++files;
        untagged += !endsWithTag(file);
    }
    const double hours = wall / 3600.0;
    const double ours = cpu / count / hours;
    const double theirs = recorders.empty() ? 0 : ffmpegCpu / double(recorders.size()) / hours;
    std::printf("%d stations, %s, %s, measured %.0f s, LAME quality %d\n", count, qPrintable(name),
                audio.isEmpty() ? "sine" : "program-like audio", wall, kLameQuality);
    if (startUp.seconds < 0)
        std::printf("start-up:  not all stations online within a minute; %d had an error\n",
                    startUp.errors);
    else
        std::printf("start-up:  all %d online %.1f s after the start; %d had an error before\n",
                    count, startUp.seconds, startUp.errors);
    std::printf("tidewelld: %.1f CPU s per station-hour, %.0f %% of one core\n", ours,
                100.0 * cpu / wall);
    if (options.contains("perf")) {
        const double coded = perfShare(dir.filePath("perf.data"), {"libmp3lame", "libavcodec"});
        if (coded < 0)
            std::printf("perf:      no report\n");
        else
            std::printf("perf:      %.0f %% in LAME and the MP3 decoder; %.2f CPU s per "
                        "station-hour outside them\n",
                        100.0 * coded, ours * (1.0 - coded));
    }
    const int cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    if (!recorders.empty())
        std::printf("ffmpeg:    %.1f CPU s per station-hour; ratio %.2f; %d cores fit %.0f "
                    "ffmpeg recorders, %.0f stations at tidewelld's cost\n",
                    theirs, ours / theirs, cores, cores * 3600.0 / theirs, cores * 3600.0 / ours);
    if (!rippers.empty()) {
        const double ripper = ripperCpu / double(rippers.size()) / hours;
        std::printf("streamripper: %.1f CPU s per station-hour; ratio %.2f\n", ripper,
                    ours / ripper);
    }
    std::printf("machine:   %.0f %% busy\n",
                100.0 * (busyEnd - busyStart) / (totalEnd - totalStart));
    // After the first minute the memory should stay flat.
    const auto settled = memory.begin() + std::min<size_t>(6, memory.size() - 1);
    const auto [low, high] = std::minmax_element(settled, memory.end());
    std::printf("memory:    %.0f MiB after the first minute, %.0f to %.0f MiB later "
                "(%.2f MiB per station)\n",
                *settled, *low, *high, *high / count);
    if (webPort)
        printWrk(QString::fromUtf8(wrk.readAllStandardOutput()));
    if (format.record)
        std::printf("files:     %d, %d without their tag; %d of %d recorded more or less than the "
                    "wall time +-2 s (worst %+.1f s of audio): %d in real time\n",
                    files, untagged, off, int(bytesAfter.size()), worst,
                    int(bytesAfter.size()) - off);
    return format.record && (off > 0 || untagged > 0 || bytesAfter.size() < count) ? 3 : 0;
}
