/*
 * Lists the codec catalogue's formats in the form a station names them, over one rate or every
 * station rate and one channel count or both. CatalogueFormats walks the shapes in order of rate,
 * then mono before stereo, then the drivers and their formats as the catalogue lists them.
 * CodecListLines turns that list into tab-separated text.
 */
#include "codec/CodecList.h"

#include "codec/TACM.h"
#include "settings/StationConfig.h"

QList<CatalogueFormat> CatalogueFormats(const TACM& catalogue, int rate, int channels) {
    // A rate of 0 fills the list with every station rate; any other rate is the only entry, even
    // one the catalogue has no drivers for.
    QList<int> rates;
    for (int i = 0; rate == 0 && i < kSampleRateCount; ++i)
        rates << SampleRateFromIndex(i);
    if (rate != 0)
        rates << rate;
    QList<CatalogueFormat> formats;
    for (const int r : rates)
        for (const int ch : {1, 2}) {
            if (channels != 0 && ch != channels)
                continue;
            for (const AcmDriverEntry& driver : catalogue.Drivers(r, ch))
                for (const AcmFormatEntry& f : driver.Formats)
                    formats.append({driver.LongName, f.FormatIndex, r, ch,
                                    FormatHead(f.Format).nAvgBytesPerSec * 8, f.Description});
        }
    return formats;
}

QStringList CodecListLines(const TACM& catalogue, int rate, int channels) {
    QStringList lines;
    for (const CatalogueFormat& f : CatalogueFormats(catalogue, rate, channels))
        lines << f.driver + u'\t' + QString::number(f.index) + u'\t' + f.description;
    // A format offered for every shape, as the stream copy is, is one line.
    lines.removeDuplicates();
    return lines;
}
