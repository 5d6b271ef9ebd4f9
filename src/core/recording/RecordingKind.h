#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The kinds of recording file, by their extension: encoded MP3s, and recordings kept as
// broadcast in their stream's own format.
enum class RecordingKind { Mp3, Aac, Ogg, Opus, Flac };

// The kind a recording's name tells, by its extension as the recorder writes it
// (".MP3", ".AAC", ".OGG", ".OPUS", ".FLAC"); MP3 for any other name.
RecordingKind RecordingKindOf(const QString& path);
// Every extension a recording may have, as the recorder writes them.
QStringList RecordingExtensions();
// What a browser is told the file is, and the extension a download gets.
QByteArray RecordingContentType(RecordingKind kind);
QString RecordingDownloadExtension(RecordingKind kind);
