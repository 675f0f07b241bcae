// Horse records: the master with its lines and name lists (kind 0) and the
// past runs (kind 9); a reader and a second writer in other processes.
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>

#include "reg_fixture.h"

namespace {

recwriter::Record horse(const char* code, std::u8string_view name, int mkdate) {
    recwriter::Record r("horse");
    r.set("UMACD", code).set("KBAMEI", name).set("MKDATE", mkdate);
    return r;
}

// n horses, codes prefix + six digits.
std::vector<recwriter::Record> horses(int n, char prefix) {
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < n; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "%c%06d", prefix, i);
        recs.push_back(horse(code, u8"馬", 20240101));
    }
    return recs;
}

// A past run in block n: place, year, meeting, day, race, date.
void run(recwriter::Record& r, int n, const char* place, int race, const char* date) {
    r.set("pastrun", n, "BASYOCD", place).set("pastrun", n, "year", std::string_view(date, 4))
        .set("pastrun", n, "KAI", "02").set("pastrun", n, "KAISAI", "04").set("pastrun", n, "RACE", race)
        .set("pastrun", n, "NEGAHI", date);
}

}  // namespace

TEST_F(RegDb, HorseMasterLinesAndListsTakeEveryFieldForm) {
    recwriter::Record a = horse("1234", u8"オブライエン's & Co　号", 20240101);
    a.set("OLDBAMEI", u8"").set("SEINEN", 20200401).set("SYUBOCD", "S01").set("FNAME", u8"父馬")
        .set("MCODE", "M000001").set("MNAME", u8"").set("BANUSI", u8"").set("SEISAN", u8"牧場　一")
        .set("SYOKIN", 1234567).set("HUKASYO3", 12).set("MARUTIT", "1 2 ").set("TKYO", "1")
        .set("BKYUSCD", "77");
    a.bytes(1064, "garbage in a past run that kind 0 ignores");
    recwriter::Record b = horse("2000001", u8"二番", 20240101);
    b.set("MCODE", "M000001").set("MNAME", u8"別名").set("BANUSI", u8"").set("SEISAN", u8"牧場　一");
    ASSERT_EQ(reg(0, file("uma.dat", {a, b})), 0);

    auto h = query("select UMACD, KBAMEI, OLDBAMEI, SEINEN, SYUBOCD, FNAME, MNAME, BANUSI, SEISAN, "
                   "SYOKIN, HUKASYO3, MARUTIT, BKYUSCD, MKDATE from ZQHORSE where UMACD='1234   '");
    ASSERT_EQ(h.size(), 1u);
    std::vector<std::optional<std::string>> want = {
        "1234   ", "オブライエン's & Co　号", std::nullopt, "20200401", "S01    ", "父馬", std::nullopt,
        std::nullopt, "牧場　一", "1234567", "12", "1 2         ", "77   ", "20240101"};
    EXPECT_EQ(h[0], want);
    auto fm = query("select UMACD, SYUBOCD, FNAME, MCODE, MNAME, MFNAME, TKYO, MKDATE from ZQHORSEFM "
                    "where UMACD='1234   '");
    ASSERT_EQ(fm.size(), 1u);
    std::vector<std::optional<std::string>> want_fm = {"1234   ", "S01    ", "父馬", "M000001", "", "", "1",
                                                       "20240101"};
    EXPECT_EQ(fm[0], want_fm);
    // The first horse's dam name stays; an empty owner is listed once.
    EXPECT_EQ(query("select UMACD, BAMEI from ZQHMLIST"),
              (std::vector<std::vector<std::optional<std::string>>>{{"M000001", ""}}));
    EXPECT_EQ(query("select BANUSI from ZQBANUSILIST"),
              (std::vector<std::vector<std::optional<std::string>>>{{""}}));
    EXPECT_EQ(query("select SEISAN from ZQSEISANLIST"),
              (std::vector<std::vector<std::optional<std::string>>>{{"牧場　一"}}));
    EXPECT_EQ(count("ZQSEI2"), 0);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(u(progress[0].text), u("競走馬情報処理..追加(オブライエン's & Co　号)"));

    // A newer record replaces the master and its lines, never the lists.
    b.set("MKDATE", 20240201).set("MNAME", u8"新名").set("OLDBAMEI", u8"旧名");
    ASSERT_EQ(reg(0, file("uma2.dat", {b})), 0);
    EXPECT_EQ(u(progress[0].text), u("競走馬情報処理..置換(二番)"));
    EXPECT_EQ(*one("select MNAME from ZQHORSEFM where UMACD='2000001'"), "新名");
    EXPECT_EQ(*one("select OLDBAMEI from ZQHORSE where UMACD='2000001'"), "旧名");
    EXPECT_EQ(*one("select BAMEI from ZQHMLIST"), "");
}

TEST_F(RegDb, PastRunsFollowTheStoredFlagAndDate) {
    // Stored runner rows, one per race 01..08 of horse H000001 (MKDATE of
    // the horse record: 20240110).
    struct Case {
        int race;
        const char* flag;  // nullptr: no stored row
        int stored;
        const char* action;
    } cases[] = {
        {1, nullptr, 0, "追加"},        {2, "", 20240101, "置換"},   {3, "", 20240120, "SKIP"},
        {4, "0", 20240101, "置換"},     {5, "0", 20240120, "SKIP"},  {6, "1", 20240120, "置換"},
        {7, "X", 20240101, "SKIP"},     {8, "0", 20240110, "SKIP"},  // equal date, no question
    };
    for (const Case& c : cases) {
        if (!c.flag) continue;
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KISYU, MKDATE) values "
                      "('%s', '062024011%d%02d', 'H000001', 'old', %d)",
                      c.flag, c.race % 2, c.race, c.stored);
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql;
    }
    ZQB_commit(1);
    recwriter::Record h1 = horse("H000001", u8"走る馬", 20240110);
    recwriter::Record h2 = horse("H000001", u8"走る馬", 20240110);
    h1.set("SYUBOCD", "S000009");
    h2.set("SYUBOCD", "S000009");
    for (int i = 0; i < 8; ++i) {
        recwriter::Record& r = i < 5 ? h1 : h2;
        int n = i < 5 ? i : i - 5 + 1;  // h2 leaves block 0 empty
        const Case& c = cases[i];
        run(r, n, "06", c.race, c.race % 2 ? "20240111" : "20240110");
        r.set("pastrun", n, "KISYU", u8"騎手　名 ").set("pastrun", n, "KTIME", "1345")
            .set("pastrun", n, "TOKU15", u8"").set("pastrun", n, "KYORI", 1600);
    }
    ASSERT_EQ(reg(9, file("uma2.dat", {h1, h2})), 0);

    ASSERT_EQ(progress.size(), 9u);  // eight runs and the elapsed time
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(cases[i].race);
        EXPECT_EQ(progress[i].text.find(cases[i].action), 17u) << u(progress[i].text);
        EXPECT_EQ(progress[i].position, i < 5 ? 1 : 2);
        EXPECT_EQ(progress[i].total, 2);
        char racecd[32];
        std::snprintf(racecd, sizeof racecd, "062024011%d%02d", cases[i].race % 2, cases[i].race);
        auto kisyu = one(std::string("select KISYU from ZQSEI2 where RACECD='") + racecd + "'");
        bool written = std::string(cases[i].action) != "SKIP";
        EXPECT_EQ(*kisyu, written ? "騎手　名" : "old");
    }
    EXPECT_EQ(u(progress[0].text), u("過去5走情報処理..追加(2024年２回福島４日１Ｒ - 走る馬") +
                                        std::string(30 - 6, ' ') + ")");
    auto row = query("select DATAFLG, RACECD, UMACD, KBAMEI, SYUBOCD, NE, GA, HI, NEGAHI, BASYOCD, KAI, "
                     "TOKU15, KYORI, KTIME, MKDATE, JPNFLG from ZQSEI2 where RACECD='062024011101'");
    ASSERT_EQ(row.size(), 1u);
    std::vector<std::optional<std::string>> want = {
        "0", "062024011101", "H000001", "走る馬", "S000009", "2024", "1", "11", "20240111", "06", "02",
        std::nullopt, "1600", "1345", "20240110", ""};
    EXPECT_EQ(row[0], want);
    EXPECT_EQ(*one("select DATAFLG from ZQSEI2 where RACECD='062024011006'"), "0");
    EXPECT_EQ(*one("select DATAFLG from ZQSEI2 where RACECD='062024011107'"), "X");
    EXPECT_EQ(count("ZQHORSE"), 0);
}

// Stored dates that are no plain integer (NULL, a fraction) and a NULL flag
// go to the rule as the lookup reads them, for past runs and the master.
TEST_F(RegDb, StoredDatesOfOtherTypesFollowTheRule) {
    const struct {
        const char* flag;    // SQL literal
        const char* stored;  // SQL literal
        const char* action;
    } cases[] = {{"'0'", "NULL", "置換"},
                 {"''", "20240109.25", "置換"},
                 {"'0'", "20240110.25", "SKIP"},
                 {"NULL", "20240101", "置換"},
                 {"'1'", "NULL", "置換"}};
    for (int i = 0; i < 5; ++i) {
        char sql[256];
        std::snprintf(sql, sizeof sql,
                      "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KISYU, MKDATE) values "
                      "(%s, '0620240110%02d', 'H000001', 'old', %s)",
                      cases[i].flag, i + 1, cases[i].stored);
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql), 0) << sql;
    }
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(),
                            "insert into ZQHORSE (UMACD, KBAMEI, MKDATE) values ('H000001', 'old', NULL), "
                            "('H000002', 'old', 20240110.25)"),
              0);
    ZQB_commit(1);
    recwriter::Record h = horse("H000001", u8"走る馬", 20240110);
    for (int n = 0; n < 5; ++n) {
        run(h, n, "06", n + 1, "20240110");
        h.set("pastrun", n, "KISYU", "new");
    }
    ASSERT_EQ(reg(9, file("uma.dat", {h})), 0) << ZQB_GetLastError();
    ASSERT_EQ(progress.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(progress[static_cast<size_t>(i)].text.find(cases[i].action), 17u)
            << u(progress[static_cast<size_t>(i)].text);
        char sql[128];
        std::snprintf(sql, sizeof sql, "select KISYU from ZQSEI2 where RACECD='0620240110%02d'", i + 1);
        EXPECT_EQ(*one(sql), std::string(cases[i].action) == "SKIP" ? "old" : "new");
    }

    ASSERT_EQ(reg(0, file("uma0.dat", {horse("H000001", u8"一", 20240110), horse("H000002", u8"二", 20240110)})), 0);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(u(progress[0].text), u("競走馬情報処理..置換(一)"));
    EXPECT_EQ(u(progress[1].text), u("競走馬情報処理..SKIP(二)"));
    EXPECT_EQ(*one("select KBAMEI from ZQHORSE where UMACD='H000002'"), "old");
}

// A replaced horse ends with the record's dam code whatever the stored row
// held (equal, another code, NULL, trailing blanks, a blob of the same
// bytes), and the dam index finds every horse by it.
TEST_F(RegDb, ReplacedHorsesTakeTheRecordsDamCode) {
    const char* stored[] = {"'M000001'", "'M000002'", "NULL", "'M00000'", "cast('M000001' as blob)", "'M0''0001'"};
    const int n = static_cast<int>(std::size(stored));
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < n; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "H%06d", i);
        std::string sql = std::string("insert into ZQHORSE (UMACD, KBAMEI, MCODE, MKDATE) values ('") + code +
                          "', 'old', " + stored[i] + ", 20240101)";
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql;
        recs.push_back(horse(code, u8"新", 20240110).set("MCODE", "M000001"));
    }
    ZQB_commit(1);
    ASSERT_EQ(reg(0, file("uma.dat", recs)), 0) << ZQB_GetLastError();
    ASSERT_EQ(progress.size(), static_cast<size_t>(n + 1));
    for (int i = 0; i < n; ++i) EXPECT_EQ(u(progress[static_cast<size_t>(i)].text), u("競走馬情報処理..置換(新)")) << i;
    auto rows = query("select KBAMEI, MCODE, typeof(MCODE), MKDATE from ZQHORSE order by UMACD");
    ASSERT_EQ(rows.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::vector<std::optional<std::string>> want = {"新", "M000001", "text", "20240110"};
        EXPECT_EQ(rows[static_cast<size_t>(i)], want) << stored[i];
    }
    EXPECT_EQ(*one("select count(*) from ZQHORSE indexed by ZQHORSE_I1 where MCODE='M000001'"), std::to_string(n));
    EXPECT_EQ(*one("pragma integrity_check"), "ok");
}

// A race twice in one horse record: the second block finds the row as the
// first one wrote it (flag "0", the record's date), so the equal date skips it.
TEST_F(RegDb, ARaceTwiceInOneRecordSeesTheFirstWrite) {
    ASSERT_EQ(zqb_exec_once(get_current_hdbc(),
                            "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KISYU, MKDATE) values "
                            "('1', '062024011002', 'H000001', 'old', 20240101)"),
              0);
    ZQB_commit(1);
    recwriter::Record h = horse("H000001", u8"走る馬", 20240110);
    const struct {
        int race;
        const char* jockey;
    } blocks[] = {{1, "first"}, {2, "second"}, {1, "third"}, {2, "fourth"}};
    for (int n = 0; n < 4; ++n) {
        run(h, n, "06", blocks[n].race, "20240110");
        h.set("pastrun", n, "KISYU", blocks[n].jockey);
    }
    ASSERT_EQ(reg(9, file("uma.dat", {h})), 0) << ZQB_GetLastError();
    ASSERT_EQ(progress.size(), 5u);
    const char* actions[] = {"追加", "置換", "SKIP", "SKIP"};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(progress[n].text.find(actions[n]), 17u) << u(progress[n].text);
    EXPECT_EQ(*one("select KISYU from ZQSEI2 where RACECD='062024011001'"), "first");
    EXPECT_EQ(*one("select KISYU from ZQSEI2 where RACECD='062024011002'"), "second");
    EXPECT_EQ(*one("select DATAFLG from ZQSEI2 where RACECD='062024011002'"), "0");
    EXPECT_EQ(count("ZQSEI2"), 2);
}

// A replaced runner row ends with the run's date, sire, jockey and stable
// whatever the stored row held: equal, one or all different, NULL, a
// prefix, trailing spaces, a text longer than any buffer, other types (a
// blob of the same bytes among them), a quote.
TEST_F(RegDb, ReplacedPastRunsTakeTheRunsIndexedValues) {
    struct Case {
        const char* negahi;  // SQL expressions of the stored row
        const char* syubocd;
        const char* bkisycd;
        const char* bkyuscd;
    } cases[] = {
        {"20240111", "'S000009'", "'01234'", "'05678'"},  // all equal
        {"20240101", "'S000009'", "'01234'", "'05678'"},
        {"20240111", "'S000009'", "'01234'", "'05679'"},
        {"'2024-01-11'", "'S000009'", "'01234'", "'05678'"},
        {"20240111.5", "'S000009'", "'01234'", "'05678'"},
        {"NULL", "NULL", "NULL", "NULL"},
        {"20240111", "'S00000'", "'0123'", "'0567'"},
        {"20240111", "'S000009 '", "'01234 '", "'05678 '"},
        {"20240111", "'S000009'", "'01234'", "'05678' || replace(hex(zeroblob(100)), '0', 'x')"},
        {"20240111", "9", "1234", "5678"},
        {"20240111", "'S000009'", "cast('01234' as blob)", "'05678'"},
        {"20240111", "'S0''00009'", "'01234'", "'05678'"},
    };
    const int n = static_cast<int>(std::size(cases));
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        std::string sql = "insert into ZQSEI2 (DATAFLG, RACECD, UMACD, KISYU, NEGAHI, SYUBOCD, BKISYCD, BKYUSCD, "
                          "MKDATE) values ('1', '0620240111" + std::to_string(10 + i) + "', 'H000001', 'old', " +
                          c.negahi + ", " + c.syubocd + ", " + c.bkisycd + ", " + c.bkyuscd + ", 20240101)";
        ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0) << sql;
    }
    ZQB_commit(1);
    std::vector<recwriter::Record> recs;
    for (int i = 0; i < n; ++i) {
        if (i % 5 == 0) recs.push_back(horse("H000001", u8"走る馬", 20240110).set("SYUBOCD", "S000009"));
        run(recs.back(), i % 5, "06", 10 + i, "20240111");
        recs.back().set("pastrun", i % 5, "BKISYCD", "01234").set("pastrun", i % 5, "BKYUSCD", "05678")
            .set("pastrun", i % 5, "KISYU", "new");
    }
    ASSERT_EQ(reg(9, file("uma.dat", recs)), 0) << ZQB_GetLastError();
    auto rows = query("select RACECD, DATAFLG, KISYU, NEGAHI, typeof(NEGAHI), SYUBOCD, BKISYCD, BKYUSCD, "
                      "typeof(BKISYCD) from ZQSEI2 order by RACECD");
    ASSERT_EQ(rows.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::optional<std::string>> want = {"0620240111" + std::to_string(10 + i), "0", "new", "20240111",
                                                        "integer", "S000009", "01234", "05678", "text"};
        EXPECT_EQ(rows[static_cast<size_t>(i)], want);
    }
}

TEST_F(RegDb, ReaderInAnotherProcessSeesTheTableBeforeTheFileAndNeverHalfOfIt) {
    const int n = 2000;
    std::string path = file("big.dat", horses(n, '0'));
    ZQB_end();  // the child opens its own connection

    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Reader: on each byte from the parent, count the horses and answer.
        close(to_child[1]);
        close(from_child[0]);
        int rc = ZQB_start_c(db.c_str()) ? 0 : 1;
        char c;
        while (rc == 0 && read(to_child[0], &c, 1) == 1) {
            int got = ZQB_reccnt_direct("select count(*) from ZQHORSE");
            ZQB_commit(1);  // end the read, so the next one sees new commits
            if (write(from_child[1], &got, sizeof got) != sizeof got) rc = 2;
        }
        ZQB_end();
        _exit(rc);
    }
    close(to_child[0]);
    close(from_child[1]);
    static int to, from;
    static std::vector<int> seen;
    to = to_child[1];
    from = from_child[0];
    seen.clear();
    auto ask = [] {
        char c = 'q';
        int got = -2;
        if (write(to, &c, 1) == 1 && read(from, &got, sizeof got) == sizeof got) seen.push_back(got);
    };
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    ZqbProgressCb cb = +[](int position, int total, const char*) {
        if (total > 0 && position == total / 2) {
            char c = 'q';
            int got = -2;
            if (write(to, &c, 1) == 1 && read(from, &got, sizeof got) == sizeof got) seen.push_back(got);
        }
        return 0;
    };
    ASSERT_EQ(ZQB_register(0, path.c_str(), cb, nullptr), 0);
    ask();
    close(to);
    int status = 0;
    waitpid(pid, &status, 0);
    close(from);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen, (std::vector<int>{0, n}));
}

// Two programs registering into one database at once: the second waits for
// the first one's file and then registers its own, whole. (A transaction
// that read before the other's commit could never take the write lock.)
TEST_F(RegDb, TwoProcessesRegisteringAtOnceBothComplete) {
    const int n = 1000;
    std::string first = file("first.dat", horses(n, 'A'));
    std::string second = file("second.dat", horses(n, 'B'));
    ZQB_end();  // each process has its own connection

    int started[2];
    ASSERT_EQ(pipe(started), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The first writer: tells the parent when its file's transaction has
        // written, then goes on with the rest of the file.
        close(started[0]);
        static int signal_fd;
        signal_fd = started[1];
        int rc = ZQB_start_c(db.c_str()) ? 0 : 1;
        ZqbProgressCb cb = +[](int position, int total, const char*) {
            if (total > 0 && position == 1) {
                char c = 'w';
                if (write(signal_fd, &c, 1) != 1) _exit(3);
            }
            return 0;
        };
        if (rc == 0 && ZQB_register(0, first.c_str(), cb, nullptr) != 0) rc = 10 + ZQB_GetLastError() % 100;
        close(signal_fd);
        ZQB_end();
        _exit(rc);
    }
    close(started[1]);
    char c = 0;
    const bool child_wrote = read(started[0], &c, 1) == 1;
    close(started[0]);
    // The second writer starts while the first holds its transaction open.
    ASSERT_EQ(ZQB_start_c(db.c_str()), 1);
    const int mine = ZQB_register(0, second.c_str(), &on_progress, nullptr);
    const int my_error = ZQB_GetLastError();
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(child_wrote);
    EXPECT_EQ(mine, 0) << my_error;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    EXPECT_EQ(*one("select count(*) from ZQHORSE where UMACD like 'A%'"), std::to_string(n));
    EXPECT_EQ(*one("select count(*) from ZQHORSE where UMACD like 'B%'"), std::to_string(n));
}
