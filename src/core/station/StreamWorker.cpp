#include "station/StreamWorker.h"

#include "base/Logging.h"
#include "base/ThreadName.h"
#include "base/TickCount.h"
#include "station/StationShared.h"
#include "station/StationTags.h"
#include "stream/BassErrors.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <QUrl>

namespace {

std::atomic<bool> gHlsAvailable{false};

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The worker moves the link on only from the state it expects, so a stop ordered
// meanwhile by the station's tick is never overwritten.
bool advance(StationShared& st, Link from, Link to) {
    return st.LinkState.compare_exchange_strong(from, to);
}

void setMessage(StationShared& st, const QString& text) {
    st.Message.set(text);
    st.MessagePending = true;
}

// Percent of the network buffer filled; -1 when the connection has ended.
int bufferProgress(StationShared& st, int last) {
    const int p = Stream_BufferFill(st, last);
    return BASS_StreamGetFilePosition(st.StreamHandle, BASS_FILEPOS_CONNECTED) == 0 ? -1 : p;
}

} // namespace

int Stream_BufferFill(const StationShared& st, int whenUnknown) {
    const HSTREAM h = st.StreamHandle;
    if (st.IsWMA)
        return int(BASS_StreamGetFilePosition(h, BASS_FILEPOS_WMA_BUFFER));
    const quint64 size = BASS_StreamGetFilePosition(h, BASS_FILEPOS_END);
    if (size == 0 || size == quint64(-1))
        return whenUnknown;
    return int(BASS_StreamGetFilePosition(h, BASS_FILEPOS_BUFFER) * 100 / size);
}

void SetHlsAvailable(bool available) {
    gHlsAvailable = available;
}

bool HlsAvailable() {
    return gHlsAvailable;
}

void StreamWorker(StationShared* st) {
    NameThread("tw-station");
    // An open under way gives up as soon as the station stops or is given another
    // address, so stopping never waits on the network and the newest address wins.
    SetStreamOpenCancel([st] {
        return st->StopWorker || st->LinkState == Link::Stop ||
               st->URL.get().trimmed() != st->OpeningURL.get();
    });
    while (!st->StopWorker) {
        if (st->LinkState == Link::Connect)
            Stream_Open(*st);
        if (st->LinkState == Link::Buffering)
            Stream_Buffering(*st);
        // An open given up for a newer address leaves the station connecting: the
        // next round opens that address at once, with nothing left to wake it.
        if (st->LinkState == Link::Connect)
            continue;
        // Waiting to be woken keeps a hundred idle workers from waking 100 times a
        // second each.
        st->WaitForWork();
    }
    Stream_Release(*st);
    SetStreamOpenCancel(nullptr);
    st->StopWorker = false;
}

void Stream_Open(StationShared& st) {
    Stream_Release(st);
    const QString url = st.URL.get().trimmed();
    if (url.isEmpty()) {
        st.LinkState = Link::Stop;
        return;
    }
    st.OpeningURL.set(url);
    // Only the path counts; an HLS list at another address is known by its content.
    const bool m3u8 = QUrl(url).path().endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
    const HSTREAM h = m3u8 && HlsAvailable()
                          ? BASS_HLS_StreamCreateURL(url, BASS_HLS_CREATE_FLAGS, nullptr, nullptr)
                          : BASS_StreamCreateURL(url, 0, BASS_STREAM_CREATE_FLAGS, nullptr, &st);
    if (st.URL.get().trimmed() != url) {
        // Given another address meanwhile: the next round opens that one.
        if (h != 0)
            BASS_StreamFree(h);
        return;
    }
    if (h == 0) {
        if (st.LinkState != Link::Stop)
            Stream_Error(st);
        else
            Stream_Release(st);
        return;
    }
    st.StreamHandle = h;
    if (st.StopWorker || !advance(st, Link::Connect, Link::Buffering)) {
        st.LinkState = Link::Stop;
        Stream_Release(st);
        return;
    }
    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, float(st.ListenVolume / 100.0));
    st.IsWMA = !BASS_ChannelGetTags(h, BASS_TAG_WMA).isEmpty();
}

void Stream_Buffering(StationShared& st) {
    const quint64 timeout = std::max<quint64>(3000, quint64(std::llround(st.BufferTimeout * 1000)));
    quint64 deadline = GetTickCount64Ex() + 2 * timeout;
    int best = 0;
    int p = 0;
    for (;;) {
        if (st.StopWorker || st.LinkState == Link::Stop) {
            st.LinkState = Link::Stop;
            Stream_Release(st);
            return;
        }
        if (st.LinkState != Link::Buffering) {
            Stream_Release(st);
            return;
        }
        p = bufferProgress(st, p);
        const quint64 now = GetTickCount64Ex();
        if (p != -1 && p > best) {
            best = p;
            deadline = now + timeout;
        }
        if (now > deadline)
            p = -1;
        if (p == -1) {
            Stream_Error(st, QStringLiteral("Error buffering"));
            return;
        }
        if (p >= 95)
            break;
        // A short pause keeps the wait from spinning a core.
        sleepMs(5);
    }
    Stream_ReadTags(st);
    Stream_ReadTitle(st);
    const HSTREAM h = st.StreamHandle;
    BASS_CHANNELINFO info;
    if (BASS_ChannelGetInfo(h, &info)) {
        st.StreamChannels = quint8(info.chans);
        st.StreamRate = qint32(info.freq);
        st.StreamInfoChanged = true;
    }
    if (st.IsWMA) {
        BASS_ChannelSetSync(h, BASS_SYNC_WMA_META, 0, Stream_Sync, &st);
        BASS_ChannelSetSync(h, BASS_SYNC_WMA_CHANGE, 0, Stream_Sync, &st);
    } else {
        BASS_ChannelSetSync(h, BASS_SYNC_META, 0, Stream_Sync, &st);
    }
    // A few buffers' worth, so that a busy tick loses nothing while memory stays bounded.
    st.BlockQueue.SetLimitMs(4 * qint64(BASS_GetConfig(BASS_CONFIG_NET_BUFFER)));
    st.Packets.SetLimitMs(4 * qint64(BASS_GetConfig(BASS_CONFIG_NET_BUFFER)));
    st.DSPHandle = BASS_ChannelSetDSP(h, Stream_DSP, &st, 0);
    st.TapHandle = BASS_ChannelSetPacketTap(h, Stream_Packet, &st);
    BASS_ChannelPlay(h, false);
    if (!advance(st, Link::Buffering, Link::Online))
        return; // stopped meanwhile: the next round releases the stream
    if (st.RecState == Rec::Off)
        setMessage(st, QStringLiteral("Online"));
}

void Stream_Error(StationShared& st, const QString& message) {
    // The texts come first, so whoever sees the error state sees its message.
    if (st.LinkState != Link::Stop) {
        setMessage(st, message.isEmpty() ? BassErrorText(BASS_ErrorGetCode()) : message);
        const bool slow = st.ConnectionLost || st.Connect <= 5;
        st.RetryTick = GetTickCount64Ex() + (slow ? 5000 : 2000);
    }
    Link state = st.LinkState;
    while (state != Link::Stop && !st.LinkState.compare_exchange_weak(state, Link::Error)) {
    }
    Stream_Release(st);
}

void Stream_Release(StationShared& st) {
    const HSTREAM h = st.StreamHandle.exchange(0);
    const HDSP dsp = st.DSPHandle.exchange(0);
    if (const HDSP tap = st.TapHandle.exchange(0))
        BASS_ChannelRemoveDSP(h, tap);
    if (dsp != 0) {
        BASS_ChannelRemoveDSP(h, dsp);
        while (st.DSPBusy)
            sleepMs(1);
    }
    if (h != 0)
        BASS_StreamFree(h);
    st.StreamRate = 0;
    st.StreamBitRate = 0;
    st.StreamChannels = 0;
    st.StreamInfoChanged = true;
}

void Stream_DSP(HDSP, HSTREAM channel, void* buffer, quint32 length, void* user) {
    auto* st = static_cast<StationShared*>(user);
    st->DSPBusy = true;
    // The format may change between blocks, so each block carries its own.
    BASS_CHANNELINFO info;
    if (!BASS_ChannelGetInfo(channel, &info))
        info = {quint32(st->StreamRate.load()), quint32(st->StreamChannels.load())};
    const qint64 dropped =
        st->BlockQueue.Append(buffer, qint32(length), qint32(info.freq), quint8(info.chans));
    if (dropped > 0)
        qCWarning(lcStream, "Station %d: audio not taken in time, %lld blocks dropped so far",
                  st->Number, static_cast<long long>(dropped));
    st->DSPBusy = false;
}

void Stream_Packet(HDSP, HSTREAM, const StreamPacket& packet, void* user) {
    auto* st = static_cast<StationShared*>(user);
    if (!st->CopyWanted)
        return;
    if (const qint64 dropped = st->Packets.Append(packet))
        qCWarning(lcStream, "Station %d: packets not taken in time, %lld dropped so far",
                  st->Number, static_cast<long long>(dropped));
}

void Stream_Sync(HSYNC, HSTREAM, quint32, void* user) {
    Stream_ReadTitle(*static_cast<StationShared*>(user));
}
