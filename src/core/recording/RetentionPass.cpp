#include "recording/RetentionPass.h"

#include "recording/FolderCleanup.h"
#include "recording/OpenRecordings.h"
#include "recording/SavedFileKey.h"
#include "settings/StationConfig.h"

#include <QFileInfo>

#include <limits>

namespace {

constexpr qint64 kNever = -1;

} // namespace

RetentionPass::RetentionPass(std::function<int(int)> daysOf, const QDateTime& now, QString root)
    : daysOf_(std::move(daysOf)), now_(now), root_(std::move(root)) {}

// Entries opened at or before the returned stamp are old enough. A number of days
// reaching before the first time a key can hold means "never".
qint64 RetentionPass::cutoff(int days) {
    const auto known = cutoffs_.constFind(days);
    if (known != cutoffs_.constEnd())
        return *known;
    // On the date alone: QDateTime's own day arithmetic wraps around for huge numbers.
    const QDate date = now_.date().addDays(-qint64(days));
    qint64 stamp = kNever;
    if (date.isValid() && date.year() >= 2000)
        stamp = date.year() > 2099 ? std::numeric_limits<qint64>::max()
                                   : TimeStamp(QDateTime(date, now_.time()));
    cutoffs_.insert(days, stamp);
    return stamp;
}

QList<qsizetype> RetentionPass::Run(const IniDocument& doc) {
    QList<int> days; // per section; below 1 for sections not acted on
    QList<bool> numbered;
    for (const QString& name : doc.sections()) {
        const int number = StationSectionNumber(name);
        numbered << (number >= 0);
        days << (number < 0 ? -1 : daysOf_(number));
    }
    const QList<IniDocument::Entry> entries = doc.entries();
    QList<qint64> stamps(entries.size(), -1);
    QHash<QByteArray, qint64> newest; // the latest opening listed for each path
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const IniDocument::Entry& e = entries[i];
        if (e.section < 0 || !numbered[e.section])
            continue;
        stamps[i] = KeyStamp(e.key);
        if (stamps[i] >= 0 && !e.value.isEmpty()) {
            qint64& latest = newest[e.value];
            latest = std::max(latest, stamps[i]);
        }
    }
    QList<qsizetype> gone;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const IniDocument::Entry& e = entries[i];
        if (stamps[i] < 0 || days[e.section] < 1)
            continue;
        const bool recordedAgain = !e.value.isEmpty() && newest.value(e.value) > stamps[i];
        if (recordedAgain ||
            (stamps[i] <= cutoff(days[e.section]) &&
             removeAged(QString::fromLatin1(e.key), QString::fromUtf8(e.value), days[e.section])))
            gone << e.line;
    }
    return gone;
}

// True when the entry can go: its file is deleted or already gone.
bool RetentionPass::removeAged(const QString& key, const QString& path, int days) const {
    if (path.isEmpty())
        return true;
    const bool gone = OpenRecordings::Locked([&] {
        const QFileInfo info(path);
        if (info.exists()) {
            if (OpenRecordings::Holds(path))
                return false;
            // Written after its entry aged (touched, tagged, restored): it is old only once its
            // own time is, and stays listed until then.
            QDateTime opened;
            const QDateTime modified = info.lastModified();
            if (info.isFile() && FullTime(key, &opened) &&
                modified > QDateTime(opened.date().addDays(days), opened.time()) &&
                modified > QDateTime(now_.date().addDays(-days), now_.time()))
                return false;
        }
        return TryDeleteFile(path);
    });
    if (gone)
        TryRemoveDir(path.left(path.lastIndexOf(u'/') + 1), root_);
    return gone;
}
