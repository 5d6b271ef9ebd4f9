/*
 * Drives one station from the main thread. Its constructor starts the stream worker on the
 * record's shared part and registers TimerTimer with the shared ticker. Each tick lets the
 * recorder handle its file first, then reads the status, level and buffer fill. It then drains the
 * PCM block queue through the silence detector into the recorder, checks the connection, and notes
 * the phase in the history. Link_Start and Record_Start only set states that the worker and the
 * recorder act on; Link_Stop and Record_Stop hand over what the stream delivered first. Events
 * from the connection check, the silence detector and the recorder all leave through report.
 */
#include "station/StationEngine.h"

#include "base/TickCount.h"
#include "lang/TLanguage.h"
#include "notify/RunExec.h"
#include "station/ConnectionCheck.h"
#include "station/StationHost.h"
#include "station/StationTicker.h"
#include "station/StreamWorker.h"

#include <utility>

// The recorder's outlet calls back into this engine: status text, file errors, and the record
// button's face.
StationEngine::StationEngine(StationHost& host, int index, int number, const StationConfig& config,
                             double bufferSeconds)
    : host_(host), st_(number), recorder_(host, st_,
                                          {[this](const QString& text) { setStatusLine(text); },
                                           [this](const QString& text) { fileError(text); },
                                           [this](bool stop) { recordStopFace_ = stop; }}) {
    st_.Index = index;
    st_.SetConfig(config);
    st_.Shared.BufferTimeout = bufferSeconds;
    st_.FileHandle = -1;
    st_.LastCheckTick = GetTickCount64Ex();
    silence_.OnChange = [this](TSilence&, quint8 mode) { OnSilence(mode); };
    // The worker thread starts only after the record is filled in, so it begins with the config,
    // buffer timeout and file handle already set.
    st_.WorkerThread = std::thread(StreamWorker, &st_.Shared);
    ticker_ = StationTicker::Shared();
    // Registered last, so the first tick finds every member built.
    ticker_->Add(this, [this] { TimerTimer(); });
}

StationEngine::~StationEngine() {
    // Unregistered first, so no tick runs while recording and link are being stopped.
    ticker_->Remove(this);
    if (st_.Shared.RecState != Rec::Off)
        Record_Stop();
    if (st_.Shared.LinkState != Link::Stop)
        Link_Stop();
    // The worker acknowledges the stop by clearing the flag as it ends.
    st_.Shared.StopWorker = true;
    // The worker is woken so that, if it waits for work, it sees StopWorker; join then blocks
    // until the thread has ended.
    st_.Shared.WakeWorker();
    st_.WorkerThread.join();
    // Blocks queued by the worker before it ended are discarded, since no tick will take them now.
    st_.Shared.BlockQueue.Clear();
}

void StationEngine::InitParms() {
    recorder_.Convert_PrepareActiveCodec();
    Q_EMIT changed();
}

void StationEngine::SettingsEdited(StationChange result, const StationConfig& edited,
                                   bool soundAvailable) {
    // A dialog closed without saving, or with a form still to mend, leaves the station as it was.
    if (result == StationChange::Cancelled || result == StationChange::Refused)
        return;
    st_.SetConfig(edited);
    const StationConfig& c = st_.Config;
    const bool linked = st_.Shared.LinkState != Link::Stop;
    const bool recording = st_.Shared.RecState != Rec::Off;
    if (result == StationChange::NoRestart && linked) {
        // The detector keeps its current half: a station already declared silent goes on waiting
        // for sound, now with the new level and duration.
        if (silence_.Mode == TSilence::WaitSound)
            silence_.Setup(TSilence::WaitSound, c.Level, c.NoSilence);
        else
            silence_.Setup(TSilence::WaitSilence, c.Level, c.Silence);
    } else if (result == StationChange::Recording && recording) {
        // The chain closes under the old codec, InitParms chooses the new one, and a fresh file
        // follows.
        Record_Stop();
        InitParms();
        Record_Start();
    } else if (result == StationChange::Address) {
        // Recording stops before the link and restarts after it, since Record_Start relies on the
        // link being startable.
        if (recording)
            Record_Stop();
        if (linked)
            Link_Stop();
        InitParms();
        if (linked)
            Link_Start();
        if (recording)
            Record_Start();
    } else {
        // Any other case, such as a recording change on a station that is not recording, only
        // prepares the codec again.
        InitParms();
    }
    // The start mode is applied after any restart, so a station set to connect or record starts
    // even if it was stopped before the edit.
    if ((c.Mode == StartMode::Connect || c.Mode == StartMode::Record) &&
        st_.Shared.LinkState == Link::Stop)
        Link_Start();
    if (c.Mode == StartMode::Record && st_.Shared.RecState == Rec::Off)
        Record_Start();
    Set_Sound(soundAvailable);
}

bool StationEngine::Can_Enabled_Play() const {
    // The URL is read from the shared copy the worker uses; playing is refused while any recording
    // state is set.
    return !st_.Shared.URL.get().isEmpty() && st_.Shared.RecState == Rec::Off;
}

bool StationEngine::Can_Enabled_Rec() const {
    // A negative codec index means no codec is chosen.
    return !st_.Config.URL.isEmpty() && !st_.Config.Driver.isEmpty() && st_.Config.Codec >= 0;
}

void StationEngine::Link_Start() {
    // Placed before the early return, so calling this on a running link, as Record_Start does,
    // also restarts silence detection from WaitSilence.
    silence_.Setup(TSilence::WaitSilence, st_.Config.Level, st_.Config.Silence);
    if (st_.Shared.LinkState != Link::Stop || !Can_Enabled_Play())
        return;
    // Loss bookkeeping starts again, so the connection check counts from this moment.
    st_.LastCheckTick = GetTickCount64Ex();
    st_.Shared.ConnectionLost = false;
    st_.LossSeconds = 0.0;
    st_.Shared.LinkState = Link::Connect;
    st_.Shared.WakeWorker();
    Q_EMIT changed();
}

void StationEngine::Link_Stop() {
    // A recording blocked by an error (state 2) ends too, or it would reopen files
    // on a stopped link.
    if (st_.Shared.RecState != Rec::Off)
        Record_Stop();
    // The stream is released and leftover blocks and packets are cleared, so a later start records
    // nothing from this connection.
    Stream_Release(st_.Shared);
    st_.Shared.BlockQueue.Clear();
    st_.Shared.Packets.Clear();
    Q_EMIT meterReset();
    silence_.Setup(TSilence::Off, 0, 0);
    st_.Shared.LinkState = Link::Stop;
    st_.Shared.MessagePending = true;
    setStatusLine(host_.Language().GetMessage(QStringLiteral("Stop")));
    Q_EMIT changed();
}

void StationEngine::Record_Start() {
    if (!Can_Enabled_Rec())
        return;
    // The link is started before RecState is set, because Can_Enabled_Play refuses while a
    // recording is on.
    Link_Start();
    // An open file is kept: dropping its handle would leave it untagged and open.
    if (st_.FileHandle < 0)
        st_.FileHour.reset();
    // The button shows its stop face at once; the recorder turns it back through its outlet when
    // the chain stops.
    recordStopFace_ = true;
    st_.Shared.RecState = Rec::Recording;
    // Recording as broadcast, the stream's packets are kept from the first one on.
    recorder_.Convert_PrepareActiveCodec();
    Q_EMIT changed();
}

void StationEngine::Record_Stop() {
    // What the stream delivered up to the stop still belongs in the file.
    workWithStream();
    recorder_.Convert_Stop();
    // Cleared only after Convert_Stop, which flushes the chain only while RecState is still
    // Recording.
    st_.Shared.RecState = Rec::Off;
    st_.Shared.CopyWanted = false;
    Q_EMIT changed();
}

void StationEngine::SBRClick() {
    // The button's face decides the action, not RecState, so a blocked recording can still be
    // stopped.
    if (recordStopFace_)
        Record_Stop();
    else
        Record_Start();
}

void StationEngine::SBOpenClick() const {
    OpenFolder(RecordingFolder());
}

void StationEngine::setStatusLine(const QString& text) {
    // The signal fires only for a new text, so repeated ticks with the same message emit nothing.
    if (text == statusLine_)
        return;
    statusLine_ = text;
    Q_EMIT statusLineChanged(text);
}

void StationEngine::SBListenClick() {
    // The old listening state is read before the host's ListenShutup, so the click toggles by what
    // it was.
    const bool was = st_.Listening;
    host_.ListenShutup();
    if (was)
        host_.WriteListenChannel(-1);
    else
        ListenUp();
}

void StationEngine::ListenUp() {
    st_.Listening = true;
    SetVolume(100);
    host_.WriteListenChannel(st_.Number);
    Q_EMIT changed();
}

void StationEngine::ListenDown() {
    st_.Listening = false;
    SetVolume(0);
    Q_EMIT changed();
}

void StationEngine::SetVolume(double percent) {
    // The audio layer takes volume as a fraction: 100 percent becomes 1.0.
    BASS_ChannelSetAttribute(st_.Shared.StreamHandle, BASS_ATTRIB_VOL, float(percent / 100.0));
    st_.Shared.ListenVolume = percent;
}

void StationEngine::Set_Sound(bool available) {
    st_.SoundAvailable = available;
    Q_EMIT changed();
}

void StationEngine::TimerTimer() {
    // A tick already in progress makes a second one return at once.
    if (inTick_)
        return;
    inTick_ = true;
    // The file logic goes first, so that the status shows what it made of a recording
    // just started: a station that cannot record never shows "Recording".
    recorder_.Work_With_File();
    showStatus();
    const HSTREAM stream = st_.Shared.StreamHandle;
    // The level is read only on an online link with a stream handle; otherwise it is 0.
    level_ = st_.Shared.LinkState == Link::Online && stream ? BASS_ChannelGetLevel(stream) : 0;
    fill_ = Show_Buffer(st_);
    workWithStream();
    checkConnection();
    // The title is kept before HintFormer, so TitleChangedMs moves only when the title text itself
    // changed.
    const QString title = labels_.Title;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (HintFormer(st_, labels_)) {
        if (labels_.Title != title)
            st_.Tally.TitleChangedMs = nowMs;
        Q_EMIT labelsChanged(labels_.Station, labels_.Title);
    }
    Show_Info_Freq(st_, formats_);
    // Noted after checkConnection, so a loss detected in this tick shows in the history at once.
    st_.History.Note(nowMs, PhaseOf(st_, Silent()));
    inTick_ = false;
    Q_EMIT changed();
}

void StationEngine::showStatus() {
    look_ = Show_Status(st_.Shared.LinkState, st_.Shared.RecState, st_.LessSize, Silent(), pulse_);
    const QString word = host_.Language().GetMessage(look_.Word);
    st_.Status.StatusText = word;
    // Some looks keep the previous colours and change only the word.
    if (!look_.KeepsStatusColors) {
        st_.Status.StatusBackColor = look_.StatusBack;
        st_.Status.StatusTextColor = look_.StatusText;
    }
    if (word != statusWord_) {
        statusWord_ = word;
        Q_EMIT statusWordChanged(word);
    }
    // Listening is cut when no sound output is available.
    if (st_.Listening && !st_.SoundAvailable)
        host_.ListenShutup();
}

void StationEngine::workWithStream() {
    QList<QByteArray> blocks;
    PcmBlock block;
    while (st_.Shared.BlockQueue.TakeOldest(&block)) {
        if (block.Rate != st_.Shared.StreamRate || block.Channels != st_.Shared.StreamChannels) {
            // The stream changed its format: shown, and recorded from here in the new
            // one, after the blocks of the old one.
            recorder_.Record_Blocks(std::exchange(blocks, {}));
            st_.Shared.StreamRate = block.Rate;
            st_.Shared.StreamChannels = block.Channels;
            st_.Shared.StreamInfoChanged = true;
        }
        silence_.Process(reinterpret_cast<const qint16*>(block.Data.constData()),
                         int(block.Data.size()), block.Channels, block.Rate);
        blocks.append(std::move(block.Data));
    }
    // The remaining batch, which may be empty; Record_Blocks ignores an empty list.
    recorder_.Record_Blocks(std::move(blocks));
    // Packets are taken after the blocks: an hour's cut falls between the same ticks.
    recorder_.Record_Packets(st_.Shared.Packets.TakeAll());
}

void StationEngine::checkConnection() {
    // The exchange clears the flag, so the worker's message is shown once.
    if (st_.Shared.MessagePending.exchange(false))
        setStatusLine(st_.Shared.Message.get());
    const ConnectionEvent event = Check_Connection(st_, GetTickCount64Ex());
    if (event == ConnectionEvent::Lost) {
        ++st_.Tally.ConnectionLosses;
        const QString message = st_.Shared.Message.get();
        // The log gets the worker's raw message, while the notice wraps it in the CantPlay text
        // and the EBreak command runs.
        report(message,
               host_.Language().GetMessage(QStringLiteral("CantPlay"), QString(), {message}),
               st_.Config.EBreak);
    } else if (event == ConnectionEvent::Restored) {
        const QString text = host_.Language().GetMessage(QStringLiteral("RestoreConnect"));
        report(text, text, st_.Config.ERestore);
    }
}

void StationEngine::OnSilence(quint8 mode) {
    const StationConfig& c = st_.Config;
    // The detector alternates between its halves: a declared silence sets it to wait for sound
    // over NoSilence, and restored sound sets it back to wait for silence over Silence.
    if (mode == TSilence::WaitSilence) {
        ++st_.Tally.Silences;
        silence_.Setup(TSilence::WaitSound, c.Level, c.NoSilence);
        const QString text = host_.Language().GetMessage(QStringLiteral("SilenceChannel"));
        // The notice gets a fixed second line after a carriage return.
        report(text, text + QStringLiteral("\rТишина в канале!"), c.ESilence);
    } else if (mode == TSilence::WaitSound) {
        silence_.Setup(TSilence::WaitSilence, c.Level, c.Silence);
        const QString text = host_.Language().GetMessage(QStringLiteral("RestoreChannel"));
        report(text, text + QStringLiteral("\rВосстановление эфира"), c.ENoSilence);
    }
}

void StationEngine::fileError(const QString& text) {
    // File errors are counted and reported with no operator command.
    ++st_.Tally.FileErrors;
    report(text, text, QString());
}

// Every station event goes to the event log, the error list, the mail queue and the
// operator's command, in that order.
void StationEngine::report(const QString& logText, const QString& noticeText,
                           const QString& command) {
    host_.LogEvent(st_.Config.Name, logText);
    ErrorListAdd(st_.Status, logText);
    host_.QueueNotice(st_.Config.BCCMail, st_.Config.Name, noticeText);
    host_.RunCommand(command);
}

BarImage StationEngine::ConnectionBarFor(int width) const {
    return ConnectionBar(st_, width);
}
