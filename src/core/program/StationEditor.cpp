/*
 * Runs the station settings dialog's logic without its widgets. FillParm must run first: it stores
 * the station's index and number, and copies the record into both original_ and edited_.
 * FillCodecs and CBDriverChange then read and change edited_.Driver, and ApplySettings validates a
 * StationForm and copies it into edited_. SBSaveClick writes edited_ to the station's section and
 * compares it with original_. SBDeleteClick only records the request in the registry, which
 * carries it out later.
 */
#include "program/StationEditor.h"

#include "base/TextCut.h"
#include "codec/StreamCopyDriver.h"
#include "lang/TLanguage.h"
#include "program/StationRegistry.h"

StationEditor::StationEditor(TLanguage& language, const TACM& catalogue, StationRegistry& registry,
                             QString settingsFile)
    : language_(language), codecs_(catalogue, 44100, 2), registry_(registry),
      settingsFile_(std::move(settingsFile)) {}

StationForm StationEditor::FillParm(int index, int number, bool deletable,
                                    const StationConfig& record) {
    index_ = index;
    number_ = number;
    deletable_ = deletable;
    original_ = edited_ = record;
    StationForm f;
    f.name = record.Name;
    f.folder = record.FileDir;
    f.url = record.URL;
    f.bccMail = record.BCCMail;
    // A stored mode the dialog does not offer selects none, and saving keeps it.
    f.mode = int(record.Mode) < kModeCount ? int(record.Mode) : -1;
    f.eBreak = record.EBreak;
    f.eRestore = record.ERestore;
    f.eSilence = record.ESilence;
    f.eNoSilence = record.ENoSilence;
    f.silence = record.Silence;
    f.noSilence = record.NoSilence;
    f.level = record.Level;
    f.connect = record.Connect;
    f.rateIndex = SampleRateIndex(record.Bitrate);
    // A stored channel count outside 1..2 is clamped in edited_ as well. For example, 0 becomes 1
    // and shows as mono (stereoIndex 0).
    edited_.Channels = std::clamp<int>(record.Channels, 1, 2);
    f.stereoIndex = edited_.Channels - 1;
    f.saveFiles = record.SaveFiles > 0;
    // With saving off the days box still shows 90, so switching saving on starts from that value.
    f.saveDays = record.SaveFiles > 0 ? record.SaveFiles : 90;
    return f;
}

StationEditor::CodecLists StationEditor::FillCodecs(int rateIndex, int stereoIndex) {
    CodecLists lists;
    codecs_.SetSampleRate(SampleRateFromIndex(rateIndex));
    codecs_.SetChannels(stereoIndex + 1);
    // The first driver whose name equals edited_.Driver is selected. With no match, driver stays
    // -1 and no formats are listed.
    for (int i = 0; i < codecs_.DriverCount(); ++i) {
        lists.drivers << codecs_.DriverName(i);
        if (lists.driver < 0 && lists.drivers.last() == edited_.Driver)
            lists.driver = i;
    }
    // Rate and channels are set on the catalogue view before the driver is selected, so the listed
    // formats follow the dialog's rate and channel choice.
    codecs_.SelectDriver(edited_.Driver);
    lists.followsStream = lists.driver >= 0 && edited_.Driver == StreamCopyName();
    for (int i = 0; lists.driver >= 0 && i < codecs_.FormatCount(); ++i)
        lists.formats << codecs_.FormatName(i);
    // A negative Codec means no stored format and leaves format at -1; a position past the listed
    // formats also gives -1.
    if (edited_.Codec >= 0) {
        const int position = codecs_.IndexOfFormat(WAVE_FORMAT_MPEGLAYER3, quint32(edited_.Codec));
        lists.format = position < lists.formats.size() ? position : -1;
    }
    return lists;
}

StationEditor::CodecLists StationEditor::CBDriverChange(const QString& driver, int rateIndex,
                                                        int stereoIndex) {
    edited_.Driver = CutText(driver, 192);
    return FillCodecs(rateIndex, stereoIndex);
}

bool StationEditor::ApplySettings(const StationForm& form) {
    const QString name = form.name.trimmed();
    const QString folder = form.folder.trimmed();
    const QString url = form.url.trimmed();
    // Fields are checked in this order, so only the first empty one is reported. Values are
    // trimmed before the test, so whitespace alone counts as empty.
    const char* missing = name.isEmpty()     ? "SetNameCh"
                          : folder.isEmpty() ? "SetFolder"
                          : url.isEmpty()    ? "SetURL"
                                             : nullptr;
    if (missing) {
        language_.ShowDialog(QLatin1String(missing), DialogType::Error);
        return false;
    }
    // Runs before the Record check. The registry shows its own message and skips the station with
    // this number.
    if (!registry_.CheckDouble(name, folder, number_))
        return false;
    // Recording needs both a driver and a format; a missing driver is reported first.
    if (StartMode(form.mode) == StartMode::Record &&
        (form.driver.isEmpty() || form.format.isEmpty())) {
        language_.ShowDialog(QLatin1String(form.driver.isEmpty() ? "SetDriver" : "SetQual"),
                             DialogType::Warning);
        return false;
    }
    if (!form.driver.isEmpty())
        edited_.Driver = CutText(form.driver.trimmed(), 192);
    // With no selected format, or one FindFormat does not know for the driver, Codec is stored as
    // -1.
    const AcmFormatEntry* format =
        form.format.isEmpty() ? nullptr : codecs_.FindFormat(edited_.Driver, form.format);
    edited_.Codec = format ? int(format->FormatIndex) : -1;
    edited_.BCCMail = CutText(form.bccMail.trimmed(), 255);
    edited_.Bitrate = SampleRateFromIndex(form.rateIndex);
    edited_.Channels = quint8(std::clamp(form.stereoIndex + 1, 1, 2));
    // A mode of -1 keeps the mode read from the record, including one the dialog does not list.
    if (form.mode >= 0)
        edited_.Mode = StartMode(form.mode);
    edited_.Silence = form.silence;
    edited_.NoSilence = form.noSilence;
    edited_.Level = form.level;
    edited_.Connect = form.connect;
    edited_.Name = CutText(name, 192);
    edited_.FileDir = CutText(folder, 192);
    edited_.URL = CutText(url, 255);
    // Days are stored only when saving is on; 0 means off, matching FillParm's SaveFiles > 0 test.
    edited_.SaveFiles = form.saveFiles ? form.saveDays : 0;
    edited_.EBreak = form.eBreak.trimmed();
    edited_.ERestore = form.eRestore.trimmed();
    edited_.ESilence = form.eSilence.trimmed();
    edited_.ENoSilence = form.eNoSilence.trimmed();
    return true;
}

StationChange StationEditor::CompareSettings(const StationConfig& original,
                                             const StationConfig& edited) {
    // A URL change wins: a record with both a new URL and a new folder gives Address. Fields
    // outside these, such as name or silence levels, give NoRestart.
    if (edited.URL != original.URL)
        return StationChange::Address;
    const bool recording = edited.FileDir != original.FileDir || edited.Driver != original.Driver ||
                           edited.Codec != original.Codec || edited.Bitrate != original.Bitrate ||
                           edited.Channels != original.Channels;
    return recording ? StationChange::Recording : StationChange::NoRestart;
}

StationChange StationEditor::SBSaveClick(const StationForm& form) {
    if (!ApplySettings(form))
        return StationChange::Refused;
    // The section is written even when nothing differs; the result is then NoRestart.
    StationConfigStore(settingsFile_).WriteStationConfig(number_, edited_);
    return CompareSettings();
}

bool StationEditor::SBDeleteClick() {
    if (language_.ShowDialog(QStringLiteral("DeleteChannel"), DialogType::Confirmation, {},
                             QString(), DialogButton::Yes | DialogButton::No) != DialogButton::Yes)
        return false;
    bool erase = false;
    // This second question is asked only when the station keeps recordings. Cancel, or closing
    // that question, aborts the whole deletion.
    if (original_.SaveFiles >= 1) {
        const DialogButton answer = language_.ShowDialog(
            QStringLiteral("DeleteFiles"), DialogType::Confirmation, {}, QString(),
            DialogButton::Yes | DialogButton::No | DialogButton::Cancel);
        if (answer != DialogButton::Yes && answer != DialogButton::No)
            return false;
        erase = answer == DialogButton::Yes;
    }
    // Nothing is deleted here; StationRegistry::DeleteStation reads this index and flag later.
    registry_.PendingDeleteIndex = index_;
    registry_.DeleteStationFiles = erase;
    return true;
}

QString StationEditor::SecondsText(int seconds) {
    // Right-aligned to width 3. For example, 5 gives "  5 sec".
    return QStringLiteral("%1 sec").arg(seconds, 3);
}

QString StationEditor::LevelText(int db) {
    return QStringLiteral("%1 Db").arg(db);
}
