/*
 * Keeps the saved-files list on a single worker strand. AddFile queues recordings in pending_ and
 * moves the write and pass ticks, and Work_With_SavedFiles, called with the current tick, posts a
 * write or a retention pass once those ticks are reached. Each posted job takes the queue with it,
 * reloads the INI file, merges in entries an earlier failed read or save left in unwritten_, and
 * saves at most once. RecAddFiles, Clear_Files and EraseFiles wait for the strand, and a pass
 * reports each dropped entry through OnDropped.
 */
#include "recording/SavedFiles.h"

#include "base/Logging.h"
#include "recording/FolderCleanup.h"
#include "recording/OpenRecordings.h"
#include "recording/RetentionPass.h"
#include "recording/SavedFileKey.h"
#include "settings/StationConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#include <utility>

namespace {

constexpr quint64 kWriteDelay = 1000;
// An add brings the next pass close, so entries whose paths were just listed again are soon
// dropped.
constexpr quint64 kPassDelayAfterAdd = 2000;
constexpr quint64 kFirstPassDelay = 10000;
constexpr quint64 kPassInterval = 60000;

const QString kSectionPrefix = QStringLiteral("Channel");

QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

// Deletes the entry's file and the folders that leaves empty; false while the file stays.
bool deleteEntry(const QString& path, const QString& root) {
    if (path.isEmpty())
        return true;
    if (!OpenRecordings::Locked(
            [&] { return !OpenRecordings::Holds(path) && TryDeleteFile(path); }))
        return false;
    TryRemoveDir(folderOf(path), root);
    return true;
}

} // namespace

SavedFiles::SavedFiles(QString listFileName, std::function<int(int)> daysOf, quint64 creationTick)
    : NextSavedFilesPass(creationTick + kFirstPassDelay), list_(std::move(listFileName)),
      daysOf_(std::move(daysOf)) {}

void SavedFiles::AddFile(int number, const QString& fileName, quint64 nowTick,
                         const QDateTime& now) {
    // Channel is a quint8, so numbers outside 0..255 cannot be stored and are ignored.
    if (number < 0 || number > 255 || fileName.isEmpty())
        return;
    pending_.append({static_cast<quint8>(number), now, fileName});
    // Every add pushes the write later: adds every 500 ticks keep moving it, and it happens 1000
    // ticks after the last one.
    NextSavedFilesWrite = nowTick + kWriteDelay;
    NextSavedFilesPass = nowTick + kPassDelayAfterAdd;
}

QList<TClearFiles> SavedFiles::takePending() {
    // The taken entries travel with whichever job took them, so no separate write is left due.
    NextSavedFilesWrite = 0;
    return std::exchange(pending_, {});
}

QHash<int, int> SavedFiles::daysSnapshot() const {
    QHash<int, int> days;
    // daysOf_ is called here on the caller's thread; the worker gets this copy for every number
    // AddFile accepts.
    for (int number = 0; number <= 255; ++number)
        days.insert(number, daysOf_(number));
    return days;
}

void SavedFiles::RecAddFiles() {
    postWrite();
    worker_->Wait();
}

void SavedFiles::postWrite() {
    // takePending runs on the caller's thread when the job is built, not on the worker.
    worker_->Post([this, entries = takePending()]() mutable {
        IniDocument doc;
        if (loadWith(&entries, &doc) && !entries.isEmpty())
            store(doc, entries);
    });
}

void SavedFiles::Work_With_SavedFiles(quint64 nowTick, const QDateTime& now, bool remEmpDir,
                                      const QString& root) {
    if (NextSavedFilesWrite > 0 && nowTick >= NextSavedFilesWrite)
        postWrite();
    // Strictly after the pass tick, and each pass sets the next one kPassInterval later.
    if (nowTick <= NextSavedFilesPass)
        return;
    postPass(nowTick, now, root);
    // Without a root the sweep would start at the top of the file system.
    if (!remEmpDir || root.isEmpty())
        return;
    // The refusal is logged once, however many passes meet it.
    if (const QString refusal = SweepRefusal(root); !refusal.isEmpty()) {
        if (!sweepRefusalLogged_)
            qCWarning(lcFiles).noquote() << "Empty folders are not removed:" << refusal;
        sweepRefusalLogged_ = true;
        return;
    }
    worker_->Post([folder = root + u'/'] { RemoveEmpryDir_Exec(folder); });
}

bool SavedFiles::Clear_Files(quint64 nowTick, const QDateTime& now, const QString& root) {
    postPass(nowTick, now, root);
    worker_->Wait();
    // lastPassRemoved_ is written on the worker, so it is read only after the wait.
    return lastPassRemoved_;
}

void SavedFiles::postPass(quint64 nowTick, const QDateTime& now, const QString& root) {
    NextSavedFilesPass = nowTick + kPassInterval;
    worker_->Post([this, entries = takePending(), days = daysSnapshot(), now, root]() mutable {
        // Reset first, so a list that cannot be read reports that nothing went.
        lastPassRemoved_ = false;
        IniDocument doc;
        if (!loadWith(&entries, &doc))
            return;
        const QList<qsizetype> gone =
            RetentionPass([&days](int n) { return days.value(n, -1); }, now, root).Run(doc);
        // Before removeLines, since the line numbers refer to the document as it was loaded.
        tellDropped(doc, gone);
        doc.removeLines(gone);
        // Saved only when something changed, so a pass with nothing to do leaves the file
        // untouched.
        if (!gone.isEmpty() || !entries.isEmpty())
            store(doc, entries);
        lastPassRemoved_ = !gone.isEmpty();
    });
}

void SavedFiles::tellDropped(const IniDocument& doc, const QList<qsizetype>& lines) const {
    if (!OnDropped || lines.isEmpty())
        return;
    const QSet<qsizetype> dropped(lines.begin(), lines.end());
    const QStringList sections = doc.sections();
    for (const IniDocument::Entry& e : doc.entries())
        if (dropped.contains(e.line))
            OnDropped(StationSectionNumber(sections[e.section]), QString::fromUtf8(e.value));
}

void SavedFiles::EraseFiles(int number, bool deleteFiles, const QString& root) {
    worker_->Post([this, entries = takePending(), number, deleteFiles, root]() mutable {
        IniDocument doc;
        if (!loadWith(&entries, &doc))
            return;
        if (deleteFiles) {
            const QStringList sections = doc.sections();
            for (const IniDocument::Entry& e : doc.entries())
                if (e.section >= 0 && StationSectionNumber(sections[e.section]) == number &&
                    KeyStamp(e.key) >= 0 && !e.value.isEmpty())
                    deleteEntry(QString::fromUtf8(e.value), root);
        }
        // Entries are erased even when deleteEntry left their file in place, for example one still
        // being recorded into.
        EraseStationSections(doc, number);
        store(doc, entries);
    });
    worker_->Wait();
}

bool SavedFiles::loadWith(QList<TClearFiles>* entries, IniDocument* doc) {
    *entries = std::exchange(unwritten_, {}) + *entries;
    bool readable = true;
    *doc = list_.load(&readable);
    if (!readable) {
        // Both the old and the new entries wait for the next job, so a list that cannot be read
        // loses none of them.
        unwritten_ = *entries;
        return false;
    }
    QList<IniDocument::Assignment> values;
    for (const TClearFiles& entry : std::as_const(*entries))
        values.append({kSectionPrefix + QString::number(entry.Channel), SavedFileKey(entry.Time),
                       entry.FileName});
    doc->writeStrings(values);
    return true;
}

void SavedFiles::store(const IniDocument& doc, const QList<TClearFiles>& entries) {
    // Entries that could not be written go with the next write rather than being lost.
    if (!list_.save(doc))
        unwritten_ = entries;
}
