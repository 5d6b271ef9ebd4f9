#pragma once

#include <QtGlobal>

// What a station did since the program started, for monitoring. Unlike the error list and
// its counter, nothing here is ever cleared from the web page. The station's tick owns it.
struct StationTally {
    quint64 ConnectionLosses = 0;
    quint64 Silences = 0;
    quint64 FileErrors = 0;
    quint64 BytesWritten = 0;    // what the recording files took, tags aside
    double AudioSeconds = 0.0;   // audio handed to an open recording file
    qint64 TitleChangedMs = 0;   // when the stream's title last changed; 0 before the first
    double DroppedSeconds = 0.0; // audio the encoder fell too far behind to take
};
