/*
 * Pins down how name templates become recording paths and how those paths are read back.
 * FormatFileTemplate expands date and time tokens in any letter case for a given locale.
 * RecordingFileName joins root, program folder, template and station folder into a full path, and
 * RecordingNamePattern recognises such paths and reads back the time they encode. A fixed time and
 * an English locale keep the expected strings exact; tests that set the default locale put it back
 * at the end.
 */
#include "recording/FileNames.h"
#include "TestSupport.h"
#include "recording/RecordingNamePattern.h"

#include <gtest/gtest.h>

namespace {

// Has 42 milliseconds, so 'z' and 'zzz' give 42 and 042.
const QDateTime kTime(QDate(2026, 12, 7), QTime(8, 5, 9, 42));
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(FileNames, TokensInAnyCase) {
    // One letter gives the number unpadded and two pad to two digits. Three and four give the
    // short and long names of the locale.
    EXPECT_EQ(FormatFileTemplate("d dd ddd dddd", kTime, kEnglish), "7 07 Mon Monday");
    EXPECT_EQ(FormatFileTemplate("m mm mmm mmmm", kTime, kEnglish), "12 12 Dec December");
    EXPECT_EQ(FormatFileTemplate("yy yyyy YY", kTime, kEnglish), "26 2026 26");
    // 'n' is minutes and 'z' milliseconds.
    EXPECT_EQ(FormatFileTemplate("h hh n nn s ss z zzz", kTime, kEnglish), "8 08 5 05 9 09 42 042");
    // Upper case reads like lower case, so MM right after HH is minutes.
    EXPECT_EQ(FormatFileTemplate("HH-MM-SS", kTime, kEnglish), "08-05-09");
}

TEST(FileNames, MinutesOnlyRightAfterAnHourToken) {
    // Quoted text in between does not break the link, so mm after hh'x' is still minutes, 05.
    // After "d" it is the month, 12, and before hh it is the month too.
    EXPECT_EQ(FormatFileTemplate("hh'x'mm", kTime, kEnglish), "08x05");
    EXPECT_EQ(FormatFileTemplate("hh d mm", kTime, kEnglish), "08 7 12");
    EXPECT_EQ(FormatFileTemplate("mm hh", kTime, kEnglish), "12 08");
    EXPECT_EQ(FormatFileTemplate("\"Show: \"yyyy", kTime, kEnglish), "Show: 2026");
    // am/pm becomes am for an hour before noon.
    EXPECT_EQ(FormatFileTemplate("hh am/pm", kTime, kEnglish), "08 am");
    // Letters that form no token stay as written.
    EXPECT_EQ(FormatFileTemplate("RR_q", kTime, kEnglish), "RR_q");
}

TEST(FileNames, NamesFollowTheLocale) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(FormatFileTemplate("mmmm", kTime, russian), QStringLiteral("декабрь"));
}

TEST(FileNames, RecordingNames) {
    const QLocale saved;
    // RecordingFileName takes no locale and names the month by the default one, so the default is
    // set to English here and restored at the end.
    QLocale::setDefault(kEnglish);
    // The template's backslashes become folder separators, RR becomes the station folder and
    // ".MP3" is appended.
    EXPECT_EQ(
        RecordingFileName("/data/Rec", "/opt/tw", "RR\\yyyy\\mmmm\\dd\\HH-MM-SS", "Jazz", kTime),
        "/data/Rec/Jazz/2026/December/07/08-05-09.MP3");
    // A trailing slash on the root and a trailing backslash on the station folder give no doubled
    // separator.
    EXPECT_EQ(RecordingFileName("/data/Rec/", "/opt/tw", "RR\\HH", "Jazz\\", kTime),
              "/data/Rec/Jazz/08.MP3");
    // An empty root means Record inside the program folder.
    EXPECT_EQ(RecordingFileName("", "/opt/tw", "RR/dd", "Rock", kTime),
              "/opt/tw/Record/Rock/07.MP3");
    // "RR" names the station's folder in the template only, never in the root.
    EXPECT_EQ(RecordingFileName("/mnt/ARRAY1/radio", "/opt/RR", "RR\\HH", "Jazz", kTime),
              "/mnt/ARRAY1/radio/Jazz/08.MP3");
    EXPECT_EQ(RecordingFileName("", "/opt/RR", "RR", "Jazz", kTime), "/opt/RR/Record/Jazz.MP3");
    // The preview keeps backslashes and shows a placeholder where the station folder goes.
    EXPECT_EQ(TemplatePreview("RR\\yyyy\\HH-MM", kTime), "\\{name radio}\\2026\\08-05.MP3");
    QLocale::setDefault(saved);
}

// The names the template gives a station are recognised on the disk, with the opening
// time they tell; names of another folder, template or kind are not.
TEST(FileNames, AStationsNamesAreRecognisedWithTheirTime) {
    const QLocale saved;
    QLocale::setDefault(kEnglish);
    const auto name = [](const QString& tmpl, const QString& dir, const QDateTime& t) {
        return RecordingFileName("/data/Rec", "", tmpl, dir, t);
    };
    const QString defaults = "RR\\yyyy\\mmmm\\dd\\HH-MM-SS";
    // Base is the fixed part up to the station folder. Depth counts the folders after it: yyyy,
    // mmmm and dd make 3.
    const RecordingNamePattern jazz("/data/Rec", defaults, "Jazz\\", kEnglish);
    EXPECT_EQ(jazz.Base(), "/data/Rec/Jazz/");
    EXPECT_EQ(jazz.Depth(), 3);
    QDateTime opened;
    EXPECT_TRUE(jazz.Matches(name(defaults, "Jazz", kTime), &opened));
    // The template stops at seconds, so the 42 milliseconds of kTime are not in the time read
    // back.
    EXPECT_EQ(opened, QDateTime(kTime.date(), QTime(8, 5, 9)));
    const QDateTime june(QDate(2027, 6, 1), QTime(23, 59, 0));
    EXPECT_TRUE(jazz.Matches(name(defaults, "Jazz", june), &opened));
    EXPECT_EQ(opened, june);
    // All of these fail: another station folder, a folder that only starts with "Jazz", a template
    // with a numeric month, a file not made by the template, another extension and a path through
    // "..".
    for (const QString& other :
         {name(defaults, "Jazz2", kTime), name(defaults, "Rock", kTime),
          name("RR\\yyyy\\mm\\dd\\HH-MM-SS", "Jazz", kTime), QString("/data/Rec/Jazz/notes.MP3"),
          name(defaults, "Jazz", kTime).replace(".MP3", ".txt"),
          QString("/data/Rec/Jazz/2026/December/07/../../08-05-09.MP3")})
        EXPECT_FALSE(jazz.Matches(other, &opened)) << other.toStdString();

    // Quoted text, two-digit years, the folder in the middle, hours without minutes.
    const QString odd = "'Show' yy-m-d\\RR\\h";
    // RR in the middle leaves the root alone as Base, and Depth 2 counts the date folder and the
    // station folder. Only the hour is read, so 23:59 comes back as 23:00.
    const RecordingNamePattern late("/data/Rec", odd, "Late", kEnglish);
    EXPECT_EQ(late.Base(), "/data/Rec/");
    EXPECT_EQ(late.Depth(), 2);
    EXPECT_TRUE(late.Matches(name(odd, "Late", june), &opened));
    EXPECT_EQ(opened, QDateTime(june.date(), QTime(23, 0)));
    // A template without a date tells no time.
    const RecordingNamePattern rolling("/data/Rec", "RR\\HH", "Jazz", kEnglish);
    // Reset so that a time left over from the match above cannot pass the validity check.
    opened = {};
    EXPECT_TRUE(rolling.Matches("/data/Rec/Jazz/08.MP3", &opened));
    EXPECT_FALSE(opened.isValid());
    QLocale::setDefault(saved);
}
