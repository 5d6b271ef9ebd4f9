/*
 * Gives a catalogue view fixed to one rate and channel count. look fetches the catalogue's driver
 * list for these values and keeps a pointer to it. The lookups then work like TACM's, with
 * CurrentDriver indexing that list and FindFormat searching all of it.
 */
#include "codec/CatalogueView.h"

CatalogueView::CatalogueView(const TACM& catalogue, int sampleRate, int channels)
    : catalogue_(&catalogue), sampleRate_(sampleRate), channels_(channels) {
    look();
}

void CatalogueView::look() {
    // Only a pointer is kept, so the catalogue must outlive the view. Each change of rate or
    // channels fetches the list again.
    drivers_ = &catalogue_->Drivers(sampleRate_, channels_);
}

void CatalogueView::SetSampleRate(int rate) {
    sampleRate_ = rate;
    look();
}

// CurrentDriver is not reset. If the new list is shorter, FormatCount returns 0 until a valid
// driver is selected.
void CatalogueView::SetChannels(int channels) {
    channels_ = channels;
    look();
}

QString CatalogueView::DriverName(int position) const {
    return position >= 0 && position < DriverCount() ? Drivers()[position].LongName : QString();
}

bool CatalogueView::SelectDriver(const QString& name) {
    // The first match by name wins. On no match, CurrentDriver is left unchanged.
    for (int i = 0; i < DriverCount(); ++i)
        if (Drivers()[i].LongName == name) {
            CurrentDriver = i;
            return true;
        }
    return false;
}

int CatalogueView::FormatCount() const {
    return CurrentDriver >= 0 && CurrentDriver < DriverCount()
               ? int(Drivers()[CurrentDriver].Formats.size())
               : 0;
}

QString CatalogueView::FormatName(int position) const {
    const AcmFormatEntry* entry = FormatAt(position);
    return entry ? entry->Description : QString();
}

const AcmFormatEntry* CatalogueView::FormatAt(int position) const {
    if (position < 0 || position >= FormatCount())
        return nullptr;
    // Points into the catalogue's list, so it is valid only as long as that list stays unchanged.
    return &Drivers()[CurrentDriver].Formats[position];
}

// Returns -1 when the current driver is out of range or no format matches both the tag and the
// index.
int CatalogueView::IndexOfFormat(quint16 tag, quint32 formatIndex) const {
    for (int i = 0; i < FormatCount(); ++i) {
        const AcmFormatEntry& f = Drivers()[CurrentDriver].Formats[i];
        if (FormatHead(f.Format).wFormatTag == tag && f.FormatIndex == formatIndex)
            return i;
    }
    return -1;
}

const AcmFormatEntry* CatalogueView::FindFormat(const QString& driverName,
                                                const QString& description) const {
    for (const AcmDriverEntry& driver : Drivers()) {
        if (driver.LongName != driverName)
            continue;
        for (const AcmFormatEntry& f : driver.Formats)
            if (f.Description == description)
                return &f;
    }
    return nullptr;
}
