#pragma once

#include "codec/CatalogueView.h"
#include "settings/StationConfig.h"
#include "station/StationChange.h"

#include <QString>
#include <QStringList>

class StationRegistry;
class TLanguage;

// What the station settings dialog's controls hold.
struct StationForm {
    QString name, folder, url, bccMail;
    int mode = -1;  // index of the start mode; -1 when none is selected
    QString driver; // the selected driver's name; empty when none
    QString format; // the selected format's description; empty when none
    int rateIndex = 1;
    int stereoIndex = 0; // 0 mono, 1 stereo; -1 none
    int silence = 0, noSilence = 1, level = -32, connect = 30;
    bool saveFiles = false;
    int saveDays = 90;
    QString eBreak, eRestore, eSilence, eNoSilence;
};

// The station settings dialog without its widgets: it fills the controls from a
// station's record, offers the codec catalogue, checks and stores what the operator
// entered, tells how far a change reaches, and requests a deletion.
class StationEditor {
public:
    // Dialog results.

    StationEditor(TLanguage& language, const TACM& catalogue, StationRegistry& registry,
                  QString settingsFile);

    StationForm FillParm(int index, int number, bool deletable, const StationConfig& record);
    bool Deletable() const { return deletable_; }
    // Start modes: do nothing, connect, connect and record.
    static constexpr int kModeCount = 3;

    struct CodecLists {
        QStringList drivers;
        int driver = -1; // selected position; -1 leaves the box blank
        QStringList formats;
        int format = -1;
        // The driver follows the stream's rate and channels: those controls are idle.
        bool followsStream = false;
    };
    CodecLists FillCodecs(int rateIndex, int stereoIndex);
    CodecLists CBDriverChange(const QString& driver, int rateIndex, int stereoIndex);

    bool ApplySettings(const StationForm& form);
    StationChange CompareSettings() const { return CompareSettings(original_, edited_); }
    // How far a change of a station's settings reaches; also what a reload applies.
    static StationChange CompareSettings(const StationConfig& original,
                                         const StationConfig& edited);
    // Applies, writes the station's section and gives the dialog's result; 0 when the
    // input was refused (the dialog stays open).
    StationChange SBSaveClick(const StationForm& form);
    // Asks the confirmations and, when the operator agrees, hands the deletion to the
    // registry. True when the dialog is to close as cancelled.
    bool SBDeleteClick();

    const StationConfig& Edited() const { return edited_; }

    static QString SecondsText(int seconds); // "%3d sec"
    static QString LevelText(int db);        // "-32 Db"

private:
    TLanguage& language_;
    CatalogueView codecs_;
    StationRegistry& registry_;
    QString settingsFile_;
    int index_ = -1;
    int number_ = 0;
    bool deletable_ = false;
    StationConfig original_;
    StationConfig edited_;
};
