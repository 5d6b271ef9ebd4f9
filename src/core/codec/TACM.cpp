/*
 * Builds the codec catalogue once, in the constructor. For each station rate, mono and stereo, it
 * collects the installed drivers through the codec layer. It keeps each format that PCM of that
 * shape can be converted into and that passes a probe. It then drops drivers left with no format.
 * Drivers looks up a finished shape; nothing changes the lists afterwards.
 */
#include "codec/TACM.h"

#include "base/TextCut.h"
#include "codec/PcmDriver.h"
#include "settings/StationConfig.h"

#include <algorithm>

namespace {

constexpr int kNameCapacity = 128;

// 0 when the codec layer cannot tell.
quint32 maxFormatSize() {
    quint32 size = 0;
    return acmMetrics(ACM_METRIC_MAX_SIZE_FORMAT, &size) == MMSYSERR_NOERROR ? size : 0;
}

} // namespace

TACM::TACM() : TACM(ACM_ENCODE, WAVE_FORMAT_MPEGLAYER3, true) {}

TACM::TACM(quint8 direction, quint16 formatTag, bool rateFilter)
    : Direction(direction), FormatTag(formatTag), RateFilter(rateFilter),
      MaxFormatSize(maxFormatSize()) {
    // With no format size known, no shape is built, so Drivers answers every query with the empty
    // list.
    if (MaxFormatSize == 0)
        return;
    for (int i = 0; i < kSampleRateCount; ++i)
        for (const int channels : {1, 2}) {
            const int rate = SampleRateFromIndex(i);
            shapes_.append({rate, channels, enumerate(rate, channels)});
        }
}

const QList<AcmDriverEntry>& TACM::Drivers(int rate, int channels) const {
    // A function-local static, so the returned reference stays valid for any caller.
    static const QList<AcmDriverEntry> none;
    for (const Shape& s : shapes_)
        if (s.rate == rate && s.channels == channels)
            return s.drivers;
    return none;
}

QList<AcmDriverEntry> TACM::enumerate(int rate, int channels) const {
    QList<AcmDriverEntry> drivers;
    // Collects every driver whose details can be read, names cut to 128 characters, with no
    // formats yet. The callback returns true on every driver, including those whose details cannot
    // be read.
    acmDriverEnum([&](HACMDRIVERID id) {
        QString name;
        if (acmDriverDetails(id, &name) == MMSYSERR_NOERROR)
            drivers.append({id, CutText(name, kNameCapacity), {}});
        return true;
    });
    // The PCM block here comes from PcmFormatHead, so its extra size is 18.
    enumerateFormats(FormatBlock(PcmFormatHead(rate, channels)), &drivers);
    // Pruning after the format pass removes drivers that got no format for this shape.
    prune(rate, &drivers);
    return drivers;
}

void TACM::enumerateFormats(const QByteArray& pcm, QList<AcmDriverEntry>* drivers) const {
    const WAVEFORMATEX head = FormatHead(pcm);
    // A tag filter of 0, or the PCM block's own extra size, lets every tag through.
    const quint16 filter = FormatTag != 0 ? FormatTag : head.cbSize;
    acmFormatEnum(
        nullptr, pcm,
        [&](HACMDRIVERID id, const ACMFORMATDETAILS& details) {
            if (filter != 0 && filter != 18 && filter != details.dwFormatTag)
                return true;
            const WAVEFORMATEX format = FormatHead(details.pwfx);
            // Formats of another rate or channel count than the PCM are skipped, whatever
            // RateFilter says.
            if (format.nSamplesPerSec != head.nSamplesPerSec || format.nChannels != head.nChannels)
                return true;
            auto driver = std::find_if(drivers->begin(), drivers->end(),
                                       [id](const AcmDriverEntry& d) { return d.DriverId == id; });
            // A format is kept only if its driver was listed by the driver pass and the probe
            // succeeds.
            if (driver == drivers->end() || !probe(id, pcm, details))
                return true;
            driver->Formats.append({id, details.dwFormatIndex,
                                    CutText(details.szFormat, kNameCapacity), details.pwfx});
            return true;
        },
        ACM_FORMATENUMF_CONVERT);
}

// Whether the driver really converts between the PCM and this format: it must
// suggest a format of the same tag for the direction in use.
bool TACM::probe(HACMDRIVERID id, const QByteArray& pcm, const ACMFORMATDETAILS& details) const {
    HACMDRIVER driver = nullptr;
    // Each probe opens and closes the driver, so no handle outlives this call.
    if (acmDriverOpen(&driver, id) != MMSYSERR_NOERROR)
        return false;
    QByteArray source = pcm;
    QByteArray format = details.pwfx;
    MMRESULT result;
    if (Direction == ACM_ENCODE) {
        result = acmFormatSuggest(driver, source, &format, quint32(details.pwfx.size()),
                                  ACM_FORMATSUGGESTF_WFORMATTAG);
    } else {
        // For decoding, the suggestion goes from the format back to PCM, so the source block is
        // relabelled as PCM.
        WAVEFORMATEX head = FormatHead(source);
        head.wFormatTag = WAVE_FORMAT_PCM;
        source = FormatBlock(head);
        result = acmFormatSuggest(driver, format, &source, sizeof(WAVEFORMATEX),
                                  ACM_FORMATSUGGESTF_WFORMATTAG);
    }
    acmDriverClose(driver);
    return result == MMSYSERR_NOERROR;
}

void TACM::prune(int rate, QList<AcmDriverEntry>* drivers) const {
    for (AcmDriverEntry& driver : *drivers)
        if (RateFilter)
            driver.Formats.removeIf([rate](const AcmFormatEntry& f) {
                return FormatHead(f.Format).nSamplesPerSec != quint32(rate);
            });
    drivers->removeIf([](const AcmDriverEntry& d) { return d.Formats.isEmpty(); });
}
