#pragma once

#include "codec/TACM.h"

// One reader's place in the codec catalogue: the rate and channel count it looks at and
// the driver it chose there. The catalogue stays as it was built; only the place moves,
// so the station settings dialog and every station keep their own.
class CatalogueView {
public:
    CatalogueView(const TACM& catalogue, int sampleRate, int channels);

    // The drivers and formats listed from now on are those of the new shape; the
    // chosen driver keeps its position.
    void SetSampleRate(int rate);
    void SetChannels(int channels);
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    const QList<AcmDriverEntry>& Drivers() const { return *drivers_; }

    int DriverCount() const { return int(drivers_->size()); }
    // Empty for a position outside the list.
    QString DriverName(int position) const;
    // False, keeping CurrentDriver, when no driver has exactly this name; the first of
    // two with the same name wins.
    bool SelectDriver(const QString& name);
    // The formats of the chosen driver; none when CurrentDriver is outside the list.
    int FormatCount() const;
    QString FormatName(int position) const;
    const AcmFormatEntry* FormatAt(int position) const;
    // The position of the chosen driver's format with this tag and index; -1 if none.
    int IndexOfFormat(quint16 tag, quint32 formatIndex) const;
    // The first format of any driver listed here with exactly these texts.
    const AcmFormatEntry* FindFormat(const QString& driverName, const QString& description) const;

    int CurrentDriver = 0;

private:
    void look();

    const TACM* catalogue_;
    int sampleRate_;
    int channels_;
    const QList<AcmDriverEntry>* drivers_ = nullptr;
};
