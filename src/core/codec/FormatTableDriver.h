#pragma once

#include "codec/AcmDriver.h"

// A driver that converts 16-bit PCM, mono or stereo, into the formats of a fixed table,
// all of one tag, each with an index that never changes. A driver built on it brings
// its table and its conversion.
class FormatTableDriver : public AcmDriver {
public:
    QString LongName() const override { return longName_; }
    // Every format of the table when the driver converts any shape of PCM, else those
    // of the source's own rate and channels.
    QList<ACMFORMATDETAILS> FormatsFrom(const WAVEFORMATEX& source) const override;
    // The last format of the table with the source's rate and channels: for the tables
    // in bit-rate order the highest, the format a caller most likely wants.
    bool Suggest(const QByteArray& source, quint16 tag, QByteArray* dest) const override;
    quint32 MaxFormatSize() const override { return maxFormatSize_; }

protected:
    enum class Sources { AnyShape, OwnShape };
    FormatTableDriver(QString longName, quint16 tag, Sources sources,
                      QList<ACMFORMATDETAILS> table);

private:
    static bool sameShape(const ACMFORMATDETAILS& format, const WAVEFORMATEX& pcm);

    QString longName_;
    quint16 tag_;
    Sources sources_;
    QList<ACMFORMATDETAILS> table_;
    quint32 maxFormatSize_ = 0;
};

// 16-bit PCM, mono or stereo, at a rate: what the drivers convert from.
bool IsPcm16(const WAVEFORMATEX& head);
