/*
 * Turns a station's shared stream state into display texts and colours on the tick. Show_Buffer
 * also watches the fill: an online stream whose buffer falls under 2% is sent back to Connect, and
 * its worker is woken. Show_Info_Freq and HintFormer pick up changes by clearing their flags, so
 * each change returns true once and the caller refreshes only then.
 */
#include "station/StreamDisplay.h"

#include "base/Logging.h"
#include "station/Colors.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"
#include "stream/StreamTags.h"

int Show_Buffer(TStation& st) {
    const Link state = st.Shared.LinkState;
    int fill = 0;
    if ((state == Link::Buffering || state == Link::Online) && st.Shared.StreamHandle != 0)
        fill = Stream_BufferFill(st.Shared, 0);
    if (state == Link::Online && fill < 2) {
        Link online = Link::Online;
        // The compare and exchange moves the link only while it is still Online, so a stop or
        // error set meanwhile stays, and only one caller logs and wakes the worker.
        if (st.Shared.LinkState.compare_exchange_strong(online, Link::Connect)) {
            QString cause = StreamEndReason(st.Shared.StreamHandle);
            if (cause.isEmpty())
                cause = QStringLiteral("the buffer ran dry: the server sends less than plays");
            qCInfo(lcStream).noquote()
                << st.Config.Name + QStringLiteral(": reconnecting, ") + cause;
            st.Shared.WakeWorker();
        }
    }
    return fill;
}

quint32 BufferColor(int fill) {
    // A fill under 6% shows red, 6 to 10 shows yellow, and anything above shows silver.
    if (fill < 6)
        return Colors::Red;
    if (fill <= 10)
        return Colors::Yellow;
    return Colors::Silver;
}

QString FrequencyText(int hz) {
    return hz > 0 ? QStringLiteral("%1 KHz").arg(hz / 1000) : QString();
}

QString InputBitrateText(int bitrate) {
    if (bitrate <= 0)
        return {};
    // Headers give kbit/s, some tags bit/s.
    return QStringLiteral("%1 Kb").arg(bitrate <= 1000 ? bitrate : bitrate / 1000);
}

QString OutputBitrateText(int bitrate) {
    return bitrate > 0 ? QStringLiteral("%1 Kb").arg(bitrate / 1000) : QString();
}

QString ChannelsText(int channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return {};
    }
}

bool Show_Info_Freq(TStation& st, FormatTexts& texts) {
    bool changed = false;
    if (st.Shared.StreamInfoChanged.exchange(false)) {
        texts.InFreq = FrequencyText(st.Shared.StreamRate);
        texts.InBitrate = InputBitrateText(st.Shared.StreamBitRate);
        texts.InCh = ChannelsText(st.Shared.StreamChannels);
        changed = true;
    }
    if (st.RecordInfoChanged) {
        st.RecordInfoChanged = false;
        texts.OutFreq = FrequencyText(st.RecordRate);
        texts.OutBitrate = OutputBitrateText(st.RecordBitRate);
        texts.OutCh = ChannelsText(st.RecordChannels);
        changed = true;
    }
    return changed;
}

bool HintFormer(TStation& st, StreamLabels& labels) {
    if (!st.Shared.TagsChanged.exchange(false))
        return false;
    labels.Station = st.Shared.StreamName.get();
    labels.Title = st.Shared.StreamTitle.get();
    return true;
}
