// The theory editor's start in an installed suite whose user's data folder
// cannot be used.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui_support.h"
#include "message_boxes.h"
#include "tftheory/app.h"
#include "ui/program.h"
#include "unusable_data_folder.h"

namespace {

// A file in the data folder's place: the start says which folder and why
// in one box with the program's name, opens nothing and ends the program
// with its code.
TEST(TheoryDataFolder, AnUnusableDataFolderIsSaidAndTheStartStops) {
    testsupport::UnusableDataFolder unusable;
    testsupport::Boxes boxes;
    tftheory::TheoryProgram program;
    EXPECT_FALSE(program.start(guitest::app()));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].caption, "tftheory");
    EXPECT_EQ(boxes.seen[0].text, unusable.said());
    EXPECT_EQ(boxes.seen[0].flags & win::mb_iconmask, win::mb_iconerror);
    EXPECT_EQ(guitest::app().start_code(), ui::exit_data_folder);
    EXPECT_FALSE(std::filesystem::exists(unusable.tmp.path / "data")) << "nothing beside the programs";
}

}  // namespace
