#pragma once

#include "codec/CatalogueView.h"
#include "station/EncodeChain.h"
#include "station/ReconnectOverlap.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class StationHost;
struct TStation;

// A station's recording: the decisions of its tick (which file, when to open and close
// it, what failed) over the encode chain that turns its decoded blocks into MPEG frames
// in the one file per clock hour, off the main thread. Recording as broadcast, the
// chain writes the stream's own packets instead, and a file's kind follows the stream.
class StationRecorder {
public:
    // How the recorder speaks through its station: the status line, a file error
    // (logged, listed, mailed) and the record button's face (true: the stop face).
    struct Outlet {
        std::function<void(const QString&)> statusLine;
        std::function<void(const QString&)> fileError;
        std::function<void(bool)> stopFace;
    };

    StationRecorder(StationHost& host, TStation& station, Outlet outlet);
    ~StationRecorder();

    bool Convert_PrepareActiveCodec();
    std::optional<AcmFormatEntry> GetActiveCodec() const;
    bool Convert_Start();
    void Convert_Stop();
    // The recording half of the block consumer: while recording, the blocks go
    // through both stages into the file.
    void Record_Blocks(QList<QByteArray> blocks);
    // The same for the stream's packets while recording as broadcast: a change of the
    // stream's format closes the file and opens one of the new kind.
    void Record_Packets(std::vector<StreamPacket> packets);
    // Takes in what the chain reported, then closes and opens files as due.
    void Work_With_File();
    void TryOpenFile();
    void TryCloseFile();
    // The folder the record folder button opens.
    QString RecordingFolder() const;
    // The name a file opened at `time` gets.
    QString FileNameAt(const QDateTime& time) const;

    // Whether the chain was started for the current recording.
    bool Encoding() const { return chainOpen_; }
    bool Copying() const { return copying_; }
    const EncodeChain& Chain() const { return chain_; }

private:
    void closeChain(bool flush);
    void takeOutcome();
    void noteDropped(double seconds);
    void writeFailed();
    void refuseToWrite();
    void retryAfterWriteFailure();
    void codecFailed(const QString& message, bool waitForNextHour);
    void retryAfterCodecFailure();
    void fail(const QString& text);
    void followFormat(const StreamPacket& packet);
    QString recordingRoot() const;

    StationHost& host_;
    TStation& st_;
    Outlet outlet_;
    // The station's place in the shared catalogue, where the tick chooses the codec;
    // the chain has its own encoder.
    CatalogueView codecs_;
    std::optional<AcmFormatEntry> activeCodec_;
    EncodeChain chain_;
    bool chainOpen_ = false;
    int chainRate_ = 0;
    int chainChannels_ = 0;
    // Recording as broadcast: the format of the packets going to the file (empty before
    // the first), its file extension, and what keeps a reconnect's burst out of it.
    bool copying_ = false;
    QByteArray copyFormat_;
    QString copyExtension_;
    ReconnectOverlap overlap_;
    // After a failed write: reported once until audio reaches a file again, and
    // retried once the disk guard lets recording go on.
    bool failing_ = false;
    bool writeBlocked_ = false;
    bool sawLowSpace_ = false;
    quint64 retryTick_ = 0;
    // After a codec that could not start: the clock hour of the file it failed, whose
    // successor is the next try.
    std::optional<int> codecHour_;
    // The encoder fell behind and audio went: reported once per run of drops, which
    // ends after a quiet spell.
    bool dropping_ = false;
    quint64 lastDropTick_ = 0;
};
