#include "RecordingHost.h"
#include "StreamServer.h"
#include "TestSupport.h"
#include "gui/LedMetterView.h"
#include "gui/QtColor.h"
#include "gui/TFr_Station.h"
#include "program/SoundDevices.h"
#include "station/StationEngine.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// A station window on a real stream: it shows the engine's state, forwards its
// clicks, and its meter follows the sound.
TEST(StationWindow, ShowsTheStationAndForwardsItsClicks) {
    TestFolder folder;
    folder.copyShippedLanguages();
    RecordingHost host(folder);
    StreamServer server;
    ASSERT_TRUE(server.start({"--name", "Window Radio"}));
    TSettings settings;
    SoundDevices devices(settings);
    devices.BassInit();
    StationConfig cfg;
    cfg.Name = "Jazz";
    cfg.URL = server.url("/stream.mp3");
    StationEngine engine(host, 0, 9, cfg, 1.0);
    TFr_Station window(engine, host.Language());
    window.show();
    auto* status = window.findChild<QLabel*>("PanStatus");
    auto* link = window.findChild<QToolButton*>("SBLink");
    auto* record = window.findChild<QToolButton*>("SBR");
    auto* meter = window.findChild<LedMetterView*>("ImgLed");
    auto* title = window.findChild<QLabel*>("LTitle");
    ASSERT_TRUE(status && link && record && meter && title);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == "Stopped"; }, 2000));
    EXPECT_TRUE(link->isEnabled());
    EXPECT_FALSE(record->isEnabled()); // no encoder chosen
    const QImage silent = meter->Image();

    link->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == "Online"; }, 20000));
    EXPECT_TRUE(engine.LinkShowsStop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return title->text() == "Test Artist - Test Song"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return meter->Image() != silent; }, 3000));

    // The listen indicator: a green gradient while listened to, grey otherwise.
    auto* listen = window.findChild<QWidget*>("HDListen");
    ASSERT_NE(listen, nullptr);
    EXPECT_TRUE(listen->styleSheet().contains("#c0c0c0"));
    engine.ListenUp();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listen->styleSheet().contains("#00ff00"); }, 1000));
    EXPECT_EQ(host.listenChannel, 9); // the station number is what is remembered
    engine.ListenDown();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listen->styleSheet().contains("#c0c0c0"); }, 1000));

    const int scale = LedMetter::Scale(9);
    QTest::mouseClick(meter, Qt::LeftButton);
    EXPECT_EQ(LedMetter::Scale(9), (scale + 1) % 3);
    QTest::mouseClick(window.findChild<QLabel*>("ImgConnect"), Qt::LeftButton);
    QTest::mouseClick(meter, Qt::LeftButton);
    EXPECT_EQ(LedMetter::Scale(9), scale); // three clicks: back to the first scale

    link->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == "Stopped"; }, 2000));
    EXPECT_FALSE(engine.LinkShowsStop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.RawLevel() == 0; }, 1000));
}

namespace {

// A bar as the window showed it when it painted the whole bar on every tick.
QImage wholeBar(const BarImage& bar, const QColor& panel) {
    QImage image(286, 5, QImage::Format_RGB32);
    image.fill(bar.PanelColor ? panel : ToQColor(bar.RestColor));
    if (!bar.PanelColor)
        QPainter(&image).fillRect(0, 0, bar.Width, 5, ToQColor(bar.BarColor));
    return image;
}

} // namespace

// A window nobody can see (covered, outside the area, minimised, the program minimised or
// in the tray) does no drawing work, and shows the station's state as soon as it can be
// seen again: the status word in its colours, and bars painted where they changed that
// equal the bars painted whole.
TEST(StationWindow, DrawsOnlyWhatChangedAndOnlyWhenItCanBeSeen) {
    TestFolder folder;
    folder.copyShippedLanguages();
    RecordingHost host(folder);
    StationConfig cfg;
    cfg.Name = "Jazz";
    cfg.URL = "http://127.0.0.1:9/stream.mp3"; // refused: the station keeps connecting
    cfg.Connect = 2;
    StationEngine engine(host, 0, 9, cfg, 1.0);
    StationEngine other(host, 1, 10, cfg, 1.0);
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 600);
    auto* window = new TFr_Station(engine, host.Language());
    QMdiSubWindow* sub = area->addSubWindow(window);
    QMdiSubWindow* cover = area->addSubWindow(new TFr_Station(other, host.Language()));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    sub->move(0, 0);
    cover->move(450, 0);
    auto* status = window->findChild<QLabel*>("PanStatus");
    auto* connection = window->findChild<QLabel*>("ImgConnect");
    ASSERT_TRUE(status && connection);
    const QColor panel = window->palette().color(QPalette::Window);
    const auto shows = [&] {
        engine.TimerTimer();
        return status->text() == engine.StatusWord() &&
               status->palette().color(QPalette::Window) == ToQColor(engine.Look().Panel) &&
               status->palette().color(QPalette::WindowText) == ToQColor(engine.Look().Font) &&
               connection->pixmap().toImage().convertToFormat(QImage::Format_RGB32) ==
                   wholeBar(engine.ConnectionBarFor(286), panel);
    };
    ASSERT_TRUE(shows());

    const struct {
        const char* name;
        std::function<void()> hide, show;
    } cases[] = {
        {"covered",
         [&] {
             cover->move(sub->pos());
             cover->raise();
         },
         [&] { cover->move(450, 0); }},
        {"outside the area", [&] { sub->move(2000, 0); }, [&] { sub->move(0, 0); }},
        {"minimised", [&] { sub->showMinimized(); }, [&] { sub->showNormal(); }},
        {"program minimised", [&] { main.showMinimized(); }, [&] { main.showNormal(); }},
        {"program in the tray", [&] { main.hide(); }, [&] { main.show(); }},
    };
    for (const auto& c : cases) {
        c.hide();
        QTest::qWait(100);
        const QString shown = status->text();
        if (engine.LinkShowsStop())
            engine.Link_Stop();
        else
            engine.Link_Start();
        engine.TimerTimer();
        EXPECT_NE(engine.StatusWord(), shown) << c.name;
        EXPECT_EQ(status->text(), shown) << c.name;
        c.show();
        EXPECT_TRUE(QTest::qWaitFor(shows, 1000)) << c.name;
    }

    // Connecting, the bar grows and reddens over two seconds, then only grows.
    if (!engine.LinkShowsStop())
        engine.Link_Start();
    for (int tick = 0; tick < 50; ++tick) {
        QTest::qWait(50);
        ASSERT_TRUE(shows()) << "tick " << tick;
    }
}
