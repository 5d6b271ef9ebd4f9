#pragma once

#include "recording/RecordingEntry.h"
#include "web/HttpServer.h"

// One recording as it lies on the disk, sent from the file: whole, or the one byte range
// asked for (206). Several ranges, or one that starts past the end, are refused (416):
// players ask for one range at a time. A file still being recorded is sent as far as it
// is written.
HttpResponse RecordingFileReply(const HttpRequest& request, const RecordingEntry& entry,
                                const QString& station);

// A Content-Disposition that lets a browser play the body and save it under `fileName`.
QByteArray InlineFileName(const QString& fileName);
// "<station> 2026-12-11 14-00-00.mp3", with the extension of the recording's kind.
QString DownloadName(const QString& station, const RecordingEntry& entry);
