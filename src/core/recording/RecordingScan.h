#pragma once

#include "recording/RecordingEntry.h"
#include "recording/RecordingNamePattern.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

// What the saved-files list holds for each station: paths with their opening times.
using ListedRecordings = QHash<int, QList<std::pair<QString, QDateTime>>>;
ListedRecordings ReadListedRecordings(const QString& savedFilesList);

// A station's recordings on disk: the files whose names its template gives, and the
// files the saved-files list holds for it, each with what its start and end tell. Not
// ordered.
std::vector<RecordingEntry> ScanRecordings(const RecordingNamePattern& names,
                                           const QList<std::pair<QString, QDateTime>>& listed);

// An entry for the file at `path` from what it tells of itself; `opened` stands in for the
// opening time when it has no tag. None when it cannot be read, or holds no MPEG frame
// (an .MP3) or no audio stream of its container (the other kinds).
std::optional<RecordingEntry> EntryOfFile(const QString& path, const QDateTime& opened);
