/*
 * Keeps its own copy of the demuxer's codec parameters, freed with the object, and names the codec
 * from that copy.
 */
#include "stream/StreamPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

StreamCodec::StreamCodec(const AVCodecParameters* params, int timeBaseNum, int timeBaseDen)
    : params_(avcodec_parameters_alloc()), timeBaseNum_(timeBaseNum), timeBaseDen_(timeBaseDen) {
    avcodec_parameters_copy(params_, params);
}

StreamCodec::~StreamCodec() {
    avcodec_parameters_free(&params_);
}

QString StreamCodec::Name() const {
    return QLatin1String(avcodec_get_name(params_->codec_id));
}
