#pragma once

#include "web/ReservedRoutes.h"

class RecordingIndex;

// A station's recordings under "/-/recordings/": "<station>" lists them, "<station>/<id>"
// is one file, "<station>/span?from=...&to=..." a cut across files. The station is its
// percent-encoded name, or its number for the names "." and ".."; only files of the
// index can be named.
ReservedRoutes::Route RecordingsRoute(const RecordingIndex& index);
