// Sire masters and pedigrees.
#include <sqlite3.h>

#include "reg_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Only the horse's own fields are set here; a caller adds ancestors by block, index and field, so
// an ancestor it leaves out stays blank in the record.
recwriter::Record pedigree(const char* code, std::u8string_view name, int mkdate) {
    recwriter::Record r("pedigree");
    r.set("UMACD", code).set("name", name).set("MKDATE", mkdate);
    return r;
}

}  // namespace

// Both records give the same blank sire code and the same dam code D000001, but with different
// names. Each list keeps one entry per code, and the name that came first stays.
TEST_F(RegDb, SireRowAndListsOfSiresSiresAndDams) {
    recwriter::Record a("sire");
    // The blank at the end of the name is dropped when stored, while the full-width space inside
    // it stays.
    a.set("SYUBOCD", "S1").set("TBAMEI", u8"父　一 ").set("SEINEN", 1990).set("TTUMACD", "       ")
        .set("TTBAMEI", u8"").set("THUMACD", "D000001").set("THBAMEI", u8"母").set("MKDATE", 20240101)
        .set("STSASI", 12).set("SDK36", "1 2").set("TDEATHY", 2015);
    recwriter::Record b("sire");
    b.set("SYUBOCD", "S2").set("TBAMEI", u8"二").set("TTUMACD", "       ").set("TTBAMEI", u8"別")
        .set("THUMACD", "D000001").set("THBAMEI", u8"別母").set("MKDATE", 20240101);
    ASSERT_EQ(reg(1, file("syu.dat", {a, b})), 0);
    // Codes are stored padded with blanks to seven characters, so the condition has to spell S1
    // with five blanks after it.
    EXPECT_EQ(query("select SYUBOCD, TBAMEI, SEINEN, TTUMACD, TTBAMEI, STSASI, SDK36, TDEATHY, MKDATE "
                    "from ZQSIRE where SYUBOCD='S1     '"),
              (Rows{{"S1     ", "父　一", "1990", "       ", "", "12", "1 2             ", "2015", "20240101"}}));
    // A blank code still makes a list entry. Its name is the empty one of the first record, not
    // the 別 of the second.
    EXPECT_EQ(query("select UMACD, BAMEI from ZQSFLIST"), (Rows{{"       ", ""}}));
    EXPECT_EQ(query("select UMACD, BAMEI from ZQSMLIST"), (Rows{{"D000001", "母"}}));
    EXPECT_EQ(u(progress[0].text), u("種牡馬情報処理..追加(父　一)"));
    // A newer record renames the sire, not its list entries.
    a.set("TBAMEI", u8"新名").set("THBAMEI", u8"新母").set("MKDATE", 20240301);
    ASSERT_EQ(reg(1, file("syu2.dat", {a})), 0);
    EXPECT_EQ(*one("select TBAMEI from ZQSIRE where SYUBOCD='S1     '"), "新名");
    EXPECT_EQ(*one("select BAMEI from ZQSMLIST"), "母");
}

// The horse itself goes to ZQPHORSE and its 2 + 4 + 8 ancestors to ZQPED. No record field holds
// the links between ancestors: FCODE and MCODE are worked out from each ancestor's place in its
// block.
TEST_F(RegDb, PedigreeWritesAConnectedGraphOfFifteenHorses) {
    recwriter::Record r = pedigree("H000001", u8"子", 20240101);
    const char* parents[] = {"F", "M"};
    const char* grand[] = {"FF", "FM", "MF", "MM"};
    const char* great[] = {"FFF", "FFM", "FMF", "FMM", "MFF", "MFM", "MMF", "MMM"};
    // Pads a line of descent to a seven-character code: "FM" becomes "PFM000000" and is cut to
    // "PFM0000". The code thus tells the ancestor's place, and the expected links below can be
    // read from it.
    auto code = [](const char* line) { return ("P" + std::string(line) + "000000").substr(0, 7); };
    for (int i = 0; i < 2; ++i)
        r.set("parent", i, "UMACD", code(parents[i])).set("parent", i, "KBAMEI", u8"親")
            .set("parent", i, "EBAMEI", "Parent").set("parent", i, "SEINEN", 2010 + i)
            .set("parent", i, "KEIROCD", "03").set("parent", i, "YUNYUF", "1");
    // The order of the blocks carries the graph: the parents of entry i are entries 2i and 2i+1 of
    // the next block. Parent 1 (M) therefore gets grandparents 2 and 3, which are MF and MM.
    for (int i = 0; i < 4; ++i) r.set("grandparent", i, "UMACD", code(grand[i])).set("grandparent", i, "KBAMEI", u8"祖");
    for (int i = 0; i < 8; ++i) r.set("great", i, "UMACD", code(great[i])).set("great", i, "KBAMEI", u8"曾祖");
    ASSERT_EQ(reg(6, file("ket.dat", {r})), 0);

    EXPECT_EQ(query("select UMACD, FCODE, MCODE, MKDATE from ZQPHORSE"),
              (Rows{{"H000001", "PF00000", "PM00000", "20240101"}}));
    EXPECT_EQ(count("ZQPED"), 14);
    EXPECT_EQ(query("select SEDCD, KBAMEI, EBAMEI, YUNYUF, SEINEN, KEIROCD, FCODE, MCODE from ZQPED "
                    "where UMACD='PM00000'"),
              (Rows{{"1", "親", "Parent", "1", "2011", "03", "PMF0000", "PMM0000"}}));
    // A grandparent with only code and name set: the texts left out are stored as NULL, the year
    // as 0. Its links come from great-grandparents 2 and 3.
    EXPECT_EQ(query("select SEDCD, KBAMEI, EBAMEI, SEINEN, KEIROCD, BKESYCD, FCODE, MCODE from ZQPED "
                    "where UMACD='PFM0000'"),
              (Rows{{"2", "祖", std::nullopt, "0", std::nullopt, std::nullopt, "PFMF000", "PFMM000"}}));
    // The record ends at the third generation, so these rows have no links. They still take the
    // record's make date.
    EXPECT_EQ(query("select SEDCD, FCODE, MCODE, MKDATE from ZQPED where UMACD='PMMM000'"),
              (Rows{{"3", std::nullopt, std::nullopt, "20240101"}}));
    EXPECT_EQ(u(progress[0].text), u("血統情報処理..追加(子)"));

    // An older record of the same horse is passed over whole.
    r.set("MKDATE", 20230101).set("parent", 0, "KBAMEI", u8"別");
    ASSERT_EQ(reg(6, file("ket2.dat", {r})), 0);
    // Each run's progress starts afresh, so entry 0 is the report of this second file.
    EXPECT_EQ(u(progress[0].text), u("血統情報処理..SKIP(子)"));
    EXPECT_EQ(*one("select KBAMEI from ZQPED where UMACD='PF00000'"), "親");
}

// The table amounts to this: a nearer generation rewrites a farther one whatever the dates, the
// same generation needs a newer date, and a farther one leaves a nearer one alone even when that
// is older. A row with an empty mark gives way to generations 1 and 2 but not to 3.
TEST_F(RegDb, PedigreeGenerationRuleDecidesWhoRewritesAnAncestor) {
    // An ancestor stored with generation code s and date stored, met again
    // as generation g in a record of 20240110.
    struct Case {
        int g;
        const char* s;  // nullptr: no stored row
        // Make date of the stored row, to be held against 20240110; it has no meaning when there
        // is no stored row.
        int stored;
        bool rewritten;
    } cases[] = {
        {1, nullptr, 0, true},   {1, "1", 20240101, true},  {1, "1", 20240120, false}, {1, "2", 20240120, true},
        {1, "3", 20240120, true}, {1, "", 20240120, true},  {2, "1", 20240101, false}, {2, "2", 20240101, true},
        {2, "2", 20240120, false}, {2, "", 20240120, true}, {2, "3", 20240120, true},  {3, "3", 20240101, true},
        {3, "3", 20240120, false}, {3, "2", 20240101, false}, {3, "1", 20240101, false}, {3, "", 20240101, false},
        {1, "1", 20240110, false},  // equal date without a question: kept
    };
    std::vector<recwriter::Record> recs;
    int i = 0;
    for (const Case& c : cases) {
        // One letter, six digits and the closing NUL fill the eight bytes. Each case has its own
        // ancestor and its own horse, so no case can change the outcome of another within the one
        // file.
        char code[8], horse[8];
        std::snprintf(code, sizeof code, "A%06d", i);
        std::snprintf(horse, sizeof horse, "H%06d", i);
        if (c.s) {
            std::string sql = std::string("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('") + code +
                              "', '" + c.s + "', 'old', " + std::to_string(c.stored) + ")";
            ASSERT_EQ(zqb_exec_once(get_current_hdbc(), sql.c_str()), 0);
        }
        recwriter::Record r = pedigree(horse, u8"馬", 20240110);
        const char* block = c.g == 1 ? "parent" : c.g == 2 ? "grandparent" : "great";
        r.set(block, 0, "UMACD", code).set(block, 0, "KBAMEI", "new");
        recs.push_back(r);
        ++i;
    }
    // The seeded rows are committed first, so that the registration meets them as stored data and
    // not as part of an open transaction.
    ZQB_commit(1);
    ASSERT_EQ(reg(6, file("ket.dat", recs)), 0);
    i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        char code[8];
        // Rebuilds the code from the case's position, so this loop must go through the cases in
        // the same order as the one that made the records. The trace above has already taken i
        // before it is raised.
        std::snprintf(code, sizeof code, "A%06d", i++);
        auto row = query(std::string("select KBAMEI, SEDCD from ZQPED where UMACD='") + code + "'");
        // A rewrite changes the row in place; a second row for the code would fail here.
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(*row[0][0], c.rewritten ? "new" : "old") << "g " << c.g << " s " << (c.s ? c.s : "none");
        // A rewritten row also takes over the new generation: a "3" met again as a parent becomes
        // "1".
        if (c.rewritten) {
            EXPECT_EQ(*row[0][1], std::to_string(c.g));
        }
    }
}

// A pedigree file keeps the generation marks and dates of the ancestors it
// met. Sires and dams come again in later records of the file in other
// generations, a horse twice in one record, with the same date (asked), an
// older one and a newer one; stored rows hold dates and marks of other
// types. The rows end as the same records registered one file each, where
// every ancestor is read from the database, and the equal-date question is
// asked as often (once, its answer lasting).
TEST_F(RegDb, PedigreeMarksKeptThroughAFileEndAsRecordsRegisteredOneByOne) {
    // SQLite allocates the message, so it is given back through sqlite3_free, which does nothing
    // on null.
    auto exec = [](const char* sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(zqb_sqlite_of(get_current_hdbc()), sql, nullptr, nullptr, &message), SQLITE_OK)
            << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    };
    // Both runs must start from the same rows, so both tables are emptied and the odd rows put
    // back before each.
    auto seed = [&] {
        exec("delete from ZQPED");
        exec("delete from ZQPHORSE");
        exec("insert into ZQPED (UMACD, SEDCD, KBAMEI, MKDATE) values ('T000001', '2', 'text date', 'x20240101'), "
             "('T000002', '3', 'fraction', 20240110.5), ('T000003', NULL, 'no mark', NULL), "
             "('T000004', '2x', 'long mark', 20240101), ('T000005', X'32', 'blob mark', 20240101), "
             "('T000006', '1', 'equal', 20240110)");
        ZQB_commit(1);
    };
    // Static, so that the lambda below can count without a capture; a lambda with captures would
    // not convert to the plain function pointer the callback needs.
    static int asked = 0;
    // Replace, until the question is installed again.
    const ZqbUpdateAnswerCb answer = +[](int) { return ++asked, 1; };
    ZQB_SetUpdateAnswer(answer);
    std::vector<recwriter::Record> recs;
    const char* blocks[] = {"parent", "grandparent", "great"};
    const int counts[] = {2, 4, 8};
    for (int n = 0; n < 8; ++n) {
        char horse[8];
        std::snprintf(horse, sizeof horse, "H%06d", n);
        // Record 5 is dated 20240101 and record 6 20240115; the other six share 20240110, which
        // brings up the equal-date case.
        recwriter::Record r = pedigree(horse, u8"馬", n == 5 ? 20240101 : 20240110 + (n == 6 ? 5 : 0));
        // Runs on through the generations: 0 and 1 are the parents, 2 to 5 the grandparents, 6 to
        // 13 the great-grandparents.
        int k = 0;
        for (int g = 0; g < 3; ++g)
            for (int i = 0; i < counts[g]; ++i, ++k) {
                // Ancestors shared by the records in turning places, the
                // stored odd rows among them, and one horse twice.
                char code[8];
                // Places 0, 5 and 10 take T codes, the others A codes, with numbers from 0 to 10
                // that shift by 3 from record to record. Place 0 of record 2 gives (0 + 6) % 11 =
                // 6, so the seeded T000006, marked 1 and dated 20240110, is met as a parent with
                // an equal date.
                std::snprintf(code, sizeof code, k % 5 == 0 ? "T%06d" : "A%06d", (k * 7 + n * 3) % 11);
                // Gives place 9, a great-grandparent, the code of place 1, the second parent: (7 +
                // 9) % 11 = 5, so A000005 stands in both generations of record 3.
                if (n == 3 && k == 9) std::snprintf(code, sizeof code, "A%06d", (1 * 7 + n * 3) % 11);
                r.set(blocks[g], i, "UMACD", code);
                // The name tells which record and place wrote the row, so comparing the tables
                // also compares who won each ancestor.
                r.set(blocks[g], i, "KBAMEI", "n" + std::to_string(n) + "k" + std::to_string(k));
            }
        recs.push_back(r);
    }
    // The typeof columns tell a number from a text of the same digits, which the values read as
    // text would not show.
    const std::string all = "select UMACD, SEDCD, typeof(SEDCD), KBAMEI, FCODE, MCODE, MKDATE, typeof(MKDATE) "
                            "from ZQPED order by UMACD";
    seed();
    asked = 0;
    ASSERT_EQ(reg(6, file("ket.dat", recs)), 0) << ZQB_GetLastError();
    // Rows, progress and count are copied now, because the second pass reuses the tables, the
    // progress list and the counter.
    auto one_file = query(all);
    auto one_file_horses = query("select * from ZQPHORSE order by UMACD");
    auto one_file_texts = progress;
    const int one_file_asked = asked;
    // Without this the comparison of the counts at the end could pass with zero on both sides.
    EXPECT_GT(one_file_asked, 0);

    seed();
    asked = 0;
    ZQB_SetUpdateAnswer(answer);  // the remembered answer forgotten
    std::vector<Progress> texts;
    for (size_t i = 0; i < recs.size(); ++i) {
        ASSERT_EQ(reg(6, file("ket" + std::to_string(i) + ".dat", {recs[i]})), 0) << i;
        texts.insert(texts.end(), progress.begin(), progress.end() - 1);  // each file's time report aside
    }
    EXPECT_EQ(query(all), one_file);
    EXPECT_EQ(query("select * from ZQPHORSE order by UMACD"), one_file_horses);
    // The single file has one closing time report, which was left out of the collected texts;
    // hence the one more. The loop below stops before it.
    ASSERT_EQ(texts.size() + 1, one_file_texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, one_file_texts[i].text) << i;
    EXPECT_EQ(asked, one_file_asked);
    // Takes the callback out again, so that later tests run without a question.
    ZQB_SetUpdateAnswer(nullptr);
}
