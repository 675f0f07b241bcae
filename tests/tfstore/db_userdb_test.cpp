// The user database: made from the template or from nothing, completed
// when older, the switch, and the file name made from a user name.
#include <fstream>
#include <iterator>

#include "schema.h"
#include "zq_fixture.h"
#include "zq_userdb.h"

namespace {

const char* const kTables[] = {"ZQUEMARKS", "ZQAIXNAME", "ZQAIXDATA", "ZQTHEORY", "ZQTHEORYUSED", "ZQTHITEMS",
                               "ZQTHITEMPARAMS", "ZQTHCATEGORY", "ZQTHCATEGORIES", "ZQTHTAGS", "ZQTHSEQNO"};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class UserDb : public ::testing::Test {
protected:
    TempDir dir;
    std::string user;

    void SetUp() override {
        user = (dir.path / "zqb_taro.mdb").string();
        zqb_set_last_error(0);
    }
    void TearDown() override {
        ZQB_CloseUserDB();
        ZQB_end();
    }

    // Counts rows of a table of the user database through the switch; -1
    // when the table is not there.
    int user_count(const std::string& table) {
        ZQB_ChangeUserDB(1);
        int n = ZQB_reccnt_direct(("select count(*) from " + table).c_str());
        ZQB_ChangeUserDB(0);
        return n;
    }

    // A database file holding the given tables (and a row in the first).
    void make_file(const std::filesystem::path& p, std::initializer_list<const char*> sqls) {
        ASSERT_EQ(ZQB_mk_DBfile(p.string().c_str()), 1);
        ASSERT_EQ(ZQB_start_c(p.string().c_str()), 1);
        for (const char* s : sqls) ASSERT_EQ(zqb_exec_once(get_current_hdbc(), s), 0) << s;
        ZQB_end();
    }
};

TEST_F(UserDb, WithoutFileOrTemplateEveryTableAndCategoryIsMade) {
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1) << ZQB_GetLastError();
    EXPECT_EQ(ZQB_IsUserDB(), 1);
    EXPECT_EQ(ZQB_GetLastError(), 0);
    for (const char* t : kTables) EXPECT_EQ(user_count(t), t == std::string("ZQTHCATEGORY") ? 9 : 0) << t;
    ZQB_ChangeUserDB(1);
    SQLHSTMT st = ZQB_sqldirect("select CNO, NAME, DELFLG from ZQTHCATEGORY order by CNO");
    ASSERT_NE(st, nullptr);
    std::vector<std::string> names;
    char no[16], name[64], flag[4];
    int r = 0;
    do {
        ZQB_sqlgetdata2(st, 3, 1, no, sizeof no);
        ZQB_sqlgetdata2(st, 3, 2, name, sizeof name);
        r = ZQB_sqlgetdata2(st, 3, 3, flag, sizeof flag);
        names.push_back(std::string(no) + name + flag);
    } while (r == 0);
    ZQB_freehstmt(st);
    ZQB_ChangeUserDB(0);
    EXPECT_EQ(names, (std::vector<std::string>{"1その他0", "2旧理論0", "3Ｇ１0", "4ターフォラオリジナル0", "5指数系0",
                                               "6ノルダ0", "7３連単0", "8お気に入り0", "9最適理論0"}));
    EXPECT_FALSE(std::filesystem::exists(user + ".back"));

    // Open already: nothing happens.
    EXPECT_EQ(ZQB_OpenUserDB("elsewhere.mdb"), 1);
    ZQB_CloseUserDB();
    EXPECT_EQ(ZQB_IsUserDB(), 0);
}

TEST_F(UserDb, TheTemplateIsCopiedAsItIs) {
    make_file(dir.path / "udbtmp.mdb",
              {"create table ZQUEMARKS (RACECD TEXT(12), UMABAN TEXT(2), UMACD TEXT(7), NEGAHI TEXT(8), MARK TEXT(1))",
               "insert into ZQUEMARKS values ('052024010711', '05', '2020001', '20240107', 'A')"});
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    EXPECT_EQ(user_count("ZQUEMARKS"), 1);
    EXPECT_EQ(user_count("ZQTHEORY"), -1);  // the template holds what it holds
    EXPECT_FALSE(std::filesystem::exists(user + ".back"));
}

TEST_F(UserDb, AnOlderFileGetsWhatItLacksAndOneBackup) {
    make_file(user, {"create table ZQUEMARKS (RACECD TEXT(12), UMABAN TEXT(2), UMACD TEXT(7), NEGAHI TEXT(8), MARK TEXT(1))",
                     "create table ZQAIXNAME (AIXNO TEXT(4), AIXNAME TEXT(64))",
                     "insert into ZQAIXNAME values ('001', 'mine')"});
    const std::string before = slurp(user);
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    EXPECT_EQ(slurp(user + ".back"), before);
    EXPECT_EQ(user_count("ZQAIXNAME"), 1);
    EXPECT_EQ(user_count("ZQAIXDATA"), 0);
    EXPECT_EQ(user_count("ZQTHCATEGORY"), 9);
    EXPECT_EQ(user_count("ZQTHSEQNO"), 0);
    ZQB_CloseUserDB();

    // Up to date now: opening it again creates nothing, reports nothing
    // and leaves the first backup alone.
    { std::ofstream(user + ".back", std::ios::binary) << "first backup"; }
    zqb_set_last_error(0);
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    EXPECT_EQ(ZQB_GetLastError(), 0);
    EXPECT_EQ(user_count("ZQTHCATEGORY"), 9);
    EXPECT_EQ(slurp(user + ".back"), "first backup");
}

TEST_F(UserDb, TheSwitchComesBackToTheMainDatabase) {
    std::string main = (dir.path / "zq3db.mdb").string();
    ASSERT_EQ(ZQB_mk_DBfile(main.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(main.c_str()), 1);
    SQLHDBC main_dbc = get_current_hdbc();

    // A file that cannot be made leaves the library where it was.
    EXPECT_EQ(ZQB_OpenUserDB((dir.path / "none" / "zqb_x.mdb").string().c_str()), 0);
    EXPECT_EQ(ZQB_GetLastError(), ZQB_ERR_CREATE_FILE);
    EXPECT_EQ(get_current_hdbc(), main_dbc);

    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    EXPECT_EQ(get_current_hdbc(), main_dbc);  // opening does not switch
    ZQB_ChangeUserDB(1);
    EXPECT_NE(get_current_hdbc(), main_dbc);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQTHCATEGORY"), 9);
    ZQB_ChangeUserDB(0);
    EXPECT_EQ(get_current_hdbc(), main_dbc);

    // Closed while switched in: back on the main database, not on a freed
    // connection.
    ZQB_ChangeUserDB(1);
    ZQB_CloseUserDB();
    EXPECT_EQ(get_current_hdbc(), main_dbc);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQTHCATEGORY"), -1);
}

// Switched in and back twice with no main database open, then closed: a
// main database opened afterwards is the one the switch comes back to (the
// user connection, once freed, was kept as the way back).
TEST_F(UserDb, ASwitchWithoutAMainDatabaseLeavesNoWayBackToAClosedConnection) {
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    for (int i = 0; i < 2; ++i) {
        ZQB_ChangeUserDB(1);
        EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQTHCATEGORY"), 9);
        ZQB_ChangeUserDB(0);
    }
    ZQB_CloseUserDB();
    EXPECT_EQ(get_current_hdbc(), nullptr);

    std::string main = (dir.path / "zq3db.mdb").string();
    ASSERT_EQ(ZQB_mk_DBfile(main.c_str()), 1);
    ASSERT_EQ(ZQB_start_c(main.c_str()), 1);
    SQLHDBC main_dbc = get_current_hdbc();
    ASSERT_EQ(ZQB_OpenUserDB(user.c_str()), 1);
    ZQB_ChangeUserDB(1);
    EXPECT_NE(get_current_hdbc(), main_dbc);
    ZQB_ChangeUserDB(0);
    EXPECT_EQ(get_current_hdbc(), main_dbc);
    EXPECT_EQ(ZQB_reccnt_direct("select count(*) from ZQTHCATEGORY"), -1);  // the main database has none
}

TEST(UserDbName, OnlyAllowedCharactersReachTheFileName) {
    struct {
        const char* user;
        const char* path;
    } cases[] = {
        {"taro", "dbf\\zqb_taro.mdb"},
        {"Taro.Yamada-2_x", "dbf\\zqb_Taro.Yamada-2_x.mdb"},
        {"..\\..\\evil", "dbf\\zqb_..~5C..~5Cevil.mdb"},
        {"a/b", "dbf\\zqb_a~2Fb.mdb"},
        {"a b~", "dbf\\zqb_a~20b~7E.mdb"},
        {"\x95\x5C", "dbf\\zqb_~95~5C.mdb"},  // a CP932 character with a 0x5C trail byte
        {"", "dbf\\zqb_.mdb"},
    };
    for (auto& c : cases) EXPECT_EQ(zqb_user_db_path("dbf\\", c.user), c.path) << c.user;
}
