// desk_result_world: the race-result suites' world, made once per build: a
// copy of the race-card world (card_world.h) with the results of its day of
// four racecourses registered from record-writer files (result_world.h
// names the cases): every race of the day has its result, so the day menu's
// items all open; the odd cases sit on the first races of each place.
//
//   desk_result_world <race-card world> <out>
//
// A world newer than the race-card world and this program is kept.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recwriter.h"
#include "world_writer.h"
#include "result_world.h"
#include "tfbase/bracket.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"

namespace fs = std::filesystem;
using recwriter::Record;
using namespace resultworld;
using namespace deskworld;

namespace {

// Takes the CP932 bytes of this program's literals, and of the name read back from the database,
// to the UTF-8 that the Japanese texts are handed to Record::set in.
std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// Picks horses that already have a run in ZQSEI2, so the sheets made here join an existing career;
// the descending order makes the choice the same for the same database.
std::vector<std::string> sample_horses(const fs::path& db, int n) {
    return horse_codes(db, "select UMACD from ZQHORSE where UMACD in (select UMACD from ZQSEI2) order by UMACD desc limit ?1", n);
}

// One runner of a result.
struct Runner {
    // The number is also the key of the dead heat: two runners may carry the same place, as horses
    // 2 and 3 of 中山 1R do.
    int place = 0;           // finishing order; 0 with a non-finish code
    const char* fate = "00";  // CYAKFUK: 31 落馬 ...
    int ninki = 0;
    // Five characters, right-aligned with one decimal; "  0.0" stands for no odds and shows as "-"
    // in the grid.
    const char* odds = "  5.0";
    // Minutes, two digits of seconds and tenths run together: "1345" is 1.34.5. "0000" goes with a
    // runner that has no time.
    const char* time = "1345";
    // A sign and two digits, or "000" for no change; blanks go with the runner whose body weight
    // is "000".
    const char* zougen = "+02";
    const char* batai = "480";
    char trend = '2';
    // Runs after all the default fields and the default workout are set, so whatever it sets
    // replaces them.
    std::function<void(Record&)> more;
};

// One race to register, with its runners in horse-number order: the index in the vector plus one
// is the horse number.
struct Race {
    // Twelve digits that head() cuts up by position: "002009020101" is place 00, date 20090201,
    // race 01.
    std::string code;
    std::string name;  // CP932
    std::vector<Runner> runners;
    std::vector<std::pair<std::string, std::string>> payouts;  // slot name, digits
    std::function<void(Record&)> more;
    std::string horse0;  // the first runner's horse, else the next of the world's
};

// Filled by main before complete() runs; result() takes its length as a divisor, so it must hold
// at least one code.
std::vector<std::string> horses;
// Counts on across the races instead of starting again at each. complete() draws 155 horses from a
// list of at most 40, so a horse comes round again in a later race of the same day.
std::size_t next_horse = 0;

// The race record (results1) names these fields in capitals and the runner record (results2) in
// small letters, hence the switch. The meeting is fixed at 1回2日, the same that comment() and
// penalty() write, so their records match these races.
void head(Record& r, const std::string& code, bool upper) {
    r.set(upper ? "BASYOCD" : "place", code.substr(0, 2)).set("year", code.substr(2, 4));
    r.set(upper ? "KAI" : "kai", "01").set(upper ? "KAISAI" : "nichi", "02");
    r.set(upper ? "RACE" : "race", code.substr(10, 2)).set("date", code.substr(2, 8));
}

// A runner's workout: every field of the block.
void workout(Record& r, const char* kind, const char* rider, long long date, char trend, const char* comment) {
    // The date is a number yyyymmdd; 0 is kept as it is and makes the workout without a date.
    r.set("TKKFLG", kind).set("TKKSKYCD", u8(rider)).set("TKNEGAHI", date).set("TKBASYO", u8("美浦"));
    r.set("TKCOURSE", u8("Ｗ")).set("TKBABA", u8("良")).set("TK5F", " 68.2").set("TK4F", " 53.0");
    r.set("TK3F", " 39.1").set("TK1F", " 12.8").set("TKNANBU", "3").set("TKASIRO", u8("馬なり"));
    r.set("TKYAJIR", std::string(1, trend));
    // An empty comment leaves the field untouched, so a second call on the same record with ""
    // would keep the comment of the first.
    if (*comment) r.set("TKZF", u8(comment));
}

// Registers the race record (kind 4) and then the runners together (kind 8). The returned codes
// are in horse-number order: codes[2] is the horse that wore number 3.
std::vector<std::string> result(const Race& race) {
    Record m("results1");
    head(m, race.code, true);
    m.set("NSEIGEN", "3").set("JYONS", "5").set("JYOKEN1", "00004").set("SHIBADA", "1").set("USA", "0");
    m.set("KYORI", 1600).set("TOSU", static_cast<long long>(race.runners.size())).set("TOKU15", u8(race.name));
    m.set("SHOKIN1", 7000000).set("SHOKIN2", 2800000).set("SHOKIN3", 1800000).set("SHOKIN4", 1100000);
    m.set("SHOKIN5", 700000).set("PACE", "2").set("TENKI", "1").set("BABA", "1");
    // Eight 200 m laps of three digits in tenths: 12.3 11.0 11.5 11.8 12.0 12.2 11.7 12.0. The
    // first three add up to 34.8, the last four to 47.9 and the last three to 35.9, which the text
    // tests expect; all eight make 94.5 seconds, the runners' default time 1.34.5.
    m.set("RTIME", "123110115118120122117120").set("MKDATE", 20090201);
    for (const auto& [slot, digits] : race.payouts) m.set(slot, digits);
    // After the prizes and payouts, so that a case can replace them; 中山 1R changes its second and
    // third prize here.
    if (race.more) race.more(m);
    reg(4, {m});
    std::vector<Record> rs;
    std::vector<std::string> codes;
    int n = static_cast<int>(race.runners.size());
    for (int i = 0; i < n; ++i) {
        const Runner& x = race.runners[static_cast<std::size_t>(i)];
        Record r("results2");
        head(r, race.code, false);
        // A given horse0 takes the first place without drawing from the list, so next_horse stays
        // where it was and the following runners get the horses next in turn.
        std::string horse = i == 0 && !race.horse0.empty() ? race.horse0 : horses[next_horse++ % horses.size()];
        codes.push_back(horse);
        char name[32];
        // The name carries the horse number, which lets the tests find a runner by name. It
        // belongs to the result sheet alone; the horse's master record keeps its own name.
        std::snprintf(name, sizeof name, "ケッカ%02d", i + 1);
        r.set("WAKBAN", frame_of(n, i + 1)).set("UMABAN", i + 1).set("GATE", i + 1).set("UMACD", horse);
        r.set("KBAMEI", u8(name)).set("SEIBET", "0").set("NENREI", 4).set("KINRYO", 560).set("BLINK", "0");
        r.set("BATAI", x.batai).set("ZOUGEN", x.zougen).set("SPSISU", 80 + i);
        r.set("BKISYCD", "01001").set("KISYU", u8("テスト騎手")).set("BKISYU", u8("騎手")).set("KAWARIF", "0");
        r.set("BKYUSCD", "01001").set("KYUSYA", u8("テスト厩舎")).set("BKYUSYA", u8("厩舎")).set("KYSYOZOK", "00");
        // Room for two digits and the terminator; place 0 becomes "00".
        char place[3];
        std::snprintf(place, sizeof place, "%02d", x.place);
        r.set("NINKI", x.ninki).set("ODDS", x.odds).set("CYAKJUN", place).set("CYAKFUK", x.fate);
        r.set("NYUCYAK", place).set("KTIME", x.time).set("TIMESA", "000").set("UZENH3", "352").set("UKOUH3", "341");
        r.set("TUKA1", i + 1).set("TUKA2", i + 1).set("TUKA3", i + 1).set("TUKA4", i + 1).set("MKDATE", 20090201);
        // The default workout comes first: a runner's own more() below writes over it with a
        // second call.
        workout(r, "1", "助手", 20090128, x.trend, "");
        if (x.more) x.more(r);
        rs.push_back(r);
    }
    reg(8, rs);
    return codes;
}

// Registers one runner's comment record. An empty kk or memo leaves its field unset, which is how
// a race gets comments without memos or a runner a memo without a comment.
void comment(const std::string& code, const std::string& horse, const char* kk, const char* memo) {
    Record r("comments");
    r.set("place", code.substr(0, 2)).set("year", code.substr(2, 4)).set("kai", "01").set("nichi", "02");
    r.set("race", code.substr(10, 2)).set("date", code.substr(2, 8)).set("UMACD", horse);
    if (*kk) r.set("KKCOM", u8(kk));
    if (*memo) r.set("JCOM", u8(memo));
    r.set("MKDATE", 20090202);
    reg(13, {r});
}

// Registers the race's penalty text as one record (kind 23); the page splits it into items at each
// "【".
void penalty(const std::string& code, const char* text) {
    Record r("results3");
    r.set("place", code.substr(0, 2)).bytes(2, code.substr(2, 4)).set("kai", "01").set("nichi", "02");
    r.set("race", code.substr(10, 2)).set("date", code.substr(2, 8)).set("SEISAI", u8(text)).set("MKDATE", "20090201");
    reg(23, {r});
}

std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The final odds of a race without ３連単 (kinds 10 and 25 alone).
void final_odds_without_trifecta(const std::string& code, int runners) {
    Record o("odds");
    o.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
    o.set("year", code.substr(2, 4)).set("kai", "01").set("nichi", "02");
    o.set("YMFLG", "0").set("MTIME", "1530").set("TOSU", runners).set("MKDATE", 20090202);
    std::string tan;
    for (int h = 0; h < 18; ++h) tan += h < runners ? "00" + std::to_string(21 + h * 13).substr(0, 3) : "     ";
    // The blocks meet end to end: 36 entries of 5 bytes from 251 reach 431. The 153 entries are
    // the pairs of 18 horses, 18 x 17 / 2, whatever the number of runners.
    o.bytes(161, tan).bytes(251, rep("00600", 36)).bytes(431, rep("0000700", 153));
    reg(10, {o});
    Record f("final_odds2");
    f.set("place", code.substr(0, 2)).set("date", code.substr(2, 8)).set("race", code.substr(10, 2));
    f.set("kai", "01").set("nichi", "02").set("TOSU", std::to_string(runners)).set("MKDATE", "20090202");
    // 18 entries of 6 bytes lead from 161 to 269, 153 of 10 to 1799 and 306 of 5 to 3329. 306 is
    // 18 x 17, pairs with an order; 816 is 18 x 17 x 16 / 6, triples without one. A change of an
    // entry's length moves every later offset.
    f.bytes(161, rep("020030", 18)).bytes(269, rep("0004000060", 153));
    f.bytes(1799, rep("00800", 306)).bytes(3329, rep("0000900", 816));
    reg(25, {f});
}

// Horse n finishes nth and is nth in popularity, so a test can tell the place from the horse
// number until a case changes it.
std::vector<Runner> plain(int n) {
    std::vector<Runner> out;
    for (int i = 0; i < n; ++i) {
        Runner r;
        r.place = i + 1;
        r.ninki = i + 1;
        out.push_back(r);
    }
    return out;
}

// Payouts that fit plain(): horses 1, 2 and 3 in that order. A slot is the combination, the yen
// and, but for 単勝 and 複勝, the popularity: "01000340" is horse 1 at 340 yen, "01020001250005" is
// 1-2 at 1250 yen, fifth in popularity.
std::vector<std::pair<std::string, std::string>> plain_payouts() {
    return {{"THAI1", "01000340"},         {"HHAI1", "01000150"},     {"HHAI2", "02000230"},
            {"HHAI3", "03000310"},         {"WHAI1", "1200125005"},   {"UHAI1", "01020001250005"},
            {"WDUHAI1", "01020000480006"}, {"UTANHAI1", "01020002500008"}, {"TRENHAI1", "0102030004560015"},
            {"TTR1", "0102030000234500080"}};
}

// The order of the blocks matters: 京都 2R chooses the memo horse, its name is then read, and 東京 1R
// runs it again. A race put in between also shifts which horses the later races draw.
void complete() {
    // 京都 1R: the grid's and the pages' cases; no odds; comments of the
    // third and the seventh runner alone; no memo.
    {
        Race r{training_race_code(), "結果テスト", plain(8), plain_payouts(), nullptr, {}};
        auto& x = r.runners;
        x[0].zougen = "-12";
        x[0].odds = "  3.4";
        x[0].trend = '1';
        x[0].more = [](Record& rec) { workout(rec, "1", "助手", 0, '1', "日付なしの追切"); };
        x[1].zougen = "-03";
        x[1].odds = " 12.5";
        x[1].trend = '4';
        // Replaces the default workout whole: the record ends with trend 3, not with the 4 set
        // above, and with kind 0, the 前回 of the training page.
        x[1].more = [](Record& rec) { workout(rec, "0", "騎手", 20090125, '3', ""); };
        x[2].zougen = "000";
        x[2].odds = "150.0";
        x[2].trend = '9';
        // Neither the kind "x" nor the trend 9 has a word, so both columns of the training text
        // come out blank.
        x[2].more = [](Record& rec) { workout(rec, "x", "助手", 20090127, '9', "種別なし"); };
        x[3].zougen = "+04";
        x[3].odds = "  0.0";
        x[3].trend = '5';
        x[4].batai = "000";
        x[4].zougen = "   ";
        x[4].trend = '3';
        // The last runner fell: no place, no time.
        x[7].place = 0;
        x[7].fate = "31";
        x[7].time = "0000";
        x[7].ninki = 8;
        r.more = [](Record& m) {
            m.set("HSOU1", u8("ケッカ03号は発走時に躓く")).set("HSOU2", u8("ケッカ05号は出遅れる"));
            m.set("KEIKA1", u8(" 12") + u8("(*1,2)3,4-5(6,7)8")).set("KEIKA2", u8(" 04") + u8("1,2,3-4,5(6,7)8"));
            m.set("holders", 0, "CRECFLG", "1").set("holders", 0, "CRNEGAHI", 20071103);
            m.set("holders", 0, "CRTIME", "1326").set("holders", 0, "CRKBAMEI", u8("レコードホルダー"));
            m.set("holders", 0, "CRKINRYO", 570).set("holders", 0, "CRKISYU", u8("記録騎手"));
        };
        std::vector<std::string> codes = result(r);
        comment(r.code, codes[2], "三番の騎手のコメントです。", "");
        comment(r.code, codes[6], "七番の騎手のコメントです。", "");
        // The second "【" starts a second item, so the page shows two rows of penalties for one
        // record.
        penalty(r.code, "【制裁】ケッカ02号の騎手は戒告。【その他】ケッカ08号は落馬により競走中止。");
    }
    // 京都 2R: memos and comments; the penalty with "＝y".
    std::string memo_horse;
    {
        Race r{kyoto2_code(), "メモテスト", plain(6), plain_payouts(), nullptr, {}};
        std::vector<std::string> codes = result(r);
        memo_horse = codes[0];
        // The horse's name is its master's (ZQHORSE), read back below.
        penalty(r.code, "ケッカ01号＝yの件について【制裁】ケッカ02号の騎手は過怠金。");
        comment(r.code, codes[1], "二番のコメント", "二番の次走メモ");
        comment(r.code, codes[3], "", "四番の次走メモ");
    }
    // The memo horse's name, as its runs carry it (its master record).
    std::string name;
    {
        sqlite3* s = nullptr;
        // The name is read from the database file itself through a second, read-only connection,
        // while the registering one stays open.
        sqlite3_open_v2((out_dir / "dbf" / "zq3db.mdb").c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, "select KBAMEI from ZQHORSE where UMACD=?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, memo_horse.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            name.assign(reinterpret_cast<const char*>(sqlite3_column_blob(st, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(s);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Without a name the memos would begin with the dots alone and the tests of the prefix
        // would have nothing to take off.
        if (name.empty()) fail("the memo horse has no name");
    }
    // Its memo in 京都 2R is its name and the dots alone.
    comment(kyoto2_code(), memo_horse, "", (name + "……").c_str());
    // 東京 1R: the same horse runs again, its memo after the prefix.
    {
        Race r{tokyo1_code(), "東京テスト", plain(8), plain_payouts(), nullptr, {}};
        r.horse0 = memo_horse;
        std::vector<std::string> codes = result(r);
        comment(r.code, codes[0], "", (name + "……次走は距離を延ばして。").c_str());
    }
    // 中山 1R: a dead heat for second with equal prizes, no 馬連 payout, a
    // ワイド popularity of 0, final odds without ３連単.
    {
        Race r{nakayama1_code(), "同着テスト", plain(6), {}, nullptr, {}};
        // Horse 3 shares second place with horse 2, and horse 4 keeps place 4, so nobody is third.
        r.runners[2].place = 2;
        // No UHAI slot at all makes the race one without 馬連. The second ワイド, "01030000520000", is
        // 1-3 at 520 yen with popularity 000, which the text leaves out.
        r.payouts = {{"THAI1", "01000340"},         {"HHAI1", "01000150"},         {"HHAI2", "02000230"},
                     {"HHAI3", "03000310"},         {"WHAI1", "1200125005"},       {"WDUHAI1", "01020000480006"},
                     {"WDUHAI2", "01030000520000"}, {"UTANHAI1", "01020002500008"}, {"UTANHAI2", "01030002700009"},
                     {"TRENHAI1", "0102030004560015"}};
        // The two prizes pooled and halved: (2800000 + 1800000) / 2 = 2300000 for each.
        r.more = [](Record& m) { m.set("SHOKIN2", 2300000).set("SHOKIN3", 2300000); };
        result(r);
        final_odds_without_trifecta(r.code, 6);
    }
    // 札幌 1R: every payout slot filled (the text's block passes 21 lines),
    // ３連複 and ３連単 with a popularity of 0.
    {
        Race r{sapporo_code(1), "配当テスト", plain(18), {}, nullptr, {}};
        r.payouts = {{"THAI1", "01000340"},   {"THAI2", "02000450"},   {"THAI3", "03000560"},
                     {"HHAI1", "01000150"},   {"HHAI2", "02000230"},   {"HHAI3", "03000310"},
                     {"HHAI4", "04000320"},   {"HHAI5", "05000330"},   {"WHAI1", "1200125005"},
                     {"WHAI2", "1300135006"}, {"WHAI3", "2300145007"}};
        // Shared by the three kinds below, each taking as many pairs from the front as it has
        // slots: 3, 7 and 6.
        const char* pairs[] = {"0102", "0103", "0203", "0104", "0204", "0304", "0105"};
        for (int k = 0; k < 3; ++k) r.payouts.push_back({"UHAI" + std::to_string(k + 1), std::string(pairs[k]) + "0001250005"});
        for (int k = 0; k < 7; ++k) r.payouts.push_back({"WDUHAI" + std::to_string(k + 1), std::string(pairs[k]) + "0000480006"});
        for (int k = 0; k < 6; ++k) r.payouts.push_back({"UTANHAI" + std::to_string(k + 1), std::string(pairs[k]) + "0002500008"});
        r.payouts.push_back({"TRENHAI1", "0102030004560015"});
        r.payouts.push_back({"TRENHAI2", "0102040004660000"});
        r.payouts.push_back({"TRENHAI3", "0103040004760017"});
        const char* triples[] = {"010203", "010204", "010304", "020304", "010205", "010305"};
        // k == 1 is 1-2-4, the one ３連単 with popularity 0. With these the race has 3 + 5 + 3 + 3 +
        // 7 + 6 + 3 + 6 = 36 payouts.
        for (int k = 0; k < 6; ++k)
            r.payouts.push_back({"TTR" + std::to_string(k + 1),
                                 std::string(triples[k]) + "000123450" + (k == 1 ? "0000" : "0080")});
        result(r);
    }
    for (int race = 2; race <= 12; ++race) result({sapporo_code(race), "札幌テスト", plain(10), plain_payouts(), nullptr, {}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: desk_result_world <race-card world> <out>\n");
        return 2;
    }
    program = "desk_result_world";
    fs::path in = argv[1];
    out_dir = argv[2];
    // The program's own file: after a rebuild it is newer than the world, which is then made
    // again.
    fs::path self = fs::canonical("/proc/self/exe");
    if (!fs::exists(in / "done")) fail("the race-card world is missing: " + in.string());
    // The world is kept when its mark is strictly newer than both; equal times make it again.
    if (fs::exists(out_dir / "done") && fs::last_write_time(out_dir / "done") > fs::last_write_time(in / "done") &&
        fs::last_write_time(out_dir / "done") > fs::last_write_time(self))
        return 0;
    // The old mark goes with the rest, so a run that stops half-way leaves no world that looks
    // finished.
    fs::remove_all(out_dir);
    fs::create_directories(out_dir / "data");
    fs::copy(in / "dbf", out_dir / "dbf", fs::copy_options::recursive);
    if (fs::exists(in / "patdata")) fs::copy(in / "patdata", out_dir / "patdata", fs::copy_options::recursive);
    // Read from the copy, before the registration opens it.
    horses = sample_horses(out_dir / "dbf" / "zq3db.mdb", 40);
    std::string db = win::from_fs_path(out_dir / "dbf" / "zq3db.mdb");
    if (ZQB_start(db.c_str()) != 1) fail("cannot open " + db);
    complete();
    ZQB_end();
    // Written last, after the database is closed: the mark is what a later run and the input check
    // rely on.
    std::FILE* f = std::fopen((out_dir / "done").c_str(), "w");
    if (!f || std::fclose(f) != 0) fail("cannot mark the world done");
    return 0;
}
