#include "program/ProgramPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// An installed program finds its language files in share/tidewell unless some lie beside
// it; a linked settings file keeps its neighbours beside the file it points to.
TEST(ProgramPaths, FindsInstalledLanguagesAndFollowsALinkedSettingsFile) {
    TestFolder folder;
    for (const char* dir : {"usr/bin", "usr/share/tidewell", "etc", "var"})
        ASSERT_TRUE(QDir().mkpath(folder.path(dir)));
    folder.write("usr/share/tidewell/tidewell.English.lng", "[Constants]\n");
    const QString program = folder.path("usr/bin/tidewelld");
    EXPECT_EQ(ProgramPaths::Resolve(program, {}).languagePrefix,
              folder.path("usr/share/tidewell/tidewell."));
    folder.write("usr/bin/tidewell.Russian.lng", "[Constants]\n");
    EXPECT_EQ(ProgramPaths::Resolve(program, {}).languagePrefix, folder.path("usr/bin/tidewell."));

    folder.write("var/radio.ini", "[Settings]\n");
    ASSERT_TRUE(QFile::link(folder.path("var/radio.ini"), folder.path("etc/radio.ini")));
    const ProgramPaths linked = ProgramPaths::Resolve(program, folder.path("etc/radio.ini"));
    EXPECT_EQ(linked.settingsFile, folder.path("var/radio.ini"));
    EXPECT_EQ(linked.savedFilesList, folder.path("var/radio.files"));
    const ProgramPaths plain = ProgramPaths::Resolve(program, folder.path("var/radio.ini"));
    EXPECT_EQ(plain.settingsFile, folder.path("var/radio.ini"));
}
