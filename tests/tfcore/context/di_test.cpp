// The data context on copies of the sample world: its opens and closes, what
// a failed step leaves behind, the error slot and the object bases. Each
// case runs in a process of its own, so the query layer's session starts
// empty in each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core_world.h"
#include "odbc/odbc.h"
#include "tfcore/KList.h"
#include "tfcore/KMainObject.h"
#include "tfcore/KSubObject.h"
#include "tfcore/KTheories.h"
#include "tfbase/system.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/aix.h"
#include "tflogic/db.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/system.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_userdb.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;

namespace {

class ZOrivuDITest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = coretest::world_copy("core-di");
        win::set_program_dir(root_ / "bin");
        // A failing module start shows a task-modal box; count it instead.
        win::set_message_box_hook([this](void*, std::string_view, std::string_view, unsigned) {
            ++boxes_;
            return win::id_ok;
        });
    }
    void TearDown() override { win::set_message_box_hook({}); }

    static std::string cp(const fs::path& p) { return win::from_fs_path(p); }
    // Nothing of the three databases is connected.
    static void expect_nothing_open() {
        EXPECT_EQ(get_current_hdbc(), nullptr);
        EXPECT_EQ(ZQB_IsHSDB(), 0);
        EXPECT_EQ(ZQB_IsUserDB(), 0);
    }
    static void expect_all_open() {
        EXPECT_NE(get_current_hdbc(), nullptr);
        EXPECT_EQ(ZQB_IsHSDB(), 1);
        EXPECT_EQ(ZQB_IsUserDB(), 1);
    }

    fs::path root_;
    int boxes_ = 0;
};

TEST_F(ZOrivuDITest, FolderWithOrWithoutSeparatorOpensTheSameDatabases) {
    ZOrivuDI di;
    EXPECT_FALSE(di.isinit());
    ASSERT_TRUE(di.init("..\\data"));
    EXPECT_TRUE(di.isinit());
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(std::string(get_data_path()), cp(root_ / "data" / ""));
    EXPECT_EQ(std::string(get_mdb_path()), cp(root_ / "dbf" / "zq3db.mdb"));
    expect_all_open();
    di.term();
    EXPECT_FALSE(di.isinit());
    expect_nothing_open();

    ASSERT_TRUE(di.init("..\\data\\"));
    EXPECT_EQ(std::string(get_data_path()), cp(root_ / "data" / ""));
    EXPECT_EQ(std::string(get_mdb_path()), cp(root_ / "dbf" / "zq3db.mdb"));
    expect_all_open();
    EXPECT_EQ(boxes_, 0);
}

TEST_F(ZOrivuDITest, SecondInitGives1005AndKeepsTheOpenConnections) {
    ZOrivuDI di;
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    SQLHDBC main = get_current_hdbc();
    EXPECT_FALSE(di.init(cp(root_ / "data")));
    EXPECT_EQ(di.geterrstatus(), 1005);
    EXPECT_EQ(di.geterrmessage(), "初期化済みです");
    EXPECT_TRUE(di.isinit());
    EXPECT_EQ(get_current_hdbc(), main);
    expect_all_open();
}

TEST_F(ZOrivuDITest, TermIsHarmlessRepeatedAndInitOpensAgainAfterIt) {
    ZOrivuDI di;
    di.term();
    EXPECT_FALSE(di.isinit());
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    di.term();
    di.term();
    EXPECT_FALSE(di.isinit());
    expect_nothing_open();
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    expect_all_open();
    int first = 0, last = 0;
    di.getyear(first, last);
    EXPECT_GT(first, 1990);
    EXPECT_LE(first, last);
}

// What a context read while open goes with its close: no data folder or
// database path is answered afterwards, and the next open reads the theory
// items of its own user database (an auxiliary index registered in between
// is there).
TEST_F(ZOrivuDITest, ACloseLeavesNoFolderAndTheNextOpenReadsItsOwnItems) {
    ZOrivuDI di;
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    const std::string user_db = get_usermdb_path();
    const int items = KTheories::getitemcountall();
    EXPECT_GE(items, 134);
    di.term();
    EXPECT_STREQ(get_data_path(), "");
    EXPECT_STREQ(get_mdb_path(), "");
    EXPECT_STREQ(get_usermdb_path(), "");

    fs::path index = root_ / "late_index.txt";
    std::ofstream(index, std::ios::binary) << "late\r\n05,2026,010111,3,H,1\r\n";
    ASSERT_EQ(ZQB_OpenUserDB(user_db.c_str()), 1);
    ASSERT_EQ(register_aixfile(cp(index).c_str()), 1) << get_aixregerr();
    ZQB_CloseUserDB();

    ASSERT_TRUE(di.init(cp(root_ / "data")));
    EXPECT_EQ(std::string(get_data_path()), cp(root_ / "data" / ""));
    EXPECT_EQ(KTheories::getitemcountall(), items + 1);
    EXPECT_EQ(KTheories::getitemname(items), "late");
}

TEST_F(ZOrivuDITest, FolderWhoseLastCharacterEndsInByte5CGetsItsSeparator) {
    // "表" is 0x95 0x5C in CP932: its trail byte is not a separator.
    std::string folder = cp(root_) + "/データ表";
    ASSERT_EQ(folder.back(), '\\');
    fs::create_directories(win::to_fs_path(folder));
    ZOrivuDI di;
    ASSERT_TRUE(di.init(folder));
    EXPECT_EQ(std::string(get_data_path()), folder + "/");
    EXPECT_EQ(std::string(get_mdb_path()), cp(root_ / "dbf" / "zq3db.mdb"));
    expect_all_open();
}

TEST_F(ZOrivuDITest, MainDatabaseThatCannotOpenGives1002AndLeavesNothingOpen) {
    fs::path mdb = root_ / "dbf" / "zq3db.mdb";
    fs::rename(mdb, root_ / "zq3db.keep");
    fs::create_directory(mdb);
    ZOrivuDI di;
    EXPECT_FALSE(di.init(cp(root_ / "data")));
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(di.geterrmessage(), "データベースでエラーが発生しました");
    EXPECT_FALSE(di.isinit());
    expect_nothing_open();

    EXPECT_FALSE(di.nodata);
    EXPECT_EQ(di.initerrmessage(), "データベースでエラーが発生しました\n" + cp(mdb));

    fs::remove(mdb);
    fs::rename(root_ / "zq3db.keep", mdb);
    EXPECT_TRUE(di.init(cp(root_ / "data")));
    expect_all_open();
}

// No data folder, or no main database beside it: a user who has registered
// nothing yet, told where the databases belong and how data comes.
TEST_F(ZOrivuDITest, NoDatabasesYetIsNotADatabaseError) {
    const std::string first_start = "データがまだ登録されていません。\n"
                                    "データベースのフォルダ " + cp(root_ / "dbf") + " にデータベースがありません。\n\n"
                                    "データサービスのアーカイブ(*.lzh)をフォルダ " + cp(root_ / "lzh") +
                                    " に置き、ﾃﾞｰﾀ登録(tffetch)で登録してください。";
    fs::rename(root_ / "dbf" / "zq3db.mdb", root_ / "zq3db.keep");
    // The data folder there without the database, and a data folder that
    // does not exist (its dbf beside it is the same).
    for (const fs::path& data : {root_ / "data", root_ / "nodata"}) {
        ZOrivuDI di;
        EXPECT_FALSE(di.init(cp(data)));
        EXPECT_EQ(di.geterrstatus(), 1002);
        EXPECT_TRUE(di.nodata);
        EXPECT_EQ(di.geterrmessage(), "データベースでエラーが発生しました");
        EXPECT_EQ(di.initerrmessage(), first_start) << data;
        expect_nothing_open();
    }
    fs::rename(root_ / "zq3db.keep", root_ / "dbf" / "zq3db.mdb");
    ZOrivuDI di;
    EXPECT_TRUE(di.init(cp(root_ / "data")));
    EXPECT_FALSE(di.nodata);
}

TEST_F(ZOrivuDITest, ModuleStartFailureClosesWhatTheEarlierStepsOpened) {
    // Without its racecourse table the code table cannot load, so the
    // modules' start fails after the databases opened.
    fs::path mdb = root_ / "dbf" / "zq3db.mdb";
    ASSERT_EQ(ZQB_start_cc(cp(mdb).c_str()), 1);
    SQLHSTMT st = nullptr;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, get_current_hdbc(), &st)));
    EXPECT_TRUE(SQL_SUCCEEDED(odbc::exec_direct(st, "drop table ZQBASYO")));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    ZQB_end();

    ZOrivuDI di;
    EXPECT_FALSE(di.init(cp(root_ / "data")));
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(boxes_, 1);
    EXPECT_FALSE(di.isinit());
    expect_nothing_open();

    fs::copy_file(fs::path(TFCORE_WORLD) / "dbf" / "zq3db.mdb", mdb, fs::copy_options::overwrite_existing);
    EXPECT_TRUE(di.init(cp(root_ / "data")));
    EXPECT_EQ(boxes_, 1);
    expect_all_open();
}

TEST_F(ZOrivuDITest, UserDatabaseThatCannotOpenStillOpensTheContextAndIsLogged) {
    std::ofstream(root_ / "bin" / "tfxmsg.log").close();
    ZOrivuDI di;
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    // The user database's path as the open found it; block it once closed.
    fs::path user = win::to_fs_path(get_usermdb_path());
    di.term();
    fs::remove(user);
    fs::create_directory(user);
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_NE(get_current_hdbc(), nullptr);
    EXPECT_EQ(ZQB_IsHSDB(), 1);
    EXPECT_EQ(ZQB_IsUserDB(), 0);
    std::ifstream log(root_ / "bin" / "tfxmsg.log");
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("user database not opened"), std::string::npos) << text;
    EXPECT_EQ(text.find("prediction database not opened"), std::string::npos) << text;
}

// An installed suite whose user's data folder went while it ran (swapped
// for a file after the start check): the context does not open the
// databases beside the programs, it says which folder it meant, and the
// message log goes neither beside the programs nor into the working folder.
TEST_F(ZOrivuDITest, WithoutItsDataFolderAnInstalledSuiteOpensNothingBesideThePrograms) {
    const fs::path xdg = root_ / "xdg", work = root_ / "work";
    fs::create_directories(work);
    const char* had = std::getenv("XDG_DATA_HOME");
    const std::string was_xdg = had ? had : "";
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    win::set_program_dir(root_ / "bin", true);
    ASSERT_EQ(win::check_user_data_dir().state, win::DataFolderCheck::State::usable);
    fs::remove_all(xdg / "turfora");
    std::ofstream(xdg / "turfora") << "a file in the folder's place";
    for (const fs::path& log : {work / "tfxmsg.log", root_ / "bin" / "tfxmsg.log"}) std::ofstream(log).close();
    const fs::path was = fs::current_path();
    fs::current_path(work);
    {
        ZOrivuDI di;
        EXPECT_FALSE(di.init("..\\data\\")) << "the world beside the programs is not the user's";
        const std::string said = win::cp932_to_utf8(di.initerrmessage());
        EXPECT_NE(said.find("/dev/null" + (xdg / "turfora" / "dbf").string()), std::string::npos) << said;
        expect_nothing_open();
        logprintf("%s\n", "a line for the log");
    }
    fs::current_path(was);
    EXPECT_EQ(fs::file_size(work / "tfxmsg.log"), 0u);
    EXPECT_EQ(fs::file_size(root_ / "bin" / "tfxmsg.log"), 0u);
    win::set_program_dir(root_ / "bin");
    if (had) setenv("XDG_DATA_HOME", was_xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(ZOrivuDITest, YearsAreLeftAloneWhileNotOpen) {
    ZOrivuDI di;
    int first = 7, last = 9;
    di.getyear(first, last);
    di.getyear_denma(first, last);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 9);
}

TEST_F(ZOrivuDITest, ForwardedQuestionsAnswerWithOrWithoutInit) {
    ZOrivuDI di;
    EXPECT_FALSE(di.islocked());
    EXPECT_FALSE(di.ismoneydataexist());
    EXPECT_FALSE(di.is_resulttotal());
    ASSERT_TRUE(di.init(cp(root_ / "data")));
    EXPECT_TRUE(di.is1stinstance());
    EXPECT_FALSE(di.islocked());
    EXPECT_FALSE(di.ismoneydataexist());
    di.begin_resulttotal();
    di.end_resulttotal();
    di.term();
    // Still answered from the query layer after the context closed.
    EXPECT_FALSE(di.islocked());
}

// The error slot: each code's text, unknown codes without one, and what
// the text and number given with an error leave in the slot.
TEST(ZOrivuDIError, MessagesOfEachCode) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {1000, ""},
        {1001, "初期化されていません"},
        {1002, "データベースでエラーが発生しました"},
        {1003, "メモリが確保できません"},
        {1004, "パラメータが不正です"},
        {1005, "初期化済みです"},
        {1006, ""},
        {-1002, ""},
    };
    ZOrivuDI di;
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(di.geterrmessage(), "");
    for (const Case& c : cases) {
        di.seterror(c.code, "tfcore\\KRaceTotalEx", 42);
        EXPECT_EQ(di.geterrstatus(), c.code);
        EXPECT_EQ(di.geterrmessage(), c.text) << c.code;
        EXPECT_EQ(di.errtext, "tfcore\\KRaceTotalEx");
        EXPECT_EQ(di.errnumber, 42);
    }
    di.clearerror();
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(di.errtext, "");
    EXPECT_EQ(di.errnumber, 0);
}

struct Probe : KMainObject {
    using KMainObject::KMainObject;
    ZOrivuDI* context() { return getdb(); }
};

TEST(ZOrivuDIBases, ObjectsClearTheErrorListRowsKeepIt) {
    ZOrivuDI di;
    di.seterror(1002, "", 0);
    KList row(&di);
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(row.db, &di);
    KList copy = row;
    EXPECT_EQ(di.geterrstatus(), 1002);
    EXPECT_EQ(copy.db, &di);
    EXPECT_EQ(KList().db, nullptr);

    Probe main(&di);
    EXPECT_EQ(di.geterrstatus(), 0);
    EXPECT_EQ(main.context(), &di);
    di.seterror(1004, "", 0);
    Probe copied = main;
    EXPECT_EQ(di.geterrstatus(), 1004);
    EXPECT_EQ(copied.context(), &di);

    KSubObject sub(&di);
    EXPECT_EQ(di.geterrstatus(), 0);
    Probe none(nullptr);
    EXPECT_EQ(none.context(), nullptr);
}

}  // namespace
