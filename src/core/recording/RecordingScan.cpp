#include "recording/RecordingScan.h"

#include "recording/ContainerFacts.h"
#include "recording/SavedFileKey.h"
#include "settings/IniFile.h"
#include "settings/StationConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// For file systems whose folders do not tell the kind of their entries.
unsigned char typeOf(DIR* dir, const char* name) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
}

// Every file up to `depth` folders below `folder` (ending in "/") that the names match;
// links are not followed.
void walk(const QString& folder, int depth, const RecordingNamePattern& names,
          QList<std::pair<QString, QDateTime>>* found) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name == u'.' || name == QLatin1String(".."))
            continue;
        const QString path = folder + name;
        const unsigned char type = e->d_type != DT_UNKNOWN ? e->d_type : typeOf(dir, e->d_name);
        if (type == DT_DIR && depth > 0) {
            walk(path + u'/', depth - 1, names, found);
        } else if (type == DT_REG) {
            QDateTime opened;
            if (names.Matches(path, &opened))
                found->append({path, opened});
        }
    }
    ::closedir(dir);
}

} // namespace

ListedRecordings ReadListedRecordings(const QString& savedFilesList) {
    ListedRecordings listed;
    const IniDocument doc = IniFile(savedFilesList).load();
    const QStringList sections = doc.sections();
    for (const IniDocument::Entry& e : doc.entries()) {
        const int number = e.section < 0 ? -1 : StationSectionNumber(sections[e.section]);
        QDateTime opened;
        if (number >= 0 && !e.value.isEmpty() && FullTime(QString::fromLatin1(e.key), &opened))
            listed[number].append({QString::fromUtf8(e.value), opened});
    }
    return listed;
}

namespace {

// A file kept as broadcast in its stream's own container, when libavformat can read it.
std::optional<RecordingEntry> containerEntry(const QString& path, const QDateTime& opened) {
    const std::optional<ContainerFacts> facts = ReadContainerFacts(path);
    if (!facts)
        return std::nullopt;
    RecordingEntry e;
    e.Path = path;
    e.Kind = RecordingKindOf(path);
    e.Bytes = facts->bytes;
    // The recorder puts the closing time into the tag when it closes the file; where the
    // container does not know the length (ADTS, FLAC), that is closer than an estimate
    // from the bit rate.
    const bool closed = facts->tagStart.isValid() && facts->tagEnd > facts->tagStart;
    const bool known = facts->durationMs >= 0 && !facts->estimated;
    e.LengthMs = known    ? facts->durationMs
                 : closed ? facts->tagStart.msecsTo(facts->tagEnd)
                          : std::max<qint64>(facts->durationMs, 0);
    e.StartMs = facts->tagStart.isValid() ? facts->tagStart.toMSecsSinceEpoch()
                : opened.isValid()
                    ? opened.toMSecsSinceEpoch()
                    : QFileInfo(path).lastModified().toMSecsSinceEpoch() - e.LengthMs;
    e.EndMs = closed ? facts->tagEnd.toMSecsSinceEpoch() : e.StartMs + e.LengthMs;
    e.Start = LocalTime::Of(e.StartMs);
    e.End = LocalTime::Of(e.EndMs);
    return e;
}

} // namespace

std::optional<RecordingEntry> EntryOfFile(const QString& path, const QDateTime& opened) {
    if (RecordingKindOf(path) != RecordingKind::Mp3)
        return containerEntry(path, opened);
    // Without an MPEG frame it is no recording, whatever its name or the list say.
    const std::optional<AudioFileFacts> facts = ReadAudioFileFacts(path);
    if (!facts || !facts->format)
        return std::nullopt;
    RecordingEntry e;
    e.Path = path;
    e.Bytes = facts->bytes;
    e.AudioEnd = facts->audioEnd;
    e.FirstFrame = facts->firstFrame;
    e.Format = facts->format;
    // The tag was written by the recorder itself; a name or a list key may be coarser.
    const qint64 duration = e.DurationMs();
    e.StartMs = facts->tagStart.isValid() ? facts->tagStart.toMSecsSinceEpoch()
                : opened.isValid()        ? opened.toMSecsSinceEpoch()
                                          : facts->modified.toMSecsSinceEpoch() - duration;
    e.EndMs = facts->tagEnd.isValid() ? facts->tagEnd.toMSecsSinceEpoch() : e.StartMs + duration;
    e.Start = LocalTime::Of(e.StartMs);
    e.End = LocalTime::Of(e.EndMs);
    return e;
}

std::vector<RecordingEntry> ScanRecordings(const RecordingNamePattern& names,
                                           const QList<std::pair<QString, QDateTime>>& listed) {
    QList<std::pair<QString, QDateTime>> found;
    walk(names.Base(), names.Depth(), names, &found);
    QSet<QString> seen;
    for (const auto& [path, opened] : found)
        seen.insert(path);
    for (const auto& item : listed)
        if (!seen.contains(item.first)) {
            seen.insert(item.first);
            found.append(item);
        }
    std::vector<RecordingEntry> entries;
    entries.reserve(size_t(found.size()));
    for (const auto& [path, opened] : found)
        if (std::optional<RecordingEntry> e = EntryOfFile(path, opened))
            entries.push_back(std::move(*e));
    return entries;
}
