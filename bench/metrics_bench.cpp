// Times what a monitor's request costs the web server's thread with 255 stations: a
// Prometheus scrape of /-/metrics, /-/status.json and the overview page with its day
// strips, each built from one snapshot as the server builds them. Every station carries a
// day of history with a change every few minutes. Prints the CPU milliseconds of the
// median and the slowest round; the scrape is meant to stay under 5 ms.
//
//   metrics_bench [stations=255] [rounds=50] [changes=300]

#include "station/ConnectionCheck.h"
#include "web/MetricsPage.h"
#include "web/StateStrip.h"
#include "web/StatusJson.h"
#include "web/StatusPages.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

WebSnapshot fleet(int stations, int changes) {
    WebSnapshot snap;
    const QDateTime local = QDateTime::currentDateTime();
    snap.NowMs = local.toMSecsSinceEpoch();
    snap.StartMs = snap.NowMs - 3 * 86400 * 1000LL;
    snap.VersionText = "1.0.0.0";
    snap.FreeBytes = 500ull << 30;
    const qint64 now = snap.NowMs;
    for (int i = 0; i < stations; ++i) {
        StationSnapshot st;
        st.Number = quint8(i);
        st.Name = QStringLiteral("Station %1 \"FM\"").arg(i);
        st.URL = QStringLiteral("http://radio%1.example/live").arg(i);
        st.LinkState = Link::Online;
        st.RecState = Rec::Recording;
        st.FileOpen = true;
        st.FileName = QStringLiteral("/var/lib/tidewell/Record/%1/12-00-00.MP3").arg(i);
        st.FileStartTime = local.addSecs(-600);
        st.Status.StatusText = "Recording";
        st.LTitle = "Artist - Title";
        st.Tally = {3, 2, 0, 123456789, 86400.0, now - 60000};
        for (int c = 0; c < changes; ++c)
            st.History.append({now - StateStrip::kSpanMs + c * StateStrip::kSpanMs / changes,
                               {c % 2 ? LinkPhase::Lost : LinkPhase::Online,
                                c % 2 ? RecordPhase::Waiting : RecordPhase::Recording}});
        for (int e = 0; e < 10; ++e)
            ErrorListAdd(st.Status, QStringLiteral("Connection lost"), local.addSecs(-e * 60));
        snap.Stations.push_back(st);
    }
    return snap;
}

void measure(const char* what, int rounds, const std::function<qsizetype()>& build) {
    std::vector<double> ms;
    qsizetype bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        const double start = cpuMs();
        bytes = build();
        ms.push_back(cpuMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-14s median %7.2f ms  slowest %7.2f ms  %8lld bytes\n", what, ms[ms.size() / 2],
                ms.back(), static_cast<long long>(bytes));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int stations = argc > 1 ? std::atoi(argv[1]) : 255;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
    const int changes = argc > 3 ? std::atoi(argv[3]) : 300;
    const WebSnapshot snap = fleet(stations, changes);
    std::printf("%d stations, %d changes of phase each in the last day, %d rounds\n", stations,
                changes, rounds);
    measure("/-/metrics", rounds, [&] { return MetricsText(snap, 0.1).size(); });
    measure("/-/status.json", rounds, [&] {
        return QJsonDocument(StatusJsonOf(snap)).toJson(QJsonDocument::Compact).size();
    });
    measure("overview page", rounds, [&] {
        QStringList page;
        GetUnionInfo(snap, page);
        return page.join(QLatin1String("\r\n")).size();
    });
    return 0;
}
