#pragma once

#include <QString>

#include <utility>

// The stations' recording format; `record` false: connected, not recorded; `copy`: kept
// as broadcast.
struct BenchFormat {
    int rate, channels, kbps;
    bool record;
    bool copy = false;
};

// A settings file with `count` stations on `url`, started as they start with the program.
void writeSettings(const QString& file, const QString& root, const QString& url, int count,
                   const BenchFormat& f, quint16 webPort);

// What the benchmarks measure processes and the machine with, from /proc.
double processCpu(qint64 pid);  // user and system seconds
double residentMiB(qint64 pid); // resident memory
// Busy and total time of all cores.
std::pair<double, double> machineTime();
quint16 freePort();
// Ten minutes of program-like audio (chords, melody, pink-noise hi-hats) as a 128 kbit/s
// 44.1 kHz stereo MP3, made once and kept in the temporary folder; empty when ffmpeg
// failed. LAME spends about 1.7 times what a sine costs on it, as on real programmes.
QString programAudio();
// The share (0..1) of the samples perf recorded in `perfData` that fell in shared objects
// whose name starts with one of `prefixes`; -1 when perf gave no report.
double perfShare(const QString& perfData, const QStringList& prefixes);
