#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// What a recording kept in its stream's own container (ADTS, Ogg, FLAC) tells of itself.
struct ContainerFacts {
    qint64 bytes = 0;
    qint64 durationMs = -1; // -1 where it is not known
    bool estimated = false; // from the bit rate: an ADTS file does not tell its length
    // From the tag: the opening and closing times; invalid without one.
    QDateTime tagStart, tagEnd;
};

// Reads the container's header (and for Ogg its last page) through libavformat, without
// decoding. None when it holds no audio stream of those formats.
std::optional<ContainerFacts> ReadContainerFacts(const QString& path);
