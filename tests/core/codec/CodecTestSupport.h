#pragma once

#include "codec/AcmLayer.h"
#include "codec/AcmStreamBuffer.h"

#include <QByteArray>
#include <QStringList>
#include <QtMath>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// What the codec tests share: a test tone, feeding a stage and collecting what it
// hands out, and installing a driver of their own.

// `seconds` of a sine at `hz` as 16-bit PCM, the same sample on every channel.
inline QByteArray sine(int rate, int channels, double seconds, double hz) {
    const int frames = int(std::lround(rate * seconds));
    QByteArray bytes(qsizetype(frames) * channels * 2, '\0');
    auto* out = reinterpret_cast<qint16*>(bytes.data());
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c)
            *out++ = v;
    }
    return bytes;
}

inline void feed(AcmStreamBuffer& stage, const QByteArray& bytes) {
    stage.Convert(reinterpret_cast<const quint8*>(bytes.constData()), qint32(bytes.size()));
}

// What a conversion stage handed out.
struct Sink {
    explicit Sink(AcmStreamBuffer& stage) {
        stage.OnData = [this](const quint8* b, qint32 n) {
            data.append(reinterpret_cast<const char*>(b), n);
            ++calls;
        };
        stage.OnError = [this](const QString& m) { errors << m; };
    }
    QByteArray data;
    int calls = 0;
    QStringList errors;
};

// Installs a driver for one test. The layer refuses to remove a driver someone else
// still holds, so the test keeps no reference of its own.
class ScopedDriver {
public:
    explicit ScopedDriver(std::shared_ptr<AcmDriver> driver)
        : id_(acmDriverAdd(std::move(driver))) {}
    ~ScopedDriver() { EXPECT_EQ(acmDriverRemove(id_), MMSYSERR_NOERROR); }
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;
    HACMDRIVERID id() const { return id_; }

private:
    HACMDRIVERID id_;
};
