#pragma once

#include "codec/AcmFormatEntry.h"
#include "codec/AcmStreamBuffer.h"

// A station's encoder stage: 16-bit PCM at the recording's rate and channels into one
// format of the catalogue, through that format's driver. PCM gathers until the
// threshold and goes to the codec, which takes whole frames and leaves the rest.
class AcmEncoder : public AcmStreamBuffer {
public:
    AcmEncoder(int sampleRate, int channels);

    // False, keeping the PCM format as it was, for a value that does not fit its field.
    bool SetSampleRate(int rate);
    bool SetChannels(int channels);
    int SampleRate() const;
    // 0 on success, else the codec layer's code.
    MMRESULT Open(const AcmFormatEntry& entry);
    void SetInputBufferSize(qint32 bytes);
    void SetThreshold(qint32 bytes);

    int Channels = 2;
    QByteArray PcmFormat;        // 18 bytes
    AcmFormatEntry ActiveFormat; // a copy of what was opened
    std::function<void(const quint8* input, qint32 used)> OnSourceUsed;

protected:
    void sourceUsed(qint32 used) override;

private:
    bool buildPcmFormat();

    int sampleRate_ = 44100;
};
