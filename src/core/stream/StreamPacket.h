#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

struct AVCodecParameters;

// What one connection's packets are: the demuxer's codec parameters and time base,
// copied once when the stream opens and never changed, so that packets of any thread
// can point at them.
class StreamCodec {
public:
    StreamCodec(const AVCodecParameters* params, int timeBaseNum, int timeBaseDen);
    ~StreamCodec();
    StreamCodec(const StreamCodec&) = delete;
    StreamCodec& operator=(const StreamCodec&) = delete;

    const AVCodecParameters* Params() const { return params_; }
    int TimeBaseNum() const { return timeBaseNum_; }
    int TimeBaseDen() const { return timeBaseDen_; }
    // The codec's short name, "aac" or "opus".
    QString Name() const;

private:
    AVCodecParameters* params_;
    int timeBaseNum_;
    int timeBaseDen_;
};

// One compressed packet as the stream sent it, with its length in the codec's time
// base (0 when the demuxer did not know it) and the connection it came on.
struct StreamPacket {
    QByteArray Data;
    qint64 Duration = 0;
    std::shared_ptr<const StreamCodec> Codec;
};
