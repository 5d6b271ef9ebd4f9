/*
 * Maps each recording kind to the extension the recorder writes and the content type it is served
 * with, through one table. Lookups by name match the upper-case extensions exactly, and lookups by
 * kind fall back to the first row.
 */
#include "recording/RecordingKind.h"

namespace {

struct KindRow {
    RecordingKind kind;
    const char* extension;
    const char* contentType;
};
// Ogg and Opus share audio/ogg. Row order sets the order RecordingExtensions lists and which row
// rowOf falls back to.
constexpr KindRow kKinds[] = {
    {RecordingKind::Mp3, ".MP3", "audio/mpeg"},   {RecordingKind::Aac, ".AAC", "audio/aac"},
    {RecordingKind::Ogg, ".OGG", "audio/ogg"},    {RecordingKind::Opus, ".OPUS", "audio/ogg"},
    {RecordingKind::Flac, ".FLAC", "audio/flac"},
};

const KindRow& rowOf(RecordingKind kind) {
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return row;
    return kKinds[0];
}

} // namespace

RecordingKind RecordingKindOf(const QString& path) {
    // endsWith is case-sensitive here, so a name ending in ".flac" counts as MP3.
    for (const KindRow& row : kKinds)
        if (path.endsWith(QLatin1String(row.extension)))
            return row.kind;
    return RecordingKind::Mp3;
}

QStringList RecordingExtensions() {
    QStringList all;
    for (const KindRow& row : kKinds)
        all << QLatin1String(row.extension);
    return all;
}

QByteArray RecordingContentType(RecordingKind kind) {
    return rowOf(kind).contentType;
}

QString RecordingDownloadExtension(RecordingKind kind) {
    // Example: ".OPUS" becomes ".opus".
    return QString::fromLatin1(rowOf(kind).extension).toLower();
}
