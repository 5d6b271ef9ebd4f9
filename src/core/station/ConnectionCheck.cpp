/*
 * Tracks, once per check, how long a station's link state has disagreed with its ConnectionLost
 * flag. When that time reaches the station's Connect seconds, it flips the flag and reports a Lost
 * or Restored event. ConnectionBar draws the same counter as a fraction of that limit, and the
 * error-list helpers keep a bounded history of messages.
 */
#include "station/ConnectionCheck.h"

#include "base/TextCut.h"
#include "notify/EventLog.h"
#include "station/Colors.h"
#include "station/TStation.h"

#include <algorithm>
#include <cmath>

ConnectionEvent Check_Connection(TStation& st, quint64 now) {
    double delta = 0.0;
    if (st.Shared.LinkState == Link::Stop) {
        st.LossSeconds = 0.0;
        st.Shared.ConnectionLost = false;
    } else {
        Link error = Link::Error;
        // The exchange succeeds only while the state is still Error, so the worker is woken only
        // when this call moved the state to Connect.
        if (st.Shared.RetryTick < now &&
            st.Shared.LinkState.compare_exchange_strong(error, Link::Connect))
            st.Shared.WakeWorker();
        const double elapsed =
            now > st.LastCheckTick ? double(now - st.LastCheckTick) / 1000.0 : 0.0;
        const bool online = st.Shared.LinkState == Link::Online;
        // The counter grows while the state contradicts the flag (online yet flagged lost, or not
        // online yet not flagged) and shrinks otherwise; now is in milliseconds.
        delta = online == bool(st.Shared.ConnectionLost) ? elapsed : -elapsed;
    }
    st.LastCheckTick = now;
    st.LossSeconds = std::max(0.0, st.LossSeconds + delta);
    const int limit = st.Config.Connect;
    if (limit <= 0) {
        st.LossSeconds = 0.0;
        st.Shared.ConnectionLost = false;
        return ConnectionEvent::None;
    }
    if (st.LossSeconds < limit)
        return ConnectionEvent::None;
    st.LossSeconds = 0.0;
    // Example: with Connect 30, thirty seconds offline set the flag and return Lost; thirty
    // seconds online then clear it and return Restored.
    st.Shared.ConnectionLost = !st.Shared.ConnectionLost;
    return st.Shared.ConnectionLost ? ConnectionEvent::Lost : ConnectionEvent::Restored;
}

BarImage ConnectionBar(const TStation& st, int imageWidth) {
    BarImage bar;
    const int limit = st.Config.Connect;
    const double ratio = limit > 0 ? std::clamp(st.LossSeconds / limit, 0.0, 1.0) : 0.0;
    // Example: width 100 at 15 of 30 seconds gives ratio 0.5 and x 49; h = 255-256 clamps to 0, so
    // the bar is fully red from halfway on.
    const int x = std::max(0, int(std::lround(imageWidth * ratio - 1)));
    if (st.Shared.ConnectionLost) {
        bar = {x, Colors::White, Colors::Red, false};
    } else if (st.Shared.LinkState != Link::Stop && limit > 0) {
        const int h = std::clamp(int(std::lround(255 - 512 * ratio)), 0, 255);
        bar = {x, Colors::Rgb(255, h, h), Colors::White, false};
    } else {
        bar.PanelColor = true;
    }
    return bar;
}

void ErrorListAdd(tErrorLst& status, const QString& text, const QDateTime& now) {
    status.ErrorList.append({now, ShownTime(now), CutText(text, 255)});
    ++status.ErrorCount;
    // ErrorCount keeps counting past the 64 entries kept.
    while (status.ErrorList.size() > 64)
        status.ErrorList.removeFirst();
}

int GetOneDayCount(const tErrorLst& status, const QDateTime& now) {
    if (status.ErrorList.isEmpty())
        return 0; // spares a local-time conversion per station and snapshot
    const QDateTime since = now.addDays(-1);
    return int(std::count_if(status.ErrorList.begin(), status.ErrorList.end(),
                             [&](const ErrorEntry& e) { return e.Time > since; }));
}
