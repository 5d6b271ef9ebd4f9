#pragma once

#include "stream/StreamPacket.h"

#include <deque>
#include <memory>
#include <vector>

// Keeps a copied stream from writing audio twice across a reconnect. A server sends a
// new listener a burst of what it played lately, which repeats packets written before
// the connection dropped. The packets written last are remembered by their bytes (a
// hash and the length); a new connection's first packets are held back while they match
// a run of them, and those that repeat the end of what was written are dropped.
class ReconnectOverlap {
public:
    // The packets due to be written after this one came: none while it is held back,
    // several when a decision lets held ones go.
    std::vector<StreamPacket> Take(StreamPacket packet);
    // Forgets everything: the next packet starts afresh.
    void Reset();

private:
    struct Seen {
        size_t hash;
        qsizetype size;
        bool operator==(const Seen&) const = default;
    };
    static Seen seen(const StreamPacket& packet);
    void remember(const StreamPacket& packet);
    std::vector<StreamPacket> decide();

    std::deque<Seen> written_;
    qint64 writtenBytes_ = 0;
    std::shared_ptr<const StreamCodec> connection_;
    std::vector<StreamPacket> held_;
    // Where in written_ the held packets may begin, each still matching them.
    std::vector<size_t> candidates_;
};
