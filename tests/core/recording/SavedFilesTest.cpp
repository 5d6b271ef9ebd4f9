/*
 * Exercises SavedFiles and its deletion helpers. SavedFiles keeps recordings in an INI list, with
 * one ChannelN section per station and one key per opening time naming the file. AddFile queues
 * entries and RecAddFiles writes them. Clear_Files deletes entries past their station's retention
 * in days, with their files and the folders they empty below the root, and EraseFiles drops a
 * whole station. Work_With_SavedFiles decides per tick whether to write or pass. Retention comes
 * from a callback over the days map, -1 for absent stations, and list writes are complete only
 * after Wait.
 */
#include "recording/SavedFiles.h"
#include "TestSupport.h"
#include "recording/FolderCleanup.h"
#include "recording/OpenRecordings.h"
#include "recording/SavedFileKey.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <climits>

namespace {

// Local-time stamp, the form FullTime below reads keys into.
QDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

const QDateTime kNow = At(2024, 6, 15, 12, 0, 0);

bool Exists(const QString& path) {
    return QFileInfo::exists(path);
}

// A recording written at `modified` (now when not given).
void WriteFile(const QString& path, const QDateTime& modified = QDateTime()) {
    // Creates the parent folders first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
    // Flushed before the time is set, so that data buffered until close cannot move the
    // modification time again.
    file.flush();
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// Puts a folder's permissions back however the test ends, so that it can be cleaned up.
struct PermissionGuard {
    QString path;
    // Read from path in its member initializer. This works because path is declared first and
    // aggregate initialization sets it before.
    QFileDevice::Permissions saved = QFile::permissions(path);
    ~PermissionGuard() { QFile::setPermissions(path, saved); }
};

void MakeReadOnlyFolder(const QString& path) {
    // Read and enter only: without write permission nothing inside can be removed.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
}

class SavedFilesTest : public ::testing::Test {
protected:
    TestFolder folder;
    QString root = folder.path("rec");
    QMap<int, int> days;
    // The callback answers -1 for stations without an entry in days. 5000 is the start tick, and
    // the first pass is due 10000 later, at 15000.
    SavedFiles files{folder.path("tidewell.files"), [this](int n) { return days.value(n, -1); },
                     5000};

    // A real recording under the root, entered in the list file as opened at `opened`
    // and last written a minute later.
    QString Listed(const QString& section, const QDateTime& opened, const QString& relPath) {
        const QString path = root + "/" + relPath;
        WriteFile(path, opened.addSecs(60));
        ListRaw(section, SavedFileKey(opened), path);
        return path;
    }
    void ListRaw(const QString& section, const QString& key, const QString& value) {
        // Written straight into the list file, past SavedFiles, so keys and sections can be ones
        // AddFile would never produce.
        EXPECT_TRUE(IniFile(files.ListName()).edit([&](IniDocument& doc) {
            doc.writeString(section, key, value);
        }));
    }
    // Waits first, since the worker may still be writing.
    IniDocument List() {
        files.Wait();
        return IniFile(files.ListName()).load();
    }
    // One main tick; then waits for what it handed to the list's worker.
    void Work(quint64 nowTick, bool remEmpDir = false) {
        // The wall clock is always kNow; only the tick moves.
        files.Work_With_SavedFiles(nowTick, kNow, remEmpDir, root);
        files.Wait();
    }
};

} // namespace

TEST_F(SavedFilesTest, ListFileHoldsOneKeyPerOpeningTimeUnderTheStationSection) {
    files.AddFile(7, root + "/a.mp3", 100000, At(2024, 3, 5, 17, 8, 9));
    files.AddFile(12, root + "/b.mp3", 100000, At(2009, 11, 30, 0, 0, 1));
    // Entries wait in memory until RecAddFiles; AddFile alone writes nothing.
    ASSERT_EQ(files.Pending().size(), 2);
    EXPECT_FALSE(Exists(files.ListName()));

    files.RecAddFiles();
    // Sections follow the order of the adds. Each key is the opening time as two digits each of
    // year, month, day, hour, minute and second, and the value is the path.
    const QByteArray expected = "[Channel7]\n240305_170809=" + root.toUtf8() +
                                "/a.mp3\n[Channel12]\n091130_000001=" + root.toUtf8() + "/b.mp3\n";
    EXPECT_EQ(folder.read("tidewell.files"), expected);
    EXPECT_TRUE(files.Pending().isEmpty());
    // A finished write clears the scheduled write tick.
    EXPECT_EQ(files.NextSavedFilesWrite, 0u);
}

TEST_F(SavedFilesTest, RecordingsOpenedInTheSameSecondShareAKey) {
    const QDateTime second = At(2024, 3, 5, 10, 0, 0);
    files.AddFile(1, root + "/first.mp3", 1000, second);
    files.RecAddFiles();
    files.AddFile(1, root + "/second.mp3", 2000, second);
    files.AddFile(1, root + "/third.mp3", 2000, second);
    files.AddFile(2, root + "/other.mp3", 2000, second);
    // In the same second and the same station there is one key, and the last path written replaces
    // the earlier ones. Another station keeps its own key in its own section.
    files.RecAddFiles();

    const IniDocument list = List();
    EXPECT_EQ(list.keys("Channel1"), QStringList({"240305_100000"}));
    EXPECT_EQ(list.readString("Channel1", "240305_100000", ""), root + "/third.mp3");
    EXPECT_EQ(list.readString("Channel2", "240305_100000", ""), root + "/other.mp3");
}

TEST_F(SavedFilesTest, LongPathsAreStoredAndDeletedWhole) {
    days[3] = 1;
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two UTF-16 units
    // Each folder name is 40 characters of two UTF-16 units, 80 units in all.
    const QString deep = root + "/" + clef.repeated(40) + "/" + clef.repeated(40) + "/";
    const QString old = deep + "2024-06-13 10.MP3";
    const QString kept = deep + "2024-06-13 11.MP3";
    WriteFile(old, kNow.addDays(-2));
    WriteFile(kept, kNow.addDays(-2));
    // Only old is listed; kept, just as old, must survive because no entry names it.
    files.AddFile(3, old, 1000, kNow.addDays(-2));
    files.RecAddFiles();
    EXPECT_EQ(List().readString("Channel3", SavedFileKey(kNow.addDays(-2)), ""), old);

    // Two days old with one day of retention, so it is deleted.
    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(kept));
}

TEST_F(SavedFilesTest, AddFileIgnoresOutOfRangeNumbersAndEmptyNames) {
    // Numbers outside 0 to 255 and empty names are dropped before anything is scheduled. No write
    // tick is set, and the pass stays at 15000, the start tick plus 10 s.
    files.AddFile(-1, root + "/a.mp3", 1000, kNow);
    files.AddFile(256, root + "/a.mp3", 1000, kNow);
    files.AddFile(4, "", 1000, kNow);
    EXPECT_TRUE(files.Pending().isEmpty());
    EXPECT_EQ(files.NextSavedFilesWrite, 0u);
    EXPECT_EQ(files.NextSavedFilesPass, 15000u);

    files.RecAddFiles();
    EXPECT_FALSE(Exists(files.ListName()));

    // 0 and 255 are the bounds that are still taken.
    files.AddFile(0, root + "/zero.mp3", 1000, kNow);
    files.AddFile(255, root + "/top.mp3", 1000, kNow);
    files.RecAddFiles();
    EXPECT_EQ(List().sections(), QStringList({"Channel0", "Channel255"}));
}

TEST_F(SavedFilesTest, EntriesThatCannotBeWrittenWaitForTheNextWrite) {
    // The list's folder does not exist yet, so the first write fails. The start tick is 0, and
    // every station has one day of retention.
    SavedFiles unwritable(
        folder.path("later/tidewell.files"), [](int) { return 1; }, 0);
    unwritable.AddFile(1, root + "/a.mp3", 1000, kNow);
    unwritable.RecAddFiles();
    EXPECT_FALSE(Exists(unwritable.ListName()));

    ASSERT_TRUE(QDir().mkpath(folder.path("later")));
    unwritable.AddFile(2, root + "/b.mp3", 2000, kNow);
    // The failed entry was kept and goes out with the next write, together with the new one.
    unwritable.RecAddFiles();
    EXPECT_TRUE(unwritable.Pending().isEmpty());
    EXPECT_EQ(IniFile(unwritable.ListName()).load().sections(),
              QStringList({"Channel1", "Channel2"}));
}

TEST_F(SavedFilesTest, ClearFilesDeletesAgedFilesAndTheFoldersTheyEmptied) {
    // Two days of retention: old is five days old, alone three and young one.
    days[1] = 2;
    const QString old = Listed("Channel1", kNow.addDays(-5), "s1/june/old.mp3");
    const QString young = Listed("Channel1", kNow.addDays(-1), "s1/june/young.mp3");
    const QString alone = Listed("Channel1", kNow.addDays(-3), "s1/may/alone.mp3");
    // The may folder then holds only a thumbnail cache, which does not keep it.
    folder.write("rec/s1/may/thumbs.db", "cache");

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    // The next pass is a minute after this one: 200000 + 60000.
    EXPECT_EQ(files.NextSavedFilesPass, 260000u);
    EXPECT_FALSE(Exists(old));
    EXPECT_FALSE(Exists(alone));
    EXPECT_FALSE(Exists(root + "/s1/may"));
    EXPECT_TRUE(Exists(young));
    EXPECT_EQ(List().keys("Channel1"), QStringList({SavedFileKey(kNow.addDays(-1))}));

    // Nothing left to do: no change, and the file is kept as it is.
    const QByteArray before = folder.read("tidewell.files");
    // With nothing aged, Clear_Files returns false and the list file stays byte for byte.
    EXPECT_FALSE(files.Clear_Files(260000, kNow, root));
    EXPECT_EQ(folder.read("tidewell.files"), before);
}

TEST_F(SavedFilesTest, FolderRemovalStopsAtTheRoot) {
    days[1] = 1;
    // root is passed to each call, so moving it after the fixture built files only changes where
    // folder removal stops.
    root = folder.path("above/rec");
    const QString deep = Listed("Channel1", kNow.addDays(-2), "a/b/old.mp3");
    const QString outside = folder.path("outside/x/old.mp3");
    WriteFile(outside, kNow.addDays(-3));
    // An entry outside the root, listed by hand.
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-3)), outside);

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_FALSE(Exists(deep));
    EXPECT_FALSE(Exists(root)); // emptied, so the root goes too
    EXPECT_TRUE(Exists(folder.path("above")));
    // The listed file outside the root is deleted, its folders are not touched.
    EXPECT_FALSE(Exists(outside));
    EXPECT_TRUE(Exists(folder.path("outside/x")));
    EXPECT_TRUE(List().keys("Channel1").isEmpty());
}

TEST_F(SavedFilesTest, RootStaysWhileItHoldsOtherRecordings) {
    days[1] = 1;
    Listed("Channel1", kNow.addDays(-2), "a/old.mp3");
    folder.write("rec/keep.mp3", "audio");

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_FALSE(Exists(root + "/a"));
    EXPECT_TRUE(Exists(root + "/keep.mp3"));
}

TEST_F(SavedFilesTest, FileInReadOnlyFolderStaysListedUntilItCanBeDeleted) {
    if (RanAsUnprivilegedUser())
        return;
    days[1] = 1;
    const QString path = Listed("Channel1", kNow.addDays(-2), "locked/old.mp3");
    // Restores the folder's permissions when the test ends, even on failure, so the folder can be
    // removed.
    const PermissionGuard guard{root + "/locked"};
    MakeReadOnlyFolder(root + "/locked");

    // The delete fails, so the pass reports no change and the entry stays for a later pass.
    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(List().keys("Channel1").size(), 1);

    ASSERT_TRUE(QFile::setPermissions(root + "/locked", guard.saved));
    // With write permission back, the next pass deletes the file and the now empty folder.
    EXPECT_TRUE(files.Clear_Files(260000, kNow, root));
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(root + "/locked"));
    EXPECT_TRUE(List().keys("Channel1").isEmpty());
}

TEST_F(SavedFilesTest, PathThatCannotBeRemovedIsRetriedOnTheNextPass) {
    days[1] = 1;
    // A folder with content where the recording was: no file removal can take it away.
    const QString path = root + "/blocked/old.mp3";
    folder.write("rec/blocked/old.mp3/inner.bin", "x");
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-2)), path);

    // The failed removal leaves the entry listed and the pass unchanged; once a plain file is back
    // at the path, the next pass takes it.
    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(List().keys("Channel1").size(), 1);

    ASSERT_TRUE(QDir(path).removeRecursively());
    WriteFile(path, kNow.addDays(-2));
    EXPECT_TRUE(files.Clear_Files(260000, kNow, root));
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(List().keys("Channel1").isEmpty());
}

TEST_F(SavedFilesTest, EntriesWithoutAFileGoOnceAged) {
    days[1] = 1;
    // An aged entry whose file is missing, and an aged one with an empty path, are dropped from
    // the list. The entry a minute old stays, as it has not aged.
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-2)), root + "/gone.mp3");
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-3)), "");
    ListRaw("Channel1", SavedFileKey(kNow.addSecs(-60)), root + "/gone-too.mp3");

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_EQ(List().keys("Channel1"), QStringList({SavedFileKey(kNow.addSecs(-60))}));
}

TEST_F(SavedFilesTest, AgeCountsFromTheOpeningTime) {
    days[1] = 1;
    // Opened at 10:00 and last written at 10:01.
    const QString path = Listed("Channel1", At(2024, 1, 10, 10, 0, 0), "s/rec.mp3");

    // With one day of retention the entry ages at 10:00 the next day. At 9:59 nothing goes; a
    // second after 10:00 the file goes, though by its modification time it is still under a day
    // old.
    EXPECT_FALSE(files.Clear_Files(200000, At(2024, 1, 11, 9, 59, 0), root));
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(files.Clear_Files(260000, At(2024, 1, 11, 10, 0, 1), root));
    EXPECT_FALSE(Exists(path));
}

TEST_F(SavedFilesTest, StationsWithoutRetentionOrGoneAreLeftAlone) {
    // Zero or negative days mean keep. Channel9 is not in days, so the callback gives -1 and its
    // file is kept too.
    days[2] = 0;
    days[3] = -5;
    const QString kept = Listed("Channel2", kNow.addDays(-400), "two/a.mp3");
    const QString negative = Listed("Channel3", kNow.addDays(-400), "three/a.mp3");
    const QString orphan = Listed("Channel9", kNow.addDays(-400), "nine/a.mp3");
    const QByteArray before = folder.read("tidewell.files");

    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(negative));
    EXPECT_TRUE(Exists(orphan));
    // With nothing deleted the list is not rewritten.
    EXPECT_EQ(folder.read("tidewell.files"), before);
}

TEST_F(SavedFilesTest, SectionNamesAreMatchedByPrefixAndNumber) {
    // Every number up to 300 has retention, so Channel256 is kept because of its number alone.
    for (int n = 0; n <= 300; ++n)
        days[n] = 1;
    const QDateTime old = kNow.addDays(-10);
    const QString lower = Listed("channel7", old, "lower.mp3");
    const QString padded = Listed("CHANNEL 008", old, "padded.mp3");
    const QString high = Listed("Channel256", old, "high.mp3");
    const QString letters = Listed("Channelx", old, "letters.mp3");
    const QString negative = Listed("Channel-1", old, "negative.mp3");
    const QString other = Listed("Settings", old, "settings.mp3");

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_FALSE(Exists(lower));
    EXPECT_FALSE(Exists(padded));
    EXPECT_TRUE(Exists(high));
    EXPECT_TRUE(Exists(letters));
    EXPECT_TRUE(Exists(negative));
    EXPECT_TRUE(Exists(other));
    // The prefix is matched in any case, and the number may carry a space and leading zeros; 256,
    // letters and a minus sign name no station. The emptied sections stay in the list without
    // keys.
    EXPECT_EQ(List().sections(), QStringList({"channel7", "CHANNEL 008", "Channel256", "Channelx",
                                              "Channel-1", "Settings"}));
}

TEST_F(SavedFilesTest, MalformedKeysAreLeftInTheList) {
    days[1] = 1;
    // Impossible month, day, hour, minute and second fields, wrong digit counts, a letter and a
    // plain name. None is an opening time, so the two-year-old files stay and the keys are kept in
    // order.
    const QStringList bad = {"240230_100000",  "240001_100000", "240100_100000", "241301_100000",
                             "240101_240000",  "240101_106000", "240101_100060", "24010_100000",
                             "2401011_100000", "24a101_100000", "Name"};
    for (int i = 0; i < bad.size(); ++i) {
        WriteFile(root + QStringLiteral("/bad%1.mp3").arg(i), kNow.addYears(-2));
        ListRaw("Channel1", bad[i], root + QStringLiteral("/bad%1.mp3").arg(i));
    }

    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_EQ(List().keys("Channel1"), bad);
    for (int i = 0; i < bad.size(); ++i)
        EXPECT_TRUE(Exists(root + QStringLiteral("/bad%1.mp3").arg(i))) << bad[i].toStdString();
}

TEST(FullTime, ReadsTheOpeningTime) {
    QDateTime time;
    // A leap day is accepted.
    ASSERT_TRUE(FullTime("240229_235959", &time));
    EXPECT_EQ(time, At(2024, 2, 29, 23, 59, 59));
    // Read as local time.
    EXPECT_EQ(time.timeSpec(), Qt::LocalTime);
    ASSERT_TRUE(FullTime("000101_000000", &time));
    // Two-digit years count from 2000: 00 is 2000 and 99 is 2099.
    EXPECT_EQ(time, At(2000, 1, 1, 0, 0, 0));
    // The separator is not looked at.
    ASSERT_TRUE(FullTime("991231-120000", &time));
    EXPECT_EQ(time, At(2099, 12, 31, 12, 0, 0));
    // SavedFileKey writes the form FullTime reads, with '_' between the halves.
    EXPECT_EQ(SavedFileKey(At(2099, 12, 31, 12, 0, 0)), "991231_120000");
}

TEST(FullTime, RejectsWhatIsNoOpeningTime) {
    const QDateTime untouched = At(2001, 1, 1, 1, 1, 1);
    // Includes a leap day in a year without one and over-long fields. Also an empty key, a letter
    // O for a zero, a space, and a sign in place of a digit.
    for (const char* key : {"230229_100000", "240230_100000", "240001_100000", "240100_100000",
                            "241301_100000", "240132_100000", "240101_240000", "240101_236000",
                            "240101_235960", "24010_100000", "240101_1000000", "", "24O101_100000",
                            "240101_1000 0", "+40101_100000", "-40101_100000"}) {
        QDateTime time = untouched;
        EXPECT_FALSE(FullTime(QString::fromLatin1(key), &time)) << key;
        // A rejected key leaves the time as it was.
        EXPECT_EQ(time, untouched) << key;
    }
    // Digits of other scripts are no digits of a key.
    QDateTime time;
    EXPECT_FALSE(FullTime(QString::fromUtf8("\xD9\xA2"
                                            "40101_100000"),
                          &time));
}

TEST(TryDeleteFile, RemovesFilesAndCountsMissingOnesAsDeleted) {
    TestFolder folder;
    // A file that is not there counts as deleted.
    EXPECT_TRUE(TryDeleteFile(folder.path("never-there.mp3")));

    folder.write("readonly.mp3", "audio");
    ASSERT_TRUE(QFile::setPermissions(folder.path("readonly.mp3"), QFileDevice::ReadOwner));
    // Removing a read-only file needs write permission on its folder only, so it goes.
    EXPECT_TRUE(TryDeleteFile(folder.path("readonly.mp3")));
    EXPECT_FALSE(Exists(folder.path("readonly.mp3")));

    // A link goes, what it points to stays.
    folder.write("target.mp3", "audio");
    ASSERT_TRUE(QFile::link(folder.path("target.mp3"), folder.path("link.mp3")));
    // Removes the link itself, not its target.
    EXPECT_TRUE(TryDeleteFile(folder.path("link.mp3")));
    EXPECT_FALSE(QFileInfo(folder.path("link.mp3")).isSymLink());
    EXPECT_TRUE(Exists(folder.path("target.mp3")));
}

TEST(TryRemoveDir, ClimbsOnlyThroughEmptyFoldersInsideTheRoot) {
    TestFolder folder;
    const QString root = folder.path("rec");
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c"));
    folder.write("rec/a/b/c/Thumbs.db", "cache");
    folder.write("rec/a/keep.mp3", "audio");

    // From c upward: c holds only Thumbs.db and goes, then b is empty and goes. a holds keep.mp3
    // and stops the climb.
    TryRemoveDir(root + "/a/b/c/", root);
    EXPECT_FALSE(Exists(root + "/a/b"));
    EXPECT_TRUE(Exists(root + "/a/keep.mp3"));

    // A folder outside the root, or reached through "..", is not touched.
    ASSERT_TRUE(QDir().mkpath(folder.path("outside/empty")));
    TryRemoveDir(folder.path("outside/empty/"), root);
    // Spelled with "..", the path leaves the root and is refused.
    TryRemoveDir(root + "/../outside/empty/", root);
    EXPECT_TRUE(Exists(folder.path("outside/empty")));
    // A sibling that merely starts with the root's name is outside it too.
    ASSERT_TRUE(QDir().mkpath(folder.path("rec2/empty")));
    TryRemoveDir(folder.path("rec2/empty/"), root);
    EXPECT_TRUE(Exists(folder.path("rec2/empty")));
    // Without a root nothing is removed.
    TryRemoveDir(folder.path("outside/empty/"), "");
    EXPECT_TRUE(Exists(folder.path("outside/empty")));
}

TEST(RemoveEmpryDirExec, RemovesFoldersHoldingOnlyEmptyFoldersAndThumbnailCaches) {
    TestFolder folder;
    const QString root = folder.path("rec");
    ASSERT_TRUE(QDir().mkpath(root + "/a/b/c"));
    ASSERT_TRUE(QDir().mkpath(root + "/.hidden-empty"));
    folder.write("rec/a/Thumbs.db", "cache");
    folder.write("rec/d/THUMBS.DB", "cache");
    folder.write("rec/thumbs.db", "cache");

    // The root itself goes when everything under it is empty or only caches, including hidden
    // folders and any spelling of Thumbs.db. true reports that it went.
    EXPECT_TRUE(RemoveEmpryDir_Exec(root + "/"));
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(folder.path("")));
}

TEST(RemoveEmpryDirExec, KeepsEveryBranchThatHoldsAFile) {
    TestFolder folder;
    const QString root = folder.path("rec");
    // The kept branches sort first, so the empty ones after them must still be reached.
    folder.write("rec/a-keep/show.mp3", "audio");
    folder.write("rec/a-keep/Thumbs.db", "cache");
    folder.write("rec/b-hidden/.note", "x");
    ASSERT_TRUE(QDir().mkpath(root + "/y-empty/deeper"));
    folder.write("rec/z-cache/THUMBS.DB", "cache");

    // Returns false because a-keep and b-hidden stay; a hidden file keeps its folder.
    EXPECT_FALSE(RemoveEmpryDir_Exec(root + "/"));
    EXPECT_TRUE(Exists(root + "/a-keep/show.mp3"));
    EXPECT_TRUE(Exists(root + "/a-keep/Thumbs.db"));
    EXPECT_TRUE(Exists(root + "/b-hidden/.note"));
    EXPECT_FALSE(Exists(root + "/y-empty"));
    EXPECT_FALSE(Exists(root + "/z-cache"));
}

TEST(RemoveEmpryDirExec, DoesNotFollowLinksIntoOtherTrees) {
    TestFolder folder;
    const QString root = folder.path("rec");
    ASSERT_TRUE(QDir().mkpath(folder.path("elsewhere/empty")));
    ASSERT_TRUE(QDir().mkpath(root + "/only-link"));
    ASSERT_TRUE(QFile::link(folder.path("elsewhere"), root + "/only-link/to-elsewhere"));
    // A link is no thumbnail cache, whatever its name.
    folder.write("elsewhere/real.db", "x");
    ASSERT_TRUE(QDir().mkpath(root + "/linked-cache"));
    ASSERT_TRUE(QFile::link(folder.path("elsewhere/real.db"), root + "/linked-cache/Thumbs.db"));

    // Neither folder goes: a link is not followed and counts as content.
    EXPECT_FALSE(RemoveEmpryDir_Exec(root + "/"));
    EXPECT_TRUE(QFileInfo(root + "/only-link/to-elsewhere").isSymLink());
    EXPECT_TRUE(Exists(folder.path("elsewhere/empty")));
    EXPECT_TRUE(QFileInfo(root + "/linked-cache/Thumbs.db").isSymLink());
    EXPECT_TRUE(Exists(folder.path("elsewhere/real.db")));
}

TEST_F(SavedFilesTest, EraseFilesDeletesTheStationsRecordingsAndSection) {
    // Retention plays no part here; none of these entries has aged.
    days[3] = 1;
    const QString a = Listed("Channel3", kNow.addDays(-1), "s3/a.mp3");
    const QString b = Listed("Channel3", kNow, "s3/sub/b.mp3");
    const QString four = Listed("Channel4", kNow, "s4/four.mp3");
    folder.write("rec/s3/notes.txt", "x");
    ListRaw("Channel3", "Name", root + "/s3/notes.txt");
    // Two pending entries: station 3's file is deleted from disk, and station 4's is written to
    // the list.
    files.AddFile(3, root + "/s3/pending.mp3", 1000, kNow.addSecs(5));
    folder.write("rec/s3/pending.mp3", "audio");
    files.AddFile(4, root + "/s4/pending.mp3", 1000, kNow.addSecs(5));
    // Every section that stands for the station goes, and the files listed under it.
    const QString padded = Listed("Channel03", kNow, "s3/padded.mp3");
    const QString spaced = Listed("channel 3", kNow, "s3/spaced.mp3");
    ListRaw("Channel30", SavedFileKey(kNow), root + "/s30.mp3");

    // Both recordings and the pending file go, and sub, left empty, goes too; s3 stays because of
    // notes.txt.
    files.EraseFiles(3, true, root);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(Exists(root + "/s3/pending.mp3"));
    EXPECT_FALSE(Exists(root + "/s3/sub"));
    // Only keys that are opening times name recordings.
    EXPECT_TRUE(Exists(root + "/s3/notes.txt"));
    EXPECT_TRUE(Exists(four));
    EXPECT_FALSE(Exists(padded));
    EXPECT_FALSE(Exists(spaced));

    const IniDocument list = List();
    // Channel30 is another station. Channel4 holds four.mp3 and its pending entry, 2 keys.
    EXPECT_EQ(list.sections(), QStringList({"Channel4", "Channel30"}));
    EXPECT_EQ(list.keys("Channel4").size(), 2);
    EXPECT_TRUE(files.Pending().isEmpty());
}

TEST_F(SavedFilesTest, EraseFilesCanKeepTheRecordings) {
    const QString a = Listed("Channel3", kNow.addDays(-1), "s3/a.mp3");
    files.AddFile(3, root + "/s3/pending.mp3", 1000, kNow);

    // With false only the list changes: the section and the pending entry go, and the file stays.
    files.EraseFiles(3, false, root);
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(List().sections().isEmpty());
    EXPECT_TRUE(files.Pending().isEmpty());
}

TEST_F(SavedFilesTest, WorkWritesTheListOneSecondAfterTheLastAdd) {
    files.AddFile(1, root + "/a.mp3", 100000, kNow);
    files.AddFile(1, root + "/b.mp3", 100500, kNow.addSecs(1));
    // The write falls due a second after the last add's tick: 100500 + 1000.
    EXPECT_EQ(files.NextSavedFilesWrite, 101500u);

    // One tick early nothing is written.
    Work(101499);
    EXPECT_FALSE(Exists(files.ListName()));
    Work(101500);
    EXPECT_EQ(List().keys("Channel1").size(), 2);
    EXPECT_EQ(files.NextSavedFilesWrite, 0u);
}

TEST_F(SavedFilesTest, WorkPassesTenSecondsAfterStartThenEveryMinute) {
    days[1] = 1;
    const QString first = Listed("Channel1", kNow.addDays(-2), "a/first.mp3");
    // The first pass is due at 15000 but runs only on a tick past it.
    Work(15000);
    EXPECT_TRUE(Exists(first));
    Work(15001);
    EXPECT_FALSE(Exists(first));

    const QString second = Listed("Channel1", kNow.addDays(-3), "a/second.mp3");
    // The next pass is a minute later, 15001 + 60000 = 75001, so it runs at 75002.
    Work(75001);
    EXPECT_TRUE(Exists(second));
    Work(75002);
    EXPECT_FALSE(Exists(second));

    // A new recording brings the next pass forward to two seconds after it.
    const QString third = Listed("Channel1", kNow.addDays(-4), "a/third.mp3");
    // Added at tick 80000, so the write falls due at 81000 and the pass moves to 82000. Tick 82000
    // therefore writes the list but passes only at 82001.
    files.AddFile(1, root + "/new.mp3", 80000, kNow);
    Work(82000);
    EXPECT_TRUE(List().hasKey("Channel1", SavedFileKey(kNow)));
    EXPECT_TRUE(Exists(third));
    Work(82001);
    EXPECT_FALSE(Exists(third));
}

TEST_F(SavedFilesTest, WorkSweepsEmptyFoldersOnlyWhenAsked) {
    ASSERT_TRUE(QDir().mkpath(root + "/left/over"));
    folder.write("rec/show/keep.mp3", "audio");

    // A pass without remEmpDir leaves empty folders.
    Work(15001);
    EXPECT_TRUE(Exists(root + "/left/over"));
    // With it, the sweep removes the empty branch and keeps the one holding a file.
    Work(75002, true);
    EXPECT_FALSE(Exists(root + "/left"));
    EXPECT_TRUE(Exists(root + "/show/keep.mp3"));
}

TEST_F(SavedFilesTest, AFileRecordedAgainAtTheSamePathIsNotDeletedForItsOldEntry) {
    days[1] = 8;
    // A weekly rolling name: last week's entry and yesterday's both name the same file.
    const QString rolling = Listed("Channel1", kNow.addDays(-9), "Monday/10.MP3");
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-2)), rolling);
    WriteFile(rolling, kNow.addDays(-2).addSecs(3600));

    EXPECT_TRUE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(rolling));
    EXPECT_EQ(List().keys("Channel1"), QStringList({SavedFileKey(kNow.addDays(-2))}));
}

// Touched, tagged or restored after its entry aged: kept, still listed, until it is as old
// by its own modification time.
TEST_F(SavedFilesTest, AFileWrittenAfterItsEntryAgedGoesByItsOwnAge) {
    days[1] = 8;
    const QString touched = root + "/Tuesday/10.MP3";
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-9)), touched);
    // Modified an hour ago, long after its entry aged at eight days.
    WriteFile(touched, kNow.addSecs(-3600));

    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(touched));
    EXPECT_EQ(List().keys("Channel1"), QStringList({SavedFileKey(kNow.addDays(-9))}));
    // The file is kept while it is under eight days old by its modification time. At one second
    // short it stays; one second past, it goes.
    EXPECT_FALSE(files.Clear_Files(260000, kNow.addDays(8).addSecs(-3601), root));
    EXPECT_TRUE(Exists(touched));
    EXPECT_TRUE(files.Clear_Files(320000, kNow.addDays(8).addSecs(-3599), root));
    EXPECT_FALSE(Exists(touched));
    EXPECT_TRUE(List().keys("Channel1").isEmpty());
}

class SavedFilesDaysTest : public SavedFilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(SavedFilesDaysTest, DaysBeyondTheCalendarMeanNever) {
    // Huge values, up to INT_MAX days, must leave a twenty-year-old recording and its entry in
    // place.
    days[1] = GetParam();
    const QString path = Listed("Channel1", kNow.addYears(-20), "old.mp3");

    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(List().keys("Channel1").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Huge, SavedFilesDaysTest, ::testing::Values(INT_MAX, 1000000, 36500));

TEST_F(SavedFilesTest, AFileBeingRecordedIsNeverDeleted) {
    days[1] = 1;
    const QString path = Listed("Channel1", kNow.addDays(-2), "a/old.mp3");
    // Opened and registered in OpenRecordings as a file being written.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    OpenRecordings::Add(fd);

    EXPECT_FALSE(files.Clear_Files(200000, kNow, root));
    // Neither a pass nor erasing the whole station takes it, even with the root spelled through
    // "..".
    files.EraseFiles(1, true, root + "/a/.."); // a root spelled another way
    EXPECT_TRUE(Exists(path));

    OpenRecordings::Remove(fd);
    ::close(fd);
    // EraseFiles dropped the section, so the entry is listed again for the last pass.
    ListRaw("Channel1", SavedFileKey(kNow.addDays(-2)), path);
    EXPECT_TRUE(files.Clear_Files(260000, kNow, root));
    EXPECT_FALSE(Exists(path));
}

TEST(RemoveEmpryDirExec, StaysOnTheFileSystemOfItsFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system below the root needs the superuser";
    TestFolder folder;
    const QString mounted = folder.path("rec/mnt");
    ASSERT_TRUE(QDir().mkpath(mounted));
    // A tmpfs is mounted below rec, and the unmount guard removes it however the test ends.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "size=1m"), 0);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{QFile::encodeName(mounted)};
    ASSERT_TRUE(QDir().mkpath(mounted + "/empty-inside"));
    ASSERT_TRUE(QDir().mkpath(folder.path("rec/empty")));

    // The empty folder on the parent's file system goes. The one on the mounted system stays, so
    // the result is false.
    EXPECT_FALSE(RemoveEmpryDir_Exec(folder.path("rec/")));
    EXPECT_TRUE(Exists(mounted + "/empty-inside"));
    EXPECT_FALSE(Exists(folder.path("rec/empty")));
}

TEST_F(SavedFilesTest, NoSweepOfTheTopFolderOrTheHomeFolder) {
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points at the recording root, and the sweep must not remove its empty folders.
    ASSERT_TRUE(qputenv("HOME", root.toUtf8()));
    ASSERT_TRUE(QDir().mkpath(root + "/Desktop/empty"));
    Work(15001, true);
    // Restored before any expectation can stop the test.
    qputenv("HOME", savedHome);
    EXPECT_TRUE(Exists(root + "/Desktop/empty"));

    // The top folder, spelled several ways, is refused with a reason; an ordinary root gives none.
    for (const char* top : {"/", "//", "/tmp/..", "/./"})
        EXPECT_FALSE(SweepRefusal(top).isEmpty()) << top;
    EXPECT_TRUE(SweepRefusal(root).isEmpty());
}
