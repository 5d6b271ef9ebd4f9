#include "recording/RecordingIndex.h"

#include "recording/OpenRecordings.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

QString idOf(qint64 startMs) {
    return QDateTime::fromMSecsSinceEpoch(startMs).toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

RecordingEntry* byPath(std::vector<RecordingEntry>& entries, const QString& path) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const RecordingEntry& e) { return e.Path == path; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

const RecordingEntry* StationRecordings::Find(const QString& id) const {
    const auto it = std::find_if(Entries.begin(), Entries.end(),
                                 [&](const RecordingEntry& e) { return e.Id == id; });
    return it == Entries.end() ? nullptr : &*it;
}

void RecordingIndex::Follow(const Layout& layout) {
    if (layout == followed_)
        return;
    const bool everything = layout.root != followed_.root || layout.tmpl != followed_.tmpl ||
                            layout.savedFiles != followed_.savedFiles;
    QHash<int, QString> before;
    for (const auto& [number, folder] : followed_.folders)
        before.insert(number, folder);
    QList<std::pair<int, QString>> searched;
    for (const auto& [number, folder] : layout.folders)
        if (everything || before.value(number, QStringLiteral("\n")) != folder)
            searched.append({number, folder});
    for (const auto& [number, folder] : layout.folders)
        before.remove(number);
    followed_ = layout;
    strand_->Post([this, gone = before.keys(), searched, list = layout.savedFiles] {
        for (const int number : gone) {
            stations_.remove(number);
            const std::lock_guard lock(mutex_);
            published_.remove(number);
        }
        for (const auto& item : searched)
            stations_[item.first].complete = false;
        if (!searched.isEmpty())
            listed_ = ReadListedRecordings(list);
    });
    // One station at a time, so that the recorders' reports do not wait for them all.
    for (const auto& [number, folder] : searched)
        strand_->Post([this, number, folder, root = layout.root, tmpl = layout.tmpl] {
            scan(number, RecordingNamePattern(root, tmpl, folder));
        });
    strand_->Post([this] { listed_.clear(); });
}

void RecordingIndex::scan(int number, const RecordingNamePattern& names) {
    const auto station = stations_.find(number);
    if (station == stations_.end())
        return;
    std::vector<RecordingEntry> found = ScanRecordings(names, listed_.value(number));
    // What this run recorded is known better from the recorder.
    QSet<QString> own;
    for (RecordingEntry& e : station->entries)
        if (e.ThisRun) {
            own.insert(e.Path);
            found.push_back(std::move(e));
        }
    std::erase_if(found,
                  [&](const RecordingEntry& e) { return !e.ThisRun && own.contains(e.Path); });
    for (RecordingEntry& e : found) {
        e.Id = idOf(e.StartMs);
        // A file without its tag is still being written when this process holds it.
        e.Recording = e.Recording || (e.AudioEnd == e.Bytes && OpenRecordings::Holds(e.Path));
    }
    station->entries = std::move(found);
    station->complete = true;
    publish(number, *station);
}

void RecordingIndex::change(int number,
                            const std::function<void(std::vector<RecordingEntry>&)>& edit) {
    const auto station = stations_.find(number);
    if (station == stations_.end())
        return;
    edit(station->entries);
    publish(number, *station);
}

void RecordingIndex::publish(int number, const Station& station) {
    auto recordings = std::make_shared<StationRecordings>();
    recordings->Complete = station.complete;
    recordings->Entries = station.entries;
    std::vector<RecordingEntry>& entries = recordings->Entries;
    std::sort(entries.begin(), entries.end(), [](const RecordingEntry& a, const RecordingEntry& b) {
        return std::tie(a.StartMs, a.Path) < std::tie(b.StartMs, b.Path);
    });
    // Files opened within the same second: "-2", "-3" after the later ones.
    int same = 1;
    for (size_t i = 1; i < entries.size(); ++i) {
        same = entries[i].Id == entries[i - 1].Id.left(15) ? same + 1 : 1;
        if (same > 1)
            entries[i].Id += u'-' + QString::number(same);
    }
    const std::lock_guard lock(mutex_);
    published_.insert(number, std::move(recordings));
}

void RecordingIndex::Opened(int number, const QString& path, const QDateTime& openedAt) {
    RecordingEntry e;
    e.Path = path;
    e.StartMs = openedAt.toMSecsSinceEpoch();
    e.Id = idOf(e.StartMs);
    e.Recording = true;
    e.ThisRun = true;
    strand_->Post([this, number, e] {
        change(number, [&](std::vector<RecordingEntry>& entries) {
            // The same name again replaced the file.
            std::erase_if(entries, [&](const RecordingEntry& old) { return old.Path == e.Path; });
            entries.push_back(e);
        });
    });
}

void RecordingIndex::Synced(int number, const QString& path, const AudioSync& sync) {
    strand_->Post([this, number, path, sync] {
        change(number, [&](std::vector<RecordingEntry>& entries) {
            if (RecordingEntry* e = byPath(entries, path))
                e->Syncs.append(sync);
        });
    });
}

void RecordingIndex::Closed(int number, const QString& path) {
    strand_->Post([this, number, path] {
        change(number, [&](std::vector<RecordingEntry>& entries) {
            RecordingEntry* e = byPath(entries, path);
            if (!e)
                return;
            const std::optional<RecordingEntry> now =
                EntryOfFile(path, QDateTime::fromMSecsSinceEpoch(e->StartMs));
            if (!now) { // removed: it never took any audio
                std::erase_if(entries, [&](const RecordingEntry& x) { return x.Path == path; });
                return;
            }
            e->Bytes = now->Bytes;
            e->AudioEnd = now->AudioEnd;
            e->FirstFrame = now->FirstFrame;
            e->Format = now->Format;
            e->EndMs = now->EndMs;
            e->Recording = false;
        });
    });
}

void RecordingIndex::Deleted(int number, const QString& path) {
    strand_->Post([this, number, path] {
        change(number, [&](std::vector<RecordingEntry>& entries) {
            if (!QFileInfo::exists(path))
                std::erase_if(entries, [&](const RecordingEntry& e) { return e.Path == path; });
        });
    });
}

std::shared_ptr<const StationRecordings> RecordingIndex::Of(int number) const {
    const std::lock_guard lock(mutex_);
    return published_.value(number);
}
