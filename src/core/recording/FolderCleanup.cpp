/*
 * Deletes recordings and prunes the empty folders they leave, keeping every removal inside the
 * recordings root. One path climbs from a folder towards the root, removing each parent while it
 * is empty. A recursive sweep walks down instead, staying on one device and never entering links,
 * and removes branches that hold nothing but empty folders and THUMBS.DB files. Path comparisons
 * are case-insensitive on Windows and case-sensitive elsewhere.
 */
#include "recording/FolderCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kThumbs = QStringLiteral("THUMBS.DB");

Qt::CaseSensitivity pathCase() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

bool isInside(const QString& folder, const QString& root) {
    if (folder.compare(root, pathCase()) == 0)
        return true;
    // The slash is added so that a root of "/rec" does not take in "/records".
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    return folder.startsWith(prefix, pathCase());
}

bool isThumbs(const QString& name) {
    return name.toUpper() == kThumbs;
}

void deleteThumbs(const QString& folder) {
    const QDir dir(folder);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files)
        if (isThumbs(name))
            QFile::remove(dir.filePath(name));
}

} // namespace

bool TryDeleteFile(const QString& path) {
    const QFileInfo info(path);
    // A dangling link does not exist but still counts, so it is removed rather than reported as
    // already gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Changing a link's permissions would change its target instead.
    if (!info.isSymLink()) {
        const QFileDevice::Permissions perms = info.permissions();
        // A file without owner write permission gets it first. If that fails, the file is reported
        // as not deleted.
        if (!(perms & QFileDevice::WriteOwner) &&
            !QFile::setPermissions(path, perms | QFileDevice::WriteOwner))
            return false;
    }
    return QFile::remove(path);
}

void TryRemoveDir(QString folder, const QString& root) {
    // An empty root would let the climb run anywhere, so nothing is removed.
    if (root.isEmpty())
        return;
    const QString top = QDir::cleanPath(root);
    QString current = QDir::cleanPath(folder);
    // Paths of one character, such as "/", are never removed.
    while (current.size() > 1 && isInside(current, top)) {
        deleteThumbs(current);
        // rmdir fails on a folder that still holds anything, and the first such failure ends the
        // climb.
        if (!QDir().rmdir(current))
            return;
        // The root itself may go when empty, but the climb never steps past it.
        if (current.compare(top, pathCase()) == 0)
            return;
        current = QFileInfo(current).path();
    }
}

namespace {

// The device of a folder itself (a link is not followed); 0 when it cannot be read.
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

bool sweep(const QString& folder, dev_t device) {
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Every sub-folder is visited even once this folder is known to stay, so that empty
    // branches beside recordings go in the same sweep. Links and other file systems
    // mounted below are never entered: they count as content.
    bool keep = false;
    QStringList thumbs;
    for (const QFileInfo& entry : entries) {
        // A folder on another device, such as a mount point, fails the device test and counts as
        // content.
        if (entry.isDir() && !entry.isSymLink() && deviceOf(entry.filePath()) == device) {
            if (!sweep(entry.filePath(), device))
                keep = true;
        } else if (entry.isFile() && !entry.isSymLink() && isThumbs(entry.fileName())) {
            thumbs << entry.filePath();
        } else {
            keep = true;
        }
    }
    // THUMBS.DB files are removed only once everything else in this folder is known to be gone.
    if (keep)
        return false;
    for (const QString& path : std::as_const(thumbs))
        if (!QFile::remove(path))
            return false;
    return QDir().rmdir(QDir::cleanPath(folder));
}

} // namespace

bool RemoveEmpryDir_Exec(const QString& folder) {
    const dev_t device = deviceOf(QDir::cleanPath(folder));
    // A device of 0 means the folder could not be read, and nothing is swept.
    return device != 0 && sweep(folder, device);
}

QString SweepRefusal(const QString& root) {
    // Resolving links and dots catches every spelling of "/" or the home folder. A root that does
    // not exist resolves to empty and is not refused.
    const QString path = QFileInfo(root).canonicalFilePath();
    if (path == QLatin1String("/"))
        return QStringLiteral("the recordings folder is the top of the file system");
    if (path == QFileInfo(QDir::homePath()).canonicalFilePath())
        return QStringLiteral("the recordings folder is the home folder");
    return QString();
}
