#pragma once

#include "recording/RecordingIndex.h"
#include "web/HttpServer.h"
#include "web/WebSnapshot.h"

#include <QUrlQuery>

// A station's recordings by day, newest first: per file its hour, start, end, size and
// duration, a player and a download link. It shows the last kDaysShown days, or the day
// asked for ("?day=2026-12-11") from a picker of all days, and a form that cuts a span.
HttpResponse RecordingListPage(const WebSnapshot& snap, const StationSnapshot& station,
                               const StationRecordings& recordings, const QUrlQuery& query);
inline constexpr int kDaysShown = 7;
