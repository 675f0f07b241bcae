// The supplementary tables on a copy of the sample world, with odds lists
// of chosen values registered from record files (kinds 23 to 26).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "peer_process.h"
#include "query_env.h"
#include "recwriter.h"
#include "tflogic/denma.h"
#include "tflogic/patodds.h"
#include "tflogic/zq3.h"
#include "win/path.h"
#include "zq_register.h"

using logictest::Records;

namespace {

// Writes record files with known odds and texts, registers them, and checks what the fetches make
// of the tables. The odds test covers the way from packed lists, which hold only possible
// combinations, to grids with a cell for every combination of numbers. Other tests change rows
// directly and look at race-card additions, stable comments and the register of downloads. What a
// missing row gives differs by function: a record of defaults, blanks left in place, an empty text
// or 0.
constexpr const char* kRace = "002008010501";

// The length is given because these fields have no end mark and some hold zero bytes, which a
// plain C string would stop at.
std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Place 00, date 20080105 and race 1 together make up kRace, "00" + "20080105" + "01". Records
// built on this line therefore belong to the race the tests ask for.
recwriter::Record line(const char* layout) {
    recwriter::Record r(layout);
    r.set("place", "00").set("date", "20080105").set("kai", 1).set("nichi", 1).set("race", 1);
    r.set("MKDATE", 20991231);
    return r;
}

class LogicSupplement : public logictest::QueryWorld {
protected:
    // ZQB_register answers 0 when it succeeds. A failed ASSERT leaves only this helper, so the
    // calling test would still run on.
    void reg(int kind, const recwriter::Record& r) {
        auto path = data_ / ("kind" + std::to_string(kind) + ".dat");
        recwriter::write_file(path, r.str());
        ASSERT_EQ(ZQB_register(kind, win::from_fs_path(path).c_str(), nullptr, nullptr), 0) << kind;
    }
    // Odds lists of chosen values: the first entries as the cases need, the
    // rest plain.
    void register_odds() {
        // The list has 18 × 17 = 306 ordered pairs of five characters, without a horse paired with
        // itself. Slot 0 is therefore 1-2 and slot 17 is 2-1.
        std::string exacta(306 * 5, ' ');
        for (int i = 0; i < 306; ++i) exacta.replace(static_cast<size_t>(5 * i), 5, "00100");
        exacta.replace(0, 5, "*    ");  // 1-2
        exacta.replace(5, 5, "01234");  // 1-3
        // Three horses out of 18 in any order make 816 combinations. The trifecta list below
        // counts the order too and has 18 × 17 × 16 = 4896.
        std::string trio(816 * 7, '0');
        trio.replace(0, 7, "0000123");
        std::string show(18 * 6, ' ');
        show.replace(0, 6, "012034");
        show.replace(6, 6, "-  -  ");
        std::string wide(153 * 10, '0');
        wide.replace(0, 10, "0012300456");
        std::string tri(4896 * 10, '0');
        tri.replace(0, 10, "0000012345");  // 1-2-3
        tri.replace(10, 10, "*         ");  // 1-2-4

        recwriter::Record y = line("odds2");
        y.set("TOSU", 16).bytes(1799, exacta).bytes(3329, trio);
        reg(24, y);
        recwriter::Record k = line("final_odds2");
        // The lists touch each other: 161 + 108 = 269, 269 + 1530 = 1799 and 1799 + 1530 = 3329. A
        // list of another length would overlap its neighbour or leave a gap.
        k.set("TOSU", 16).bytes(1799, exacta).bytes(3329, trio).bytes(161, show).bytes(269, wide);
        reg(25, k);
        recwriter::Record t = line("final_odds3");
        t.set("TOSU", 16).bytes(161, tri);
        reg(26, t);
    }
};

// Holds one fetched odds record and releases it at the end of the scope. It must not be copied,
// since both copies would release the same record.
struct Odds {
    explicit Odds(void* p) : r(static_cast<_tagPATODDS*>(p)) {}
    ~Odds() { release_data(r); }
    std::string flags() const { return bytes(r->FLAGS, 10); }
    _tagPATODDS* r;
};

TEST_F(LogicSupplement, OddsRecordsFromTheRegisteredLists) {
    register_odds();
    auto y = rows(std::string("select YMFLG,MTIME,TOSU,TAN from ZQYODDS where RACECD='") + kRace + "'");
    ASSERT_EQ(y.size(), 1u);

    Odds f(get_zq3odds(kRace, 0));
    ASSERT_TRUE(f.r);
    ASSERT_EQ(get_rec_size(f.r), 1);
    // Each position stands for one kind of bet. The forecast lacks positions 1, 4 and 7, which the
    // final odds below fill with place, wide and trifecta.
    EXPECT_EQ(f.flags(), "1011011000");  // win, bracket, quinella, exacta, trio
    EXPECT_EQ(bytes(f.r->RACECD, 12), kRace);
    EXPECT_EQ(bytes(f.r->DATE, 8), "20080105");
    EXPECT_EQ(bytes(f.r->KAI, 4), std::string(4, '\0'));
    EXPECT_EQ(f.r->STATE[0], (*y[0][0])[0]);
    EXPECT_EQ(bytes(f.r->TIME, 4), (*y[0][1] + "    ").substr(0, 4));
    char tosu[8];
    std::snprintf(tosu, sizeof tosu, "%02d", std::stoi(*y[0][2]));
    EXPECT_EQ(bytes(f.r->TOSU, 2), tosu);
    EXPECT_EQ(bytes(f.r->TANFUKU[0], 5), y[0][3]->substr(0, 5));
    EXPECT_EQ(bytes(f.r->TANFUKU[0] + 5, 10), std::string(10, '\0'));  // no place in the forecast
    // The grid is 18 by 18 with the cell at 18 × (first - 1) + (second - 1). Cell 0 would be 1-1,
    // which cannot occur and holds a dash, so 1-2 is cell 1 and 2-1 is cell 18, one further than
    // in the list. Five digits become seven by zeros in front, while a mark such as "*" is filled
    // with blanks behind.
    EXPECT_EQ(bytes(f.r->UMATAN[0], 7), std::string("-") + std::string(6, '\0'));
    EXPECT_EQ(bytes(f.r->UMATAN[1], 7), "*      ");
    EXPECT_EQ(bytes(f.r->UMATAN[2], 7), "0001234");
    EXPECT_EQ(bytes(f.r->UMATAN[18], 7), "0000100");  // 2-1
    EXPECT_EQ(bytes(f.r->SANFUKU[0], 7), "0000123");
    EXPECT_EQ(bytes(f.r->SANTAN[20], 9), std::string(9, '\0'));

    Odds k(get_zq3odds(kRace, 1));
    ASSERT_TRUE(k.r);
    EXPECT_EQ(k.flags(), "1111111100");
    EXPECT_EQ(k.r->STATE[0], '9');
    // The three-digit values 012 and 034 of the list are widened to five digits each, the lower
    // odds first.
    EXPECT_EQ(bytes(k.r->TANFUKU[0] + 5, 10), "0001200034");
    EXPECT_EQ(bytes(k.r->TANFUKU[1] + 5, 10), "-    -    ");
    EXPECT_EQ(bytes(k.r->UMAWIDE[0] + 7, 14), "00001230000456");
    EXPECT_EQ(bytes(k.r->SANTAN[0], 9), std::string("-") + std::string(8, '\0'));
    // With three places the cell is 324 × (first - 1) + 18 × (second - 1) + (third - 1), so 1-2-3
    // lands in 18 + 2 = 20. Ten digits shrink to nine by dropping the first zero.
    EXPECT_EQ(bytes(k.r->SANTAN[20], 9), "000012345");  // 1-2-3
    EXPECT_EQ(bytes(k.r->SANTAN[21], 9), "*        ");  // 1-2-4
    EXPECT_EQ(bytes(k.r->SANTAN[18 * 18 * 17 + 18 * 16 + 15], 9), "000000000");  // 18-17-16
}

TEST_F(LogicSupplement, ARaceWithoutOddsAndTheTextsOfAResult) {
    Odds none(get_zq3odds("092099010101", 1));
    ASSERT_TRUE(none.r);
    EXPECT_EQ(none.flags(), "0000000000");
    // A race without odds still gives a record. TOSU reads 18 by default, the two bytes after it
    // are "00", and the state is that of the final odds asked for.
    EXPECT_EQ(bytes(none.r->TOSU, 4), "1800");
    EXPECT_EQ(none.r->STATE[0], '9');
    EXPECT_EQ(bytes(none.r->TANFUKU, 15), std::string(15, '\0'));

    recwriter::Record s = line("results3");
    s.set("SEISAI", u8"３コーナーで外に膨れる");
    reg(23, s);
    char out[1024];
    ASSERT_EQ(get_zq3seisai(kRace, out), out);
    EXPECT_STREQ(out, "３コーナーで外に膨れる");
    // A missing text is not a failure: the buffer comes back as usual, holding an empty string.
    ASSERT_EQ(get_zq3seisai("092099010101", out), out);
    EXPECT_STREQ(out, "");
    // A quote in the code is a character of the key.
    ASSERT_EQ(get_zq3seisai("0' or '1'='1", out), out);
    EXPECT_STREQ(out, "");
}

TEST_F(LogicSupplement, RaceCardAdditionsByHorseNumber) {
    auto r1 = rows(std::string("select TANPYO,TENKAI1,YOSOU2 from ZQ3DEN1 where RACECD='") + kRace + "'");
    ASSERT_EQ(r1.size(), 1u);
    Records<_tagRACEDADDREC> add(get_zq3den1add(kRace));
    ASSERT_TRUE(add);
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(FIELD(add[0], RACECD), kRace);
    EXPECT_EQ(FIELD(add[0], TANPYO), (r1[0][0].value_or("") + std::string(8, ' ')).substr(0, 8));
    EXPECT_EQ(bytes(add[0].TENKAI[0], 12), (r1[0][1].value_or("") + std::string(12, ' ')).substr(0, 12));
    Records<_tagRACEDADDREC> none(get_zq3den1add("092099010101"));
    ASSERT_EQ(none.size(), 1);
    // An unknown race still gives one record, filled with zero bytes, where a NULL column of a
    // known race gives blanks.
    EXPECT_EQ(bytes(none.p, 80), std::string(80, '\0'));

    // Runner 02 loses its row: it keeps its blanks, and 03 gets its own.
    exec(std::string("delete from ZQ3DEN2 where RACECD='") + kRace + "' and UMABAN='02'");
    exec(std::string("update ZQ3DEN2 set SPINDEX='  100    0   80    0    0', KYUYO='休養明け' where RACECD='") +
         kRace + "' and UMABAN='03'");
    Records<_tagRACEDHREC> runners(get_denmah2code(kRace));
    ASSERT_GE(runners.size(), 3);
    // The runners are filled in place and the same pointer comes back. Rows are matched by horse
    // number and not by position, otherwise the deleted row of 02 would shift all later runners by
    // one.
    ASSERT_EQ(get_zq3den2add(runners.p), runners.p);
    EXPECT_EQ(FIELD(runners[1], UMABAN), "02");
    EXPECT_EQ(FIELD(runners[1], EXTRA), std::string(147, ' '));
    EXPECT_EQ(FIELD(runners[2], UMABAN), "03");
    EXPECT_EQ(bytes(runners[2].EXTRA + 34, 25), "  100    0   80    0    0");
    // strlen counts bytes, as the field width does, so the padding is right for characters of
    // several bytes.
    EXPECT_EQ(bytes(runners[2].EXTRA + 75, 60), "休養明け" + std::string(60 - std::strlen("休養明け"), ' '));
    auto h1 = rows(std::string("select YOSOU2,HONSU,BBSEI from ZQ3DEN2 where RACECD='") + kRace + "' and UMABAN='01'");
    ASSERT_EQ(h1.size(), 1u);
    EXPECT_EQ(runners[0].EXTRA[0], (h1[0][0].value_or("") + " ")[0]);
    EXPECT_EQ(bytes(runners[0].EXTRA + 25, 9), (h1[0][1].value_or("") + std::string(9, ' ')).substr(0, 9));

    char sp[26] = {};
    // The result is the mean of the values other than zero: (100 + 80) / 2 = 90. Dividing by all
    // five would give 36. The buffer needs 25 characters and the end mark.
    EXPECT_EQ(get_zq3spindex(kRace, "03", sp), 90);
    EXPECT_EQ(std::string(sp), "  100    0   80    0    0");
    EXPECT_EQ(get_zq3spindex(kRace, "02", sp), 0);
    Records<_tagRACEDHREC> empty(alloc_data(sizeof(_tagRACEDHREC), 0));
    EXPECT_EQ(get_zq3den2add(empty.p), nullptr);
}

TEST_F(LogicSupplement, StableCommentsCutAtACharacter) {
    auto d = rows("select RACECD,UMACD,DANWA from ZQ3DANWA order by RACECD,UMACD");
    ASSERT_FALSE(d.empty());
    char out[1024];
    EXPECT_EQ(get_zq3danwa(d[0][0]->c_str(), d[0][1]->c_str(), out), static_cast<int>(d[0][2]->size()));
    EXPECT_EQ(std::string(out), *d[0][2]);
    // The two single-byte letters put the cut inside a character. 2 + 340 × 3 = 1022 bytes fit,
    // and the next character would end at 1025, past the 1023 that leave room for the end mark.
    // Without "xy", 341 characters would fill 1023 exactly and a cut by bytes would go unnoticed.
    std::string text = "xy";
    for (int i = 0; i < 600; ++i) text += "あ";
    exec("update ZQ3DANWA set DANWA='" + text + "' where RACECD='" + *d[0][0] + "' and UMACD='" + *d[0][1] + "'");
    EXPECT_EQ(get_zq3danwa(d[0][0]->c_str(), d[0][1]->c_str(), out), 1022);
    EXPECT_EQ(std::string(out), text.substr(0, 1022));
    EXPECT_EQ(get_zq3danwa(d[0][0]->c_str(), "9999999", out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(LogicSupplement, TheDownloadRegisterReplacesInOneTransaction) {
    EXPECT_EQ(is_check_downloaded("zq_20080105.lzh", "20990101"), 0);
    ASSERT_EQ(set_downloadfile("zq_20080105.lzh", "0001", "20080105"), 1);
    // The answer is 1 only if the file is registered with a date before the one given; the same
    // date gives 0.
    EXPECT_EQ(is_check_downloaded("zq_20080105.lzh", "20080106"), 1);
    EXPECT_EQ(is_check_downloaded("zq_20080105.lzh", "20080105"), 0);
    ASSERT_EQ(set_downloadfile("zq_20080105.lzh", "0002", "20080107"), 1);
    EXPECT_EQ(value("select count(*) from ZQ3DLFILE"), "1");
    EXPECT_EQ(value("select TYPECD from ZQ3DLFILE"), "0002");
    // An insert that fails after the delete: the old row stays.
    exec("create trigger refuse before insert on ZQ3DLFILE when new.TYPECD='FAIL' begin select raise(abort,'no'); "
         "end");
    EXPECT_EQ(set_downloadfile("zq_20080105.lzh", "FAIL", "20080109"), 0);
    // TYPECD and MKDATE are read as one text, "0002" + "20080107", so both must be the values from
    // before the refused insert.
    EXPECT_EQ(value("select TYPECD||MKDATE from ZQ3DLFILE where NAME='zq_20080105.lzh'"), "000220080107");
    // A name of 40 characters is refused, and the count after it shows that the existing row stays
    // alone.
    EXPECT_EQ(set_downloadfile(std::string(40, 'n').c_str(), "0001", "20080109"), 0);
    EXPECT_EQ(value("select count(*) from ZQ3DLFILE"), "1");
}

}  // namespace
