#pragma once

#include <QDateTime>
#include <QString>

class RecordingIndex;
class TACM;
class TLanguage;
class WorkerPool;
struct TSettings;

// What a station needs from the program around it: texts, the event log, the mail
// queue, the operator's commands, the one-listener rule, and for recording the
// global settings, the clock, the codec catalogue, the saved-files list, the encoding
// threads, the disk guard and the index of recordings.
class StationHost {
public:
    virtual ~StationHost() = default;
    virtual TLanguage& Language() = 0;
    virtual void LogEvent(const QString& station, const QString& text) = 0;
    virtual void QueueNotice(const QString& bcc, const QString& subject, const QString& text) = 0;
    virtual void RunCommand(const QString& command) = 0;
    virtual void ListenShutup() = 0;
    virtual void WriteListenChannel(int number) = 0;
    virtual const TSettings& GlobalSettings() = 0;
    // Where recordings go when no root is set.
    virtual QString ProgramFolder() const = 0;
    // Local time; tests move it across an hour.
    virtual QDateTime Now() { return QDateTime::currentDateTime(); }
    // A recording that holds audio, for the saved-files list.
    virtual void AddFile(int number, const QString& fileName, const QDateTime& openedAt) = 0;
    // The codec catalogue stations choose their codec from; it outlives them.
    virtual const TACM& Catalogue() = 0;
    // The threads stations encode on.
    virtual WorkerPool& EncodingPool() = 0;
    // The station ("<number> (<name>)") that records into `fileName`, or has the first
    // claim on it, when station `number` is about to open it; empty when none.
    virtual QString RecorderOf(const QString& fileName, int number) = 0;
    // A write to a recording failed: the free space is looked at without waiting.
    virtual void CheckDiskSoon() = 0;
    // The index of recordings the web page offers, told of each file; none without it.
    virtual RecordingIndex* Recordings() { return nullptr; }
};
