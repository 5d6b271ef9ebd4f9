/*
 * Builds the codec catalogue by querying the codec layer. It lists every driver, asks for the
 * formats that the current PCM block converts into and keeps only those with the same rate and
 * channels. It then confirms each format with a suggestion call and drops drivers left without
 * formats. Lookups by position go through CurrentDriver, while FindFormat searches all drivers by
 * name.
 */
#include "codec/ACM.h"

#include "base/TextCut.h"
#include "codec/PcmDriver.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kNameCapacity = 128;

} // namespace

TACM::TACM(quint8 direction, int sampleRate, int channels, quint16 formatTag, bool enumerate)
    : FormatTag(formatTag), Channels(channels), Direction(direction), sampleRate_(sampleRate) {
    buildPcmFormat();
    if (enumerate)
        Enumerate();
}

// False, leaving the block as it was, when a value does not fit its field.
bool TACM::buildPcmFormat() {
    // For 16 bits and 2 channels, align is 16/8*2 = 4 and perSecond is 44100*4 = 176400. Both are
    // checked against their field widths before the block is rebuilt.
    const qint64 align = qint64(BitsPerSample) / 8 * Channels;
    const qint64 perSecond = qint64(sampleRate_) * align;
    if (sampleRate_ < 0 || Channels < 0 || Channels > 65535 || BitsPerSample < 0 ||
        BitsPerSample > 65535 || align > 65535 || perSecond > std::numeric_limits<quint32>::max())
        return false;
    PcmFormat = FormatBlock(PcmFormatHead(sampleRate_, Channels, BitsPerSample));
    return true;
}

bool TACM::SetSampleRate(int rate) {
    sampleRate_ = rate;
    return buildPcmFormat();
}

bool TACM::SetChannels(int channels) {
    Channels = channels;
    return buildPcmFormat();
}

// Read back from the block, not from sampleRate_. After SetSampleRate(-1) fails, this still
// returns the last rate that fit, such as 44100.
int TACM::SampleRate() const {
    return int(FormatHead(PcmFormat).nSamplesPerSec);
}

void TACM::Enumerate() {
    // Cleared first, so a failed metrics query or PCM block leaves the catalogue empty rather than
    // stale.
    Drivers.clear();
    if (acmMetrics(ACM_METRIC_MAX_SIZE_FORMAT, &MaxFormatSize) != MMSYSERR_NOERROR ||
        !buildPcmFormat())
        return;
    acmDriverEnum([this](HACMDRIVERID id) {
        QString name;
        if (acmDriverDetails(id, &name) == MMSYSERR_NOERROR)
            Drivers.append({id, CutText(name, kNameCapacity), {}});
        return true;
    });
    enumerateFormats();
    prune();
}

void TACM::enumerateFormats() {
    const WAVEFORMATEX pcm = FormatHead(PcmFormat);
    // A tag filter of 0, or the PCM block's own extra size, lets every tag through.
    const quint16 filter = FormatTag != 0 ? FormatTag : pcm.cbSize;
    acmFormatEnum(
        nullptr, PcmFormat,
        [&](HACMDRIVERID id, const ACMFORMATDETAILS& details) {
            // A filter of 0 or 18 lets every tag through. Any other value keeps only that tag: 85
            // keeps only MPEG Layer-3 formats.
            if (filter != 0 && filter != 18 && filter != details.dwFormatTag)
                return true;
            const WAVEFORMATEX head = FormatHead(details.pwfx);
            // A format for another rate or channel count is skipped: a 22050 Hz format is dropped
            // when the PCM block is 44100 Hz.
            if (head.nSamplesPerSec != pcm.nSamplesPerSec || head.nChannels != pcm.nChannels)
                return true;
            auto driver = std::find_if(Drivers.begin(), Drivers.end(),
                                       [id](const AcmDriverEntry& d) { return d.DriverId == id; });
            // A format whose driver did not give its details, or that fails the suggestion probe,
            // is left out.
            if (driver == Drivers.end() || !probe(id, details))
                return true;
            driver->Formats.append({id, details.dwFormatIndex,
                                    CutText(details.szFormat, kNameCapacity), details.pwfx});
            return true;
        },
        ACM_FORMATENUMF_CONVERT);
}

// Whether the driver really converts between the PCM and this format: it must
// suggest a format of the same tag for the direction in use.
bool TACM::probe(HACMDRIVERID id, const ACMFORMATDETAILS& details) const {
    HACMDRIVER driver = nullptr;
    if (acmDriverOpen(&driver, id) != MMSYSERR_NOERROR)
        return false;
    QByteArray pcm = PcmFormat;
    QByteArray format = details.pwfx;
    MMRESULT result;
    if (Direction == ACM_ENCODE) {
        // When encoding, the driver must suggest a format of this format's tag from the PCM,
        // within the size of this format's block.
        result = acmFormatSuggest(driver, pcm, &format, quint32(details.pwfx.size()),
                                  ACM_FORMATSUGGESTF_WFORMATTAG);
    } else {
        // When decoding, it must suggest a PCM block from this format, within the 18-byte head.
        WAVEFORMATEX head = FormatHead(pcm);
        head.wFormatTag = WAVE_FORMAT_PCM;
        pcm = FormatBlock(head);
        result = acmFormatSuggest(driver, format, &pcm, sizeof(WAVEFORMATEX),
                                  ACM_FORMATSUGGESTF_WFORMATTAG);
    }
    acmDriverClose(driver);
    return result == MMSYSERR_NOERROR;
}

void TACM::prune() {
    for (AcmDriverEntry& driver : Drivers)
        if (RateFilter)
            driver.Formats.removeIf([this](const AcmFormatEntry& f) {
                return FormatHead(f.Format).nSamplesPerSec != quint32(sampleRate_);
            });
    // A driver left with no formats is removed. DriverCount, and the positions CurrentDriver
    // refers to, therefore cover only drivers that offer something.
    Drivers.removeIf([](const AcmDriverEntry& d) { return d.Formats.isEmpty(); });
}

QString TACM::DriverName(int position) const {
    return position >= 0 && position < DriverCount() ? Drivers[position].LongName : QString();
}

bool TACM::SelectDriver(const QString& name) {
    for (int i = 0; i < DriverCount(); ++i)
        if (Drivers[i].LongName == name) {
            CurrentDriver = i;
            return true;
        }
    return false;
}

int TACM::FormatCount() const {
    return CurrentDriver >= 0 && CurrentDriver < DriverCount()
               ? int(Drivers[CurrentDriver].Formats.size())
               : 0;
}

QString TACM::FormatName(int position) const {
    const AcmFormatEntry* entry = FormatAt(position);
    return entry ? entry->Description : QString();
}

// Points into Drivers, so it is valid only until the next Enumerate clears the list.
const AcmFormatEntry* TACM::FormatAt(int position) const {
    if (position < 0 || position >= FormatCount())
        return nullptr;
    return &Drivers[CurrentDriver].Formats[position];
}

// Searches only the current driver and needs both the tag and the driver's format index to match.
// It returns -1 otherwise.
int TACM::IndexOfFormat(quint16 tag, quint32 formatIndex) const {
    for (int i = 0; i < FormatCount(); ++i) {
        const AcmFormatEntry& f = Drivers[CurrentDriver].Formats[i];
        if (FormatHead(f.Format).wFormatTag == tag && f.FormatIndex == formatIndex)
            return i;
    }
    return -1;
}

const AcmFormatEntry* TACM::FindFormat(const QString& driverName,
                                       const QString& description) const {
    // Ignores CurrentDriver: every driver with that name is searched, in list order.
    for (const AcmDriverEntry& driver : Drivers) {
        if (driver.LongName != driverName)
            continue;
        for (const AcmFormatEntry& f : driver.Formats)
            if (f.Description == description)
                return &f;
    }
    return nullptr;
}
