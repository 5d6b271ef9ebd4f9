/*
 * Counts, per file keyed by device and inode, how many of this process's descriptors are entered
 * for recording. Add and Remove stat an open descriptor and adjust that count, and Holds stats a
 * path and looks for the same pair. One recursive mutex guards the table, so work run under Locked
 * may call Holds again.
 */
#include "recording/OpenRecordings.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>

namespace {

using FileId = std::pair<quint64, quint64>; // device, inode

QHash<FileId, int> open; // how many descriptors of this process record into each file

FileId idOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

std::recursive_mutex& OpenRecordings::mutex() {
    static std::recursive_mutex m;
    return m;
}

void OpenRecordings::Add(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    const std::lock_guard lock(mutex());
    ++open[idOf(st)];
}

void OpenRecordings::Remove(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return;
    const std::lock_guard lock(mutex());
    const auto it = open.find(idOf(st));
    // A count that reaches zero drops the key, so Holds turns false once every Add has its Remove;
    // a Remove with no Add does nothing.
    if (it != open.end() && --it.value() <= 0)
        open.erase(it);
}

bool OpenRecordings::Holds(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const std::lock_guard lock(mutex());
    return open.contains(idOf(st));
}
