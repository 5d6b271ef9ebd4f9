/*
 * Checks the pure display helpers that turn a station's state into what is shown. Two palettes
 * step from their base colour to white in seven steps. A Pulse counter bounces back and forth.
 * Show_Status maps the link state, the recording state and two flags to a status word, panel, font
 * and status colours, and to the flags for the arrow and for keeping the status colours.
 */
#include "station/StatusLook.h"
#include "TestSupport.h"
#include "station/TStation.h"

#include <gtest/gtest.h>

#include <vector>

TEST(StatusLook, PalettesRunToWhite) {
    EXPECT_EQ(ConnectPalette(0), 0x008000u);
    EXPECT_EQ(ConnectPalette(7), 0xFFFFFFu);
    EXPECT_EQ(ConnectPalette(1), 0x249224u); // b = 36: 36, 146, 36
    EXPECT_EQ(RecordPalette(0), 0x0000FFu);
    EXPECT_EQ(RecordPalette(7), 0xFFFFFFu);
}

// Pulse climbs from 0 to 7 and back down, one step per call, so it repeats every 14 calls: the
// 15th call returns 0 again and the 17th returns 2.
TEST(StatusLook, PulseBounces) {
    Pulse pulse;
    std::vector<int> steps;
    for (int i = 0; i < 17; ++i)
        steps.push_back(pulse.Next());
    EXPECT_EQ(steps, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2}));
}

TEST(StatusLook, WordsAndColoursByState) {
    Pulse pulse;
    StatusLook look = Show_Status(Link::Stop, Rec::Off, false, false, pulse);
    EXPECT_EQ(look.Word, "Stop");
    EXPECT_EQ(look.Panel, 0xC0C0C0u);
    EXPECT_EQ(look.StatusBack, 0xC0C0C0u);
    EXPECT_EQ(Show_Status(Link::Buffering, Rec::Off, false, false, pulse).Word, "Buffering");
    // While the link is still connecting, an active recording keeps the status colours that are
    // already shown instead of replacing them.
    EXPECT_TRUE(Show_Status(Link::Connect, Rec::Recording, false, false, pulse).KeepsStatusColors);
    look = Show_Status(Link::Error, Rec::Off, false, false, pulse);
    EXPECT_EQ(look.Word, "Error");
    EXPECT_EQ(look.Panel, 0x0000FFu);
    EXPECT_EQ(look.Font, 0xFFFFFFu);
    // Online: disk alarm before recording before record error before silence.
    EXPECT_EQ(Show_Status(Link::Online, Rec::Recording, true, true, pulse).Word, "LessSize");
    look = Show_Status(Link::Online, Rec::Recording, false, true, pulse);
    EXPECT_EQ(look.Word, "Recording");
    EXPECT_TRUE(look.ShowsArrow);
    EXPECT_EQ(look.StatusBack, 0u);
    // A blocked recording reads as Error even while the link is online, ahead of the silence flag.
    EXPECT_EQ(Show_Status(Link::Online, Rec::Blocked, false, true, pulse).Word, "Error");
    look = Show_Status(Link::Online, Rec::Off, true, true, pulse);
    EXPECT_EQ(look.Word, "Silence");
    EXPECT_EQ(look.Panel, 0x00FFFFu);
    EXPECT_EQ(look.Font, 0x0000FFu);
    EXPECT_EQ(Show_Status(Link::Online, Rec::Off, false, false, pulse).Word, "Online");
}
