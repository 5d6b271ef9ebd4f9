/*
 * Declares the catalogue the encoder's format is chosen from. TACM builds a PCM block from its
 * rate, channels and bit depth, fills Drivers through the codec layer and exposes position-based
 * lookups relative to CurrentDriver.
 */
#pragma once

#include "codec/AcmFormatEntry.h"

#include <QList>

// One installed driver as the catalogue lists it, with only the formats that passed filtering and
// probing.
struct AcmDriverEntry {
    HACMDRIVERID DriverId = 0;
    QString LongName; // max 128
    QList<AcmFormatEntry> Formats;
};

// The codec catalogue: the installed drivers with the formats that PCM of the current
// rate and channels converts into.
class TACM {
public:
    TACM(quint8 direction, int sampleRate, int channels, quint16 formatTag, bool enumerate);

    void Enumerate();
    bool SetSampleRate(int rate);
    bool SetChannels(int channels);
    int SampleRate() const;
    int DriverCount() const { return int(Drivers.size()); }
    QString DriverName(int position) const;
    bool SelectDriver(const QString& name);
    int FormatCount() const;
    QString FormatName(int position) const;
    const AcmFormatEntry* FormatAt(int position) const;
    int IndexOfFormat(quint16 tag, quint32 formatIndex) const;
    const AcmFormatEntry* FindFormat(const QString& driverName, const QString& description) const;

    // The largest format block any installed driver reports, at least 18 bytes. Set by Enumerate.
    quint32 MaxFormatSize = 0;
    // A position in Drivers used by the format lookups. Enumerate does not reset it.
    int CurrentDriver = 0;
    QList<AcmDriverEntry> Drivers;
    // A nonzero value restricts enumeration to that format tag.
    quint16 FormatTag = 0;
    int BitsPerSample = 16;
    int Channels = 2;
    QByteArray PcmFormat; // 18 bytes
    quint8 Direction = 0; // 0 encode, 1 decode
    // When set, the pruning step also drops formats whose rate differs from the catalogue's rate.
    bool RateFilter = false;

private:
    bool buildPcmFormat();
    void enumerateFormats();
    bool probe(HACMDRIVERID id, const ACMFORMATDETAILS& details) const;
    void prune();

    int sampleRate_ = 44100;
};

constexpr quint8 ACM_ENCODE = 0;
constexpr quint8 ACM_DECODE = 1;
