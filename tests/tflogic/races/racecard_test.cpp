// Race cards, special cards and runner changes on a copy of the sample world.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "query_env.h"
#include "peer_process.h"
#include "tflogic/coord.h"
#include "tflogic/denma.h"
#include "tflogic/spdenma.h"
#include "win/clock.h"

using logictest::Records;

namespace fs = std::filesystem;

namespace {

using logictest::kRace;

// Files written while it lives may hold at most n bytes: a write past that
// fails (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    // Only the soft limit is lowered. The hard limit keeps its old value, because a process
    // without privileges could not raise it again in the destructor.
    explicit FileSizeLimit(rlim_t n) {
        // The default action of SIGXFSZ ends the process. Ignored, it lets the oversized write
        // return an error that the code under test can handle.
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit l{n, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // Undone in reverse order: the limit is lifted while the signal is still ignored, so no write
    // can meet the low limit with the default action back in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};

// A file that cannot be opened reads as an empty string, so callers compare sizes or contents
// rather than look for an error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file and goes around the library, which lets a test plant cut records or
// records in any order.
void write_all(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Fills a fixed-width field the way the records hold text: padded with blanks, cut at the width
// and without a terminating NUL. Blanking first removes the rest of a longer earlier value.
void put(char* field, size_t width, const std::string& text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}
// The width comes from sizeof, so the member must be a char array; a pointer would give the size
// of the pointer instead.
#define PUT(rec, name, text) put((rec).name, sizeof((rec).name), (text))

// Builds a card whose NO stays blank, which makes set_spdenma pick a number for it. The runner
// slots are blank too, until a test fills them.
_tagSPDENMA card(const std::string& name, int runners) {
    _tagSPDENMA c;
    std::memset(&c, ' ', sizeof c);
    PUT(c.head, BASYOCD, "05");
    PUT(c.head, KAI, "03");
    PUT(c.head, KAISAI, "04");
    PUT(c.head, HIRSYO, "0");
    PUT(c.head, TOKU15, name);
    PUT(c.head, SHIBADA, "1");
    PUT(c.head, KYORI, "1600");
    char n[8];
    // Two digits with a leading zero: 8 runners become "08", 13 become "13".
    std::snprintf(n, sizeof n, "%02d", runners);
    PUT(c.head, TOSU, n);
    return c;
}

// Builds a change record for one runner. Race code and runner number are its key and fill its
// first 14 bytes. The after part stays blank until the test puts in the new values.
_tagDENMATNREC change(const std::string& race, const std::string& umaban) {
    _tagDENMATNREC r;
    std::memset(&r, ' ', sizeof r);
    PUT(r, RACECD, race);
    PUT(r, UMABAN, umaban);
    PUT(r, CHANGED, "1");
    return r;
}

}  // namespace

// Fixture for all tests here. They work on the files under data_, and the helpers find a file
// there by name or list the card numbers as the library reports them.
class LogicRaceCard : public logictest::QueryWorld {
protected:
    fs::path file(const char* name) const { return data_ / name; }
    // The numbers of the stored cards, in file order.
    std::vector<std::string> numbers() {
        Records<SpdenmaHead> heads(get_spdenma_name_all());
        std::vector<std::string> out;
        // A null result ends the loop at once and gives an empty list. A test that must tell null
        // from empty calls get_spdenma_name_all itself.
        for (int i = 0; heads && i < heads.size(); ++i) out.push_back(FIELD(heads[i], NO));
        return out;
    }
};

TEST_F(LogicRaceCard, CardRowsHoldTheirRowsFieldByField) {
    Records<_tagRACEDREC> race(get_denma2code(kRace));
    ASSERT_TRUE(race);
    ASSERT_EQ(race.size(), 1);
    logictest::check_layout(race.p, denma_layout, denma_layout_columns, 5,
                            std::string("from ZQDEN1 where RACECD = '") + kRace + "'");
    EXPECT_EQ(FIELD(race[0], FIXED), "00000000");
    EXPECT_EQ(FIELD(race[0], TOSU3), "   ");

    Records<_tagRACEDHREC> runners(get_denmah2code(kRace));
    ASSERT_TRUE(runners);
    ASSERT_EQ(std::to_string(runners.size()), value(std::string("select count(*) from ZQDEN2 where RACECD = '") + kRace + "'"));
    // Index 2 is expected to be number 03, as the runners come ordered by number. The row to
    // compare with is looked up by the runner's own UMACD, so the UMABAN check below is what pins
    // the position.
    const _tagRACEDHREC& r = runners[2];
    logictest::check_layout(&r, denmah_layout, denmah_layout_columns, 12,
                            std::string("from ZQDEN2 where RACECD = '") + kRace + "' and UMACD = '" + FIELD(r, UMACD) + "'");
    EXPECT_EQ(FIELD(r, UMABAN), "03");
    EXPECT_EQ(std::string(r.SPNE, 10), std::string(10, ' '));
    EXPECT_EQ(FIELD(r, FIXED), "00000000");
    EXPECT_EQ(FIELD(r, EXTRA), std::string(147, ' '));
}

// A race code is two digits of course, eight of date and two of race. Race 00 asks for the whole
// day.
TEST_F(LogicRaceCard, RaceZeroZeroIsTheWholeDayAndShortCodesAreRefused) {
    Records<_tagRACEDREC> day(get_denma2code("002008010500"));
    ASSERT_TRUE(day);
    ASSERT_EQ(day.size(), 12);
    // The last two digits run from 01 to 12: i = 0 expects "01", i = 9 expects "10".
    for (int i = 0; i < 12; ++i) EXPECT_EQ(FIELD(day[i], RACECD).substr(10), (i < 9 ? "0" : "") + std::to_string(i + 1));
    Records<_tagRACEDHREC> all(get_denmah2code("002008010500"));
    ASSERT_TRUE(all);
    EXPECT_EQ(std::to_string(all.size()), value("select count(*) from ZQDEN2 where RACECD Like '0020080105%'"));
    // The order is by runner number across the whole day, not race by race, so runners of
    // different races are mixed.
    for (int i = 1; i < all.size(); ++i) EXPECT_LE(FIELD(all[i - 1], UMABAN), FIELD(all[i], UMABAN));
    // A well-formed code for a day without races gives an empty result, not null. Null is kept for
    // the refused codes below.
    Records<_tagRACEDREC> none(get_denma2kcode("002009010500"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none.size(), 0);
    // A full race code with one digit replaced by NUL: as a C string it ends after "0020", though
    // the array still spans twelve characters and more.
    EXPECT_EQ(get_denma2code("0020\0" "8010503"), nullptr);
    // The literal is split because "\003" would be read as one octal escape, a single byte 3,
    // instead of a NUL followed by "03".
    EXPECT_EQ(get_denmah2code("002008010\0" "03"), nullptr);

    EXPECT_EQ(get_1st_year_den(), 2008);
    EXPECT_EQ(get_last_year_den(), 2008);
    Records<_tagRACELISTREC> days(get_denmalist2date_ex("2008"));
    ASSERT_TRUE(days);
    ASSERT_EQ(days.size(), 2);
    EXPECT_EQ(FIELD(days[0], RDATE), "20080105");
    EXPECT_EQ(FIELD(days[1].COURSE[0], CODE), "0020080106");
    // This day has one course, and the first unused COURSE entry is recognised by a NUL at the
    // start of its code.
    EXPECT_EQ(days[1].COURSE[1].CODE[0], 0);
    Records<_tagRACELISTREC> from(get_denmalist2date_ov(-20080106));
    ASSERT_EQ(from.size(), 1);
}

TEST_F(LogicRaceCard, RunnerChangesFromTheFileAreLaidOverTheirRunners) {
    _tagDENMATNREC jockey = change(kRace, "05"), weight = change(kRace, "02");
    PUT(jockey.after, BKISYCD, "77777");
    PUT(jockey.after, KISYU, "Changed Jockey");
    PUT(jockey.after, BKISYU, "Chg");
    PUT(jockey.after, TOUZAI, "2");
    PUT(weight.after, KINRYO, "560");
    PUT(weight.after, SCRATCHED, "9");
    // Out of key order, and a cut record at the end.
    std::string bytes(reinterpret_cast<char*>(&jockey), sizeof jockey);
    // Number 02 follows 05 in the file although its key is lower, so the lookup must not rely on
    // the file being sorted.
    bytes.append(reinterpret_cast<char*>(&weight), sizeof weight);
    // 50 bytes are less than one 136-byte record, so this tail must be left out without spoiling
    // the two whole records before it.
    bytes.append(50, 'x');
    write_all(file("dtrnr.dat"), bytes);
    // Starts only the first module, which reads dtrnr.dat. The file therefore has to be written
    // before this call.
    ASSERT_EQ(db_module_table[0].init(data_path().c_str()), 0);

    Records<_tagRACEDHREC> r(get_denmah2code(kRace));
    ASSERT_TRUE(r);
    ASSERT_GE(r.size(), 5);
    // Runners are ordered by number from 01, so number 02 is at index 1 and number 05 at index 4.
    EXPECT_EQ(FIELD(r[1], KINRYO), "560");
    // The change calls this value SCRATCHED; in the runner record it arrives in BYOSO.
    EXPECT_EQ(FIELD(r[1], BYOSO), "9");
    EXPECT_EQ(FIELD(r[4], BKISYCD), "77777");
    EXPECT_EQ(FIELD(r[4], KISYU).substr(0, 14), "Changed Jockey");
    EXPECT_EQ(FIELD(r[4], TOUZAI), "2");
    EXPECT_EQ(FIELD(r[4], KAWARIF), "1");
    // The neighbour, number 04, must keep its own jockey.
    EXPECT_NE(FIELD(r[3], BKISYCD), "77777");
    EXPECT_EQ(get_denmatn2code("002008010500", nullptr, "05"), nullptr) << "race 00 has no changes";

    // Released modules lay nothing over.
    db_module_table[0].term();
    Records<_tagRACEDHREC> plain(get_denmah2code(kRace));
    ASSERT_TRUE(plain);
    EXPECT_NE(FIELD(plain[4], BKISYCD), "77777");
    // The second argument 1 means delete. With the module terminated there is no table to delete
    // from, and the call still reports success.
    EXPECT_EQ(set_denmatn_ex(&jockey, 1), 0);
}

TEST_F(LogicRaceCard, NoRunnerChangesWhileTheDataIsReleased) {
    logictest::RuntimeDir runtime;
    fs::path program = testsupport::scratch_dir("q-release-program");
    setenv("TURFORA_PROGRAM_DIR", program.c_str(), 1);
    win::set_program_dir(program);
    // Only this modules: the others need more than the database.
    db_module_table[2] = {db_module_table[2].name, nullptr, nullptr};
    // Entries 2 and 3 keep their names but lose both functions, and init_db must still return 0
    // with them in the table.
    db_module_table[3] = {db_module_table[3].name, nullptr, nullptr};
    _tagDENMATNREC c = change(kRace, "05");
    PUT(c.after, KINRYO, "590");
    write_all(file("dtrnr.dat"), std::string(reinterpret_cast<char*>(&c), sizeof c));
    ASSERT_EQ(init_db(data_path().c_str(), 1), 0);
    auto weight = [] {
        Records<_tagRACEDHREC> r(get_denmah2code(kRace));
        return r && r.size() > 4 ? FIELD(r[4], KINRYO) : std::string("<none>");
    };
    EXPECT_EQ(weight(), "590");

    // A registration in another program asks this one to release.
    testsupport::PeerProcess reg({(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
    // The peer's answer is read only after is_locked has turned true. Until then this process
    // keeps turning in wait_sleep, so it can give way while the peer's request is under way.
    reg.write_line("init_reg_db 1 " + data_path());
    while (!is_locked()) wait_sleep(5);
    EXPECT_EQ(reg.read_line(), "= 0");
    EXPECT_NE(weight(), "590");
    EXPECT_EQ(get_denmatn2code(kRace, nullptr, "05"), nullptr);
    // While another program holds the data, setting a change and writing the table are both
    // refused with -1, unlike the harmless delete after a plain term.
    EXPECT_EQ(set_denmatn_ex(&c, 0), -1);
    EXPECT_EQ(write_denmatn2disk(), -1);

    // Reopened, the modules read the file again.
    reg.write_line("term_reg_db");
    while (is_locked()) wait_sleep(5);
    EXPECT_EQ(reg.read_line(), "= 0");
    // The value is back without another init_db call here, so the end of the peer's registration
    // is enough to reload it.
    EXPECT_EQ(weight(), "590");
    term_db();
}

TEST_F(LogicRaceCard, RunnerChangesAreWrittenSortedAndAFailedWriteKeepsTheFile) {
    // A missing dtrnr.dat is no error: init returns 0 and lookups give null until the first change
    // is set.
    ASSERT_EQ(init_denmatn(data_path().c_str()), 0);
    EXPECT_EQ(get_denmatn2code(kRace, nullptr, "01"), nullptr) << "no file, no table";
    // Set as kRace 09, kRace 01, then race 01 of the day, so neither insertion order nor number
    // alone gives the expected file order.
    _tagDENMATNREC a = change(kRace, "09"), b = change(kRace, "01"), c = change("002008010501", "04");
    ASSERT_EQ(set_denmatn_ex(&a, 0), 0);
    ASSERT_EQ(set_denmatn_ex(&b, 0), 0);
    ASSERT_EQ(set_denmatn_ex(&c, 0), 0);
    _tagDENMATNREC absent = change(kRace, "12");
    EXPECT_EQ(set_denmatn_ex(&absent, 1), 0) << "deleting what is not there changes nothing";
    ASSERT_EQ(write_denmatn2disk(), 0);
    std::string bytes = read_all(file("dtrnr.dat"));
    ASSERT_EQ(bytes.size(), 3 * sizeof(_tagDENMATNREC));
    // Records are sorted by their first 14 bytes, race code and then runner number. With 136 bytes
    // each, the second starts at 136 and the third at 272.
    EXPECT_EQ(bytes.substr(0, 14), "00200801050104");
    EXPECT_EQ(bytes.substr(136, 14), std::string(kRace) + "01");
    EXPECT_EQ(bytes.substr(272, 14), std::string(kRace) + "09");

    // This changes only the table in memory; the file still holds three records until the next
    // successful write.
    ASSERT_EQ(set_denmatn_ex(&b, 1), 0);
    {
        // 100 bytes are less than a single record, so the write cannot complete. The inner block
        // lifts the limit before the file is read and written again.
        FileSizeLimit full(100);
        EXPECT_EQ(write_denmatn2disk(), -1);
    }
    EXPECT_EQ(read_all(file("dtrnr.dat")), bytes) << "the old file stays whole";
    // The failed write must not lose the pending delete: repeating it leaves two records, 272
    // bytes.
    ASSERT_EQ(write_denmatn2disk(), 0);
    EXPECT_EQ(read_all(file("dtrnr.dat")).size(), 2 * sizeof(_tagDENMATNREC));
    // Loads the table again, so the lookups below are answered from what reached the disk.
    ASSERT_EQ(init_denmatn(data_path().c_str()), 0);
    Records<_tagDENMATNREC> found(get_denmatn2code(kRace, nullptr, "09"));
    ASSERT_TRUE(found);
    EXPECT_EQ(get_denmatn2code(kRace, nullptr, "01"), nullptr);
}

TEST_F(LogicRaceCard, CardNumbersBlankNamesAndTheThousandthCard) {
    _tagSPDENMA blank = card(" ", 8);
    EXPECT_EQ(set_spdenma(&blank), -1);
    EXPECT_EQ(get_spdenma_name_all(), nullptr) << "nothing was written";
    for (const char* name : {"First", "Second", "Third"}) {
        _tagSPDENMA c = card(name, 8);
        ASSERT_EQ(set_spdenma(&c), 0);
    }
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0002", "0003"}));
    ASSERT_EQ(del_spdenma("0002"), 0);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0003"})) << "the others keep their numbers";
    // Asking for a deleted card by number gives an empty result, while asking for its race code
    // below gives null.
    Records<_tagSPDENMA> gone(get_spdenma("0002"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone.size(), 0);
    // In a special race code the four digits after "05" are the card number, here 0002.
    EXPECT_EQ(get_denma2code("050002010101"), nullptr) << "a code of a deleted card names nothing";
    // The new number is one past the highest in use, 0003 + 1. The gap left by 0002 is not filled
    // while higher numbers remain.
    _tagSPDENMA next = card("Fourth", 8);
    ASSERT_EQ(set_spdenma(&next), 0);
    EXPECT_EQ(FIELD(next.head, NO), "0004") << "written back into the caller's card";
    Records<_tagSPDENMA> third(get_spdenma("0003"));
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(FIELD(third[0].head, TOKU15).substr(0, 5), "Third");
    PUT(third[0].head, TOKU15, "Third again");
    // This card already carries number 0003, so the stored card is replaced and no new number is
    // given out.
    ASSERT_EQ(set_spdenma(&third[0]), 0);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0003", "0004"}));

    // A full file: 0001 to 0999 without 0500.
    std::string bytes;
    for (int n = 1; n <= 999; ++n) {
        _tagSPDENMA c = card("Card", 1);
        char no[8];
        std::snprintf(no, sizeof no, "%04d", n);
        PUT(c.head, NO, no);
        // Leaving out 500 gives 998 cards with 0999 in use. The next number can no longer be
        // highest plus one and has to come from the gap.
        if (n != 500) bytes.append(reinterpret_cast<char*>(&c), sizeof c);
    }
    write_all(file("denmasp2.dat"), bytes);
    _tagSPDENMA late = card("Late", 1);
    ASSERT_EQ(set_spdenma(&late), 0);
    EXPECT_EQ(FIELD(late.head, NO), "0500") << "past 0999 the lowest free number";
    _tagSPDENMA more = card("More", 1);
    EXPECT_EQ(set_spdenma(&more), -1) << "all 999 numbers are in use";
    EXPECT_EQ(read_all(file("denmasp2.dat")).size(), 999 * sizeof(_tagSPDENMA));
}

TEST_F(LogicRaceCard, SpecialCardsBecomeRaceCardsWithBrackets) {
    // The card holds no date of its own here; the fixed day supplies the "0709" in the race code
    // and the year 2008 checked below.
    win::FixedClock clock(2008, 7, 9);
    _tagSPDENMA c = card("Special Stakes", 13);
    for (int i = 0; i < 13; ++i) {
        SpdenmaRunner& u = c.runner[i];
        PUT(u, UMACD, "H" + std::to_string(100000 + i));
        PUT(u, KBAMEI, "Runner " + std::to_string(i + 1));
        PUT(u, KINRYO, "550");
        // The first runner has no jockey code but does have a jockey name. It must come out with
        // code 99999 and blank names, so the code decides and not the name.
        PUT(u, BKISYCD, i == 0 ? "" : "00001");
        PUT(u, KISYU, "Jockey One");
    }
    ASSERT_EQ(set_spdenma(&c), 0);
    Records<_tagRACEDREC> race(get_denma2code("050001010101"));
    ASSERT_TRUE(race);
    ASSERT_EQ(race.size(), 1);
    // "05", card number 0001 and the clock's 0709, then two blanks. The trailing "010101" of the
    // requested code does not show up in the result.
    EXPECT_EQ(FIELD(race[0], RACECD), "0500010709  ");
    EXPECT_EQ(FIELD(race[0], NE), "2008");
    EXPECT_EQ(FIELD(race[0], TOKU7), "Special Stakes");
    EXPECT_EQ(FIELD(race[0], TOSU), "13");
    EXPECT_EQ(FIELD(race[0], IPNTOK), "1");
    EXPECT_EQ(FIELD(race[0], FIXED), "00000000");

    Records<_tagRACEDHREC> runners(get_denmah2code("050001010101"));
    ASSERT_TRUE(runners);
    ASSERT_EQ(runners.size(), 13);
    std::string brackets;
    for (int i = 0; i < 13; ++i) brackets += runners[i].WAKBAN[0];
    // Eight brackets for 13 runners: the 5 beyond eight double up from the highest bracket down,
    // so 1 to 3 hold one runner and 4 to 8 hold two.
    EXPECT_EQ(brackets, "1234455667788");
    EXPECT_EQ(FIELD(runners[0], BKISYCD), "99999");
    EXPECT_EQ(FIELD(runners[0], KISYU), std::string(32, ' ')) << "no jockey, no names";
    EXPECT_EQ(FIELD(runners[1], KISYU).substr(0, 10), "Jockey One");
    EXPECT_EQ(FIELD(runners[12], UMABAN), "13");
    // The year from the clock, followed by KAI 03 and KAISAI 04 from the card.
    EXPECT_EQ(std::string(runners[12].SPNE, 8), "20080304");

    struct Field {
        int n;
        // With 9 runners only bracket 8 has two. With 18, two in each bracket makes 16, and the
        // remaining two go to brackets 7 and 8 as third runners.
        const char* brackets;
    } fields[] = {{8, "12345678"}, {9, "123456788"}, {18, "112233445566777888"}};
    for (const auto& f : fields) {
        _tagSPDENMA k = card("Field", f.n);
        std::string got;
        for (int i = 0; i < f.n; ++i) {
            _tagRACEDHREC h;
            ASSERT_EQ(conv_tn2rdh(&h, &k, i), 0);
            got += h.WAKBAN[0];
        }
        EXPECT_EQ(got, f.brackets) << f.n;
        _tagRACEDHREC h;
        // Valid runner indexes are 0 to n - 1, so n itself is the first one refused.
        EXPECT_EQ(conv_tn2rdh(&h, &k, f.n), -1) << "past the runner count";
    }
    _tagSPDENMA zero = card("Zero", 0), junk = card("Junk", 0);
    // A runner count that is not a number counts as none, the same as "00". Both cards exist and
    // give an empty result, while an unknown card number gives null.
    PUT(junk.head, TOSU, "x1");
    for (_tagSPDENMA* k : {&zero, &junk}) {
        ASSERT_EQ(set_spdenma(k), 0);
        Records<_tagRACEDHREC> none(get_denmah2code(("05" + FIELD(k->head, NO) + "010101").c_str()));
        ASSERT_TRUE(none);
        EXPECT_EQ(none.size(), 0);
    }
    EXPECT_EQ(get_denmah2code("050999010101"), nullptr) << "no such card";
}

TEST_F(LogicRaceCard, OldCardsAreConvertedAndAFailedWriteKeepsTheCards) {
    // Old records hold only codes. Names are looked up during conversion, so the horse and jockey
    // must exist in the database for the expected names to be known.
    auto horse = rows("select UMACD, KBAMEI, KYUSYA from ZQHORSE where UMACD in (select UMACD from ZQDEN2) limit 1");
    ASSERT_EQ(horse.size(), 1u);
    auto jockey = rows("select BKISYCD, KISYU from ZQJOCKEY limit 1");
    ASSERT_EQ(jockey.size(), 1u);
    std::string old;
    for (int n = 0; n < 2; ++n) {
        // An old record is an 84-byte head followed by 40-byte runner entries: 4044 - 84 = 3960
        // bytes, room for 99.
        std::string rec(4044, ' ');
        _tagSPDENMA head = card(n == 0 ? "Old One" : "Old Two", 2);
        rec.replace(0, 84, reinterpret_cast<char*>(&head.head), 84);
        std::string e(40, ' ');
        e.replace(0, 7, *horse[0][0]);
        // Offset 7 begins with SEIBET "1", and the last three digits, "555", are KINRYO. The
        // jockey code follows at 13 and the stable code at 18.
        e.replace(7, 6, "103555");
        e.replace(13, 5, *jockey[0][0]);
        e.replace(18, 5, "01234");
        rec.replace(84, 40, e);
        rec.replace(124, 40, e);
        old += rec;
    }
    // A tail shorter than an old record, which must not turn into a third converted card.
    old += std::string(100, 'z');
    write_all(file("denmasp.dat"), old);
    // Stored first, this card has number 0001 until the conversion. The two old cards then go in
    // front of it and it becomes 0003.
    _tagSPDENMA newer = card("Newer", 1);
    ASSERT_EQ(set_spdenma(&newer), 0);
    ASSERT_EQ(conv_spdenma_old(), 0);
    EXPECT_FALSE(fs::exists(file("denmasp.dat")));
    EXPECT_EQ(numbers(), (std::vector<std::string>{"0001", "0002", "0003"}));
    Records<_tagSPDENMA> first(get_spdenma("0001"));
    ASSERT_EQ(first.size(), 1);
    const SpdenmaRunner& u = first[0].runner[1];
    EXPECT_EQ(FIELD(u, UMACD), *horse[0][0]);
    EXPECT_EQ(FIELD(u, KBAMEI), logictest::expect_field(*horse[0][1], {0, 30, ' ', 0}));
    EXPECT_EQ(FIELD(u, KYUSYA), logictest::expect_field(horse[0][2].value_or(""), {0, 32, ' ', 0}));
    EXPECT_EQ(FIELD(u, KISYU), logictest::expect_field(*jockey[0][1], {0, 32, ' ', 0}));
    EXPECT_EQ(FIELD(u, SEIBET), "1");
    EXPECT_EQ(FIELD(u, KINRYO), "555");
    EXPECT_EQ(FIELD(u, BKYUSCD), "01234");
    // The old head says two runners, so the third slot stays blank.
    EXPECT_EQ(first[0].runner[2].UMACD[0], ' ');
    Records<_tagSPDENMA> third(get_spdenma("0003"));
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(FIELD(third[0].head, TOKU15).substr(0, 5), "Newer");
    EXPECT_EQ(conv_spdenma_old(), 0) << "nothing left to convert";

    std::string before = read_all(file("denmasp2.dat"));
    {
        FileSizeLimit full(100);
        _tagSPDENMA failing = card("Failing", 1);
        EXPECT_EQ(set_spdenma(&failing), -1);
        // Deleting rewrites the file just as storing does, so it meets the same limit and must
        // leave all cards in place.
        EXPECT_EQ(del_spdenma("0001"), -1);
    }
    EXPECT_EQ(read_all(file("denmasp2.dat")), before);
    // A cut card at the end of the file is not a card.
    write_all(file("denmasp2.dat"), before + std::string(300, ' '));
    EXPECT_EQ(numbers().size(), 3u);
    EXPECT_EQ(tn_lock(), 1);
    EXPECT_EQ(is_tn_dellock(), 1);
    EXPECT_EQ(tn_unlock(), 0);
}

TEST_F(LogicRaceCard, WeekendRunnersByJockeyAndStable) {
    // The unused third day is filled with 9999999999. The last argument selects the grouping: 0 by
    // jockey, 1 by stable, and other values such as 2 give null.
    Records<_tagDENMASJSREC> byj(get_denma2sjs("0020080105", "0020080106", "9999999999", 0));
    ASSERT_TRUE(byj);
    ASSERT_EQ(std::to_string(byj.size()),
              value("select count(*) from (select distinct BKISYCD from ZQDEN2 where BKISYCD in "
                    "(select BKISYCD from ZQJOCKEY))"));
    int total = 0;
    for (int i = 0; i < byj.size(); ++i) {
        const _tagDENMASJSREC& g = byj[i];
        EXPECT_EQ(g.KIND, 0);
        std::string code(g.CODE, 5);
        EXPECT_EQ(std::to_string(denmasjs_count(&g)),
                  value("select count(*) from ZQDEN2 where BKISYCD = '" + code + "'"));
        total += denmasjs_count(&g);
        // Numbers below ten are one digit followed by a NUL, so two-digit numbers cannot start
        // with 0: "5" or "12", but not "05".
        EXPECT_EQ(g.ENTRY[0].UMABAN[1] == 0 || (g.ENTRY[0].UMABAN[0] >= '1' && g.ENTRY[0].UMABAN[0] <= '9'), true);
    }
    // The groups together hold as many runners as the table, so none is dropped or counted twice.
    EXPECT_EQ(std::to_string(total), value("select count(*) from ZQDEN2"));
    Records<_tagDENMASJSREC> bys(get_denma2sjs("0020080105", "0020080106", "9999999999", 1));
    ASSERT_TRUE(bys);
    EXPECT_GT(bys.size(), 0);
    EXPECT_EQ(bys[0].KIND, 1);
    EXPECT_EQ(get_denma2sjs("0020080105", "0020080106", "9999999999", 2), nullptr);

    // One jockey with 660 runners on another course: 648 and a further 12.
    std::string j = value("select min(BKISYCD) from ZQJOCKEY");
    // 55 runners in each of 12 races make 660. Each has its own UMACD, and all share one jockey
    // code.
    for (int i = 0; i < 660; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "0120080105%02d", i / 55 + 1);
        exec(std::string("insert into ZQDEN2 (RACECD, UMACD, UMABAN, KBAMEI, BKISYCD, KISYU) values ('") + code +
             "', 'X" + std::to_string(100000 + i) + "', " + std::to_string(i % 55 + 1) + ", 'Many', '" + j +
             "', 'J')");
    }
    Records<_tagDENMASJSREC> many(get_denma2sjs("0120080105", "9999999999", "9999999999", 0));
    ASSERT_TRUE(many);
    ASSERT_EQ(many.size(), 2);
    // One record takes 648 runners at most. The remaining 660 - 648 = 12 go into a second record
    // that repeats the jockey code.
    EXPECT_EQ(denmasjs_count(&many[0]), 648);
    EXPECT_EQ(denmasjs_count(&many[1]), 12);
    EXPECT_EQ(std::string(many[1].CODE, 5), j);
    // The count is stored low byte first: 648 = 2 * 256 + 136, so the bytes are 136 and 2.
    EXPECT_EQ(many[0].COUNT[0], 648 & 0xff);
    EXPECT_EQ(many[0].COUNT[1], 648 >> 8);
}

TEST_F(LogicRaceCard, BettingServiceCodesFindTheCourseDay) {
    // Adds a day at course 04, meeting 1, day 2. The service's number for that course is 5, so the
    // lookup has to translate it.
    exec("insert into ZQDEN1 (RACECD, GA, HI, KAI, KAISAI) values ('042008022302', 2, 23, '01', '02')");
    char out[16] = "";
    EXPECT_EQ(get_denmacode(out, 5, 1, 2, 2008), 1);
    // The result is the ten digits of course and date; the race number 02 of the stored row is
    // dropped.
    EXPECT_STREQ(out, "0420080223");
    // Returns 0 when no stored day matches, here for a third day of that meeting, and below for
    // course number 0.
    EXPECT_EQ(get_denmacode(out, 5, 1, 3, 2008), 0);
    EXPECT_EQ(get_denmacode(out, 0, 1, 1, 2008), 0);
    // 京都 is the service's 8 and the RaceCode's "00": its days are found too
    // (the sample's first 京都 day of 2008, meeting 1 day 1, holds kRace).
    ASSERT_EQ(value("select KAI || KAISAI || GA || '-' || HI from ZQDEN1 where RACECD = '" + std::string(kRace) + "'"),
              "01011-5");
    EXPECT_EQ(get_denmacode(out, 8, 1, 1, 2008), 1);
    EXPECT_STREQ(out, "0020080105");
    EXPECT_EQ(get_denmacode(out, 8, 9, 9, 2008), 0);
}

#undef PUT
