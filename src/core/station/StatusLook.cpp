/*
 * Maps a station's link and recording state to the word and colours of its status panel. Every
 * link state except Online decides the look on its own. When online, recording with too little
 * space outranks plain recording, a blocked recording shows Error, and silence shows the alarm.
 * The pulsing looks take their colour from the palettes by stepping a Pulse between 0 and 7.
 */
#include "station/StatusLook.h"

#include "station/Colors.h"
#include "station/TStation.h"

#include <algorithm>

using namespace Colors;

namespace {

int paletteStep(int i) {
    // Spreads the steps 0 to 7 over 0 to 255: step 3 gives 768/7 = 109, and step 7 gives 256,
    // which is capped to 255.
    return std::min(255, i * 256 / 7);
}

} // namespace

quint32 ConnectPalette(int i) {
    const int b = paletteStep(i);
    return Rgb(b, 128 + b / 2, b);
}

quint32 RecordPalette(int i) {
    const int b = paletteStep(i);
    return Rgb(255, b, b);
}

int Pulse::Next() {
    const int current = step_;
    // At step 7 going up, 8 is out of range, so the direction flips: 7 is returned and the step
    // becomes 6.
    if (step_ + direction_ < 0 || step_ + direction_ > 7)
        direction_ = -direction_;
    step_ += direction_;
    return current;
}

StatusLook Show_Status(Link linkState, Rec recState, bool lessSize, bool silence, Pulse& pulse) {
    const StatusLook alarm = {QString(), Yellow, Red, false, Yellow, Red, false};
    const StatusLook error = {QStringLiteral("Error"), Red, White, false, Red, White, false};
    switch (linkState) {
    case Link::Stop:
        return {QStringLiteral("Stop"), Silver, Black, false, Silver, Black, false};
    case Link::Connect:
    case Link::Buffering:
        return {linkState == Link::Connect ? QStringLiteral("Connect")
                                           : QStringLiteral("Buffering"),
                White,
                ConnectPalette(pulse.Next()),
                true,
                0,
                0,
                false};
    case Link::Online:
        break;
    case Link::Error:
        return error;
    }
    if (recState == Rec::Recording && lessSize) {
        StatusLook look = alarm;
        look.Word = QStringLiteral("LessSize");
        return look;
    }
    if (recState == Rec::Recording)
        return {
            QStringLiteral("Recording"), White, RecordPalette(pulse.Next()), false, 0, Black, true};
    if (recState == Rec::Blocked)
        return error;
    if (silence) {
        StatusLook look = alarm;
        look.Word = QStringLiteral("Silence");
        return look;
    }
    return {QStringLiteral("Online"), White, ConnectPalette(pulse.Next()), false, 0, Black, false};
}
