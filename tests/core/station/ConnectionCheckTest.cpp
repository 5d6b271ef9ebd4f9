/*
 * Checks Check_Connection, which counts each second in a bad link state as loss and reports Lost
 * when the loss reaches the station's Connect time. Once lost, online time counts toward Restored.
 * The file also checks ConnectionBar, which presents that progress as data, and the error list.
 * run steps a simulated clock one second at a time in one link state and returns the last event
 * seen.
 */
#include "station/ConnectionCheck.h"
#include "TestSupport.h"
#include "station/TStation.h"

#include <gtest/gtest.h>

namespace {

// Advances the detector by whole seconds in the given link state.
ConnectionEvent run(TStation& st, quint64& now, Link state, int seconds) {
    ConnectionEvent last = ConnectionEvent::None;
    st.Shared.LinkState = state;
    for (int i = 0; i < seconds; ++i) {
        now += 1000;
        const ConnectionEvent e = Check_Connection(st, now);
        if (e != ConnectionEvent::None)
            last = e;
    }
    return last;
}

} // namespace

TEST(ConnectionCheck, LossAddsUpAndOnlineTimeCountsBack) {
    TStation st;
    st.Config.Connect = 30;
    // Set to the largest tick, so the retry that turns Error into Connect never comes due.
    st.Shared.RetryTick = quint64(-1); // keep the error state during the test
    quint64 now = 1000000;
    st.LastCheckTick = now;
    EXPECT_EQ(run(st, now, Link::Error, 10), ConnectionEvent::None);
    EXPECT_EQ(run(st, now, Link::Online, 5), ConnectionEvent::None);
    // Ten seconds of Error add 10, and five online seconds count back 5.
    EXPECT_DOUBLE_EQ(st.LossSeconds, 5.0);
    EXPECT_EQ(run(st, now, Link::Buffering, 24), ConnectionEvent::None);
    // A loss of 5 plus 24 seconds of Buffering reaches 29; the thirtieth second equals Connect, so
    // Lost is reported and the loss starts again from 0.
    EXPECT_EQ(run(st, now, Link::Buffering, 1), ConnectionEvent::Lost);
    EXPECT_TRUE(st.Shared.ConnectionLost);
    EXPECT_EQ(st.LossSeconds, 0.0);
    // Once lost, online time adds up towards restoration, and failures count back.
    EXPECT_EQ(run(st, now, Link::Online, 20), ConnectionEvent::None);
    EXPECT_EQ(run(st, now, Link::Connect, 5), ConnectionEvent::None);
    // 20 online seconds, less 5 seconds of Connect, plus 15 more make 30, which reports Restored.
    EXPECT_EQ(run(st, now, Link::Online, 15), ConnectionEvent::Restored);
    EXPECT_FALSE(st.Shared.ConnectionLost);
    // Stopping forgets everything.
    run(st, now, Link::Connect, 10);
    run(st, now, Link::Stop, 1);
    EXPECT_EQ(st.LossSeconds, 0.0);
}

TEST(ConnectionCheck, NoDetectionWithoutConnectTimeAndRetries) {
    TStation st;
    // A Connect time of 0 turns detection off.
    st.Config.Connect = 0;
    quint64 now = 5000;
    st.LastCheckTick = now;
    st.Shared.RetryTick = now + 2500;
    EXPECT_EQ(run(st, now, Link::Error, 2), ConnectionEvent::None);
    EXPECT_EQ(st.Shared.LinkState, Link::Error);
    now += 1000;
    // The third step, 3000 after the start, passes RetryTick at 2500, so Error becomes Connect.
    Check_Connection(st, now);
    EXPECT_EQ(st.Shared.LinkState, Link::Connect);
    EXPECT_EQ(run(st, now, Link::Connect, 500), ConnectionEvent::None);
    EXPECT_TRUE(ConnectionBar(st, 100).PanelColor);
    // A clock that went backwards adds nothing.
    st.Config.Connect = 30;
    // A tick before LastCheckTick adds no loss.
    Check_Connection(st, now - 100000);
    EXPECT_EQ(st.LossSeconds, 0.0);
}

TEST(ConnectionCheck, TheBarAsData) {
    TStation st;
    st.Config.Connect = 20;
    st.Shared.LinkState = Link::Connect;
    st.LossSeconds = 5; // a quarter
    BarImage bar = ConnectionBar(st, 101);
    // A quarter of the loss gives a width of 24 out of 101.
    EXPECT_EQ(bar.Width, 24);
    EXPECT_EQ(bar.BarColor, 0x7F7FFFu);
    EXPECT_EQ(bar.RestColor, 0xFFFFFFu);
    st.Shared.ConnectionLost = true;
    // Once the connection is lost, the bar and rest colours change.
    bar = ConnectionBar(st, 101);
    EXPECT_EQ(bar.BarColor, 0xFFFFFFu);
    EXPECT_EQ(bar.RestColor, 0x0000FFu);
    st.Shared.ConnectionLost = false;
    st.LossSeconds = 0;
    EXPECT_EQ(ConnectionBar(st, 101).Width, 0);
    st.Shared.LinkState = Link::Stop;
    EXPECT_TRUE(ConnectionBar(st, 101).PanelColor);
}

TEST(ConnectionCheck, ErrorListKeeps64AndCountsTheDay) {
    tErrorLst status;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 65; ++i)
        ErrorListAdd(status, QStringLiteral("error %1").arg(i), now.addSecs(-3600 * (64 - i)));
    // The 65th entry pushes out the oldest one, while ErrorCount counts all 65.
    ASSERT_EQ(status.ErrorList.size(), 64);
    EXPECT_EQ(status.ErrorList.first().Text, "error 1");
    EXPECT_EQ(status.ErrorCount, 65);
    // Entries 41 to 64 are younger than a day.
    EXPECT_EQ(GetOneDayCount(status, now), 24);
    ErrorListAdd(status, QString(300, u'e'), now);
    // Text longer than 255 characters is cut to 255.
    EXPECT_EQ(status.ErrorList.last().Text.size(), 255);
}
