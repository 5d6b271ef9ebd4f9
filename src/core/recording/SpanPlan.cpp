#include "recording/SpanPlan.h"

#include <algorithm>

namespace {

// A stretch of one file's audio without a break, and when it was heard.
struct Stretch {
    const RecordingEntry* entry;
    qint64 audioFrom, audioTo;
    qint64 wallMs;
    qint64 length() const { return audioTo - audioFrom; }
};

std::vector<Stretch> stretchesOf(const std::vector<RecordingEntry>& entries) {
    std::vector<Stretch> all;
    for (const RecordingEntry& e : entries) {
        const qint64 duration = e.DurationMs();
        if (e.Kind != RecordingKind::Mp3 || duration <= 0)
            continue;
        QList<AudioSync> syncs = e.Timeline();
        std::stable_sort(syncs.begin(), syncs.end(), [](const AudioSync& a, const AudioSync& b) {
            return a.audioMs < b.audioMs;
        });
        for (qsizetype k = 0; k < syncs.size(); ++k) {
            const qint64 from = std::clamp<qint64>(syncs[k].audioMs, 0, duration);
            const qint64 to = k + 1 < syncs.size()
                                  ? std::clamp<qint64>(syncs[k + 1].audioMs, from, duration)
                                  : duration;
            if (to > from)
                all.push_back({&e, from, to, syncs[k].wallMs});
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Stretch& a, const Stretch& b) { return a.wallMs < b.wallMs; });
    return all;
}

// From the first stretch that reaches into the span on, each stretch follows the one
// before: joined to it when it begins within the clock's jitter of its end, cut where it
// begins well before that end. Joined from there only, so that the small misfits of
// many joins do not add up across days.
std::vector<Stretch> placed(std::vector<Stretch> all, qint64 fromMs) {
    std::vector<Stretch> out;
    bool chained = false;
    for (Stretch s : all) {
        if (chained) {
            const qint64 end = out.back().wallMs + out.back().length();
            if (s.wallMs < end - kAudioBreakMs) {
                s.audioFrom += end - s.wallMs;
                s.wallMs = end;
            } else if (s.wallMs < end + kAudioBreakMs) {
                s.wallMs = end;
            }
        }
        if (s.length() <= 0)
            continue;
        out.push_back(s);
        chained = chained || s.wallMs + s.length() > fromMs;
    }
    return out;
}

} // namespace

SpanPlan::SpanPlan(const std::vector<RecordingEntry>& entries, qint64 fromMs, qint64 toMs) {
    qint64 covered = fromMs;
    for (const Stretch& s : placed(stretchesOf(entries), fromMs)) {
        const qint64 lo = std::max(fromMs, s.wallMs);
        const qint64 hi = std::min(toMs, s.wallMs + s.length());
        if (lo >= hi)
            continue;
        if (lo - covered >= kAudioBreakMs)
            gaps.append({covered, lo});
        covered = hi;
        const SpanPiece piece{s.entry->Path, s.entry->FirstFrame, s.entry->AudioEnd,
                              s.audioFrom + lo - s.wallMs, s.audioFrom + hi - s.wallMs};
        if (!pieces.isEmpty() && pieces.last().path == piece.path &&
            pieces.last().toMs == piece.fromMs)
            pieces.last().toMs = piece.toMs;
        else
            pieces.append(piece);
    }
    if (toMs - covered >= kAudioBreakMs)
        gaps.append({covered, toMs});
}
