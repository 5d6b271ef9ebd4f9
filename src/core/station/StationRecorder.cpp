#include "station/StationRecorder.h"

#include "base/TickCount.h"
#include "base/WorkerPool.h"
#include "codec/StreamCopyDriver.h"
#include "lang/TLanguage.h"
#include "recording/FileNames.h"
#include "recording/OpenRecordings.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingIndex.h"
#include "settings/TSettings.h"
#include "station/StationHost.h"
#include "station/TStation.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <fcntl.h>

#include <algorithm>
#include <utility>

namespace {

// A disk that failed a write is tried again after the disk guard's next look at it.
constexpr quint64 kWriteRetryMs = 60000;
// A station that dropped no audio for this long is reported again at its next drop.
constexpr quint64 kDropQuietMs = 60000;
// What the encode chain writes at once, at most.
constexpr qint64 kLeastFreeBytes = 64 * 1024;

// The space left for a file to be made there: on the volume of its nearest folder that
// exists. A volume without a size (a pseudo file system) is left to the file calls.
qint64 FreeBytesFor(const QString& file) {
    QDir folder = QFileInfo(file).absoluteDir();
    while (!folder.exists() && folder.cdUp()) {
    }
    const QStorageInfo volume(folder);
    return volume.isValid() && volume.bytesTotal() > 0 ? volume.bytesAvailable() : kLeastFreeBytes;
}

} // namespace

StationRecorder::StationRecorder(StationHost& host, TStation& station, Outlet outlet)
    : host_(host), st_(station), outlet_(std::move(outlet)), codecs_(host.Catalogue(), 44100, 2),
      chain_(host.EncodingPool().NewStrand()) {}

StationRecorder::~StationRecorder() = default;

std::optional<AcmFormatEntry> StationRecorder::GetActiveCodec() const {
    if (st_.Config.Codec < 0)
        return std::nullopt;
    const AcmFormatEntry* entry = codecs_.FormatAt(
        codecs_.IndexOfFormat(host_.Catalogue().FormatTag, quint32(st_.Config.Codec)));
    return entry ? std::optional(*entry) : std::nullopt;
}

bool StationRecorder::Convert_PrepareActiveCodec() {
    const StationConfig& c = st_.Config;
    if (c.Driver.isEmpty()) {
        activeCodec_.reset();
        return false;
    }
    codecs_.SetSampleRate(c.Bitrate);
    codecs_.SetChannels(c.Channels);
    codecs_.SelectDriver(c.Driver);
    activeCodec_ = GetActiveCodec();
    copying_ = activeCodec_ && IsStreamCopy(*activeCodec_);
    st_.Shared.CopyWanted = copying_ && st_.Shared.RecState != Rec::Off;
    if (copying_) {
        // The recording is what the stream is: its rate and channels show once it plays.
        st_.RecordRate = 0;
        st_.RecordChannels = 0;
        st_.RecordBitRate = 0;
    } else if (activeCodec_) {
        st_.RecordRate = c.Bitrate;
        st_.RecordChannels = quint8(c.Channels);
        st_.RecordBitRate = qint32(FormatHead(activeCodec_->Format).nAvgBytesPerSec * 8);
    } else {
        st_.RecordRate = 0;
        st_.RecordChannels = 0;
        st_.RecordBitRate = 0;
    }
    st_.RecordInfoChanged = true;
    return activeCodec_.has_value();
}

bool StationRecorder::Convert_Start() {
    if (!Convert_PrepareActiveCodec())
        return false;
    chainRate_ = st_.Shared.StreamRate;
    chainChannels_ = st_.Shared.StreamChannels;
    chain_.Start(
        {chainRate_, chainChannels_, st_.RecordRate, st_.RecordChannels, *activeCodec_, copying_});
    chainOpen_ = true;
    outlet_.stopFace(true);
    return true;
}

void StationRecorder::Convert_Stop() {
    outlet_.stopFace(false);
    // A chain blocked by an error is not flushed; the next start discards what it holds.
    closeChain(st_.Shared.RecState == Rec::Recording);
}

void StationRecorder::closeChain(bool flush) {
    flush = flush && chainOpen_;
    chainOpen_ = false;
    if (st_.FileHandle >= 0) {
        chain_.Finish(flush, host_.Now());
        st_.FileHandle = -1;
        st_.FileHour.reset();
    } else if (flush) {
        chain_.Finish(true, {});
    }
}

void StationRecorder::Record_Blocks(QList<QByteArray> blocks) {
    if (copying_ || st_.Shared.RecState != Rec::Recording || blocks.isEmpty())
        return;
    if (!chainOpen_)
        Convert_Start();
    if (!chainOpen_)
        return;
    // A reconnect to a mirror may bring another rate or channel count.
    if (st_.Shared.StreamRate != chainRate_ || st_.Shared.StreamChannels != chainChannels_) {
        chainRate_ = st_.Shared.StreamRate;
        chainChannels_ = st_.Shared.StreamChannels;
        chain_.FollowSource(chainRate_, chainChannels_);
    }
    // 16-bit PCM at the stream's rate and channels.
    if (st_.FileHandle >= 0 && chainRate_ > 0) {
        qint64 bytes = 0;
        for (const QByteArray& b : blocks)
            bytes += b.size();
        st_.Tally.AudioSeconds += double(bytes) / (2.0 * chainRate_ * std::max(chainChannels_, 1));
    }
    chain_.Feed(std::move(blocks));
}

void StationRecorder::Record_Packets(std::vector<StreamPacket> packets) {
    if (!copying_ || st_.Shared.RecState != Rec::Recording || packets.empty())
        return;
    if (!chainOpen_)
        Convert_Start();
    std::vector<StreamPacket> run;
    for (StreamPacket& packet : packets)
        for (StreamPacket& due : overlap_.Take(std::move(packet))) {
            if (BroadcastFormat(due) != copyFormat_) {
                chain_.FeedPackets(std::exchange(run, {}));
                followFormat(due);
            }
            run.push_back(std::move(due));
        }
    chain_.FeedPackets(std::move(run));
}

// Packets of another format go into a file of their own, the first ones into the first
// file: a file's kind is known only from its packets.
void StationRecorder::followFormat(const StreamPacket& packet) {
    copyFormat_ = BroadcastFormat(packet);
    copyExtension_ = BroadcastExtension(*packet.Codec);
    if (st_.FileHandle >= 0) {
        closeChain(true);
        Convert_Start();
    }
    if (copyExtension_.isEmpty()) {
        st_.Shared.RecState = Rec::Blocked;
        outlet_.statusLine(host_.Language().GetMessage(QStringLiteral("ErrorCodec"), QString(),
                                                       {packet.Codec->Name()}));
        return;
    }
    TryOpenFile();
}

void StationRecorder::takeOutcome() {
    const EncodeChain::Outcome outcome = chain_.Collect();
    st_.Tally.BytesWritten += quint64(outcome.written);
    if (outcome.written > 0)
        failing_ = false;
    if (st_.Config.SaveFiles > 0)
        for (const auto& [path, openedAt] : outcome.audioBegan)
            host_.AddFile(st_.Number, path, openedAt);
    if (RecordingIndex* index = host_.Recordings()) {
        for (const auto& [path, sync] : outcome.synced)
            index->Synced(st_.Number, path, sync);
        for (const QString& path : outcome.closed)
            index->Closed(st_.Number, path);
    }
    noteDropped(outcome.droppedSeconds);
    if (outcome.startFailed)
        chainOpen_ = false;
    if (outcome.writeFailed && st_.FileHandle >= 0)
        writeFailed();
    if (!outcome.codecError.isEmpty() && st_.Shared.RecState == Rec::Recording)
        codecFailed(outcome.codecError, outcome.encoderRefused);
}

// The codec cannot encode: reported like a file error, and the file is closed. A codec
// that cannot start would fail alike on every block, so the next try is the next clock
// hour's file; after an error while encoding, a new file starts at once.
void StationRecorder::codecFailed(const QString& message, bool waitForNextHour) {
    if (waitForNextHour)
        codecHour_ = host_.Now().time().hour();
    fail(host_.Language().GetMessage(QStringLiteral("ErrorCodec"), QString(), {message}));
}

void StationRecorder::retryAfterCodecFailure() {
    if (!codecHour_)
        return;
    if (st_.Shared.RecState != Rec::Blocked) {
        codecHour_.reset(); // stopped or started again meanwhile
    } else if (host_.Now().time().hour() != *codecHour_) {
        codecHour_.reset();
        st_.Shared.RecState = Rec::Recording;
    }
}

// More stations than the machine can encode: the chain dropped its oldest audio. The
// recording goes on with a gap; a run of drops is one event, not a mail per tick.
void StationRecorder::noteDropped(double seconds) {
    const quint64 now = GetTickCount64Ex();
    if (seconds <= 0.0) {
        if (dropping_ && now - lastDropTick_ >= kDropQuietMs)
            dropping_ = false;
        return;
    }
    st_.Tally.DroppedSeconds += seconds;
    lastDropTick_ = now;
    if (std::exchange(dropping_, true))
        return;
    const QString text = host_.Language().GetMessage(QStringLiteral("ErrorOverload"));
    outlet_.statusLine(text);
    outlet_.fileError(text);
}

// The disk took less than given: the file is closed (with its tag if it still fits),
// the failure reported like every file error, and the disk guard asked to look now.
void StationRecorder::writeFailed() {
    closeChain(false);
    refuseToWrite();
}

// Recording waits for the disk: tried again once the guard has seen it low and back,
// or after a minute; reported once until audio reaches a file again.
void StationRecorder::refuseToWrite() {
    st_.Shared.RecState = Rec::Blocked;
    writeBlocked_ = true;
    sawLowSpace_ = false;
    retryTick_ = GetTickCount64Ex() + kWriteRetryMs;
    host_.CheckDiskSoon();
    const QString text = host_.Language().GetMessage(QStringLiteral("ErrorRec"));
    if (std::exchange(failing_, true))
        outlet_.statusLine(text);
    else
        fail(text);
}

// Once the disk guard has seen the space low and then back (its hysteresis), or after
// a minute when it saw nothing, a new file is tried.
void StationRecorder::retryAfterWriteFailure() {
    if (st_.Shared.RecState != Rec::Blocked)
        writeBlocked_ = false;
    if (!writeBlocked_)
        return;
    sawLowSpace_ = sawLowSpace_ || st_.LessSize;
    if (!st_.LessSize && (sawLowSpace_ || GetTickCount64Ex() >= retryTick_)) {
        writeBlocked_ = false;
        st_.Shared.RecState = Rec::Recording;
    }
}

void StationRecorder::Work_With_File() {
    takeOutcome();
    retryAfterWriteFailure();
    retryAfterCodecFailure();
    TryCloseFile();
    TryOpenFile();
}

void StationRecorder::TryCloseFile() {
    if (st_.FileHandle < 0)
        return;
    if (st_.Shared.RecState != Rec::Recording || st_.LessSize ||
        host_.Now().time().hour() != st_.FileHour) {
        Convert_Stop();
        if (st_.Shared.RecState == Rec::Blocked && !codecHour_)
            st_.Shared.RecState = Rec::Recording;
    }
}

void StationRecorder::TryOpenFile() {
    if (st_.FileHandle >= 0 || st_.Shared.RecState != Rec::Recording || st_.LessSize ||
        (copying_ && copyExtension_.isEmpty()))
        return;
    // Without a format for the station's rate and channels nothing could be encoded:
    // no file is made.
    if (!Convert_PrepareActiveCodec()) {
        const StationConfig& c = st_.Config;
        codecFailed(c.Driver.isEmpty()
                        ? QStringLiteral("no Driver chosen")
                        : QStringLiteral("Codec=%1 does not fit Bitrate=%2 Channels=%3")
                              .arg(c.Codec)
                              .arg(c.Bitrate)
                              .arg(c.Channels),
                    true);
        return;
    }
    const QDateTime now = host_.Now();
    st_.FileHour = now.time().hour();
    st_.FileName = FileNameAt(now);
    // No file is made where the disk cannot take a single write.
    if (FreeBytesFor(st_.FileName) < kLeastFreeBytes) {
        refuseToWrite();
        return;
    }
    // Stations on one folder: the one with the lowest number records, whichever opens
    // first; the others say so.
    const QString owner = host_.RecorderOf(st_.FileName, st_.Number);
    if (!owner.isEmpty()) {
        fail(host_.Language().GetMessage(QStringLiteral("ErrorFileOfStation"), QString(),
                                         {owner, st_.FileName}));
        return;
    }
    // The same name again (a restart within the second, a rolling template): this
    // station's last file may still be being finished by its chain.
    if (OpenRecordings::Holds(st_.FileName))
        chain_.Wait();
    QString failedFolder;
    const int result = CreateFileName(st_.FileName, &failedFolder);
    if (result != FILE_CREATED) {
        static const char* const keys[] = {"", "ErrorCreateFolder", "ErrorDeleteFile",
                                           "ErrorCreateFile"};
        if (result == FILE_FOLDER_FAILED)
            st_.FileName = failedFolder;
        fail(host_.Language().GetMessage(QLatin1String(keys[result]), QString(), {st_.FileName}));
        return;
    }
    st_.FileStartTime = now;
    const QString display = RecordingDisplayName(st_.FileName, recordingRoot());
    st_.FileHandle = ::open(QFile::encodeName(st_.FileName).constData(), O_RDWR | O_CLOEXEC);
    if (st_.FileHandle < 0) {
        fail(QStringLiteral("Error open file ") + display);
        return;
    }
    OpenRecordings::Add(st_.FileHandle);
    chain_.SetFile(st_.FileHandle, st_.FileName, {now, st_.Config.Name});
    if (RecordingIndex* index = host_.Recordings())
        index->Opened(st_.Number, st_.FileName, now);
    outlet_.statusLine(display);
}

void StationRecorder::fail(const QString& text) {
    st_.Shared.RecState = Rec::Blocked;
    outlet_.statusLine(text);
    outlet_.fileError(text);
}

QString StationRecorder::recordingRoot() const {
    return RecordingRoot(host_.GlobalSettings().Root, host_.ProgramFolder());
}

QString StationRecorder::FileNameAt(const QDateTime& time) const {
    const TSettings& s = host_.GlobalSettings();
    return RecordingFileName(s.Root, host_.ProgramFolder(), s.FileNames, st_.Config.FileDir, time,
                             copying_ && !copyExtension_.isEmpty() ? copyExtension_
                                                                   : QStringLiteral(".MP3"));
}

QString StationRecorder::RecordingFolder() const {
    const QString file = st_.FileName.isEmpty() ? FileNameAt(host_.Now()) : st_.FileName;
    return QFileInfo(file).path();
}
