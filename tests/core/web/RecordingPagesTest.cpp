#include "TestSupport.h"
#include "ToneFile.h"
#include "WebClient.h"
#include "program/ProgramCore.h"
#include "recording/RecordingFile.h"
#include "settings/StationConfig.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QDateTime kTen(QDate(2026, 12, 11), QTime(10, 0, 0));

// Six seconds of a tone as the recorder writes it: MPEG frames, then the tag.
void writeRecording(const QString& path, const QDateTime& start, const QString& station) {
    ASSERT_TRUE(WriteToneMp3(path, 6, 22050, 64));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(WriteTag(start, start.addSecs(6), station));
}

} // namespace

// The index of a program whose stations recorded before it started: what belongs to a
// station is found on the disk, and requests can reach nothing else.
class RecordingPages : public ::testing::Test {
protected:
    void SetUp() override {
        folder.copyShippedLanguages();
        const QString root = folder.path("Record");
        writeRecording(root + "/Jazz/2026/December/11/10-00-00.MP3", kTen, "Jazz");
        // Recorded under an earlier folder, kept by the saved-files list.
        writeRecording(folder.path("old/jazz.MP3"), kTen.addSecs(-3600), "Jazz");
        folder.write("tidewell.files",
                     "[Channel0]\n261211_090000=" + folder.path("old/jazz.MP3").toUtf8() +
                         "\n261211_080000=" + folder.path("secret.txt").toUtf8() + '\n');
        // Not Jazz's: another folder, a name the template does not give, a secret (also
        // in the list).
        writeRecording(root + "/Other/2026/December/11/10-00-00.MP3", kTen, "Other");
        writeRecording(root + "/Jazz/2026/December/11/notes.MP3", kTen, "Jazz");
        folder.write("secret.txt", "top secret");

        core = std::make_unique<ProgramCore>(ProgramPaths::Resolve(folder.path("tidewell"), {}),
                                             &presenter);
        ASSERT_TRUE(core->Create());
        TSettings s;
        s.Root = root;
        s.HTTPPort = port;
        s.HTTPUser = "op";
        s.HTTPPass = "secret";
        ASSERT_TRUE(core->SettingsStore().SaveSettings(s));
        StationConfigStore store(core->Paths().settingsFile);
        for (const auto& [number, name] : {std::pair{0, "Jazz"}, std::pair{1, "."}}) {
            StationConfig c;
            c.Name = name;
            c.FileDir = number == 0 ? "Jazz" : "Dots";
            store.WriteStationConfig(number, c);
        }
        core->InitProgram();
        core->Recordings()->Wait();
        QTest::qWait(200); // a tick publishes the snapshot
    }
    HttpAnswer get(const QString& pathAndQuery, const QStringList& options = {}) {
        return HttpGet(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery),
                       QStringList{"-u", "op:secret"} + options);
    }

    TestFolder folder;
    LogDialogPresenter presenter;
    quint16 port = FreePort();
    std::unique_ptr<ProgramCore> core;
};

TEST_F(RecordingPages, AStationsFilesAreFoundAndNothingElseCanBeFetched) {
    const HttpAnswer list = get("/-/recordings/Jazz");
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body.count("<audio preload=\"none\" controls"), 2) << list.body.toStdString();
    EXPECT_TRUE(list.body.contains("src=\"/-/recordings/Jazz/20261211-100000\""));
    EXPECT_TRUE(list.body.contains("src=\"/-/recordings/Jazz/20261211-090000\""));
    EXPECT_TRUE(list.body.contains("<td>10</td><td>10:00:00</td><td>10:00:06</td>"));
    // The station named "." is reached by its number: browsers fold the name away.
    EXPECT_TRUE(get("/-/recordings/1").body.contains("No recordings."));

    const QByteArray archive = folder.read("old/jazz.MP3");
    HttpAnswer file = get("/-/recordings/Jazz/20261211-090000");
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(file.body, archive);
    file = get("/-/recordings/Jazz/20261211-090000", {"-r", "-100"});
    EXPECT_EQ(file.status, 206);
    EXPECT_EQ(file.body, archive.right(100));
    file = get("/-/recordings/Jazz/20261211-090000", {"-r", "100-99999999"}); // cut at the end
    EXPECT_EQ(file.status, 206);
    EXPECT_EQ(file.body, archive.mid(100));

    const QString id = "/-/recordings/Jazz/20261211-100000";
    const QList<std::pair<QString, QStringList>> hostile = {
        {"/-/recordings/Jazz/..", {}},
        {"/-/recordings/Jazz/../../../secret.txt", {}},
        {"/-/recordings/%2e%2e/%2e%2e/secret.txt", {}},
        {"/-/recordings/Jazz/%2e%2e%2f%2e%2e%2fsecret.txt", {}},
        {"/-/recordings/Jazz/" +
             QString::fromLatin1(QUrl::toPercentEncoding(folder.path("secret.txt"))),
         {}},
        {"/-/recordings/Jazz/" + folder.path("secret.txt"), {}},
        {"/-/recordings/Jazz/20261211-100000%00", {}},
        {"/-/recordings/Jazz%00/20261211-100000", {}},
        {"/-/recordings/Jazz/20261211-100000-99999999999999999999", {}},
        {"/-/recordings/Jazz/Other", {}},
        {"/-/recordings/Jazz/20261211-080000", {}}, // the list names a file without audio
        {"/-/recordings/Jazz/" + QString(5000, 'x'), {}},
        {"/-/recordings/Nobody", {}},
        {"/-/recordings/" + QString(5000, 'J'), {}},
        {id, {"-r", "0-1,5-6"}},
        {id, {"-r", "999999-"}},
        {id, {"-H", "Range: bytes=abc"}},
        {"/-/recordings/Jazz/span?from=2026-12-11T10:00:05&to=2026-12-11T10:00:01", {}},
        {"/-/recordings/Jazz/span?from=2026-01-01T00:00&to=2026-12-31T00:00", {}},
        {"/-/recordings/Jazz/span?from=yesterday&to=today", {}},
        {"/-/recordings/Jazz/span?from=2026-12-11T10:00:00%00&to=2026-12-11T10:00:05", {}},
        {"/-/recordings/Jazz/span?from=2026-12-11T03:00&to=2026-12-11T04:00", {}},
    };
    for (const auto& [path, options] : hostile) {
        const HttpAnswer a = get(path, options);
        EXPECT_GE(a.status, 400) << path.toStdString();
        EXPECT_LT(a.status, 500) << path.toStdString();
        EXPECT_FALSE(a.body.contains("top secret"));
        EXPECT_LT(a.body.size(), 200) << path.toStdString();
    }
    EXPECT_EQ(get(id, {"-r", "0-1,5-6"}).header("Content-Range"),
              "bytes */" +
                  QByteArray::number(
                      QFileInfo(folder.path("Record/Jazz/2026/December/11/10-00-00.MP3")).size()));
}
