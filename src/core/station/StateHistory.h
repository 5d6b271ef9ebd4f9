#pragma once

#include <QList>
#include <QString>

struct TStation;

// The two sides of a station that its 24-hour picture shows: the link, with what the
// detectors declared, and the recording. Each is ordered by the attention it asks for.
enum class LinkPhase : quint8 { Stopped, Connecting, Online, Silent, Lost };
enum class RecordPhase : quint8 { Off, Waiting, Recording, Failed };

struct StationPhase {
    LinkPhase link = LinkPhase::Stopped;
    RecordPhase record = RecordPhase::Off;
    bool operator==(const StationPhase&) const = default;
};

// A phase and when it began, in milliseconds since the epoch.
struct PhaseChange {
    qint64 atMs = 0;
    StationPhase phase;
};

// "online", "lost", "recording"...: the words pages and scripts show for a phase.
QString PhaseName(LinkPhase phase);
QString PhaseName(RecordPhase phase);

// The phase a station's tick sees: a declared loss outweighs whatever the link does
// meanwhile, and recording means a file is open.
StationPhase PhaseOf(const TStation& st, bool silent);

// A station's changes of phase over the last day and more, kept by its tick. Bounded in
// time and in count, so a station that flaps all day costs no more than kMaxChanges; the
// list is shared with the snapshots that copy it until the next change.
class StateHistory {
public:
    static constexpr qint64 kKeepMs = 25 * 3600 * 1000LL;
    static constexpr qsizetype kMaxChanges = 2048;

    // Notes the phase seen at `nowMs`; only a change is kept.
    void Note(qint64 nowMs, StationPhase phase);
    // Oldest first. The first change may lie before the kept span: it tells the phase at
    // the span's start.
    const QList<PhaseChange>& Changes() const { return changes_; }

private:
    QList<PhaseChange> changes_;
};
