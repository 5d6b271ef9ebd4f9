/*
 * Keeps each station's list of recording entries, built on one worker strand and published to
 * readers as immutable shared lists under a mutex. Follow compares the new layout with the
 * followed one and posts work in order: it forgets gone stations and trims searched ones to this
 * run's files, then posts one scan per searched station, then clears the saved-files list. The
 * recorder callbacks post edits that apply only to stations already in stations_. Every edit goes
 * through change, which copies the old list, edits and re-sorts the copy, and publishes it, so a
 * list a reader got from Of never changes under it.
 */
#include "recording/RecordingIndex.h"

#include "recording/OpenRecordings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// A linear search by exact path; it returns null when no entry has that path. The pointer is good
// only until the vector changes.
RecordingEntry* byPath(std::vector<RecordingEntry>& entries, const QString& path) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const RecordingEntry& e) { return e.Path == path; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

// Files opened within the same second of the local clock share a name: the later ones
// get "-2", "-3". A second comes back only when the clocks go back, within a day.
QString StationRecordings::IdOf(const RecordingEntry& entry) const {
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    // Counts earlier entries that share this local start second. It walks back only while they
    // opened less than a day before. The entries are sorted by StartMs, so the walk can stop at
    // the first older one. `entry` must be an element of Entries, because its address is stepped
    // back toward Entries.data().
    int same = 1;
    for (const RecordingEntry* e = &entry;
         e != Entries.data() && (e - 1)->StartMs > entry.StartMs - kDayMs; --e)
        same += (e - 1)->Start == entry.Start ? 1 : 0;
    const QString name =
        entry.Start.Date().toString(u"yyyyMMdd") + u'-' + entry.Start.Time().toString(u"HHmmss");
    return same == 1 ? name : name + u'-' + QString::number(same);
}

const RecordingEntry* StationRecordings::Find(const QString& id) const {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{8})-(\\d{6})(?:-([2-9]|[1-9]\\d{1,5}))?$"));
    // Parses the name back into a local second, then returns the n-th entry in order with that
    // Start, where n is the suffix or 1. The pattern rejects a bare "-1", since the first file has
    // no suffix.
    const QRegularExpressionMatch m = form.match(id);
    const QDate date = QDate::fromString(m.captured(1), u"yyyyMMdd");
    const QTime time = QTime::fromString(m.captured(2), u"HHmmss");
    // A failed match leaves empty captures, so the date and time are invalid as well. The validity
    // checks also reject values such as month 13.
    if (!m.hasMatch() || !date.isValid() || !time.isValid())
        return nullptr;
    const LocalTime start{date.toJulianDay(), time.msecsSinceStartOfDay() / 1000};
    int same = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    for (const RecordingEntry& e : Entries)
        if (e.Start == start && --same == 0)
            return &e;
    return nullptr;
}

void RecordingIndex::Follow(const Layout& layout) {
    if (layout == followed_)
        return;
    // A new root, template or saved-files list renews the search of every station, since every
    // pattern or listed file may differ.
    const bool everything = layout.root != followed_.root || layout.tmpl != followed_.tmpl ||
                            layout.savedFiles != followed_.savedFiles;
    QHash<int, QString> before;
    for (const auto& [number, folder] : followed_.folders)
        before.insert(number, folder);
    QList<std::pair<int, QString>> searched;
    for (const auto& [number, folder] : layout.folders)
        if (everything || before.value(number, QStringLiteral("\n")) != folder)
            searched.append({number, folder});
    // What is left in `before` are the numbers the new layout dropped.
    for (const auto& [number, folder] : layout.folders)
        before.remove(number);
    // followed_ changes on the main thread at once; the posted work carries copies of what it
    // needs.
    followed_ = layout;
    strand_->Post([this, gone = before.keys(), searched, list = layout.savedFiles] {
        for (const int number : gone) {
            stations_.remove(number);
            const std::lock_guard lock(mutex_);
            published_.remove(number);
        }
        // Until it is searched anew, a station keeps what it had: this run's files.
        for (const auto& item : searched)
            change(item.first, [](StationRecordings& list) {
                // Complete stays false until this station's scan sets it again. This run's entries
                // stay, and the scan skips their paths.
                list.Complete = false;
                std::erase_if(list.Entries, [](const RecordingEntry& e) { return !e.ThisRun; });
            });
        // The scans posted below read listed_, which is filled here and cleared by the last post.
        if (!searched.isEmpty())
            listed_ = ReadListedRecordings(list);
    });
    // One station at a time, so that the recorders' reports do not wait for them all.
    for (const auto& [number, folder] : searched)
        strand_->Post([this, number, folder, root = layout.root, tmpl = layout.tmpl] {
            scan(number, RecordingNamePattern(root, tmpl, folder));
        });
    // Frees the saved-files list after the scans that were posted before it have used it.
    strand_->Post([this] { listed_.clear(); });
}

void RecordingIndex::scan(int number, const RecordingNamePattern& names) {
    // listed_.value gives an empty list for a station the saved-files list does not name.
    std::vector<RecordingEntry> found = ScanRecordings(names, listed_.value(number));
    change(number, [&](StationRecordings& list) {
        // What this run recorded is known better from the recorder.
        QSet<QString> own;
        for (const RecordingEntry& e : list.Entries)
            own.insert(e.Path);
        std::erase_if(found, [&](const RecordingEntry& e) { return own.contains(e.Path); });
        for (RecordingEntry& e : found) {
            // A file without its tag is still being written when this process holds it.
            e.Recording = e.AudioEnd == e.Bytes && OpenRecordings::Holds(e.Path);
            list.Entries.push_back(std::move(e));
        }
        list.Complete = true;
    });
}

void RecordingIndex::change(int number, const std::function<void(StationRecordings&)>& edit) {
    const auto station = stations_.constFind(number);
    // A station with no list yet starts from an empty one. Otherwise the published list is copied
    // and never edited in place, because readers may hold it.
    auto list = station == stations_.constEnd() || !*station
                    ? std::make_shared<StationRecordings>()
                    : std::make_shared<StationRecordings>(**station);
    edit(*list);
    list->Entries.shrink_to_fit();
    // Sorting by opening time, with ties broken by path, keeps IdOf's backward walk and its -2, -3
    // numbering stable across publishes.
    std::sort(list->Entries.begin(), list->Entries.end(),
              [](const RecordingEntry& a, const RecordingEntry& b) {
                  return std::tie(a.StartMs, a.Path) < std::tie(b.StartMs, b.Path);
              });
    stations_.insert(number, list);
    // stations_ is used only on the strand; the mutex guards only published_, which readers take
    // from any thread.
    const std::lock_guard lock(mutex_);
    published_.insert(number, std::move(list));
}

void RecordingIndex::Opened(int number, const QString& path, const QDateTime& openedAt) {
    // The entry is built on the calling thread. Bytes and the frame fields stay 0 until
    // WithSizeNow or Closed fills them.
    RecordingEntry e;
    e.Path = path;
    e.Kind = RecordingKindOf(path);
    e.StartMs = openedAt.toMSecsSinceEpoch();
    e.Start = LocalTime::Of(e.StartMs);
    e.Recording = true;
    e.ThisRun = true;
    strand_->Post([this, number, e] {
        // A station that Follow has not posted for, or has already dropped, is ignored. Synced and
        // Closed do the same.
        if (!stations_.contains(number))
            return;
        change(number, [&](StationRecordings& list) {
            // The same name again replaced the file.
            std::erase_if(list.Entries,
                          [&](const RecordingEntry& old) { return old.Path == e.Path; });
            list.Entries.push_back(e);
        });
    });
}

void RecordingIndex::Synced(int number, const QString& path, const AudioSync& sync) {
    strand_->Post([this, number, path, sync] {
        if (!stations_.contains(number))
            return;
        change(number, [&](StationRecordings& list) {
            // A sync for a path that is not in the list is dropped.
            if (RecordingEntry* e = byPath(list.Entries, path))
                e->Syncs.append(sync);
        });
    });
}

void RecordingIndex::Closed(int number, const QString& path) {
    strand_->Post([this, number, path] {
        if (!stations_.contains(number))
            return;
        change(number, [&](StationRecordings& list) {
            RecordingEntry* e = byPath(list.Entries, path);
            if (!e)
                return;
            // Rereads the file with its known opening time, so a file without a tag keeps its
            // StartMs. Path, Syncs and ThisRun stay from the old entry.
            const std::optional<RecordingEntry> now =
                EntryOfFile(path, QDateTime::fromMSecsSinceEpoch(e->StartMs));
            if (!now) { // removed: it never took any audio
                std::erase_if(list.Entries,
                              [&](const RecordingEntry& x) { return x.Path == path; });
                return;
            }
            e->Bytes = now->Bytes;
            e->AudioEnd = now->AudioEnd;
            e->FirstFrame = now->FirstFrame;
            e->Format = now->Format;
            e->LengthMs = now->LengthMs;
            e->EndMs = now->EndMs;
            e->End = now->End;
            e->Recording = false;
        });
    });
}

void RecordingIndex::Deleted(int number, const QString& path) {
    strand_->Post([this, number, path] {
        // The entry is removed only when the path is really gone, so a delete that failed leaves
        // the entry listed.
        if (stations_.contains(number) && !QFileInfo::exists(path))
            change(number, [&](StationRecordings& list) {
                std::erase_if(list.Entries,
                              [&](const RecordingEntry& e) { return e.Path == path; });
            });
    });
}

std::shared_ptr<const StationRecordings> RecordingIndex::Of(int number) const {
    const std::lock_guard lock(mutex_);
    // Returns null for a number that was never published. A returned list stays valid while it is
    // held, even after a newer one replaces it.
    return published_.value(number);
}
