/*
 * Provides the helpers the benchmarks share: a settings file of identical stations, readings of a
 * process's CPU time and resident memory and of the whole machine's busy and total time from
 * /proc, a free local TCP port, the program-like MP3 (made once, then reused), and the share of
 * perf samples in chosen shared objects. Each /proc reader returns 0 when its file cannot be
 * opened, and callers take the difference of two readings.
 */
#include "BenchSupport.h"

#include "codec/LameDriver.h"
#include "codec/StreamCopyDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <unistd.h>

namespace {

// Converts kernel clock ticks to seconds with the ticks-per-second rate; e.g. 250 ticks at 100 per
// second give 2.5 s.
double ticksToSeconds(double ticks) {
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The Codec value: "0" for copy, otherwise the index of the Mp3Formats entry whose rate, channels
// and kbps all match `f`, or "-1" when none does.
QString formatIndex(const BenchFormat& f) {
    if (f.copy)
        return QStringLiteral("0");
    for (const Mp3Format& m : Mp3Formats())
        if (m.rate == f.rate && m.channels == f.channels && m.kbps == f.kbps)
            return QString::number(m.index);
    return QStringLiteral("-1");
}

} // namespace

void writeSettings(const QString& file, const QString& root, const QString& url, int count,
                   const BenchFormat& f, quint16 webPort) {
    QFile ini(file);
    ini.open(QIODevice::WriteOnly);
    // One [Settings] section, then one [ChannelN] section per station numbered from 0; Name and
    // FileDir are both S<i>, so each station records into a folder of its own.
    ini.write(
        QStringLiteral("[Settings]\nRoot=%1\nHTTPPort=%2\nAvailable=0\nFileNames=RR\\HH-NN-SS\n")
            .arg(root)
            .arg(webPort)
            .toUtf8());
    for (int i = 0; i < count; ++i)
        ini.write(QStringLiteral("[Channel%1]\nName=S%1\nFileDir=S%1\nURL=%2\nMode=%3\n"
                                 "Driver=%4\nCodec=%5\nBitrate=%6\nChannels=%7\n")
                      .arg(i)
                      .arg(url)
                      .arg(f.record ? 2 : 1)
                      .arg(f.copy ? StreamCopyName() : LameDriver().LongName(), formatIndex(f))
                      .arg(f.rate)
                      .arg(f.channels)
                      .toUtf8());
}

double processCpu(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may contain spaces, so fields are split after the last ')'
    // and the space after it; index 0 is then the state field, which makes 11 and 12 the user and
    // system ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return ticksToSeconds(fields.value(11).toDouble() + fields.value(12).toDouble());
}

double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

std::pair<double, double> machineTime() {
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {0, 0};
    // The first line holds the ticks of all cores together; index 0 is its "cpu" label, so the sum
    // starts at 1, and fields 4 and 5 (idle and iowait) count as not busy. Only the ratio of
    // differences is used, so ticks need no conversion.
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    double total = 0;
    for (int i = 1; i < f.size(); ++i)
        total += f[i].toDouble();
    const double idle = f.value(4).toDouble() + f.value(5).toDouble();
    return {total - idle, total};
}

quint16 freePort() {
    QTcpServer probe;
    // Port 0 lets the system pick an unused port; the probe closes when it is destroyed on return,
    // which frees the port for the caller to hand on.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString programAudio() {
    const QString file = QDir::temp().filePath(QStringLiteral("tidewell-bench-music.mp3"));
    // Any non-empty file left from an earlier run is reused as it is.
    if (QFileInfo(file).size() > 0)
        return file;
    const int status = QProcess::execute(
        QStringLiteral(TIDEWELL_SOURCE_DIR "/bench/music/make-music.sh"), {file, "600", "128k"});
    return status == 0 ? file : QString();
}

double perfShare(const QString& perfData, const QStringList& prefixes) {
    QProcess report;
    report.start(
        "perf", {"report", "-i", perfData, "--sort", "dso", "--stdio", "--percentage", "relative"});
    // Gives up after five minutes and reports -1.
    if (!report.waitForFinished(300000))
        return -1;
    // Multiline makes ^ match each line of the report, catching a percentage and the shared-object
    // name; "  42.10%  libmp3lame.so.0" with the prefix "libmp3lame" adds 0.421.
    static const QRegularExpression line(QStringLiteral("^\\s*([0-9.]+)%\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption);
    double share = 0;
    bool any = false;
    for (auto it = line.globalMatch(QString::fromUtf8(report.readAllStandardOutput()));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        any = true;
        for (const QString& prefix : prefixes)
            if (m.captured(2).startsWith(prefix))
                share += m.captured(1).toDouble() / 100.0;
    }
    // Without a single matching line, e.g. an empty report, the result is -1 rather than 0.
    return any ? share : -1;
}
