#pragma once

#include "base/WorkerPool.h"
#include "recording/RecordingEntry.h"
#include "recording/RecordingScan.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One station's recordings as the index last published them.
struct StationRecordings {
    bool Complete = false;               // the search of the disk is done
    std::vector<RecordingEntry> Entries; // by opening time

    // The name a request gives one of the entries: its opening time, "yyyyMMdd-HHmmss",
    // with "-2", "-3" for further files of the same name.
    QString IdOf(const RecordingEntry& entry) const;
    const RecordingEntry* Find(const QString& id) const;
};

// Which recordings each station has, for the web page: found on the disk once (its
// files by the template, and those the saved-files list holds for it), then kept up
// to date by the recorders, so that no request searches the disk. The search and every
// update run on the index's own thread; readers on any thread get immutable lists.
class RecordingIndex {
public:
    // Where the stations record: the root, the template, the saved-files list, and
    // each station's number and folder.
    struct Layout {
        QString root, tmpl, savedFiles;
        QList<std::pair<int, QString>> folders;
        bool operator==(const Layout&) const = default;
    };

    RecordingIndex() = default;
    RecordingIndex(const RecordingIndex&) = delete;
    RecordingIndex& operator=(const RecordingIndex&) = delete;

    // Main thread. A station new to the layout, or all of them when the root or the
    // template changed, is searched for anew; a station gone is forgotten.
    void Follow(const Layout& layout);
    // From the recorders, on the main thread: a file opened, the time its audio from
    // a point on was heard, a file closed with its tag.
    void Opened(int number, const QString& path, const QDateTime& openedAt);
    void Synced(int number, const QString& path, const AudioSync& sync);
    void Closed(int number, const QString& path);
    // A recording deleted (retention); any thread.
    void Deleted(int number, const QString& path);

    // Any thread; null for a station the index does not follow.
    std::shared_ptr<const StationRecordings> Of(int number) const;
    // Returns once everything handed to the index's thread is done.
    void Wait() { strand_->Wait(); }

private:
    void scan(int number, const RecordingNamePattern& names);
    // A station's list changed into a new one, which is published.
    void change(int number, const std::function<void(StationRecordings&)>& edit);

    Layout followed_; // main thread
    // The index's thread: what it last published, and the saved-files list while it searches.
    QHash<int, std::shared_ptr<const StationRecordings>> stations_;
    ListedRecordings listed_;
    mutable std::mutex mutex_; // published_
    QHash<int, std::shared_ptr<const StationRecordings>> published_;
    // Last: the thread ends, running what was posted, before the members it uses go.
    WorkerPool thread_{1};
    std::shared_ptr<Strand> strand_ = thread_.NewStrand();
};
