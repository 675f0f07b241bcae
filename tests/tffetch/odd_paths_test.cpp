// A user's suite under a folder whose name holds '"', ';', '\'', '{', '}',
// '=' or a blank, and under a path longer than a database can name: the
// download program's first registration makes the databases there and
// registers into them, and the data context every other program opens at
// its start (tfdesk's first start) opens on them and makes the user's
// database; a path too long is refused, and the box says why.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui_support.h"
#include "lha/archive.h"
#include "recwriter.h"
#include "scratch.h"
#include "tfcore/ZOrivuDI.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "tflogic/reghistory.h"
#include "ui/app.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace fs = std::filesystem;
using namespace tffetch;

namespace {

class OddFolder {
public:
    explicit OddFolder(const fs::path& root) : root_(root) {
        for (const char* d : {"bin", "data", "lzh", "tmp", "run"}) fs::create_directories(root_ / d);
        // The shipped code files beside the programs, as in the build.
        fs::copy(win::program_dir() / "codes", root_ / "bin" / "codes");
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        saved_program_dir_ = win::program_dir();
        win::set_program_dir(root_ / "bin");
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tffetch");
        guitest::app().set_name("tffetch");
        data_ = win::from_fs_path(root_ / "data") + "/";
    }
    ~OddFolder() {
        term_history_data();
        win::set_program_dir(saved_program_dir_);
    }

    // The first registration: one archive of one jockey record.
    int register_one() {
        if (init_history_data(data_.c_str()) < 0) return -2;
        const fs::path p = root_ / "lzh" / "first.lzh";
        const std::string rec =
            recwriter::Record("jockey").set("BKISYCD", "J0001").set("KISYU", "Jockey").set("MKDATE", 20240105).str();
        std::vector<lha::Entry> e{{"zol_kis.zq3", rec, 1704067200}};
        if (!lha::pack_entries(win::from_fs_path(p), e)) return -3;
        paths_ = {win::from_fs_path(p)};
        states_ = {arc_waiting};
        moves_ = {0};
        added_ = count_ = 1;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& s) { lines.push_back(s); };
        sinks.message_box = [&](const std::string& s, const std::string&, unsigned icon) {
            boxes.push_back(s);
            icons.push_back(icon);
        };
        RegisterPaths paths{data_, win::from_fs_path(dbf() / "zq3db.mdb"), win::from_fs_path(dbf() / "khsdb3.mdb")};
        return run_registration({paths_, states_, moves_, added_, count_, index_, busy_, marker_, last_}, paths,
                                sinks);
    }
    fs::path dbf() const { return root_ / "dbf"; }
    const std::string& data() const { return data_; }
    std::string said() const {
        std::string all;
        for (const std::string& l : lines) all += win::cp932_to_utf8(l) + "\n";
        for (const std::string& b : boxes) all += "[box] " + win::cp932_to_utf8(b) + "\n";
        return all;
    }

    std::vector<std::string> lines, boxes;
    std::vector<unsigned> icons;

private:
    fs::path root_, saved_program_dir_;
    std::string data_;
    std::vector<std::string> paths_;
    std::vector<unsigned> states_, moves_;
    int added_ = 0, count_ = 0, index_ = 0, busy_ = 0, marker_ = 0;
    std::string last_;
};

// A folder name each: what a connection string, an installer attribute or
// a quoted SQL text would take for its own syntax.
struct OddName {
    const char* label;
    const char* name;
};
const OddName kOddNames[] = {
    {"quote", "a\"b"}, {"semicolon", "a;b"}, {"apostrophe", "a'b"}, {"brace_open", "a{b"},
    {"brace_shut", "a}b"}, {"equals", "a=b"}, {"blank", "a b"}, {"attribute", "x;Database=y.mdb;NoCreat=0 \"General\""},
};

void PrintTo(const OddName& n, std::ostream* os) { *os << n.label; }

class FetchOddFolder : public ::testing::TestWithParam<OddName> {};

TEST_P(FetchOddFolder, TheFirstRegistrationAndTheNextStartWork) {
    const fs::path root = testsupport::scratch_dir(std::string("oddfolder-") + GetParam().label) / GetParam().name / "t";
    OddFolder f(root);
    ASSERT_EQ(f.register_one(), 1) << f.said();
    EXPECT_TRUE(f.boxes.empty()) << f.said();
    EXPECT_TRUE(fs::is_regular_file(f.dbf() / "zq3db.mdb"));
    EXPECT_TRUE(fs::is_regular_file(f.dbf() / "khsdb3.mdb"));
    const auto made = [&](const std::string& db) {
        return std::count(f.lines.begin(), f.lines.end(),
                          "データベース " + win::from_fs_path(f.dbf() / db) + " を作成しました。");
    };
    EXPECT_EQ(made("zq3db.mdb"), 1) << f.said();
    EXPECT_EQ(made("khsdb3.mdb"), 1) << f.said();
    for (const std::string& l : f.lines) EXPECT_EQ(l.find("コードファイル"), std::string::npos) << f.said();

    // The data context of the other programs, at their first start: the
    // main and prediction databases open, the user's database is made.
    ZOrivuDI di;
    EXPECT_TRUE(di.init(f.data())) << win::cp932_to_utf8(di.initerrmessage());
    const fs::path user = win::to_fs_path(get_usermdb_path());
    di.term();
    EXPECT_EQ(user.parent_path(), f.dbf());
    EXPECT_TRUE(fs::is_regular_file(user)) << user;
}

INSTANTIATE_TEST_SUITE_P(Names, FetchOddFolder, ::testing::ValuesIn(kOddNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Under a path of some 600 bytes no database can be made: the run says so
// in a line and in its box, in words, naming the folder and the limit.
TEST(FetchLongFolder, ThePathTooLongIsSaidInTheBox) {
    fs::path root = testsupport::scratch_dir("oddfolder-long");
    while (root.native().size() < 560) root /= std::string(60, 'L');
    OddFolder f(root);
    ASSERT_GT((f.dbf() / "zq3db.mdb").native().size(), 600u);
    EXPECT_EQ(f.register_one(), -1) << f.said();
    const std::string folder = win::from_fs_path(f.dbf());
    const std::string why = " のパスが長すぎるため、データベースを作成することも開くこともできません。\n"
                            "データベースのパスは半角で504文字（バイト）までです。"
                            "データフォルダを短いパスのフォルダに移してから、もう一度実行してください。";
    ASSERT_EQ(f.boxes.size(), 1u) << f.said();
    EXPECT_EQ(f.boxes[0], "ＤＢの初期化に失敗しました。\n\n" + folder + why) << f.said();
    EXPECT_EQ(f.icons[0], win::mb_iconerror) << "an error, with its why as without";
    const std::string db = win::from_fs_path(f.dbf() / "zq3db.mdb");
    auto at = std::find(f.lines.begin(), f.lines.end(), "データベース " + db + " を作成できませんでした。[code=1004]");
    ASSERT_NE(at, f.lines.end()) << f.said();
    ASSERT_NE(at + 1, f.lines.end());
    // The same words on one line of the window.
    EXPECT_EQ(at[1], db + " のパスが長すぎるため、データベースを作成することも開くこともできません。"
                          "データベースのパスは半角で504文字（バイト）までです。"
                          "データフォルダを短いパスのフォルダに移してから、もう一度実行してください。");
    EXPECT_FALSE(fs::exists(f.dbf() / "zq3db.mdb"));
}

}  // namespace
