/*
 * Copies one station's state into a plain StationSnapshot on the main thread, so the web server's
 * threads read fixed values and never the station itself. Everything is taken at the moment of the
 * call: the file state, the error list and its one-day count for `now`, the format and label
 * texts, the detector flags, the buffer fill, the tally and the phase history.
 */
#include "web/WebSnapshot.h"

#include "station/ConnectionCheck.h"
#include "station/StationEngine.h"
#include "station/TStation.h"

StationSnapshot SnapshotOf(StationEngine& station, const QDateTime& now) {
    const TStation& st = station.Station();
    StationSnapshot s;
    s.Number = st.Number;
    s.Name = st.Config.Name;
    s.URL = st.Config.URL;
    s.FileDir = st.Config.FileDir;
    s.Driver = st.Config.Driver;
    s.RecState = st.Shared.RecState;
    s.LinkState = st.Shared.LinkState;
    s.FileOpen = st.FileHandle >= 0;
    s.FileName = st.FileName;
    s.Status = st.Status;
    s.OneDayCount = GetOneDayCount(s.Status, now);
    s.RecordEnabled = station.RecordEnabled();
    const FormatTexts& f = station.Formats();
    s.InFreq = f.InFreq;
    s.InBitrate = f.InBitrate;
    s.InCh = f.InCh;
    s.OutFreq = f.OutFreq;
    s.OutBitrate = f.OutBitrate;
    s.OutCh = f.OutCh;
    s.LStation = station.Labels().Station;
    s.LTitle = station.Labels().Title;
    s.ConnectionLost = st.Shared.ConnectionLost;
    s.Silent = station.Silent();
    s.BufferFill = station.BufferFill();
    // Copied only while a file is open; otherwise FileStartTime stays a default, null QDateTime.
    if (s.FileOpen)
        s.FileStartTime = st.FileStartTime;
    s.Tally = st.Tally;
    s.History = st.History.Changes();
    return s;
}
