#pragma once

#include "web/WebSnapshot.h"

#include <QString>
#include <QTimeZone>

#include <vector>

// A station's last 24 hours as an inline SVG picture: the link in the upper lane
// (stopped, connecting, online, silent, lost), the recording in the lower one, ticks on
// the local clock's hours. A pixel column shows the weightiest phase it saw (the order of
// the phases' enums), so that a short loss stays visible and the picture never holds
// more shapes than it has columns.
// Hours before the program started stay blank.
class StateStrip {
public:
    struct Size {
        int width = 0;
        int linkHeight = 0;
        int recordHeight = 0;
        int tickEveryHours = 1;
        bool words = false; // hour labels, a legend, and what each stretch was on hover
    };
    // The station page's strip, and the small one of an overview row.
    static constexpr Size kStation{720, 18, 8, 1, true};
    static constexpr Size kRow{144, 8, 4, 6, false};
    static constexpr qint64 kSpanMs = 24 * 3600 * 1000LL;

    // The hour ticks are worked out once for every strip of a page, on the local clock
    // as Qt's time-zone data tells it (see EpochMs).
    StateStrip(qint64 nowMs, Size size);

    QString Svg(const StationSnapshot& station) const;

private:
    struct Tick {
        int x;
        int hour;
    };
    struct Column {
        bool known = false;
        StationPhase phase;
    };
    std::vector<Column> columns(const QList<PhaseChange>& changes) const;
    qint64 msAt(int x) const;
    template <class Phase>
    QString lane(const std::vector<Column>& cols, Phase StationPhase::*side, int y,
                 int height) const;
    QString ticksAndLegend() const;

    qint64 endMs_;
    qint64 startMs_;
    Size size_;
    QTimeZone zone_;
    std::vector<Tick> ticks_;
};
