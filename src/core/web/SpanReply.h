#pragma once

#include "recording/RecordingIndex.h"
#include "web/HttpServer.h"

#include <QUrlQuery>

// The audio a station recorded between two local times ("from" and "to", ISO 8601,
// seconds optional), at most a day apart: one MPEG stream cut from its MP3 files on frame
// boundaries, made while it is sent; files kept as broadcast in another format are left
// out. Times without audio are named in the header X-Recording-Gaps ("from/to" pairs,
// comma-separated); a span without any audio is 404.
HttpResponse SpanReply(const QString& station, const StationRecordings& recordings,
                       const QUrlQuery& query);
