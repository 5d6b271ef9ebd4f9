#pragma once

#include "codec/AcmLayer.h"

// One compressed format a driver converts PCM of one rate and channel count into: what
// a station's choice of Driver and Codec names, and what its encoder opens.
struct AcmFormatEntry {
    HACMDRIVERID DriverId = 0;
    quint32 FormatIndex = 0;
    QString Description; // max 128
    QByteArray Format;   // the driver's format block, its 18-byte head first
};
