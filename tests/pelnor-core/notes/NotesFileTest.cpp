/*
 * Checks how a notes file gets its name and what a second write under that name does. Each test
 * builds a ScratchHome first, because the expected names are in local time and it pins the zone.
 */
#include "ScratchHome.h"

#include "TestFiles.h"
#include "notes/NotesFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelnor {
namespace {

using test::ScratchHome;

TEST(NotesFile, IsNamedAfterTheLocalTimeOfTheLastLine) {
    ScratchHome home("Europe/Berlin");
    struct Case {
        const char* name;
        double time;
        const char* file;
    };
    // The last second before 02:00 is followed by 03:00:00 in spring. The two autumn times lie
    // 3600 s apart yet share a name, so a name does not identify one moment.
    const Case cases[] = {
        {"winter time", 1'772'448'005.9, "notes_20260302_114005.md"},
        {"just before the clocks go forward", 1'774'745'999.0, "notes_20260329_015959.md"},
        {"just after", 1'774'746'000.0, "notes_20260329_030000.md"},
        {"the repeated hour in autumn, first", 1'792'886'400.0, "notes_20261025_020000.md"},
        {"the repeated hour in autumn, again", 1'792'890'000.0, "notes_20261025_020000.md"},
        {"not a number", std::nan(""), "notes.md"},
        {"beyond any date", std::numeric_limits<double>::max(), "notes.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NotesFile::name_for(c.time), c.file);
    }
}

TEST(NotesFile, ReplacesAFileOfTheSameNameWhole) {
    ScratchHome home;
    const auto dir = home.path().string();
    ASSERT_TRUE(NotesFile::write(dir, "first notes, somewhat longer", 1'772'448'005.0));
    // The same time gives the same name. The first text is the longer one, so a write that kept
    // old content would leave a tail.
    const auto path = NotesFile::write(dir, "second", 1'772'448'005.0);

    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (home.path() / "notes_20260302_114005.md").string());
    EXPECT_EQ(pelnor::test::readFile(*path), "second\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1U) << "nothing is left aside";
}

} // namespace
} // namespace pelnor
