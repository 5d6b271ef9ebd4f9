/*
 * Draws a station's last 24 hours as SVG. The constructor fixes the window ending at nowMs and
 * works out the hour ticks once. Svg folds the station's phase history into one Column per pixel,
 * lane emits one rectangle per run of equal columns in each of the two lanes, and ticksAndLegend
 * adds hour marks, labels and the legend. Time maps linearly to pixels: x = (ms - startMs_) *
 * width / kSpanMs.
 */
#include "web/StateStrip.h"

#include "station/Colors.h"
#include "station/StatusLook.h"
#include "web/StatusPages.h"

#include <algorithm>

namespace {

// Colours of the status cells and words: silver when stopped, the green of "Online",
// the yellow of silence, the red of an error; recording in dark red.
quint32 colorOf(LinkPhase p) {
    switch (p) {
    case LinkPhase::Stopped:
        return Colors::Silver;
    case LinkPhase::Connecting:
        return ConnectPalette(4);
    case LinkPhase::Online:
        return Colors::Green;
    case LinkPhase::Silent:
        return Colors::Yellow;
    case LinkPhase::Lost:
        return Colors::Red;
    }
    // Reached only for a value outside the listed enumerators.
    return Colors::White;
}

quint32 colorOf(RecordPhase p) {
    switch (p) {
    case RecordPhase::Off:
        // Off gets no colour of its own because drawn() never lets it be painted.
        break;
    case RecordPhase::Waiting:
        return Colors::Olive;
    case RecordPhase::Recording:
        return Colors::Maroon;
    case RecordPhase::Failed:
        return Colors::Red;
    }
    return Colors::White;
}

// The recording lane leaves "off" blank.
bool drawn(LinkPhase) {
    return true;
}
bool drawn(RecordPhase p) {
    return p != RecordPhase::Off;
}

QString fill(quint32 color) {
    return QStringLiteral("fill=\"#") + GetHtmlColor(color) + u'"';
}

QString clock(qint64 ms, const QTimeZone& zone) {
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("HH:mm"));
}

template <class Phase> QString legendItem(int x, int y, Phase p) {
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"10\" height=\"10\" %3 "
                          "stroke=\"#808080\"/><text x=\"%4\" y=\"%5\">%6</text>")
        .arg(x)
        .arg(y)
        .arg(fill(colorOf(p)))
        .arg(x + 14)
        .arg(y + 9)
        .arg(PhaseName(p));
}

} // namespace

StateStrip::StateStrip(qint64 nowMs, Size size)
    : endMs_(nowMs), startMs_(endMs_ - kSpanMs), size_(size), zone_(QTimeZone::systemTimeZone()) {
    // The window's start is cut down to its whole local hour, and ticks go at each following real
    // hour before the end. Each tick is labelled with the local clock hour at that instant.
    QDateTime hour = QDateTime::fromMSecsSinceEpoch(startMs_, zone_);
    hour.setTime(QTime(hour.time().hour(), 0));
    for (hour = hour.addSecs(3600); hour.toMSecsSinceEpoch() < endMs_; hour = hour.addSecs(3600)) {
        const int h = hour.time().hour();
        // Only hours divisible by tickEveryHours get a tick, so the row strip (6) marks 00, 06, 12
        // and 18. On a 720-pixel strip, an hour 6 hours into the window sits at x = 6 * 720 / 24 =
        // 180.
        if (h % size_.tickEveryHours == 0)
            ticks_.push_back(
                {int((hour.toMSecsSinceEpoch() - startMs_) * size_.width / kSpanMs), h});
    }
}

qint64 StateStrip::msAt(int x) const {
    // This is the inverse of the mapping: on 720 pixels, x = 30 gives 30 * 86400000 / 720 =
    // 3600000 ms, one hour after the start.
    return startMs_ + kSpanMs * x / size_.width;
}

std::vector<StateStrip::Column> StateStrip::columns(const QList<PhaseChange>& changes) const {
    std::vector<Column> cols(size_t(size_.width));
    for (qsizetype i = 0; i < changes.size(); ++i) {
        // Each change holds until the next one, and the last until now. Both ends are clipped to
        // the window, so a phase wholly before the window gives from >= to and is skipped.
        const qint64 from = std::max(changes[i].atMs, startMs_);
        const qint64 to = i + 1 < changes.size() ? std::min(changes[i + 1].atMs, endMs_) : endMs_;
        if (from >= to)
            continue;
        // A stretch covers pixels from the one holding its start to the one holding its last
        // millisecond. The -1 keeps a stretch that ends exactly on a boundary out of the next
        // pixel. On 720 pixels, 0 to 2 minutes gives last = (120000 * 720 - 1) / 86400000 = 0.
        // Because last is never below first, even a 1 ms stretch claims a pixel.
        const int first = int((from - startMs_) * size_.width / kSpanMs);
        const int last =
            std::min(size_.width - 1, int(((to - startMs_) * size_.width - 1) / kSpanMs));
        const StationPhase p = changes[i].phase;
        for (int x = first; x <= last; ++x) {
            Column& c = cols[size_t(x)];
            // The first phase to reach a column sets it. Later phases in the same column merge
            // lane by lane, each lane keeping the larger enum value.
            if (!c.known) {
                c = {true, p};
                continue;
            }
            // What asks more attention wins the column.
            c.phase.link = std::max(c.phase.link, p.link);
            c.phase.record = std::max(c.phase.record, p.record);
        }
    }
    return cols;
}

// One rectangle per run of equal columns of one lane.
template <class Phase>
QString StateStrip::lane(const std::vector<Column>& cols, Phase StationPhase::*side, int y,
                         int height) const {
    QString out;
    for (int x = 0; x < size_.width;) {
        const Column& c = cols[size_t(x)];
        // A run grows while columns agree on being known and, when known, on this lane's phase.
        // Unknown columns form runs of their own and draw nothing.
        int end = x + 1;
        while (end < size_.width && cols[size_t(end)].known == c.known &&
               (!c.known || cols[size_t(end)].phase.*side == c.phase.*side))
            ++end;
        // Runs whose phase drawn() rejects, such as recording Off, leave the lane empty there.
        if (c.known && drawn(c.phase.*side)) {
            const Phase p = c.phase.*side;
            out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" %5>")
                       .arg(x)
                       .arg(y)
                       .arg(end - x)
                       .arg(height)
                       .arg(fill(colorOf(p)));
            // The hover text names the phase with its local start and end clock times, the end
            // capped at the window's end.
            if (size_.words)
                out += QStringLiteral("<title>%1 %2-%3</title>")
                           .arg(PhaseName(p), clock(msAt(x), zone_),
                                clock(std::min(msAt(end), endMs_), zone_));
            out += QStringLiteral("</rect>");
        }
        x = end;
    }
    return out;
}

QString StateStrip::ticksAndLegend() const {
    QString out;
    // Ticks start just below both lanes and the one-pixel gap between them.
    const int bottom = size_.linkHeight + 1 + size_.recordHeight;
    for (const Tick& t : ticks_) {
        // Midnight ticks are 6 pixels long and black; other hours are 3 pixels and grey.
        out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"%4\"/>")
                   .arg(t.x)
                   .arg(bottom)
                   .arg(bottom + (t.hour == 0 ? 6 : 3))
                   .arg(t.hour == 0 ? QStringLiteral("#000000") : QStringLiteral("#808080"));
        // Only every third hour is labelled, zero-padded to two digits, e.g. "03:00".
        if (size_.words && t.hour % 3 == 0)
            out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3:00</text>")
                       .arg(t.x)
                       .arg(bottom + 16)
                       .arg(t.hour, 2, 10, QLatin1Char('0'));
    }
    if (!size_.words)
        return out;
    // The legend lists the five link phases and then the three drawn recording phases on one line,
    // 85 pixels apart, below the hour labels.
    int x = 0;
    const int y = bottom + 24;
    for (LinkPhase p : {LinkPhase::Stopped, LinkPhase::Connecting, LinkPhase::Online,
                        LinkPhase::Silent, LinkPhase::Lost}) {
        out += legendItem(x, y, p);
        x += 85;
    }
    for (RecordPhase p : {RecordPhase::Waiting, RecordPhase::Recording, RecordPhase::Failed}) {
        out += legendItem(x, y, p);
        x += 85;
    }
    return out;
}

QString StateStrip::Svg(const StationSnapshot& st) const {
    // The columns are worked out once and shared by both lanes.
    const std::vector<Column> cols = columns(st.History);
    const int lanesHeight = size_.linkHeight + 1 + size_.recordHeight;
    // With words, 40 pixels below the lanes hold the ticks, labels and legend; without words, 7
    // pixels hold the ticks alone.
    const int height = lanesHeight + (size_.words ? 40 : 7);
    // The name is escaped because it ends up both in an attribute and in a title element.
    const QString caption = HtmlEscape(st.Name) + QStringLiteral(": the last 24 hours");
    // The name goes in last: a "%1" in it stays text.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\" font-family=\"sans-serif\" font-size=\"10\" "
                          "role=\"img\" aria-label=\"%4\"><title>%4</title>"
                          "<rect width=\"%1\" height=\"%3\" fill=\"#FFFFFF\"/>")
               .arg(size_.width)
               .arg(height)
               .arg(lanesHeight)
               .arg(caption) +
           lane(cols, &StationPhase::link, 0, size_.linkHeight) +
           lane(cols, &StationPhase::record, size_.linkHeight + 1, size_.recordHeight) +
           ticksAndLegend() + QStringLiteral("</svg>");
}
