#pragma once

#include "codec/AcmDriver.h"

#include <QByteArray>

#include <functional>
#include <memory>

// The buffer and conversion loop both conversion stages share: input gathers in
// `InputBuffer` until `Threshold` bytes are there (or the end flag asks for a
// flush), then one conversion call turns it into `OutputBuffer`; what the codec did
// not take stays at the front for the next pass.
class AcmStreamBuffer {
public:
    using DataEvent = std::function<void(const quint8* bytes, qint32 count)>;
    using ErrorEvent = std::function<void(const QString& message)>;
    using Event = std::function<void()>;

    AcmStreamBuffer(const AcmStreamBuffer&) = delete;
    AcmStreamBuffer& operator=(const AcmStreamBuffer&) = delete;
    virtual ~AcmStreamBuffer();

    void Convert(const quint8* bytes, qint32 count);
    // Flushes what is buffered through the codec (its end flag), ends the conversion
    // and tells OnClose; nothing when not open.
    void Close();

    bool IsOpen = false;
    std::unique_ptr<AcmConversion> Stream; // the codec's conversion while open
    ACMSTREAMHEADER Header;
    QByteArray InputBuffer;
    qint32 InputSize = 0;
    QByteArray OutputBuffer;
    qint32 OutputSize = 0;
    quint32 ConvertFlags = 0;
    qint32 Filled = 0;
    qint32 Threshold = 0;
    bool Busy = false; // a conversion call is in progress (encoder only)

    Event OnOpen;
    Event OnClose;
    DataEvent OnData;
    ErrorEvent OnError;

protected:
    // What sets the encoder apart from the PCM stage in the shared loop.
    struct Traits {
        bool guardsReentry = false; // a conversion entered again reports "Recurced!"
        bool keepsInput = false;    // the input buffer, sized apart from opening, outlives a close
    };
    explicit AcmStreamBuffer(Traits traits) : traits_(traits) {}

    // Allocates an empty, zeroed input buffer.
    void allocateInput(qint32 size);
    // Takes the conversion, sizes the output by its size query for the whole input
    // (0 bytes, or more than a non-zero `maxOutput`, is a failure) and starts the
    // stream. Returns 0 on success, else the codec layer's code; OnOpen is the caller's.
    MMRESULT begin(std::unique_ptr<AcmConversion> conversion, quint32 maxOutput);
    // The encoder reports what the codec took of its input.
    virtual void sourceUsed(qint32) {}

private:
    // What the error texts of a conversion pass show.
    struct Figures {
        quint32 sourceLength;
        qint32 inputSize;
        quint32 destUsed;
        qint32 outputSize;
        qint32 filled;
    };
    Figures figures() const;
    static QString diagnostic(const char* prefix, const Figures& f);
    void convertPass(qint32* remaining);
    void fireError(const QString& message);
    // Ends the conversion and frees the output.
    void releaseStream();

    Traits traits_;
};
