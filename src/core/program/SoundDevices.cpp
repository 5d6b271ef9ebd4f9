/*
 * Starts the BASS audio layer and keeps its output on the device named in the settings. BassInit
 * checks the library version, opens the stored device index, loads the HLS plugin and applies the
 * network options. UpdateSoundCards later reopens the output whenever the named device's position
 * in the list changes, and reports through OnSoundAvailable whether a real device is present.
 */
#include "program/SoundDevices.h"

#include "settings/TSettings.h"
#include "station/StreamWorker.h"
#include "station/TStation.h"
#include "stream/Bass.h"

#include <cmath>

bool SoundDevices::BassInit(QString* fatal) {
    if ((BASS_GetVersion() >> 16) != 0x0204) {
        if (fatal)
            *fatal = QStringLiteral("An incorrect version of BASS.DLL was loaded");
        return false;
    }
    const bool initialised = BASS_Init(settings_.DeviceIndex, 44100, 0, nullptr, nullptr);
    // Cleared first so that a failed plugin load leaves HLS marked unavailable. The plugin and the
    // network options are set up even when BASS_Init failed.
    SetHlsAvailable(false);
    if (BASS_PluginLoad(QStringLiteral("BASSHLS"), 0) != 0) {
        BASS_SetConfig(BASS_CONFIG_HLS_DOWNLOAD_TAGS, 1);
        SetHlsAvailable(true);
    }
    ApplyNetworkOptions();
    if (!initialised)
        return false;
    BASS_Start();
    return true;
}

double SoundDevices::UsableBuffer(double seconds) {
    return seconds < 0.5 ? 0.5 : seconds;
}

void SoundDevices::ApplyNetworkOptions() {
    // Writes the clamped length back into the settings. For example, 0.2 s becomes 0.5 s, giving
    // 500 ms for both the WMA and the network buffer.
    settings_.Buffer = UsableBuffer(settings_.Buffer);
    const quint32 bufferMs = quint32(std::lround(settings_.Buffer * 1000));
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 2);
    BASS_SetConfig(BASS_CONFIG_WMA_PREBUF, bufferMs);
    BASS_SetConfig(BASS_CONFIG_NET_BUFFER, bufferMs);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, QStringLiteral("QVTidewell"));
}

void SoundDevices::RefreshDeviceList() {
    deviceList_.clear();
    BASS_DEVICEINFO info;
    // Index 0 is shown as "No sound" in place of its device name; the loop ends at the first index
    // BASS_GetDeviceInfo rejects.
    for (int i = 0; BASS_GetDeviceInfo(i, &info); ++i)
        deviceList_ << (i == 0 ? QStringLiteral("--- No sound ---") : info.name);
}

void SoundDevices::UpdateSoundCards(quint64 now) {
    if (now < NextDevicePoll)
        return;
    NextDevicePoll = now + 5000;
    RefreshDeviceList();
    int found = 0;
    // Names are matched case-insensitively from index 1. An empty name, or one not in the list,
    // leaves found at 0, the no-sound entry.
    for (int i = 1; i < deviceList_.size() && !settings_.DeviceName.isEmpty(); ++i) {
        if (deviceList_[i].compare(settings_.DeviceName, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    if (found == settings_.DeviceIndex)
        return;
    settings_.DeviceIndex = found;
    BASS_Pause();
    BASS_Free();
    // Volume is set only when every step succeeded on a real device. The callback below is told
    // found > 0 whether or not the reopen worked.
    if (BASS_Init(found, 44100, 0, nullptr, nullptr) && BASS_SetDevice(found) && BASS_Start() &&
        found >= 1)
        BASS_SetVolume(1.0f);
    if (OnSoundAvailable)
        OnSoundAvailable(found > 0);
}

void Listen_Shutup(const QList<TStation*>& stations) {
    for (TStation* st : stations) {
        if (!st->Listening)
            continue;
        st->Listening = false;
        st->Shared.ListenVolume = 0.0;
        BASS_ChannelSetAttribute(st->Shared.StreamHandle, BASS_ATTRIB_VOL, 0.0f);
    }
}
