/*
 * Shared helpers for the tests: a per-test temporary folder, runs of external programs (ffprobe,
 * setpriv, curl, headless Chromium) whose output is parsed, a free-port probe, a scripted dialog
 * presenter and a process-wide log capture. RunProgram is the common spawn path for ffprobe and
 * for the unprivileged re-run of a test. LogCapture installs a global Qt message handler that
 * appends each message to one mutex-guarded list shared by all threads. The constructor clears
 * that list and the destructor puts back the handler it found, so nested captures share and reset
 * the same messages.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

TestFolder::TestFolder() {
    // A non-fatal expectation: the test goes on and reports the failure when the temporary folder
    // could not be created.
    EXPECT_TRUE(dir_.isValid());
}

QString TestFolder::path(const QString& name) const {
    return dir_.filePath(name);
}

void TestFolder::write(const QString& name, const QByteArray& content) const {
    QFile file(path(name));
    // Creating the parent folders lets names such as "sub/file.txt" be written directly.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // ASSERT_TRUE in a void helper returns only from write, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray TestFolder::read(const QString& name) const {
    QFile file(path(name));
    // A missing or unreadable file reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestFolder::copyShippedLanguages() const {
    for (const char* lang : {"English", "Russian"}) {
        const QString file = QStringLiteral("tidewell.%1.lng").arg(QLatin1String(lang));
        // QFile::copy does not overwrite an existing file, so removing it first lets the copy
        // succeed on repeated calls.
        QFile::remove(path(file));
        ASSERT_TRUE(QFile::copy(ShippedLanguageFile(QLatin1String(lang)), path(file)));
    }
}

QString ShippedLanguageFile(const QString& language) {
    // TIDEWELL_SOURCE_DIR is spliced in as a string literal at compile time; "English" gives
    // <source>/lang/tidewell.English.lng.
    return QStringLiteral(TIDEWELL_SOURCE_DIR "/lang/tidewell.%1.lng").arg(language);
}

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Runs a program with its output (standard and error) into *output and returns its exit
// status, -1 when it did not run. A plain spawn: the race detector cannot follow
// QProcess's start in a threaded test.
int RunProgram(const QList<QByteArray>& args, QByteArray* output) {
    // The temporary file takes both output streams and is deleted when it goes out of scope.
    QTemporaryFile file;
    if (!file.open())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, file.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, file.handle(), 2);
    std::vector<char*> argv;
    // The argv entries point into the caller's QByteArrays, which stay alive until the child has
    // been waited for.
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up on PATH, and environ passes the test's environment on to the
    // child.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    // A failed spawn short-circuits before waitpid, so the pid of -1 is never waited on; a child
    // killed by a signal also yields -1.
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    file.seek(0); // the child moved the shared offset to the end
    *output = file.readAll();
    return WEXITSTATUS(status);
}

} // namespace

AudioProbe ProbeAudio(const QString& file) {
    QByteArray out;
    AudioProbe probe;
    if (RunProgram({"ffprobe", "-v", "quiet", "-select_streams", "a:0", "-show_entries",
                    "stream=codec_name,sample_rate,channels,bit_rate:format=duration", "-of",
                    "json", QFile::encodeName(file)},
                   &out) != 0)
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    // Only the first audio stream is asked for, so the first array entry holds its fields.
    const QJsonObject stream = root.value("streams").toArray().first().toObject();
    probe.codec = stream.value("codec_name").toString();
    // sample_rate and bit_rate are read as JSON strings and converted, while channels is read as a
    // JSON number.
    probe.sampleRate = stream.value("sample_rate").toString().toInt();
    probe.channels = stream.value("channels").toInt();
    probe.bitRate = stream.value("bit_rate").toString().toInt();
    probe.duration = root.value("format").toObject().value("duration").toString().toDouble();
    // Success rests on the codec name alone; the other fields stay 0 when they are absent.
    probe.ok = !probe.codec.isEmpty();
    return probe;
}

bool RanAsUnprivilegedUser() {
    // Not root: the caller runs the test normally.
    if (::geteuid() != 0)
        return false;
    const passwd* nobody = ::getpwnam("nobody");
    EXPECT_NE(nobody, nullptr);
    // With no "nobody" account the failure is already recorded, and returning true still makes the
    // caller stop.
    if (!nobody)
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Restricts the re-run to this one test, e.g. "--gtest_filter=Suite.Name".
    const QByteArray filter =
        QByteArray("--gtest_filter=") + test->test_suite_name() + '.' + test->name();
    const QByteArray uid = "--reuid=" + QByteArray::number(nobody->pw_uid);
    const QByteArray gid = "--regid=" + QByteArray::number(nobody->pw_gid);
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray out;
    // setpriv sets the real and effective user and group, drops the supplementary groups, and then
    // runs this same test binary.
    const int status =
        RunProgram({"setpriv", uid, gid, "--clear-groups", "--", self, filter}, &out);
    EXPECT_EQ(status, 0) << out.toStdString();
    // Googletest prints this summary line when exactly one test ran and passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
    return true;
}

QStringList RecordedFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.MP3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorting gives a stable order regardless of how the directory walk returns entries.
    files.sort();
    return files;
}

quint16 FreePort() {
    QTcpServer probe;
    // Port 0 lets the system choose a port. The probe closes on return, which frees the port
    // again, and serverPort gives 0 if listen failed.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray HttpAnswer::header(const QByteArray& name) const {
    // The lines are split on '\n' only; trimmed strips the trailing '\r'. The first matching name
    // wins, and colon > 0 skips the status line and lines that begin with a colon.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpAnswer HttpGet(const QString& url, const QStringList& options) {
    QProcess curl;
    // "-D -" writes the response head to standard output ahead of the body, so one stream carries
    // both, separated by a blank line.
    curl.start("curl", QStringList{"-s", "--path-as-is", "-D", "-"} + options + QStringList{url});
    EXPECT_TRUE(curl.waitForFinished(60000)) << url.toStdString();
    const QByteArray out = curl.readAllStandardOutput();
    // The first blank line ends the head. Without one, the answer keeps status 0.
    const qsizetype end = out.indexOf("\r\n\r\n");
    HttpAnswer a;
    if (end < 0)
        return a;
    a.head = out.left(end);
    a.body = out.mid(end + 4);
    // In "HTTP/1.1 200 OK", characters 9 to 11 are "200".
    a.status = a.head.mid(9, 3).toInt();
    return a;
}

QString BrowserDom(const QString& url, const TestFolder& folder) {
    QProcess chromium;
    // These flags keep the browser from any traffic besides the page itself. The profile goes into
    // the test folder, and --dump-dom prints the built document to standard output.
    chromium.start("chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking",
                                "--disable-component-update", "--disable-sync",
                                "--user-data-dir=" + folder.path("chromium"), "--dump-dom", url});
    EXPECT_TRUE(chromium.waitForFinished(60000));
    return QString::fromUtf8(chromium.readAllStandardOutput());
}

DialogButton ScriptedPresenter::Present(const DialogRequest& request) {
    texts << request.text;
    // Scripted answers are used front first; after the last one, each dialog gets its default
    // button.
    return answers.isEmpty() ? request.defaultButton : answers.takeFirst();
}

namespace {

std::mutex captureMutex;
QStringList captured;
QtMessageHandler shownBefore = nullptr;

// The lock covers only the append, so the previous handler runs outside it.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        const std::lock_guard lock(captureMutex);
        captured << text;
    }
    if (shownBefore)
        shownBefore(type, context, text);
}

} // namespace

LogCapture::LogCapture() {
    const std::lock_guard lock(captureMutex);
    captured.clear();
    // The returned handler is kept so messages still reach it and it can be reinstalled.
    shownBefore = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(shownBefore);
}

QStringList LogCapture::Lines(const QString& containing) const {
    const std::lock_guard lock(captureMutex);
    // The empty default matches every message, so Lines() returns them all.
    return captured.filter(containing);
}

bool LogCapture::WaitFor(const QString& text, int timeoutMs) const {
    // qWaitFor runs the event loop between checks, so messages logged by event-driven code can
    // arrive while it waits.
    return QTest::qWaitFor([&] { return !Lines(text).isEmpty(); }, timeoutMs);
}
