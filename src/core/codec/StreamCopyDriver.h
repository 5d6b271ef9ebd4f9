#pragma once

#include "codec/AcmDriver.h"
#include "codec/AcmFormatEntry.h"

// Recording as broadcast: its one format, "As broadcast", converts no PCM; a station
// recording with it writes the packets of its stream as they came. It is listed for
// every rate and channel count, since it follows the stream's own, and under the MPEG
// Layer-3 tag that stations' choices are looked up by.
class StreamCopyDriver : public AcmDriver {
public:
    QString LongName() const override;
    QList<ACMFORMATDETAILS> FormatsFrom(const WAVEFORMATEX& source) const override;
    bool Suggest(const QByteArray& source, quint16 tag, QByteArray* dest) const override;
    std::unique_ptr<AcmConversion> OpenStream(const QByteArray&, const QByteArray&) const override {
        return nullptr;
    }
    quint32 MaxFormatSize() const override { return sizeof(WAVEFORMATEX); }
};

// The driver's name, as a station's Driver key holds it.
QString StreamCopyName();
// Whether a station's format copies the stream rather than encoding its PCM.
bool IsStreamCopy(const AcmFormatEntry& format);
