#pragma once

#include "codec/AcmFormatEntry.h"

#include <QList>

struct AcmDriverEntry {
    HACMDRIVERID DriverId = 0;
    QString LongName; // max 128
    QList<AcmFormatEntry> Formats;
};

// The codec catalogue: for every station rate, mono and stereo, the installed drivers
// with the formats that PCM of that shape converts into. Built once, from the drivers
// installed then, and only read afterwards, so any thread may read it; CatalogueView
// is a reader's place in it.
class TACM {
public:
    // Encode direction, MPEG Layer-3 formats, the rate filter on: what stations choose from.
    TACM();
    TACM(quint8 direction, quint16 formatTag, bool rateFilter);

    // The drivers for PCM of this shape, in the order the codec layer enumerates them;
    // none for a shape no station records at.
    const QList<AcmDriverEntry>& Drivers(int rate, int channels) const;

    const quint8 Direction;  // 0 encode, 1 decode
    const quint16 FormatTag; // 0 = any tag
    const bool RateFilter;
    // The largest format block of any installed driver; 0 when the codec layer gave none.
    const quint32 MaxFormatSize;

private:
    struct Shape {
        int rate;
        int channels;
        QList<AcmDriverEntry> drivers;
    };
    QList<AcmDriverEntry> enumerate(int rate, int channels) const;
    void enumerateFormats(const QByteArray& pcm, QList<AcmDriverEntry>* drivers) const;
    bool probe(HACMDRIVERID id, const QByteArray& pcm, const ACMFORMATDETAILS& details) const;
    void prune(int rate, QList<AcmDriverEntry>* drivers) const;

    QList<Shape> shapes_;
};

constexpr quint8 ACM_ENCODE = 0;
constexpr quint8 ACM_DECODE = 1;
