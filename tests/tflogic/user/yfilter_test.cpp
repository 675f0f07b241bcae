// Prediction filters: the settings files in the user's folder, the jockey
// list, and the dark-horse check on a copy of the sample world whose
// runners are given past runs of known shape.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "query_env.h"
#include "tflogic/odds.h"
#include "tflogic/spdenma.h"
#include "tflogic/userfile.h"
#include "tflogic/yfilter.h"

namespace fs = std::filesystem;

namespace {

// Tests write past runs into ZQSEI2 with past_run, then ask the check for its marks. Marks are
// indexed by runner number while the expectations go by popularity, so ranked supplies the mapping
// between the two.
class LogicPredFilter : public logictest::QueryWorld {
protected:
    fs::path user() const { return win::to_fs_path(get_user_folder()); }
    static void put(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The card's runners in popularity order (forecast odds, then number).
    std::vector<std::pair<int, std::string>> ranked(const std::string& race) {
        // The odds come as an array indexed by runner number minus one, which is why the sort
        // below looks up a.first - 1.
        logictest::Records<std::int32_t> odds(get_yodds_tan2code(race.c_str()));
        auto r = rows("select UMABAN, UMACD from ZQDEN2 where RACECD='" + race + "'");
        std::vector<std::pair<int, std::string>> out;
        for (auto& row : r) out.emplace_back(std::stoi(*row[0]), *row[1]);
        std::stable_sort(out.begin(), out.end(), [&](auto& a, auto& b) {
            int oa = odds[a.first - 1], ob = odds[b.first - 1];
            return oa != ob ? oa < ob : a.first < b.first;
        });
        return out;
    }
    // One past run of a horse on 1 December 2007, flat (HIRSYO '0') on dirt
    // (SHIBADA '0'), as the sample's first races are.
    void past_run(const std::string& horse, const std::string& place, int kyori, int cyakjun, int ninki,
                  const std::string& timesa, int tuka = 0, int date = 20071201) {
        // The race code is put together as place, date and "01", so place "05" with the default
        // date gives 052007120101. TUKA1 to TUKA4 are four consecutive numbers from tuka: 41
        // stores 41, 42, 43 and 44.
        exec("insert into ZQSEI2 (RACECD,UMACD,NEGAHI,BASYOCD,HIRSYO,SHIBADA,KYORI,CYAKJUN,NINKI,BKISYCD,BKYUSCD,"
             "TIMESA,TUKA1,TUKA2,TUKA3,TUKA4) values ('" +
             place + std::to_string(date) + "01','" + horse + "'," + std::to_string(date) + ",'" + place + "','0','0'," +
             std::to_string(kyori) + ",'" + std::to_string(cyakjun) + "'," + std::to_string(ninki) +
             ",'99999','99999','" + timesa + "'," + std::to_string(tuka) + "," + std::to_string(tuka + 1) + "," +
             std::to_string(tuka + 2) + "," + std::to_string(tuka + 3) + ")");
    }
};

TEST_F(LogicPredFilter, SettingsDefaultsShortFilesAndValuesTheDialogNeverOffers) {
    const std::int32_t defaults[17] = {4, 11, 9, 3, 3, 3, 50, 5, 3, 50, 3, 6, 9, 8, 3, 9, 5};
    std::int32_t* d = get_ydhcd();
    EXPECT_EQ(std::vector<std::int32_t>(d, d + 17), std::vector<std::int32_t>(defaults, defaults + 17));
    EXPECT_EQ(get_yfilter()[1], -15);
    EXPECT_EQ(get_yfilter()[16], 400);

    put(user() / "ydhcd.dat", std::string(512, '\0'));  // all zeros: every value a default
    d = get_ydhcd();
    EXPECT_EQ(std::vector<std::int32_t>(d, d + 17), std::vector<std::int32_t>(defaults, defaults + 17));
    // Eight bytes hold only the first two values. Those are taken from the file, and a later one
    // such as index 6 still has its default of 50.
    std::int32_t two[2] = {2, 18};
    put(user() / "ydhcd.dat", std::string(reinterpret_cast<char*>(two), 8));
    d = get_ydhcd();
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 18);
    EXPECT_EQ(d[6], 50);
    // The seven values and the 600 bytes after them make a file of 628 bytes, longer than the 512
    // that the writer produces. The 55 at index 6 falls back to 50.
    std::int32_t odd[7] = {4, 11, 9, 3, 3, 3, 55};  // not a step of 10
    put(user() / "ydhcd.dat", std::string(reinterpret_cast<char*>(odd), sizeof odd) + std::string(600, '\x7f'));
    EXPECT_EQ(get_ydhcd()[6], 50);

    get_ydhcd()[2] = 4;
    ASSERT_EQ(write_ydhcd(), 0);
    EXPECT_EQ(fs::file_size(user() / "ydhcd.dat"), 512u);
    // The getter returns the live settings, so a value stored through the pointer is what the next
    // write saves. Index 23 is found again at byte 92 of the file, 23 times 4.
    get_yfilter()[23] = 1;
    ASSERT_EQ(write_yfilter(), 0);
    std::string f = slurp(user() / "yfilter.dat");
    ASSERT_EQ(f.size(), 512u);
    std::int32_t v;
    std::memcpy(&v, f.data() + 23 * 4, 4);
    EXPECT_EQ(v, 1);
}

TEST_F(LogicPredFilter, JockeyListMadeFromTheBuiltInCodesAndCachedUntilFreed) {
    // There is no list file yet, so this first question also creates one from the built-in codes;
    // the slurp below depends on it.
    EXPECT_EQ(check_yfilter_jockey("30007"), 1);
    EXPECT_EQ(check_yfilter_jockey("30008"), 0);
    EXPECT_EQ(check_yfilter_jockey("3000"), 0);
    EXPECT_EQ(slurp(user() / "yfjcode.dat"),
              "30007 \n40008 \n30014 \n54005 \n26007 \n31027 \n18011 \n54003 \n");
    put(user() / "yfjcode.dat", "30008xyz\r\n");
    EXPECT_EQ(check_yfilter_jockey("30008"), 0);  // cached
    // A null code answers 0 and drops the cached list, so the next question reads the file. Only
    // the first five characters of "30008xyz" count as the code.
    EXPECT_EQ(check_yfilter_jockey(nullptr), 0);
    EXPECT_EQ(check_yfilter_jockey("30008"), 1);
    EXPECT_EQ(check_yfilter_jockey("30007"), 0);
    check_yfilter_jockey(nullptr);
    // The three-character second line spoils the whole list: 30008 is not found although its own
    // line is good.
    put(user() / "yfjcode.dat", "30008\n123\n");
    EXPECT_EQ(check_yfilter_jockey("30008"), 0);
}

// A settings file read again and again is seen anew after every change:
// rewritten in place at the same size, replaced through a rename, removed.
TEST_F(LogicPredFilter, ASettledFileIsSeenAnewAfterEachChange) {
    const fs::path file = user() / "yfjcode.dat";
    // The wait lets the file's last change become more than a second old, so the reads after it
    // meet a file that has been left alone for a while.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    // Dropping the list after each question makes every call go back to the file. Without that,
    // the list kept in memory would answer and no change would show.
    auto holds = [](const char* code) {
        const int hit = check_yfilter_jockey(code);
        check_yfilter_jockey(nullptr);
        return hit;
    };
    put(file, "30008\n");
    settle();
    EXPECT_EQ(holds("30008"), 1);
    EXPECT_EQ(holds("30008"), 1);
    {
        // Opening for both input and output keeps the contents. Offset 4 is the last digit, so
        // 30008 becomes 30009 and the file stays six bytes long.
        std::fstream in_place(file, std::ios::in | std::ios::out | std::ios::binary);
        in_place.seekp(4);
        in_place.write("9", 1);
    }
    EXPECT_EQ(holds("30009"), 1);
    EXPECT_EQ(holds("30008"), 0);
    settle();
    EXPECT_EQ(holds("30009"), 1);
    put(user() / "yfjcode.new", "30010\n");
    fs::rename(user() / "yfjcode.new", file);
    EXPECT_EQ(holds("30010"), 1);
    EXPECT_EQ(holds("30009"), 0);
    settle();
    EXPECT_EQ(holds("30010"), 1);
    fs::remove(file);
    EXPECT_EQ(holds("30010"), 0) << "a missing file gives the built-in list";
    EXPECT_EQ(holds("30007"), 1);
}

// Every file written through the one atomic writer: the temporaries a
// killed writer left go at the next write, unless their process still runs.
TEST_F(LogicPredFilter, AWriteRemovesTheTemporariesOfEndedWriters) {
    // The child exits at once and is waited for, because an ended process that nobody has reaped
    // still holds its process number and could pass for a running one.
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    int st = 0;
    ASSERT_EQ(waitpid(ended, &st, 0), ended);
    // A temporary's name carries its target file, the writer's process number and a further
    // number. The three names differ in just the parts that decide: an ended writer, this running
    // process, and another target file.
    const fs::path gone = user() / (".yfilter.dat.tmp." + std::to_string(ended) + ".0");
    const fs::path running = user() / (".yfilter.dat.tmp." + std::to_string(getpid()) + ".7");
    const fs::path another = user() / (".ydhcd.dat.tmp." + std::to_string(ended) + ".0");
    for (const fs::path& p : {gone, running, another}) put(p, "half a file");
    get_yfilter()[16] = 123;
    ASSERT_EQ(write_yfilter(), 0);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(another)) << "another file's temporary waits for that file's write";
    std::string bytes = slurp(user() / "yfilter.dat");
    ASSERT_EQ(bytes.size(), 512u);
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + 16 * 4, 4);
    EXPECT_EQ(v, 123);
    ASSERT_EQ(write_ydhcd(), 0);
    EXPECT_FALSE(fs::exists(another));
}

TEST_F(LogicPredFilter, TheBandOnEightRunnersAndABestRateTie) {
    const std::string race = "002008010601";
    auto order = ranked(race);
    ASSERT_EQ(order.size(), 8u);
    // Every runner was well backed and beaten last time (check 4 only).
    for (auto& [no, horse] : order) past_run(horse, "05", 1200, 6, 1, "50");
    // One byte per runner number, each bit standing for one check: check 4 is 0x08 and check 1 is
    // 0x01. With eight runners the three most popular stay unmarked, which leaves ranks 4 to 8,
    // five in all.
    unsigned char marks[18] = {};
    EXPECT_EQ(check_dhcd_denma2code(race.c_str(), marks), 5);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(marks[order[i].first - 1], i >= 3 ? 0x08 : 0) << "rank " << i + 1;

    // Ranks 5 and 6 ran here at this distance and won: the later one takes
    // check 1; rank 7's newest run had four wide corners.
    exec("delete from ZQSEI2 where NEGAHI=20071201");
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& horse = order[i].second;
        // Place "00" and 2100 are what count as here and this distance, as the race code begins
        // with 00. The other runners get a fourth place at popularity 9, a run that sets no mark.
        if (i == 4 || i == 5) past_run(horse, "00", 2100, 1, 2, "50");
        else if (i == 6) past_run(horse, "05", 1200, 7, 9, "50", 41);
        else past_run(horse, "05", 1200, 4, 9, "50");
    }
    // Cleared so that the 0x08 bits of the first call cannot show up in the second result.
    std::memset(marks, 0, sizeof marks);
    // The result is 5 again although only two runners carry a mark, so it must not be read as the
    // number of marked runners.
    EXPECT_EQ(check_dhcd_denma2code(race.c_str(), marks), 1 + 4);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(marks[order[i].first - 1], i == 5 ? 0x01 : i == 6 ? 0x40 : 0) << "rank " << i + 1;
    EXPECT_EQ(check_dhcd_denma2code("002008019999", marks), -1);
}

TEST_F(LogicPredFilter, ASpecialCardOfFiveExaminesEveryRunner) {
    auto horses = rows("select UMACD from ZQDEN2 where RACECD='002008010601'");
    exec("delete from ZQSEI2");  // every result is a past run of today's card
    _tagSPDENMA card;
    // The card is fixed-width text padded with spaces. The fields are filled with memcpy and exact
    // lengths, so no terminating zero gets into the record.
    std::memset(&card, ' ', sizeof card);
    std::memcpy(card.head.NO, "0001", 4);
    std::memcpy(card.head.BASYOCD, "05", 2);
    std::memcpy(card.head.TOKU15, "test", 4);
    std::memcpy(card.head.KYORI, "1600", 4);
    std::memcpy(card.head.TOSU, "05", 2);
    for (int i = 0; i < 5; ++i) {
        std::memcpy(card.runner[i].UMACD, horses[static_cast<size_t>(i)][0]->data(), 7);
        std::memcpy(card.runner[i].BKISYCD, "00001", 5);
        std::memcpy(card.runner[i].BKYUSCD, "00001", 5);
        past_run(*horses[static_cast<size_t>(i)][0], "05", 1200, 6, 1, "50");
    }
    ASSERT_GE(set_spdenma(&card), 0);
    unsigned char marks[18] = {};
    // The card's NO "0001" sits in the third to sixth digits of the code asked for. With five
    // runners no favourite is left out, unlike the card of eight, so all five get 0x08 and the
    // other 13 bytes stay zero.
    EXPECT_EQ(check_dhcd_spdenma2code("000001000000", marks), 5);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(marks[i], i < 5 ? 0x08 : 0) << i;
    // Number 0999 was never stored as a card, and the answer is -1, not an empty result.
    EXPECT_EQ(check_dhcd_spdenma2code("000999000000", marks), -1);
}

}  // namespace
