// Bet-list files: the writer's bytes, the reader's batches, its line rules,
// the lines it refuses, its messages, and names taken in the user's folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "power_cut.h"
#include "scratch.h"
#include "tfbets/betcode.h"
#include "tfbets/kmi.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "traced_child.h"
#include "win/msgbox.h"
#include "win/path.h"

namespace {

namespace fs = std::filesystem;

// These 12 characters are the race part of a code. A kind digit and three two-digit numbers
// follow, 19 characters in all, and then optionally a four-digit amount: kA + "0070000" + "0001"
// is one unit on number 7 to win.
const std::string kA = "052008012011";  // 東京 11R
const std::string kB = "052008012012";  // 東京 12R

struct Box {
    std::string text, caption;
    unsigned flags;
};

struct Batch {
    std::vector<std::string> codes;
};

// Message boxes are answered with OK and recorded, and batches handed out by the reader are kept,
// so a test can check both after the call. Both lists grow until a test clears them. No data
// folder is open until a test calls open_data().
class KmiFile : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testsupport::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string run = (root_ / "run").string();
        fs::create_directories(run);
        setenv("TURFORA_RUNTIME_DIR", run.c_str(), 1);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "data");
        win::set_program_dir(root_ / "bin");
        // Clears the start and end functions of the database modules, leaving none for init_db()
        // and term_db() to call. Nothing puts them back, so they stay cleared for later tests in
        // the same process.
        for (int i = 0; i < db_module_count; ++i) db_module_table[i].init = nullptr, db_module_table[i].term = nullptr;
        old_hook_ =
            win::set_message_box_hook([this](void*, std::string_view text, std::string_view caption, unsigned flags) {
                boxes_.push_back({std::string(text), std::string(caption), flags});
                return win::id_ok;
            });
    }
    // The hook captures this fixture, so it has to be taken out before the fixture is destroyed; a
    // later message box would otherwise call into a dead object. term_db() runs also after tests
    // that never opened the data.
    void TearDown() override {
        win::set_message_box_hook(old_hook_);
        term_db();
    }
    // The empty last part gives the path its closing separator. A failed ASSERT here leaves this
    // helper alone and the calling test runs on, so a test that depends on the user's folder
    // checks it again.
    void open_data() { ASSERT_EQ(init_db(win::from_fs_path(root_ / "data" / "").c_str(), 0), 0); }
    fs::path user() const { return win::to_fs_path(get_user_folder()); }
    std::string name(const fs::path& p) const { return win::from_fs_path(p); }

    // Reads the file and keeps every batch's codes.
    tfbets::KmiRead read(const std::string& file, int limit = 0) {
        // The reader hands over one flat buffer of count slots, each slot_size bytes long and
        // holding a zero-terminated code. The codes are copied into strings, so the tests do not
        // depend on the buffer after the callback returns. A limit of 0 means no limit.
        return tfbets::read_kmi(
            file,
            [this](const char* slots, int count) {
                Batch b;
                for (int i = 0; i < count; ++i) b.codes.emplace_back(slots + i * tfbets::slot_size);
                batches_.push_back(b);
            },
            limit);
    }
    std::vector<int> sizes() const {
        std::vector<int> out;
        for (const Batch& b : batches_) out.push_back(static_cast<int>(b.codes.size()));
        return out;
    }

    fs::path root_;
    win::MessageBoxHook old_hook_;
    std::vector<Box> boxes_;
    std::vector<Batch> batches_;
};

TEST_F(KmiFile, TheWriterPutsKindsInOrderWithCrLfAndReplacesTheFileWhole) {
    fs::path file = root_ / "out" / "bets.kmi";
    testsupport::put_file(file, "an older list that must go\r\n");
    const std::vector<std::string> codes = {
        tfbets::make_betcode(kA, 7, 5, 1, 9, 2),
        tfbets::make_betcode(kA, 0, 7, 0, 0, 1),
        tfbets::make_betcode(kA, 3, 12, 3),
        tfbets::make_betcode(kA, 7, 1, 2, 3, 2),
        "not a code",
        tfbets::make_betcode(kB, 0, 1),
    };
    ASSERT_TRUE(tfbets::write_kmi(name(file), codes));
    // Kinds go in rising order whatever the race, and within a kind the given order stays: 5-1-9
    // comes before 1-2-3. The pair given as 12 and 3 is written 0312, while the trifecta keeps its
    // order. A code made without an amount ends after 19 characters, and the text that is no code
    // is dropped.
    EXPECT_EQ(testsupport::read_file(file), kA + "00700000001\r\n" + kB + "0010000\r\n" + kA + "3031200\r\n" + kA +
                                                "70501090002\r\n" + kA + "70102030002\r\n");
    EXPECT_TRUE(boxes_.empty());

    // Only the kinds asked for.
    ASSERT_TRUE(tfbets::write_kmi(name(file), codes, {}, 0x80));
    // The mask has one bit per kind digit, so 0x80, bit 7, lets through the two trifecta codes.
    EXPECT_EQ(testsupport::read_file(file), kA + "70501090002\r\n" + kA + "70102030002\r\n");

    // Nothing to write is an empty file.
    ASSERT_TRUE(tfbets::write_kmi(name(file), std::vector<std::string>{}));
    EXPECT_EQ(testsupport::read_file(file), "");
}

// The batch predictor's lists keep their order and their amount "0000";
// what is no code still stays out.
TEST_F(KmiFile, AsGivenTheWriterKeepsTheListsOrderAndItsZeroAmounts) {
    fs::path file = root_ / "out" / "batch.kmi";
    // The writer does not create folders, so the target's folder must exist first.
    fs::create_directories(file.parent_path());
    const std::vector<std::string> codes = {kA + "7050109" + "0000", kA + "0070000" + "0000", "not a code",
                                            kB + "3011200" + "0000", kA + "3120300" + "0000"};
    // The mask 0xFF lets all eight kinds through. The last code is still left out: its pair stands
    // as 12 and 3, and a pair that has no order must be written with the lower number first.
    ASSERT_TRUE(tfbets::write_kmi(name(file), codes, {}, 0xFF, tfbets::KmiOrder::as_given));
    EXPECT_EQ(testsupport::read_file(file),
              kA + "70501090000\r\n" + kA + "00700000000\r\n" + kB + "30112000000\r\n");
    // The same lines without a file: mask 0x01 keeps kind 0 alone.
    EXPECT_EQ(tfbets::kmi_bytes(codes, 0x01, tfbets::KmiOrder::as_given), kA + "00700000000\r\n");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KmiFile, AWriterThatCannotCreateTheFileSaysSoAndLeavesNothing) {
    // A folder stands where the file would go (root writes anywhere else).
    fs::path folder = root_ / "out";
    // Writing "inside" turns bets.kmi itself into a folder with content. That content is read back
    // at the end to show that the failed write left it alone.
    testsupport::put_file(folder / "bets.kmi" / "inside", "kept");
    bool ok = tfbets::write_kmi(name(folder / "bets.kmi"), std::vector<std::string>{kA + "0070000"},
                                {nullptr, "エラー", win::mb_ok | win::mb_iconerror});
    EXPECT_FALSE(ok);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "ファイルが作成できません。");
    EXPECT_EQ(boxes_[0].caption, "エラー");
    EXPECT_EQ(boxes_[0].flags, win::mb_ok | win::mb_iconerror);
    EXPECT_EQ(testsupport::read_file(folder / "bets.kmi" / "inside"), "kept");
    int entries = 0;
    // Counts whatever is not bets.kmi, so a temporary file left behind by the failed write would
    // show here under any name.
    for (auto& e : fs::directory_iterator(folder)) entries += e.path().filename() != "bets.kmi";
    EXPECT_EQ(entries, 0) << "no partial file beside it";
}

// A bet list is saved once it and its folder are on the disk (an ext4 of
// the test's own on a loop device): the power cut right after the writer
// said so leaves the file, whole, to the next start. And the disk shut
// down, as one torn out, at the moment the new file took its name, before
// its folder was synced: the writer says it could not make the file (it
// said nothing, and the name a power cut would take away was the user's
// saved list).
TEST_F(KmiFile, AListIsSavedOnlyOnceItAndItsFolderAreOnTheDisk) {
    // The test needs a disk of its own, which not every machine allows. It is then skipped with
    // the reason, not failed.
    if (const std::string why = testsupport::power_cut_unavailable(); !why.empty()) GTEST_SKIP() << why;
    testsupport::PowerCutDisk disk(root_ / "disk", 32);
    ASSERT_TRUE(disk.ok()) << disk.error();
    const std::vector<std::string> codes = {kA + "0070000", kB + "3010200"};
    const fs::path saved = disk.folder() / "saved.kmi";
    ASSERT_TRUE(tfbets::write_kmi(name(saved), codes));
    // Nothing may be synced between the write and the cut. The read afterwards then shows what
    // write_kmi() itself had brought to the disk when it returned true.
    disk.cut();
    ASSERT_TRUE(disk.ok()) << disk.error();
    EXPECT_EQ(testsupport::read_file(saved), kA + "0070000\r\n" + kB + "3010200\r\n");
    EXPECT_TRUE(boxes_.empty());

    const fs::path torn = disk.folder() / "torn.kmi";
    // The writer runs in a child process, so the boxes it records never reach the parent's boxes_.
    // The exit status carries the outcome instead: 1 is added if the writer reported success and 2
    // if the expected box was not shown, so 0 is the wanted result and 3 means both went wrong.
    // The parent shuts the file system down when the child reaches its rename call.
    const testsupport::TracedEnd end = testsupport::run_traced(
        [&] {
            const bool ok = tfbets::write_kmi(name(torn), codes, {nullptr, "エラー", win::mb_ok | win::mb_iconerror});
            const bool said = boxes_.size() == 1 && boxes_[0].text == "ファイルが作成できません。" &&
                              boxes_[0].caption == "エラー";
            return (ok ? 1 : 0) + (said ? 0 : 2);
        },
        testsupport::rename_calls(), [&] { EXPECT_TRUE(testsupport::shut_down_file_system(disk.folder().string())); });
    ASSERT_EQ(end.error, "");
    // If the rename was never caught, the disk was never shut down and the status would say
    // nothing about syncing. Likewise the status means something only for a child that exited, so
    // both are checked before it.
    EXPECT_TRUE(end.acted) << "the list never took its name";
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << "1: said saved; 2: no box saying it could not be made";
}

TEST_F(KmiFile, AWriterIntoAMissingFolderSaysSo) {
    // The list is empty on purpose: having nothing to write does not excuse a file that cannot be
    // created. The missing folders are not made either.
    EXPECT_FALSE(tfbets::write_kmi(name(root_ / "nowhere" / "x" / "bets.kmi"), std::vector<std::string>{}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "ファイルが作成できません。");
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
}

TEST_F(KmiFile, RelativeNamesAreTakenInTheUsersFolder) {
    // The user's folder is known only once the data is open; without this call the same name
    // resolves to nothing, as the next test shows.
    open_data();
    ASSERT_FALSE(get_user_folder().empty());
    const std::vector<std::string> codes = {kA + "0070000"};
    ASSERT_TRUE(tfbets::write_kmi(".\\kaime.kmi", codes));
    EXPECT_EQ(testsupport::read_file(user() / "kaime.kmi"), kA + "0070000\r\n");
    EXPECT_FALSE(fs::exists(root_ / "bin" / "kaime.kmi")) << "never the program folder";
    // A bare name is joined to the user's folder. One that starts at a root or names a drive comes
    // back unchanged.
    EXPECT_EQ(tfbets::kmi_path("kaime.kmi"), get_user_folder() + "kaime.kmi");
    EXPECT_EQ(tfbets::kmi_path("\\tmp\\x.kmi"), "\\tmp\\x.kmi");
    EXPECT_EQ(tfbets::kmi_path("C:\\x.kmi"), "C:\\x.kmi");

    EXPECT_EQ(read(".\\kaime.kmi").codes, 1);
    ASSERT_EQ(sizes(), std::vector<int>{1});
    EXPECT_EQ(batches_[0].codes[0], kA + "0070000");
}

TEST_F(KmiFile, WithoutAUsersFolderARelativeNameIsNoFile) {
    // No data folder yet: the name is not put in the program folder.
    EXPECT_EQ(tfbets::kmi_path(".\\kaime.kmi"), "");
    EXPECT_FALSE(tfbets::write_kmi(".\\kaime.kmi", std::vector<std::string>{kA + "0070000"}));
    EXPECT_FALSE(fs::exists(root_ / "bin" / "kaime.kmi"));
    // A readable list is placed in the program folder as bait. If the reader fell back to that
    // folder, it would hand on a batch here instead of failing.
    testsupport::put_file(root_ / "bin" / "kaime.kmi", kA + "0070000\r\n");
    EXPECT_EQ(read(".\\kaime.kmi").status, tfbets::KmiRead::open_failed);
    EXPECT_TRUE(batches_.empty());
    ASSERT_EQ(boxes_.size(), 2u);
    // The first box came from the failed write, this one from the read. Its caption is made from
    // the name as given, since the resolved path is empty.
    EXPECT_EQ(boxes_[1].text, "ファイルのオープンに失敗しました。");
    EXPECT_EQ(boxes_[1].caption, "kaime.kmi");
}

TEST_F(KmiFile, RacesAABAAreThreeBatches) {
    fs::path file = root_ / "a.kmi";
    testsupport::put_file(file, kA + "0010000\r\n" + kA + "3010200\r\n" + kB + "0030000\r\n" + kA + "0040000\r\n");
    auto r = read(name(file));
    EXPECT_EQ(r.status, tfbets::KmiRead::read);
    // A batch is a run of neighbouring lines for one race, not all lines of that race. The last
    // line goes back to kA after kB and so starts a third batch instead of joining the first.
    EXPECT_EQ(r.batches, 3);
    EXPECT_EQ(r.codes, 4);
    ASSERT_EQ(sizes(), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(batches_[0].codes, (std::vector<std::string>{kA + "0010000", kA + "3010200"}));
    EXPECT_EQ(batches_[1].codes, (std::vector<std::string>{kB + "0030000"}));
    EXPECT_EQ(batches_[2].codes, (std::vector<std::string>{kA + "0040000"}));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KmiFile, AnEmptyFileHandsNothingAndSaysNothing) {
    fs::path file = root_ / "empty.kmi";
    testsupport::put_file(file, "");
    auto r = read(name(file));
    // An empty file counts as read. Only a file that cannot be used gives open_failed and a box.
    EXPECT_EQ(r.status, tfbets::KmiRead::read);
    EXPECT_TRUE(batches_.empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KmiFile, LineEndsOfEitherKindAndNoneAtTheEnd) {
    for (const std::string& end : {std::string("\n"), std::string("\r\n")}) {
        SCOPED_TRACE(end.size());
        // The fixture keeps adding batches, so the first round's must go before the second is
        // checked.
        batches_.clear();
        fs::path file = root_ / "ends.kmi";
        // The last line has no line end.
        testsupport::put_file(file, kA + "0010000" + end + kA + "0020000" + "0003" + end + kB + "0030000");
        auto r = read(name(file));
        EXPECT_EQ(r.codes, 3);
        EXPECT_EQ(r.refused, 0);
        ASSERT_EQ(sizes(), (std::vector<int>{2, 1}));
        EXPECT_EQ(batches_[0].codes[1], kA + "00200000003");
        EXPECT_EQ(batches_[1].codes[0], kB + "0030000");
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KmiFile, LongLinesStayOneLineAndTheirSlotHoldsTheCode) {
    // A 40-character line and a 2000-character one (past the 1023 kept): each
    // is one code; what follows the stake is not handed on.
    std::string forty = kA + "0010000" + "0005" + std::string(17, 'x');
    // The race and bet take 19 characters, so this line is 2000 long. Where the amount would stand
    // there are letters, so the code is handed on without one. The 40-character line has "0005"
    // there and keeps it, giving 23 characters.
    std::string long_line = kA + "0020000" + std::string(2000 - 19, 'y');
    ASSERT_EQ(forty.size(), 40u);
    fs::path file = root_ / "long.kmi";
    testsupport::put_file(file, forty + "\r\n" + long_line + "\r\n" + kA + "0030000\r\n");
    auto r = read(name(file));
    EXPECT_EQ(r.refused, 0) << "the part past 1023 characters is no line of its own";
    EXPECT_EQ(r.codes, 3);
    ASSERT_EQ(sizes(), std::vector<int>{3});
    EXPECT_EQ(batches_[0].codes, (std::vector<std::string>{kA + "00100000005", kA + "0020000", kA + "0030000"}));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(KmiFile, SixtyLinesAtALimitOfFiftyHandOnTheFirstFifty) {
    std::string bytes;
    // The first 30 lines are for kA and the rest for kB. The bet is always built with kA, and
    // substr(12) cuts that race part off so that either race can go in front. The third number
    // runs from 3 to 18.
    for (int i = 0; i < 60; ++i)
        bytes += (i < 30 ? kA : kB) + tfbets::make_betcode(kA, 7, 1, 2, 3 + i % 16).substr(12) + "\r\n";
    fs::path file = root_ / "sixty.kmi";
    testsupport::put_file(file, bytes);
    auto r = read(name(file), 50);
    EXPECT_EQ(r.codes, 50);
    // The limit counts codes over the whole file, not per batch: 30 of the first race leave room
    // for 20 of the second, and that shortened batch is still handed on.
    ASSERT_EQ(sizes(), (std::vector<int>{30, 20}));
    batches_.clear();
    EXPECT_EQ(read(name(file)).codes, 60) << "no limit";
    EXPECT_EQ(sizes(), (std::vector<int>{30, 30}));
}

TEST_F(KmiFile, LinesThatNameNoBetAreSkippedCountedAndToldOnce) {
    // A short line (whose missing characters must not read as digits), kind
    // 8, frame 9, a bad date: none reaches the vote dialog.
    // A CP932 name, as the system spells it.
    fs::path file = win::to_fs_path(name(root_ / "data") + "\\表.kmi");
    testsupport::put_file(file, kA + "0010000\r\n" + kA + "00\r\n" + kA + "8010000\r\n" + kA + "2010900\r\n" + kA +
                                    "0020000\r\n" + "05200801321100300000\r\n" + kB + "0030000\r\n");
    auto r = read(name(file));
    EXPECT_EQ(r.refused, 4);
    // Lines are counted from 1, and the refused ones are 2, 3, 4 and 6.
    EXPECT_EQ(r.first_refused, 2);
    EXPECT_EQ(r.codes, 3);
    ASSERT_EQ(sizes(), (std::vector<int>{2, 1}));
    EXPECT_EQ(batches_[0].codes, (std::vector<std::string>{kA + "0010000", kA + "0020000"}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "読み込めない行が4行ありました（2行目ほか）。");
    EXPECT_EQ(boxes_[0].caption, "表.kmi") << "the name without its folder";
    EXPECT_EQ(boxes_[0].flags, win::mb_ok | win::mb_iconwarning);
}

// One refused line is told by its number alone, without "ほか".
TEST_F(KmiFile, OneRefusedLineIsToldByItsNumberAlone) {
    fs::path file = root_ / "one.kmi";
    // The bad line comes last, so its number, 3, differs from the count of refused lines, 1, and
    // the two cannot be swapped unnoticed in the message.
    testsupport::put_file(file, kA + "0010000\r\n" + kA + "0020000\r\n" + kA + "8010000\r\n");
    auto r = read(name(file));
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(r.codes, 2);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "読み込めない行が1行ありました（3行目）。");
}

TEST_F(KmiFile, AFileThatCannotBeReadIsAnOpenFailureCaptionedWithItsName) {
    // Doubles valid lines until the text passes the size limit, so the size is the only reason
    // left to refuse the file.
    std::string big = kA + "0010000\r\n";
    while (big.size() <= tfbets::kmi_max_bytes) big += big;
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        bool put;
    };
    // The binary case gives the string's length explicitly, because its text starts with a zero
    // byte and would otherwise come out empty.
    const Case cases[] = {
        {"missing", "missing.kmi", "", false},
        {"binary", "binary.kmi", kA + "0010000\r\n" + std::string("\0\1\2", 3) + "\r\n", true},
        {"over 1 MiB", "big.kmi", big, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        batches_.clear();
        fs::path file = root_ / "in" / c.file;
        if (c.put) testsupport::put_file(file, c.bytes);
        EXPECT_EQ(read(name(file)).status, tfbets::KmiRead::open_failed);
        // The binary and oversized files both begin with a valid line, yet no batch is handed out.
        // The file has to be judged as a whole before the first callback.
        EXPECT_TRUE(batches_.empty());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, "ファイルのオープンに失敗しました。");
        EXPECT_EQ(boxes_[0].caption, c.file);
        EXPECT_EQ(boxes_[0].flags, win::mb_ok | win::mb_iconwarning);
    }
    // A folder in the file's place.
    boxes_.clear();
    fs::create_directories(root_ / "in" / "folder.kmi");
    EXPECT_EQ(read(name(root_ / "in" / "folder.kmi")).status, tfbets::KmiRead::open_failed);
    EXPECT_EQ(boxes_.size(), 1u);
}

// A search for the last backslash byte would cut inside "表" and return ".kmi", or an empty name
// for "表" alone. The name has to be walked from the front, stepping over two bytes at a lead byte.
// Slash, backslash and the drive's colon all end the folder part.
TEST_F(KmiFile, TheBareNameStepsOverDoubleByteCharacters) {
    // "表" ends in 0x5C, the byte of a backslash.
    EXPECT_EQ(tfbets::bare_name("C:\\買い目\\表.kmi"), "表.kmi");
    EXPECT_EQ(tfbets::bare_name("表"), "表");
    EXPECT_EQ(tfbets::bare_name("/a/b.kmi"), "b.kmi");
    EXPECT_EQ(tfbets::bare_name("C:b.kmi"), "b.kmi");
    EXPECT_EQ(tfbets::bare_name(".\\kaime.kmi"), "kaime.kmi");
}

}  // namespace
