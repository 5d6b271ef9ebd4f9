/*
 * Holds the shared logic of drivers whose formats come from a fixed table of one tag. IsPcm16
 * decides which sources any of them accept. FormatsFrom offers the whole table or only the
 * source's shape, depending on the Sources mode. Suggest picks one table entry for a source.
 */
#include "codec/FormatTableDriver.h"

#include <algorithm>

bool IsPcm16(const WAVEFORMATEX& head) {
    // The block size must match exactly: 16-bit stereo needs nBlockAlign 4 and mono 2, so a padded
    // block is refused.
    return head.wFormatTag == WAVE_FORMAT_PCM && head.wBitsPerSample == 16 &&
           (head.nChannels == 1 || head.nChannels == 2) && head.nSamplesPerSec > 0 &&
           head.nBlockAlign == head.nChannels * 2;
}

FormatTableDriver::FormatTableDriver(QString longName, quint16 tag, Sources sources,
                                     QList<ACMFORMATDETAILS> table)
    : longName_(std::move(longName)), tag_(tag), sources_(sources), table_(std::move(table)) {
    // Runs once, here, because the table never changes after construction.
    for (const ACMFORMATDETAILS& f : table_)
        maxFormatSize_ = std::max(maxFormatSize_, quint32(f.pwfx.size()));
}

bool FormatTableDriver::sameShape(const ACMFORMATDETAILS& format, const WAVEFORMATEX& pcm) {
    const WAVEFORMATEX head = FormatHead(format.pwfx);
    return head.nSamplesPerSec == pcm.nSamplesPerSec && head.nChannels == pcm.nChannels;
}

QList<ACMFORMATDETAILS> FormatTableDriver::FormatsFrom(const WAVEFORMATEX& source) const {
    QList<ACMFORMATDETAILS> list;
    if (!IsPcm16(source))
        return list;
    for (const ACMFORMATDETAILS& f : table_)
        if (sources_ == Sources::AnyShape || sameShape(f, source))
            list.append(f);
    return list;
}

bool FormatTableDriver::Suggest(const QByteArray& source, quint16 tag, QByteArray* dest) const {
    const WAVEFORMATEX head = FormatHead(source);
    // A wrong tag or a non-PCM source returns false without touching dest.
    if (tag != tag_ || !IsPcm16(head))
        return false;
    // Searching from the end finds the last matching entry; in the LAME table at 44100 Hz stereo
    // that is 320 kBit/s.
    const auto last = std::find_if(table_.rbegin(), table_.rend(),
                                   [&](const ACMFORMATDETAILS& f) { return sameShape(f, head); });
    if (last == table_.rend())
        return false;
    *dest = last->pwfx;
    return true;
}
