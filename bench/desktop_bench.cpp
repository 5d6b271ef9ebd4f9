// What the windows cost: runs tidewelld and then the desktop program on the same settings
// file, with N stations online on a local Icecast mount (program-like audio unless
// "sine"), and prints the share of one core each takes, the desktop with its main window
// shown and then minimised, and how late a 10 ms probe timer on the desktop's GUI thread
// fired (99th percentile and worst), which is how long the thread was blocked.
//
//   xvfb-run -a desktop_bench [stations=255] [seconds=60] [sine]
//
// The desktop runs inside the benchmark so that the probe shares its GUI thread; without
// a display Qt draws offscreen.

#include "BenchSupport.h"
#include "Icecast.h"
#include "app/TidewellApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// How late each 10 ms tick of a timer on this thread fires, in ms.
class Probe {
public:
    Probe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ > 0)
                late_.push_back(std::max(0.0, (now - last_) / 1e6 - 10.0));
            last_ = now;
        });
    }
    void Start() {
        late_.clear();
        last_ = 0;
        clock_.start();
        timer_.start(10);
    }
    // 99th percentile and worst.
    std::pair<double, double> Stop() {
        timer_.stop();
        if (late_.empty())
            return {0, 0};
        std::sort(late_.begin(), late_.end());
        return {late_[late_.size() * 99 / 100], late_.back()};
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> late_;
};

// Share of one core a process took over `seconds`, in percent.
double coreShare(qint64 pid, int seconds, Probe* probe = nullptr) {
    const double before = processCpu(pid);
    QElapsedTimer wall;
    wall.start();
    if (probe)
        probe->Start();
    QTest::qWait(seconds * 1000);
    return 100.0 * (processCpu(pid) - before) / (wall.elapsed() / 1000.0);
}

QMainWindow* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w))
            return main;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 255;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const bool sine = argc > 3 && QByteArray(argv[3]) == "sine";
    constexpr int kSettle = 20; // seconds for every station to connect and fill its buffer
    Icecast icecast(count + 2, 44100, 128, sine ? QString() : programAudio());
    QTemporaryDir dir;
    if ((!sine && programAudio().isEmpty()) || !icecast.start() || !dir.isValid()) {
        std::fprintf(stderr, "the Icecast server did not start\n");
        return 1;
    }
    const QString ini = dir.filePath("tidewell.ini");
    writeSettings(ini, dir.filePath("Record"), icecast.url("/live.mp3"), count,
                  {22050, 1, 64, false}, 0);
    QTest::qWait(2000); // the source is on the mount

    QProcess daemon;
    daemon.setStandardErrorFile(dir.filePath("tidewelld.log"));
    daemon.start(QCoreApplication::applicationDirPath() + "/tidewelld", {"--config", ini});
    if (!daemon.waitForStarted()) {
        std::fprintf(stderr, "tidewelld did not start\n");
        return 1;
    }
    QTest::qWait(kSettle * 1000);
    const double daemonShare = coreShare(daemon.processId(), seconds);
    daemon.terminate();
    daemon.waitForFinished(30000);

    TidewellApp desktop(ProgramPaths::Resolve(QCoreApplication::applicationFilePath(), ini));
    if (desktop.Start()) {
        std::fprintf(stderr, "the desktop program did not start\n");
        return 1;
    }
    QTest::qWait(kSettle * 1000);
    Probe probe;
    const double shownShare = coreShare(::getpid(), seconds, &probe);
    const auto [shownP99, shownMax] = probe.Stop();
    if (QMainWindow* main = mainWindow())
        main->showMinimized();
    QTest::qWait(2000);
    const double minimisedShare = coreShare(::getpid(), seconds, &probe);
    const auto [minP99, minMax] = probe.Stop();

    std::printf("%d stations online, %s, %d s each, platform %s\n", count,
                sine ? "sine" : "program-like audio", seconds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("tidewelld:           %5.1f %% of one core\n", daemonShare);
    std::printf("desktop, shown:      %5.1f %% (%+.1f); GUI thread late p99 %.1f ms, max %.1f ms\n",
                shownShare, shownShare - daemonShare, shownP99, shownMax);
    std::printf("desktop, minimised:  %5.1f %% (%+.1f); GUI thread late p99 %.1f ms, max %.1f ms\n",
                minimisedShare, minimisedShare - daemonShare, minP99, minMax);
    return 0;
}
