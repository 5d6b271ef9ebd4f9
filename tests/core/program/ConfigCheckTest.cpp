/*
 * Checks ConfigCheck. It reads a settings file found through ProgramPaths and reports each fault
 * as one message in Problems, and the faults that make a reload refuse the file again in Refusals.
 * One file packed with faults is compared message for message against the expected list. A sound
 * file must yield nothing, and a missing or section-less file yields one problem and one matching
 * refusal. The codec checks run against a default-built TACM catalogue.
 */
#include "program/ConfigCheck.h"
#include "TestSupport.h"
#include "codec/TACM.h"

#include <gtest/gtest.h>

// Every kind of problem, each named once with what the program makes of it; a sound
// file has none. A file the program cannot take as it stands (missing, without a
// section, with lines the reader skips) is one a reload refuses.
TEST(ConfigCheck, NamesEachProblemOfTheFile) {
    TestFolder folder;
    // The copied language files do not include German.lng, which gives the English fallback
    // message, while good.ini's Russian.lng must be found among them.
    folder.copyShippedLanguages();
    const QByteArray lame = "Driver=MPEG Layer-3 Encoder (LAME)\n";
    // Three lines are skipped. Orphan=1 stands before any section, the URL line in Channel4 has a
    // space instead of '=', and "[Channel5" has no closing bracket; the message names the first
    // and counts the other two. Keys a section lacks take defaults, as the messages show:
    // Channel3, with no Bitrate or Channels, is checked at 44100 and 1, and Channel4, with no
    // Channels, at 1.
    folder.write("bad.ini", "Orphan=1\n[Settings]\nBuffer=0,2\nLanguage=German.lng\nHTTPPort=80x\n"
                            "[channel5]\n[Channel300]\n"
                            "[Channel0]\nURL=http://127.0.0.1:8000/jazz\nFileDir=Jazz\nMode=2\n" +
                                lame +
                                "Codec=67\nBitrate=22050\nChannels=2\nConnect=500\n"
                                "[Channel1]\nURL=ftp://example.org/x\x1b[31m\nFileDir=.\\Jazz\\\n"
                                "Mode=2\nChannels=x\n"
                                "[Channel2]\nName=" +
                                QByteArray(200, 'n') +
                                "\nURL=\nFileDir=News\nDriver=Nonesuch\nCodec=67\n"
                                "[Channel3]\nURL=https://example.org/old\nFileDir=Old\n" +
                                lame +
                                "Codec=999\n"
                                "[Channel4]\nURL=http://example.org/\nFileDir=Four\n" +
                                lame +
                                "Codec=67\nBitrate=12345\nURL http://example.org/\n[Channel5\n");
    // Station folders resolve under Record beside the program. Channel0's "Jazz" and Channel1's
    // ".\Jazz\" therefore both come to root + "/Jazz", which gives the shared-folder message.
    const QString root = folder.path("Record");
    const QString skipped = folder.path("bad.ini") +
                            " line 1 \"Orphan=1\" and 2 more are no [Section], Key=Value of a "
                            "section or ; comment: skipped";
    // Values that can still be read come back with what the program makes of them. Codec=67 is
    // 22050 Hz mono, so for Channels=2 the stereo format at the same rate, Codec=81, is offered
    // instead. Bitrate=12345 matches no format at all.
    const QStringList expected = {
        skipped,
        "[Settings] Language=\"German.lng\" has no language file: English.lng is used",
        "[Settings] Buffer=0,2 is out of range: read as 0.5",
        "[Settings] HTTPPort=\"80x\" is not a number: read as 8070",
        "[channel5] is ignored: stations are sections Channel0 to Channel255",
        "[Channel300] is ignored: stations are sections Channel0 to Channel255",
        "[Channel0] Connect=500 is out of range: read as 120",
        "[Channel0] Codec=67 (64 kBit/s, 22050 Hz, Mono) does not fit Bitrate=22050 Channels=2: "
        "Codec=81 (64 kBit/s, 22050 Hz, Stereo) does",
        "[Channel1] Channels=\"x\" is not a number: read as 1",
        "[Channel1] URL=\"ftp://example.org/x\\x1b[31m\" is not an http:// or https:// address",
        "[Channel1] Mode=2 records, but no Driver is set: the station will connect and not record",
        "[Channel1] records into the folder of [Channel0]: \"" + root + "/Jazz\"",
        "[Channel2] Name has 200 characters: cut to 192",
        "[Channel2] URL is empty",
        "[Channel2] Driver=\"Nonesuch\" is not installed; installed: \"MPEG Layer-3 Encoder "
        "(LAME)\", \"Stream copy (as broadcast)\"",
        "[Channel3] Codec=999 is no format of \"MPEG Layer-3 Encoder (LAME)\": tidewelld "
        "--list-codecs --rate 44100 --channels 1 lists those that fit",
        "[Channel4] Codec=67 (64 kBit/s, 22050 Hz, Mono) does not fit Bitrate=12345 Channels=1: "
        "the driver has no format for them",
    };
    const QString program = folder.path("tidewell");
    const TACM catalogue;
    ConfigCheck bad(ProgramPaths::Resolve(program, folder.path("bad.ini")), catalogue);
    EXPECT_EQ(bad.Problems(), expected);
    // Of the seventeen problems only the skipped-lines one is a refusal; faults in values are read
    // around.
    EXPECT_EQ(bad.Refusals(), QStringList{skipped});

    // None of these raises a problem: bytes before the first line, a '#' line, CRLF line ends, a
    // blank line, or a ';' line that looks like a broken section. Codec 67 fits Channel0's 22050
    // Hz mono, and Channel7 with only URL and FileDir is accepted too.
    folder.write("good.ini", "\xEF\xBB\xBF# the station list\r\n\r\n[Settings]\nBuffer=2\n"
                             "Language=Russian.lng\n; [Channel9\n"
                             "[Channel0]\nURL=https://example.org/a\nFileDir=A\nMode=2\n" +
                                 lame +
                                 "Codec=67\nBitrate=22050\nChannels=1\n"
                                 "[Channel7]\nURL=http://example.org/b\nFileDir=B\n");
    EXPECT_EQ(
        ConfigCheck(ProgramPaths::Resolve(program, folder.path("good.ini")), catalogue).Problems(),
        QStringList());
    folder.write("empty.ini", "; nothing yet\n");
    // none.ini is never written, and empty.ini holds only a comment line. The refusal text is the
    // problem text without what the program then does.
    for (const QString name : {"none.ini", "empty.ini"}) {
        const QString what = name == "none.ini" ? " does not exist" : " holds no [Section]";
        ConfigCheck check(ProgramPaths::Resolve(program, folder.path(name)), catalogue);
        EXPECT_EQ(check.Problems(),
                  QStringList{folder.path(name) + what +
                              ": Tidewell starts without stations, with every setting at "
                              "its default"});
        EXPECT_EQ(check.Refusals(), QStringList{folder.path(name) + what});
    }
}
