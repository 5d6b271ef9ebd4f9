#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TACM;

// One format of the codec catalogue as a station names it: Driver and Codec.
struct CatalogueFormat {
    QString driver;
    quint32 index = 0;
    int rate = 0;
    int channels = 0;
    quint32 bitsPerSecond = 0;
    QString description;
};

// The catalogue's formats for one rate (0: every station rate) and channel count (0:
// both), as stations choose from them.
QList<CatalogueFormat> CatalogueFormats(const TACM& catalogue, int rate, int channels);

// The codec catalogue as text for people who write a station's Driver and Codec by
// hand: "<driver long name>\t<format index>\t<description>", one line per format.
QStringList CodecListLines(const TACM& catalogue, int rate, int channels);
