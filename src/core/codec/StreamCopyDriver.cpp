/*
 * Declares the stream-copy driver, which lists one MPEG Layer-3 format whose rate and channels
 * follow the source PCM. It converts nothing: OpenStream always returns nullptr. IsStreamCopy
 * recognises a station's format by the driver name looked up from its driver id.
 */
#include "codec/StreamCopyDriver.h"

#include "codec/FormatTableDriver.h"

namespace {

// Stations store the index: it never changes.
constexpr quint32 kAsBroadcast = 0;

QByteArray copyFormat(const WAVEFORMATEX& source) {
    WAVEFORMATEX head;
    head.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    head.nChannels = source.nChannels;
    head.nSamplesPerSec = source.nSamplesPerSec;
    head.nBlockAlign = 1;
    return FormatBlock(head);
}

} // namespace

QString StreamCopyName() {
    return QStringLiteral("Stream copy (as broadcast)");
}

QString StreamCopyDriver::LongName() const {
    return StreamCopyName();
}

// Any 16-bit PCM shape yields the same index 0 and the same text, which is why CodecListLines
// collapses them to one line.
QList<ACMFORMATDETAILS> StreamCopyDriver::FormatsFrom(const WAVEFORMATEX& source) const {
    if (!IsPcm16(source))
        return {};
    return {
        {kAsBroadcast, WAVE_FORMAT_MPEGLAYER3, copyFormat(source), QStringLiteral("As broadcast")}};
}

bool StreamCopyDriver::Suggest(const QByteArray& source, quint16 tag, QByteArray* dest) const {
    const WAVEFORMATEX head = FormatHead(source);
    // Only the MPEG Layer-3 tag is served; any other tag, or a non-PCM source, returns false.
    if (tag != WAVE_FORMAT_MPEGLAYER3 || !IsPcm16(head))
        return false;
    *dest = copyFormat(head);
    return true;
}

bool IsStreamCopy(const AcmFormatEntry& format) {
    QString name;
    // A failed details lookup counts as not a stream copy.
    return acmDriverDetails(format.DriverId, &name) == MMSYSERR_NOERROR && name == StreamCopyName();
}
