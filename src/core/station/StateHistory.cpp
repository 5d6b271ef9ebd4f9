/*
 * Turns a station's live state into the phases its day chart shows, and keeps those phases over
 * time. PhaseName gives each phase its display word, and PhaseOf reads the link and record states
 * from a TStation record. Note appends a phase only when it differs from the last, then trims the
 * list by age and by count.
 */
#include "station/StateHistory.h"

#include "station/TStation.h"

#include <algorithm>

QString PhaseName(LinkPhase phase) {
    switch (phase) {
    case LinkPhase::Stopped:
        return QStringLiteral("stopped");
    case LinkPhase::Connecting:
        return QStringLiteral("connecting");
    case LinkPhase::Online:
        return QStringLiteral("online");
    case LinkPhase::Silent:
        return QStringLiteral("silent");
    case LinkPhase::Lost:
        return QStringLiteral("lost");
    }
    // Reached only for a value outside the listed phases; the caller then gets an empty string.
    return {};
}

QString PhaseName(RecordPhase phase) {
    switch (phase) {
    case RecordPhase::Off:
        return QStringLiteral("off");
    case RecordPhase::Waiting:
        return QStringLiteral("waiting");
    case RecordPhase::Recording:
        return QStringLiteral("recording");
    case RecordPhase::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

StationPhase PhaseOf(const TStation& st, bool silent) {
    StationPhase p;
    const Link link = st.Shared.LinkState;
    // Stop outranks everything, and a declared loss outranks any other link state, so a station
    // still reconnecting after a loss shows as lost rather than connecting.
    if (link == Link::Stop)
        p.link = LinkPhase::Stopped;
    else if (st.Shared.ConnectionLost)
        p.link = LinkPhase::Lost;
    else if (link != Link::Online)
        p.link = LinkPhase::Connecting;
    else
        p.link = silent ? LinkPhase::Silent : LinkPhase::Online;
    switch (st.Shared.RecState.load()) {
    case Rec::Off:
        p.record = RecordPhase::Off;
        break;
    case Rec::Recording:
        // Wanted, but held by the disk guard or waiting for the stream.
        p.record = st.FileHandle >= 0 ? RecordPhase::Recording : RecordPhase::Waiting;
        break;
    case Rec::Blocked:
        p.record = RecordPhase::Failed;
        break;
    }
    return p;
}

void StateHistory::Note(qint64 nowMs, StationPhase phase) {
    // An unchanged phase adds nothing, so a station that stays steady costs nothing per tick.
    if (!changes_.isEmpty() && changes_.last().phase == phase)
        return;
    // A clock set back does not reorder the list.
    const qint64 at = changes_.isEmpty() ? nowMs : std::max(nowMs, changes_.last().atMs);
    changes_.append({at, phase});
    // The oldest change is dropped only once the next one also lies outside the span, so the first
    // kept entry still gives the phase at the span's start. With kKeepMs at 90,000,000, changes at
    // 0 and 10, and nowMs at 90,000,020, the entry at 0 goes because 10 <= 20.
    while (changes_.size() > 1 && changes_[1].atMs <= nowMs - kKeepMs)
        changes_.removeFirst();
    // The count cap applies after the age trim, keeping the newest kMaxChanges entries.
    while (changes_.size() > kMaxChanges)
        changes_.removeFirst();
}
