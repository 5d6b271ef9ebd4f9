/*
 * Drives StationEditor as the station dialog does, without a window. FillParm loads a config into
 * a StationForm, and FillCodecs and CBDriverChange give the driver and format box contents.
 * SBSaveClick checks and saves the form and tells how far the change reaches, and SBDeleteClick
 * asks through the presenter and marks a station in the registry. The fixture's ScriptedPresenter
 * records shown texts and plays queued answers in place of message boxes. Every case builds a
 * fresh editor, so only the settings file carries over between cases.
 */
#include "program/StationEditor.h"
#include "TestSupport.h"
#include "codec/LameDriver.h"
#include "lang/DialogRequest.h"
#include "program/ProgramCore.h"
#include "settings/IniFile.h"
#include "station/StationEngine.h"

#include <gtest/gtest.h>

namespace {

// The driver list shows this same text first.
const QString kLame = LameDriver().LongName();

class StationEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.copyShippedLanguages();
        core = std::make_unique<ProgramCore>(ProgramPaths::Resolve(folder.path("tidewell"), {}),
                                             &presenter);
        ASSERT_TRUE(core->Create());
        // Station 1, Rock, supplies the name and folder that the duplicate cases run into.
        core->Stations().CreateStation(0, "Jazz");
        core->Stations().CreateStation(1, "Rock");
    }
    // Station 0's stored config, changed to record with a format the catalogue has, so the codec
    // boxes have a selection to show.
    StationConfig record() const {
        StationConfig c = core->Stations().At(0)->Station().Config;
        c.URL = "http://127.0.0.1:9/jazz";
        c.Driver = kLame;
        c.Codec = 67; // 64 kBit/s, 22050 Hz, Mono
        c.Bitrate = 22050;
        c.Channels = 1;
        return c;
    }
    // The form as the dialog shows it: the codec boxes filled from the catalogue.
    static StationForm filled(StationEditor& e, const StationConfig& c) {
        StationForm form = e.FillParm(0, 0, true, c);
        // value() gives an empty string for index -1, so a driver or format the lists cannot place
        // leaves the form field empty.
        const StationEditor::CodecLists lists = e.FillCodecs(form.rateIndex, form.stereoIndex);
        form.driver = lists.drivers.value(lists.driver);
        form.format = lists.formats.value(lists.format);
        return form;
    }
    StationEditor editor() {
        // The program's catalogue, before start-up ran.
        return StationEditor(core->Language(), core->Catalogue(), core->Stations(),
                             core->Paths().settingsFile);
    }

    TestFolder folder;
    ScriptedPresenter presenter;
    std::unique_ptr<ProgramCore> core;
};

} // namespace

TEST_F(StationEditorTest, TheResultTellsHowFarAChangeReaches) {
    struct Case {
        std::function<void(StationForm&)> change;
        StationChange result;
    };
    // The last case changes folder and URL together and still yields Address, so the address
    // result outranks Recording.
    const QList<Case> cases = {
        {[](StationForm& f) { f.name = "Jazz FM"; }, StationChange::NoRestart},
        {[](StationForm& f) { f.folder = "JazzArchive"; }, StationChange::Recording},
        {[](StationForm& f) { f.rateIndex = 1; }, StationChange::Recording},
        {[](StationForm& f) { f.stereoIndex = 1; }, StationChange::Recording},
        {[](StationForm& f) {
             f.url = "http://127.0.0.1:9/other";
             f.folder = "Other";
         },
         StationChange::Address},
    };
    for (const Case& c : cases) {
        StationEditor e = editor();
        // The baseline is the config handed to FillParm, not the stored one. record() differs from
        // station 0's stored URL and driver, yet a name change alone gives NoRestart.
        StationForm form = filled(e, record());
        // Codec 67 must be found at the form's rate and mode, or the format box would be blank.
        ASSERT_FALSE(form.format.isEmpty());
        c.change(form);
        EXPECT_EQ(e.SBSaveClick(form), c.result) << form.name.toStdString();
    }
    // What was saved last is in the station's section.
    const IniDocument ini = IniFile(core->Paths().settingsFile).load();
    EXPECT_EQ(ini.readString("Channel0", "URL", ""), "http://127.0.0.1:9/other");
    EXPECT_EQ(ini.readString("Channel0", "Driver", ""), kLame);
    EXPECT_EQ(ini.readInteger("Channel0", "Codec", 0), 67);
}

TEST_F(StationEditorTest, TheCodecListsFollowTheStoredChoice) {
    StationEditor e = editor();
    StationForm form = e.FillParm(0, 0, true, record());
    StationEditor::CodecLists lists = e.FillCodecs(form.rateIndex, form.stereoIndex);
    // Index 0 is the driver record() stores, so that driver is the one selected.
    ASSERT_EQ(lists.drivers, (QStringList{kLame, "Stream copy (as broadcast)"}));
    EXPECT_EQ(lists.driver, 0);
    EXPECT_FALSE(lists.followsStream);
    EXPECT_EQ(lists.formats.value(lists.format), "64 kBit/s, 22050 Hz, Mono");
    // Another rate: the stored index names no format there, so the box stays blank.
    lists = e.FillCodecs(0, form.stereoIndex);
    EXPECT_EQ(lists.format, -1);
    // Rate index 0 is 48000 Hz, and the form's stereo index picks mono for Channels=1.
    EXPECT_TRUE(lists.formats.first().endsWith("48000 Hz, Mono"));
    // A driver that is not installed leaves both boxes blank; Codec -1 as well.
    StationConfig unknown = record();
    unknown.Driver = "Gone Codec";
    e.FillParm(0, 0, true, unknown);
    // FillParm with the unknown driver replaced the editor's state, so the lists follow it
    // although the rate and stereo indices are unchanged.
    lists = e.FillCodecs(form.rateIndex, form.stereoIndex);
    EXPECT_EQ(lists.driver, -1);
    EXPECT_TRUE(lists.formats.isEmpty());
    // Saving with a format picked at the new rate stores its index.
    form = e.FillParm(0, 0, true, record());
    // Lists for rate index 0 (48000 Hz) and stereo index 1 (two channels); the form below is set
    // to the same choice.
    lists = e.CBDriverChange(kLame, 0, 1);
    form.rateIndex = 0;
    form.stereoIndex = 1;
    form.driver = kLame;
    form.format = "128 kBit/s, 48000 Hz, Stereo";
    ASSERT_EQ(e.SBSaveClick(form), StationChange::Recording);
    // The stored Codec must be the catalogue's FormatIndex for that description at 48000 Hz
    // stereo; Bitrate and Channels come from the indices.
    const AcmFormatEntry* f =
        CatalogueView(core->Catalogue(), 48000, 2).FindFormat(kLame, form.format);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(e.Edited().Codec, int(f->FormatIndex));
    EXPECT_EQ(e.Edited().Bitrate, 48000);
    EXPECT_EQ(e.Edited().Channels, 2);
    // The stream copy follows the stream: rate and channels are idle, its one format
    // is stored like any other.
    lists = e.CBDriverChange("Stream copy (as broadcast)", 0, 1);
    EXPECT_TRUE(lists.followsStream);
    EXPECT_EQ(lists.formats, QStringList{"As broadcast"});
    form.driver = "Stream copy (as broadcast)";
    form.format = "As broadcast";
    ASSERT_EQ(e.SBSaveClick(form), StationChange::Recording);
    EXPECT_EQ(e.Edited().Driver, "Stream copy (as broadcast)");
    // Its single format is stored as Codec 0.
    EXPECT_EQ(e.Edited().Codec, 0);
}

TEST_F(StationEditorTest, RefusedInputKeepsTheDialogOpen) {
    // Each case spoils one field of an otherwise valid form; a name of spaces counts as missing.
    // The editor must refuse the save and show exactly one message containing the text.
    const QList<std::pair<std::function<void(StationForm&)>, QString>> cases = {
        {[](StationForm& f) { f.name = "  "; }, "Please enter a name for the station."},
        {[](StationForm& f) { f.folder = ""; },
         "Please enter the folder the station records into."},
        {[](StationForm& f) { f.url = ""; }, "Please enter the address (URL) of the stream."},
        {[](StationForm& f) { f.name = "Rock"; }, "A station named \"Rock\" already exists."},
        {[](StationForm& f) { f.folder = "Rock"; }, "The folder \"Rock\" is already used"},
        {[](StationForm& f) {
             // Only a recording station, Mode=2, needs a driver and a format.
             f.mode = 2;
             f.driver.clear();
         },
         "choose an MP3 compression driver"},
        {[](StationForm& f) {
             f.mode = 2;
             f.format.clear();
         },
         "choose a compression format"},
    };
    for (const auto& [change, text] : cases) {
        // Cleared per case so the size check counts only this save's message.
        presenter.texts.clear();
        StationEditor e = editor();
        StationForm form = e.FillParm(0, 0, true, record());
        form.driver = kLame;
        form.format = "64 kBit/s, 22050 Hz, Mono";
        change(form);
        EXPECT_EQ(e.SBSaveClick(form), StationChange::Refused) << text.toStdString();
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts[0].contains(text)) << presenter.texts[0].toStdString();
    }
    // Keeping its own name and folder is allowed.
    StationEditor e = editor();
    StationForm form = filled(e, record());
    // The unchanged form keeps station 0's own name and folder, which do not count as duplicates.
    EXPECT_EQ(e.SBSaveClick(form), StationChange::NoRestart);
}

TEST_F(StationEditorTest, DeletionAsksAndHandsOverToTheRegistry) {
    StationRegistry& stations = core->Stations();
    // Holds the station's SaveFiles, the queued answers, whether the station is marked for
    // deletion, whether its files are, and how many questions appear.
    struct Case {
        int saveFiles;
        QList<DialogButton> answers;
        bool deletes;
        bool erase;
        int questions;
    };
    // With SaveFiles 0 only the delete question is asked. With 5 a second question asks about the
    // recordings: Cancel drops the whole deletion, No deletes and keeps the files, and Yes erases
    // them too.
    const QList<Case> cases = {
        {0, {DialogButton::No}, false, false, 1},
        {0, {DialogButton::Yes}, true, false, 1},
        {5, {DialogButton::Yes, DialogButton::Cancel}, false, false, 2},
        {5, {DialogButton::Yes, DialogButton::No}, true, false, 2},
        {5, {DialogButton::Yes, DialogButton::Yes}, true, true, 2},
    };
    for (const Case& c : cases) {
        // A case that deleted leaves these set, so every case starts with nothing marked.
        stations.PendingDeleteIndex = -1;
        stations.DeleteStationFiles = false;
        presenter.texts.clear();
        presenter.answers = c.answers;
        StationConfig r = record();
        r.SaveFiles = c.saveFiles;
        StationEditor e = editor();
        // Editing station 1, so a deletion marks registry index 1.
        e.FillParm(1, 1, true, r);
        EXPECT_EQ(e.SBDeleteClick(), c.deletes);
        EXPECT_EQ(presenter.texts.size(), c.questions);
        EXPECT_EQ(stations.PendingDeleteIndex, c.deletes ? 1 : -1);
        EXPECT_EQ(stations.DeleteStationFiles, c.erase);
    }
}

TEST_F(StationEditorTest, SliderTexts) {
    // Seconds are right-aligned in three places: 5 gets two leading spaces and 120 none.
    EXPECT_EQ(StationEditor::SecondsText(5), "  5 sec");
    EXPECT_EQ(StationEditor::SecondsText(120), "120 sec");
    EXPECT_EQ(StationEditor::LevelText(-32), "-32 Db");
}
