// Registration of archives packed from record-writer records, on real
// database files, with a real result-total peer: one table of cases, each
// run through the document's registration with sinks that record what the
// frame and the view would show.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lha/archive.h"
#include "peer_process.h"
#include "recwriter.h"
#include "sql_rows.h"
#include "storage_fault.h"
#include "temp_dir.h"
#include "tffetch/register.h"
#include "tflogic/reghistory.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_yosou.h"

namespace fs = std::filesystem;
using namespace tffetch;

namespace {

// --- records ----------------------------------------------------------------

std::string jockey(const char* code, const char* name, int mkdate = 20240105) {
    return recwriter::Record("jockey").set("BKISYCD", code).set("KISYU", name).set("MKDATE", mkdate).str();
}
std::string stable(const char* code, const char* name, int mkdate = 20240105) {
    return recwriter::Record("stable").set("BKYUSCD", code).set("KYUSYA", name).set("MKDATE", mkdate).str();
}
// A horse with its latest runs filled (race b + 1 of one Hanshin day).
std::string horse(const char* umacd, int runs) {
    recwriter::Record r("horse");
    r.set("UMACD", umacd).set("KBAMEI", "Horse").set("SYUBOCD", "SIRE001").set("MKDATE", 20240105);
    for (int b = 0; b < runs; ++b) {
        auto run = [&](const char* field, const char* text) { r.set("pastrun", b, field, text); };
        run("BASYOCD", "06"), run("year", "2023"), run("KAI", "05"), run("KAISAI", "08");
        run("HIRSYO", "C"), run("SHIBADA", "2"), run("BKISYCD", "J0001"), run("BKYUSCD", "S0001");
        run("BYOSO", "Y"), run("ITID4", "4");
        r.set("pastrun", b, "RACE", b + 1).set("pastrun", b, "NEGAHI", 20231224);
        r.set("pastrun", b, "KYORI", 1200 + b).set("pastrun", b, "TOSU", 14).set("pastrun", b, "UMABAN", 7);
    }
    return r.str();
}
// One runner of race 11 of 2024-01-07 at Nakayama.
std::string results2(const char* umacd) {
    recwriter::Record r(600);
    r.text(0, 2, "05").text(2, 4, "2024").text(6, 2, "01").text(8, 2, "02").text(10, 2, "11");
    r.text(12, 8, "20240107").text(22, 1, "3").number(23, 2, 3).text(25, 2, "06");
    r.text(27, 7, umacd).text(34, 30, "Runner").text(150, 3, "560").text(162, 5, "01234");
    r.text(217, 5, "05678").text(265, 1, "B").text(269, 5, "00123").text(274, 2, "01").text(306, 1, "1");
    return r.str();
}
// The older jockey record: the newer one, byte for byte.
std::string older_jockey(const char* code, const char* name) { return jockey(code, name); }

// --- the table ---------------------------------------------------------------

struct Member {
    std::string name, data{};
};
struct Arc {
    std::string file{};
    std::vector<Member> members{};
    unsigned move = 0;
    std::string raw{};  // written as it stands instead of packing (damaged archives)
};
struct Check {
    std::string sql{};  // on the main database ("hs:" on the prediction one)
    std::string want{};
};

struct Case {
    const char* name{};
    std::vector<Arc> archives{};
    std::vector<Arc> before{};  // registered by an earlier run, without questions
    int owrite = 0;
    int answer = 0;           // the overwrite question's answer, -1 ｷｬﾝｾﾙ
    int questions = 0;        // how often it is asked
    std::string savedir{};      // "{root}" is the test's folder; "-" leaves SAVEDIR unset
    std::string stop_on{};      // a line on which the user stops the run
    bool peer_total = false;  // another program runs a result total
    bool no_dbf = false;      // the database folder cannot be made
    bool no_codes = false;    // the program folder lacks the shipped code files
    std::vector<std::string> lines{};   // in this order among the lines ("{lzh}", "{dbf}")
    std::vector<std::string> absent{};  // no line holds these
    std::vector<std::string> boxes{};
    std::vector<unsigned> states{};     // the list afterwards
    std::vector<Check> checks{};
    std::vector<std::string> present{}, missing{};  // files under the test's folder
    int result = 0;                   // what run_registration answers
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kHorses = horse("2019001", 2) + horse("2019002", 1);

Arc plain(const char* file, const char* code, const char* name, unsigned move = 0) {
    return {file, {{"zol_kis.zq3", jockey(code, name)}}, move, {}};
}

// The code files the suite ships, by table and name; the lines of each,
// counted in its source (one code a line, each ended by CR LF).
struct Shipped {
    const char* table;
    const char* file;
};
const Shipped kShipped[] = {{"ZQBASYO", "basyo.txt"}, {"ZQJYOKEN", "jyoken.txt"}, {"ZQJYOHUKA", "jyohuka.txt"},
                            {"ZQUMAKI", "umaki.txt"}, {"ZQKEIRO", "keiro.txt"},   {"ZQKESSYU", "kessyu.txt"},
                            {"ZQSANTI", "santi.txt"}};
std::string shipped_lines(const char* file) {
    std::ifstream in(std::string(TURFORA_SOURCE_DIR) + "/tfstore/codes/" + file, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    int n = 0;
    for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return std::to_string(n);
}

std::vector<Case> cases() {
    std::vector<Case> t;
    t.push_back({.name = "BothHorsePassesAndTheFeeders",
                 .archives = {{"a.lzh",
                               {{"zol_sei2.zq3", results2("2019001")},
                                {"zol_uma.zq3", kHorses},
                                {"zol_kis.zq3", jockey("J0001", "Jockey")}}}},
                 .lines = {"データベース {dbf}zq3db.mdb を作成しました。",
                           "データベース {dbf}khsdb3.mdb を作成しました。",
                           "ファイル a.lzh の登録を開始します。",
                           "    a.lzh内のzol_kis.zq3ファイルの登録を開始します。",
                           "    登録は終了しました。",
                           "    a.lzh内のzol_uma.zq3ファイルの登録を開始します。",
                           "    登録は終了しました。",
                           "    a.lzh内のzol_uma.zq3ファイルの登録を開始します。",
                           "    登録は終了しました。",
                           "    a.lzh内のzol_sei2.zq3ファイルの登録を開始します。",
                           "ファイル a.lzh の登録が終了しました。",
                           "登録は終了しました。"},
                 .absent = {"zol_uma2"},
                 .states = {3},
                 .checks = {{"select count(*) from ZQHORSE", "2"},
                            {"select count(*) from ZQJOCKEY", "1"},
                            {"select count(*) from ZQSEI2 where UMACD = '2019001'", "3"},
                            {"hs:select count(*) from ZQSEIY", "4"}},
                 .result = 1});
    t.push_back({.name = "OlderArchiveWithATextMember",
                 .archives = {{"b.lzh",
                               {{"readme.txt", "not a record\r\n"},
                                {"ZOL_KIS.ZQ2", older_jockey("J0002", "Older")},
                                {"zol_uma2.zq2", kHorses}}}},
                 .lines = {"ファイル b.lzh の登録を開始します。", "ZOL_KIS.ZQ2->zol_kis.zq3変換",
                           "zol_uma2.zq2->zol_uma2.zq3変換", "失敗しました。",
                           "    b.lzh内のzol_kis.zq3ファイルの登録を開始します。",
                           "ファイル b.lzh の登録が終了しました。"},
                 .absent = {"readme", "zol_uma.zq3"},
                 .states = {3},
                 .checks = {{"select KISYU from ZQJOCKEY where BKISYCD = 'J0002'", "Older"},
                            {"select count(*) from ZQHORSE", "0"}},
                 .result = 1});
    t.push_back({.name = "UnknownMemberIsDroppedSilently",
                 .archives = {{"c.lzh", {{"other.dat", "x\r\n"}, {"zol_kis.zq3", jockey("J0003", "Known")}}}},
                 .lines = {"    c.lzh内のzol_kis.zq3ファイルの登録を開始します。", "ファイル c.lzh の登録が終了しました。"},
                 .absent = {"other.dat", "zol_uma"},
                 .states = {3},
                 .checks = {{"select count(*) from ZQJOCKEY", "1"}},
                 .result = 1});
    {
        std::string bad = jockey("J0005", "Second");
        bad[1727] = '\n';
        bad[1728] = '\r';
        t.push_back({.name = "BadCrLfInTheSecondOfThree",
                     .archives = {plain("a.lzh", "J0004", "First"),
                                  {"b.lzh", {{"zol_kis.zq3", jockey("J0006", "Good") + bad}}},
                                  plain("c.lzh", "J0007", "Third")},
                     .lines = {"ファイル a.lzh の登録が終了しました。", "ファイル b.lzh の登録を開始します。",
                               "{lzh}b.lzh内のﾌｧｲﾙzol_kis.zq3の登録に失敗しました[code=1007]",
                               "ファイル b.lzh の登録に失敗しました。", "登録は終了しました。"},
                     .absent = {"c.lzh"},
                     .states = {3, 2, 1},
                     .checks = {{"select count(*) from ZQJOCKEY where BKISYCD = 'J0004'", "1"},
                                {"select count(*) from ZQJOCKEY where BKISYCD = 'J0006'", "0"},
                                {"select count(*) from ZQJOCKEY where BKISYCD = 'J0007'", "0"}},
                     .result = 1});
    }
    // The overwrite question: equal make dates, the stored names "Old".
    {
        Arc olds{"a.lzh", {{"zol_kyu.zq3", stable("S0001", "Old")}, {"zol_kis.zq3", jockey("J0001", "Old")}}};
        Arc news{"a.lzh", {{"zol_kyu.zq3", stable("S0001", "New")}, {"zol_kis.zq3", jockey("J0001", "New")}}};
        auto names = [](const char* s, const char* j) {
            return std::vector<Check>{{"select KYUSYA from ZQSTABLE where BKYUSCD = 'S0001'", s},
                                      {"select KISYU from ZQJOCKEY where BKISYCD = 'J0001'", j}};
        };
        struct Q {
            const char* name;
            int owrite, answer, questions;
            const char* kept;
        };
        for (Q q : {Q{"OwriteZeroNeverAsks", 0, 0, 0, "Old"}, Q{"AnswerZeroReplacesAndAsksEachFile", 1, 0, 2, "New"},
                    Q{"AnswerOneReplacesTheRest", 1, 1, 1, "New"}, Q{"AnswerTwoKeepsAndAsksEachFile", 1, 2, 2, "Old"},
                    Q{"AnswerThreeKeepsTheRest", 1, 3, 1, "Old"}})
            t.push_back({.name = q.name, .archives = {news}, .before = {olds}, .owrite = q.owrite,
                         .answer = q.answer, .questions = q.questions, .states = {3},
                         .checks = names(q.kept, q.kept), .result = 1});
        Arc olds2 = plain("b.lzh", "J0002", "Old"), news2 = plain("b.lzh", "J0002", "New");
        std::vector<Check> kept = names("Old", "Old");
        kept.push_back({"select KISYU from ZQJOCKEY where BKISYCD = 'J0002'", "Old"});
        t.push_back({.name = "CancelKeepsAndStopsAfterTheArchive", .archives = {news, news2},
                     .before = {olds, olds2}, .owrite = 1, .answer = -1, .questions = 1,
                     .lines = {"中断が指示されました。", "現在処理中のファイルが終了次第、中断します。",
                               "ファイル a.lzh の登録が終了しました。", "登録は終了しました。"},
                     .absent = {"ファイル b.lzh の登録を開始します。"},
                     .states = {3, 1}, .checks = kept, .result = 1});
    }
    t.push_back({.name = "StopInTheFirstOfThree",
                 .archives = {plain("a.lzh", "J0001", "A", 1), plain("b.lzh", "J0002", "B", 1),
                              plain("c.lzh", "J0003", "C", 1)},
                 .stop_on = "    a.lzh内のzol_kis.zq3ファイルの登録を開始します。",
                 .lines = {"中断が指示されました。", "現在処理中のファイルが終了次第、中断します。",
                           "    登録は終了しました。", "ファイル a.lzh の登録が終了しました。",
                           "登録ﾌｧｲﾙを移動しています。", "登録は終了しました。"},
                 .absent = {"b.lzh"},
                 .states = {1, 1},  // a moved and left the list
                 .checks = {{"select count(*) from ZQJOCKEY", "1"}},
                 .present = {"lzhback/a.lzh", "lzh/b.lzh", "lzh/c.lzh"},
                 .missing = {"lzh/a.lzh"},
                 .result = 1});
    t.push_back({.name = "SaveDirEmptyMovesBesideTheProgram",
                 .archives = {plain("a.lzh", "J0001", "A", 1), plain("b.lzh", "J0002", "B", 0)},
                 .lines = {"ファイル b.lzh の登録が終了しました。", "登録ﾌｧｲﾙを移動しています。"},
                 .states = {3},  // b stays, a left
                 .present = {"lzhback/a.lzh", "lzh/b.lzh"},
                 .missing = {"lzh/a.lzh", "lzhback/b.lzh"},
                 .result = 2});
    t.push_back({.name = "SaveDirSetMovesIntoYearAndDay",
                 .archives = {plain("a.lzh", "J0001", "A", 1)},
                 .savedir = "{root}/save",
                 .states = {},
                 .present = {"save/{year}/{day}/a.lzh"},
                 .missing = {"lzh/a.lzh", "lzhback"},
                 .result = 1});
    t.push_back({.name = "SaveDirUnusableKeepsTheArchiveListed",
                 .archives = {plain("a.lzh", "J0001", "A", 1)},
                 .savedir = "{root}/lzh/b.txt",
                 .lines = {"ファイル a.lzh を移動できませんでした。", "登録ﾌｧｲﾙを移動しています。"},
                 .states = {3},
                 .present = {"lzh/a.lzh"},
                 .result = 1});
    t.push_back({.name = "UserFilesBesideTheArchiveStayAsTheyAre",
                 .archives = {plain("a.lzh", "J0001", "A"),
                              {"b.lzh", {{"zol_kis.zq2", older_jockey("J0002", "B")}, {"readme.txt", "archive's\r\n"}}}},
                 .states = {3, 3},
                 .checks = {{"select count(*) from ZQJOCKEY", "2"}},
                 .present = {"lzh/zol_kis.zq3", "lzh/zol_kis.zq2", "lzh/readme.txt", "lzh/zol_uma.zq3"},
                 .result = 2});
    t.push_back({.name = "PeerResultTotalRefuses",
                 .archives = {plain("a.lzh", "J0001", "A", 1)},
                 .peer_total = true,
                 .lines = {"戦歴集計が実行されています。実行中はデータ登録を行うことはできません。\n終了後、再度実行してください。"},
                 .absent = {"ファイル a.lzh"},
                 .boxes = {"戦歴集計が実行されています。実行中はデータ登録を行うことはできません。\n終了後、再度実行してください。"},
                 .states = {1},
                 .present = {"lzh/a.lzh"},
                 .missing = {"dbf/zq3db.mdb", "lzhback"},
                 .result = -1});
    {
        // No member limit: the jockeys come after 200 other members.
        Arc many{"m.lzh", {}};
        for (int i = 0; i < 200; ++i) many.members.push_back({"x" + std::to_string(i) + ".dat", "x\r\n"});
        many.members.push_back({"zol_kis.zq3", jockey("J0009", "Late")});
        t.push_back({.name = "MoreThan128Members",
                     .archives = {many},
                     .lines = {"    m.lzh内のzol_kis.zq3ファイルの登録を開始します。", "ファイル m.lzh の登録が終了しました。"},
                     .absent = {".dat"},
                     .states = {3},
                     .checks = {{"select KISYU from ZQJOCKEY where BKISYCD = 'J0009'", "Late"}},
                     .result = 1});
    }
    t.push_back({.name = "DatabasesThatCannotBeMadeEndTheRun",
                 .archives = {plain("a.lzh", "J0001", "A", 1)},
                 .no_dbf = true,
                 .lines = {"データベース {dbf}zq3db.mdb を作成できませんでした。[code=1004]",
                           "ＤＢの初期化に失敗しました。"},
                 .absent = {"ファイル a.lzh"},
                 .boxes = {"ＤＢの初期化に失敗しました。"},
                 .states = {1},
                 .present = {"lzh/a.lzh"},
                 .result = -1});
    // A new user's database: its seven code tables hold the shipped files'
    // lines, so the racecourses have their names before any archive.
    {
        std::vector<Check> filled;
        for (const Shipped& f : kShipped)
            filled.push_back({std::string("select count(*) from ") + f.table, shipped_lines(f.file)});
        filled.push_back({"select NAIYO from ZQBASYO where BASYOCD = '04'", "東京"});
        filled.push_back({"select NAIYO from ZQSANTI where SANTICD = '010'", "様似"});
        t.push_back({.name = "NewDatabaseHasTheShippedCodeRows",
                     .archives = {plain("a.lzh", "J0001", "A")},
                     .lines = {"データベース {dbf}zq3db.mdb を作成しました。", "ファイル a.lzh の登録が終了しました。"},
                     .absent = {"コードファイル"},
                     .states = {3},
                     .checks = filled,
                     .result = 1});
    }
    // A program folder without them: the new database is made all the same,
    // each missing file is said, and its table stays empty.
    {
        std::vector<std::string> said = {"データベース {dbf}zq3db.mdb を作成しました。"};
        for (const Shipped& f : kShipped)
            said.push_back(std::string("コードファイル {bin}codes/") + f.file +
                           " を読み込めませんでした。競馬場名などが表示されないため、プログラムを入れ直してください。");
        said.push_back("ファイル a.lzh の登録が終了しました。");
        t.push_back({.name = "MissingShippedCodeFilesAreSaid",
                     .archives = {plain("a.lzh", "J0001", "A")},
                     .no_codes = true,
                     .lines = said,
                     .states = {3},
                     .checks = {{"select count(*) from ZQBASYO", "0"}, {"select count(*) from ZQJOCKEY", "1"}},
                     .result = 1});
    }
    // An archive that carries code files registers them after the data
    // service's members: a new text replaces the shipped one, a new code is
    // added, the other codes stay.
    t.push_back({.name = "CodeFilesOfAnArchive",
                 .archives = {{"a.lzh",
                               {{"santi.txt", "011新ひだか  \r\n"},
                                {"basyo.txt", "04TOKYO\r\n10大井\r\n"},
                                {"zol_kis.zq3", jockey("J0001", "Jockey")}}}},
                 .lines = {"    a.lzh内のzol_kis.zq3ファイルの登録を開始します。",
                           "    a.lzh内のbasyo.txtファイルの登録を開始します。", "    登録は終了しました。",
                           "    a.lzh内のsanti.txtファイルの登録を開始します。", "    登録は終了しました。",
                           "ファイル a.lzh の登録が終了しました。"},
                 .states = {3},
                 .checks = {{"select count(*) from ZQBASYO", "11"},
                            {"select NAIYO from ZQBASYO where BASYOCD = '04'", "TOKYO"},
                            {"select NAIYO from ZQBASYO where BASYOCD = '10'", "大井"},
                            {"select NAIYO from ZQBASYO where BASYOCD = '09'", "函館"},
                            {"select NAIYO from ZQSANTI where SANTICD = '011'", "新ひだか"},
                            {"select count(*) from ZQJOCKEY", "1"}},
                 .result = 1});
    // An empty code file among the members fails its archive, and the run
    // says why, naming the member (its copy in the unpacking folder); the
    // members before it are registered.
    t.push_back({.name = "AnEmptyCodeFileIsSaid",
                 .archives = {{"a.lzh", {{"basyo.txt", ""}, {"zol_kis.zq3", jockey("J0001", "Jockey")}}}},
                 .lines = {"    a.lzh内のbasyo.txtファイルの登録を開始します。",
                           "コードファイル {root}/tmp/tffetch.{any}/basyo.txt は空です。", "    登録は終了しました。",
                           "{lzh}a.lzh内のﾌｧｲﾙbasyo.txtの登録に失敗しました[code=0]",
                           "ファイル a.lzh の登録に失敗しました。"},
                 .states = {2},
                 .checks = {{"select NAIYO from ZQBASYO where BASYOCD = '04'", "東京"},
                            {"select count(*) from ZQJOCKEY", "1"}},
                 .result = 0});
    // An older week's archive registered after a newer one: its special
    // registrations replace the newer ones, and the run says so.
    {
        auto tok1 = [](const char* date, int mkdate) {
            return recwriter::Record("special1").set("place", "04").set("date", date).set("kai", 2).set("nichi", 3)
                .set("race", 11).set("MKDATE", mkdate).str();
        };
        t.push_back({.name = "AnOlderSpecialRegistrationAfterANewerOneIsSaid",
                     .archives = {{"new.lzh", {{"zol_tok1.zq3", tok1("20080223", 20080217)}}},
                                  {"old.lzh", {{"zol_tok1.zq3", tok1("20080216", 20080210)}}}},
                     .lines = {"    old.lzh内のzol_tok1.zq3ファイルの登録を開始します。",
                               "特別登録１を、登録済みのもの（作成日20080217）より古いファイル（作成日20080210）の内容で"
                               "置き換えました。新しい特別登録１に戻すには、そのアーカイブを登録し直してください。",
                               "ファイル old.lzh の登録が終了しました。"},
                     .states = {3, 3},
                     .checks = {{"select RACECD from ZQTOK1", "042008021611"}},
                     .result = 2});
    }
    // Damaged archives: each fails its run with the lines of the archive.
    struct Bad {
        const char* name;
        Arc arc;
        const char* line;
    };
    std::string whole;  // a good archive's bytes, cut and spoilt below
    {
        testsupport::TempDir d("fetchpack");
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey("J0001", "A") + jockey("J0002", "B"), 0}};
        lha::pack_entries(win::from_fs_path(d.path / "x.lzh"), e);
        std::ifstream in(d.path / "x.lzh", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string spoilt = whole;
    for (size_t i = 40; i < spoilt.size() - 10; i += 7) spoilt[i] = static_cast<char>(spoilt[i] ^ 0x5a);
    // The jockeys, then the stables; the first header's method id changed
    // (the 'l' of -lh5-), as the download folder's archive that is moved
    // to the save folder once registered.
    std::string first_spoilt;
    {
        testsupport::TempDir d("fetchpack");
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey("J0001", "A"), 0}, {"zol_kyu.zq3", stable("S0001", "B"), 0}};
        lha::pack_entries(win::from_fs_path(d.path / "x.lzh"), e);
        std::ifstream in(d.path / "x.lzh", std::ios::binary);
        first_spoilt.assign(std::istreambuf_iterator<char>(in), {});
        first_spoilt[3] = static_cast<char>(first_spoilt[3] ^ 0xFF);
    }
    const char* novalid = "{lzh}x.lzhﾌｧｲﾙ内には有効なﾌｧｲﾙは存在しません";
    const char* unpacked = "{lzh}x.lzhﾌｧｲﾙは展開されませんでした";
    for (Bad b : {Bad{"EmptyFile", {"x.lzh", {}, 0, std::string(1, '\0')}, novalid},
                  Bad{"NoMembers", {"x.lzh", {}, 0, std::string()}, novalid},
                  Bad{"Truncated", {"x.lzh", {}, 0, whole.substr(0, whole.size() / 2)}, novalid},
                  Bad{"Corrupt", {"x.lzh", {}, 0, spoilt}, novalid},
                  Bad{"FirstHeaderDamaged", {"x.lzh", {}, 1, first_spoilt}, novalid},
                  Bad{"ClimbingMember", {"x.lzh", {{"..\\zol_kis.zq3", jockey("J0001", "A")}}}, unpacked},
                  Bad{"AbsoluteMember", {"x.lzh", {{"\\tmp\\zol_kis.zq3", jockey("J0001", "A")}}}, unpacked}})
        t.push_back({.name = b.name, .archives = {b.arc},
                     .lines = {"ファイル x.lzh の登録を開始します。", b.line, "ファイル x.lzh の登録に失敗しました。",
                               "登録は終了しました。"},
                     .boxes = {b.line}, .states = {2},
                     .checks = {{"select count(*) from ZQJOCKEY", "0"}, {"select count(*) from ZQSTABLE", "0"}},
                     .present = {"lzh/x.lzh"}, .missing = {"zol_kis.zq3", "lzhback/x.lzh"}, .result = 0});
    return t;
}

// --- the fixture -------------------------------------------------------------

class FetchRegister : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        root_ = testsupport::scratch_dir(std::string("fetchreg-") + GetParam().name);
        for (const char* d : {"bin", "data", "lzh", "tmp", "run"}) fs::create_directories(root_ / d);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        setenv("TURFORA_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        // The program folder holds the code files the suite ships.
        if (!GetParam().no_codes) fs::create_directory_symlink(fs::path(TURFORA_BINARY_DIR) / "bin" / "codes", root_ / "bin" / "codes");
        win::set_program_dir(root_ / "bin");
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tffetch");
        data_ = win::from_fs_path(root_ / "data") + "/";
        ASSERT_GE(init_history_data(data_.c_str()), 0);
    }
    void TearDown() override {
        term_history_data();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string fill(std::string s) const {
        auto put = [&](const std::string& key, const std::string& value) {
            for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
        };
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char day[32];
        std::snprintf(day, sizeof day, "%d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        put("{lzh}", win::from_fs_path(root_ / "lzh") + "/");
        put("{dbf}", win::from_fs_path(root_ / "dbf") + "/");
        put("{bin}", win::from_fs_path(root_ / "bin") + "/");
        put("{root}", win::from_fs_path(root_));
        put("{year}", std::to_string(tm.tm_year + 1900));
        put("{day}", day);
        return s;
    }

    // Writes the archives and lists them as the document would.
    void list(const std::vector<Arc>& arcs) {
        paths_.clear(), states_.clear(), moves_.clear();
        for (const Arc& a : arcs) {
            fs::path p = root_ / "lzh" / a.file;
            if (!a.raw.empty() || a.members.empty()) {
                recwriter::write_file(p, a.raw);
            } else {
                std::vector<lha::Entry> e;
                for (const Member& m : a.members) e.push_back({m.name, m.data, 1704067200});
                ASSERT_TRUE(lha::pack_entries(win::from_fs_path(p), e));
            }
            paths_.push_back(win::from_fs_path(p));
            states_.push_back(arc_waiting);
            moves_.push_back(a.move);
        }
        added_ = count_ = static_cast<int>(paths_.size());
    }

    int run(RegisterSinks& sinks) {
        RegisterPaths paths{data_, win::from_fs_path(root_ / "dbf" / "zq3db.mdb"),
                            win::from_fs_path(root_ / "dbf" / "khsdb3.mdb")};
        return run_registration({paths_, states_, moves_, added_, count_, index_, busy_, marker_, last_}, paths,
                                sinks);
    }

    std::string value(const std::string& sql) {
        bool hs = sql.rfind("hs:", 0) == 0;
        std::string db = (root_ / "dbf" / (hs ? "khsdb3.mdb" : "zq3db.mdb")).string();
        sqltest::Rows rows;
        if (hs) {
            EXPECT_EQ(ZQB_start_cc((root_ / "dbf" / "zq3db.mdb").c_str()), 1);
            EXPECT_EQ(ZQB_OpenHSDB(db.c_str()), 1);
            ZQB_ChangeDB(1);
            rows = sqltest::rows(get_current_hdbc(), sql.substr(3));
            ZQB_ChangeDB(0);
            ZQB_CloseHSDB();
        } else {
            EXPECT_EQ(ZQB_start_cc(db.c_str()), 1);
            rows = sqltest::rows(get_current_hdbc(), sql);
        }
        ZQB_end();
        return rows.empty() || rows[0].empty() || !rows[0][0] ? "<none>" : *rows[0][0];
    }

    fs::path root_;
    std::string data_;
    std::vector<std::string> paths_;
    std::vector<unsigned> states_, moves_;
    int added_ = 0, count_ = 0, index_ = 0, busy_ = 0, marker_ = 0;
    std::string last_;
};

TEST_P(FetchRegister, Runs) {
    const Case& c = GetParam();
    if (c.savedir != "-" && !c.savedir.empty()) win::write_profile_string("OPTION", "SAVEDIR", fill(c.savedir).c_str());
    // Files of the user's beside the archives.
    for (const char* f : {"zol_kis.zq3", "zol_kis.zq2", "readme.txt", "zol_uma.zq3", "b.txt"})
        recwriter::write_file(root_ / "lzh" / f, std::string("mine ") + f);
    fs::create_directories(root_ / "lzhback");
    recwriter::write_file(root_ / "lzhback" / "a.lzh", "an older copy");
    if (c.name == std::string("SaveDirSetMovesIntoYearAndDay") || c.peer_total) fs::remove_all(root_ / "lzhback");

    if (c.no_dbf) recwriter::write_file(root_ / "dbf", "not a folder");
    if (!c.before.empty()) {
        list(c.before);
        RegisterSinks quiet;
        ASSERT_EQ(run(quiet), static_cast<int>(c.before.size()));
        for (const Arc& a : c.before) fs::remove(root_ / "lzh" / a.file);
    }
    win::write_profile_int("OPTION", "OWRITE", c.owrite);

    std::unique_ptr<testsupport::PeerProcess> peer;
    if (c.peer_total) {
        // The peer's own temporary files stay out of the folder checked below.
        fs::create_directories(root_ / "peertmp");
        setenv("TMPDIR", (root_ / "peertmp").c_str(), 1);
        peer = std::make_unique<testsupport::PeerProcess>(
            std::vector<std::string>{(fs::path(TURFORA_BINARY_DIR) / "bin" / "tflogic_peer").string()});
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        peer->write_line("init_db 0 " + data_);
        ASSERT_EQ(peer->read_line(), "= 0");
        peer->write_line("begin_total");
        ASSERT_EQ(peer->read_line(), "= 1");
    }

    list(c.archives);
    std::vector<std::string> lines, boxes;
    int asked = 0, refreshed = 0, pumped = 0, pumped_after_stop = 0, last_percent = -1;
    RegisterSinks sinks;
    sinks.message = [&](const std::string& s) {
        lines.push_back(s);
        if (!c.stop_on.empty() && s == c.stop_on) request_stop();
    };
    sinks.progress = [&](int p) {
        EXPECT_GE(p, -1);
        EXPECT_LE(p, 100);
        last_percent = p;
    };
    sinks.message_box = [&](const std::string& s, const std::string& caption, unsigned) {
        boxes.push_back(s);
        EXPECT_EQ(caption, s.find("ﾌｧｲﾙ") != std::string::npos ? "Error" : "");
    };
    sinks.ask_overwrite = [&] {
        ++asked;
        return c.answer;
    };
    sinks.refresh = [&](int) { ++refreshed; };
    // A wait for a step off the window's thread (the last commit, the
    // moves) still lets the interface work after a stop.
    sinks.pump = [&] { ++(stop_requested() && !run_waiting() ? pumped_after_stop : pumped); };

    EXPECT_EQ(run(sinks), c.result);
    EXPECT_EQ(busy_, 0);
    EXPECT_EQ(asked, c.questions);
    EXPECT_EQ(last_percent, -1) << "the bar is hidden after the last line";
    // Once stopped, the progress callbacks no longer let the interface work.
    EXPECT_EQ(pumped_after_stop, 0);
    if (c.result > 0 && c.stop_on.empty() && c.answer >= 0) {
        EXPECT_GT(pumped, 0);
    }
    if (c.result >= 0) {
        EXPECT_GT(refreshed, 0);
    }

    // Lines in order ("{any}" stands for any bytes).
    size_t at = 0;
    for (const std::string& want : c.lines) {
        std::string w = fill(want);
        const size_t any = w.find("{any}");
        auto matches = [&](const std::string& l) {
            if (any == std::string::npos) return l == w;
            const std::string before = w.substr(0, any), after = w.substr(any + 5);
            return l.size() >= before.size() + after.size() && l.rfind(before, 0) == 0 &&
                   l.compare(l.size() - after.size(), after.size(), after) == 0;
        };
        while (at < lines.size() && !matches(lines[at])) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << win::cp932_to_utf8(w);
        ++at;
    }
    for (const std::string& no : c.absent)
        for (const std::string& l : lines) EXPECT_EQ(l.find(no), std::string::npos) << win::cp932_to_utf8(l);
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], fill(c.boxes[i]));

    EXPECT_EQ(states_, c.states);
    EXPECT_EQ(count_, static_cast<int>(c.states.size()));
    for (const Check& k : c.checks) EXPECT_EQ(value(k.sql), k.want) << k.sql;
    for (const std::string& f : c.present) EXPECT_TRUE(fs::exists(root_ / fill(f))) << f;
    for (const std::string& f : c.missing) EXPECT_FALSE(fs::exists(root_ / fill(f))) << f;

    // Nothing beside the archives changed, and no unpacking folder is left.
    for (const char* f : {"zol_kis.zq3", "zol_kis.zq2", "readme.txt", "zol_uma.zq3", "b.txt"}) {
        std::ifstream in(root_ / "lzh" / f, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("mine ") + f) << f;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    // An archive moved over an older copy replaced it.
    if (std::find(c.present.begin(), c.present.end(), "lzhback/a.lzh") != c.present.end()) {
        EXPECT_NE(fs::file_size(root_ / "lzhback" / "a.lzh"), std::string("an older copy").size());
    }
    if (c.result > 0) {
        EXPECT_EQ(win::get_profile_string("FILES", "LAST", ""), last_);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FetchRegister, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// --- the notes of archives registered in place ---------------------------------

// A registration's folders under root, with the databases made; the data
// folder's name as the suite takes it, or "" when they could not be made.
std::string registered_list_world(const fs::path& root) {
    for (const char* d : {"bin", "data", "lzh", "dbf", "tmp", "run"}) fs::create_directories(root / d);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("TURFORA_RUNTIME_DIR", (root / "run").c_str(), 1);
    fs::create_directory_symlink(fs::path(TURFORA_BINARY_DIR) / "bin" / "codes", root / "bin" / "codes");
    win::set_program_dir(root / "bin");
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tffetch");
    const std::string data = win::from_fs_path(root / "data") + "/";
    return init_history_data(data.c_str()) >= 0 ? data : std::string();
}

// The list is read once a run, however many of the run's batches note
// archives left where they lay: three archives, each its own batch, after a
// run that noted one. The opens of the file are counted by the kernel
// (inotify). The list then holds the four archives, each once.
TEST(FetchRegisteredList, IsReadOnceARun) {
    const fs::path root = testsupport::scratch_dir("fetch-registered-list-once");
    const std::string data = registered_list_world(root);
    ASSERT_FALSE(data.empty());
    const double batch = zol_batch_seconds();
    set_zol_batch_seconds(0);
    auto run = [&](const std::vector<std::string>& files) {
        std::vector<std::string> paths;
        for (const std::string& f : files) {
            const fs::path p = root / "lzh" / f;
            std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(("J" + f.substr(0, 1)).c_str(), "A"), 1704067200}};
            EXPECT_TRUE(lha::pack_entries(win::from_fs_path(p), e));
            paths.push_back(win::from_fs_path(p));
        }
        std::vector<unsigned> states(paths.size(), arc_waiting), moves(paths.size(), 0);
        int added = static_cast<int>(paths.size()), count = added, index = 0, busy = 0, marker = 0;
        std::string last;
        RegisterSinks sinks;
        sinks.ask_overwrite = [] { return 0; };
        RegisterPaths where{data, win::from_fs_path(root / "dbf" / "zq3db.mdb"),
                            win::from_fs_path(root / "dbf" / "khsdb3.mdb")};
        return run_registration({paths, states, moves, added, count, index, busy, marker, last}, where, sinks);
    };
    ASSERT_EQ(run({"e.lzh"}), 1);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (root / "dbf").c_str(), IN_OPEN), 0);
    EXPECT_EQ(run({"f.lzh", "g.lzh", "h.lzh"}), 3);
    int opens = 0;
    alignas(inotify_event) char buf[65536];
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0 && std::string(e->name) == "registered.lst") ++opens;
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(opens, 1);
    std::ifstream in(root / "dbf" / "registered.lst", std::ios::binary);
    std::vector<std::string> named;
    for (std::string l; std::getline(in, l);) named.push_back(l.substr(l.rfind('/') + 1));
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"e.lzh", "f.lzh", "g.lzh", "h.lzh"}));
    set_zol_batch_seconds(batch);
    term_history_data();
}

// What the list keeps of a file, worked out here: its birth time, size and
// change time (ns).
std::string noted_as(const fs::path& p) {
    struct statx sx {};
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return "<no birth time>";
    char text[96];
    std::snprintf(text, sizeof text, "b%lld.%09u %lld %lld", static_cast<long long>(sx.stx_btime.tv_sec),
                  static_cast<unsigned>(sx.stx_btime.tv_nsec), static_cast<long long>(sx.stx_size),
                  static_cast<long long>(sx.stx_mtime.tv_sec) * 1000000000LL + sx.stx_mtime.tv_nsec);
    return text;
}

// A line of the list as an earlier version wrote it: device, inode, size,
// change time (ns), each changed by what is added to it.
std::string earlier_line(const fs::path& p, long long when, unsigned long long dev_plus, unsigned long long ino_plus,
                         long long mtime_plus) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return std::to_string(static_cast<unsigned long long>(st.st_dev) + dev_plus) + " " +
           std::to_string(static_cast<unsigned long long>(st.st_ino) + ino_plus) + " " +
           std::to_string(static_cast<long long>(st.st_size)) + " " +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec +
                          mtime_plus) +
           " " + std::to_string(when) + " " + win::from_fs_path(p);
}

// The list keeps each file by what its disk mounted again still tells. A
// line an earlier version wrote (the device first) whose file lies there
// with the same inode, size and change time is kept whatever its device
// number says (the disk may have come back under another one), and is
// written anew in the present form; one whose file changed, or is another
// file now, goes. A present line is kept for the file born when it says:
// a copy with the same size and time put at its path is another archive.
TEST(FetchRegisteredList, KeepsEachFileByWhatItsDiskMountedAgainStillTells) {
    const fs::path root = testsupport::scratch_dir("fetch-registered-list-kept");
    const std::string data = registered_list_world(root);
    ASSERT_FALSE(data.empty());
    const fs::path own = root / "own";
    fs::create_directories(own);
    for (const char* f : {"moved.lzh", "changed.lzh", "other.lzh", "copied.lzh", "still.lzh"})
        std::ofstream(own / f, std::ios::binary) << "an archive named " << f << "\n";
    const long long when = static_cast<long long>(std::time(nullptr)) - 60;
    const std::string moved = noted_as(own / "moved.lzh") + " " + std::to_string(when) + " " +
                                  win::from_fs_path(own / "moved.lzh"),
                      still = noted_as(own / "still.lzh") + " " + std::to_string(when) + " " +
                              win::from_fs_path(own / "still.lzh");
    const std::string original = noted_as(own / "copied.lzh");
    const std::string list = earlier_line(own / "moved.lzh", when, 1, 0, 0) + "\n" +
                             earlier_line(own / "changed.lzh", when, 0, 0, -1) + "\n" +
                             earlier_line(own / "other.lzh", when, 0, 1, 0) + "\n" + original + " " +
                             std::to_string(when) + " " + win::from_fs_path(own / "copied.lzh") + "\n" + still + "\n";
    std::ofstream(root / "dbf" / "registered.lst", std::ios::binary) << list;
    // The copy: the same bytes and change time, born in a later tick of
    // the clock than the file (made again until it is).
    struct stat was {};
    ASSERT_EQ(::stat((own / "copied.lzh").c_str(), &was), 0);
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    std::string copy = original;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (copy == original) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the clock never moved on";
        fs::remove(root / "copy");
        fs::copy_file(own / "copied.lzh", root / "copy");
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / "copy").c_str(), times, 0), 0);
        copy = noted_as(root / "copy");
    }
    fs::rename(root / "copy", own / "copied.lzh");
    ASSERT_EQ(noted_as(own / "copied.lzh"), copy);
    ASSERT_EQ(copy.substr(copy.find(' ')), original.substr(original.find(' '))) << "the same size and time";

    const fs::path archive = root / "lzh" / "e.lzh";
    std::vector<lha::Entry> e{{"zol_kis.zq3", jockey("J0001", "A"), 1704067200}};
    ASSERT_TRUE(lha::pack_entries(win::from_fs_path(archive), e));
    std::vector<std::string> paths{win::from_fs_path(archive)};
    std::vector<unsigned> states{arc_waiting}, moves{0};
    int added = 1, count = 1, index = 0, busy = 0, marker = 0;
    std::string last;
    RegisterSinks sinks;
    sinks.ask_overwrite = [] { return 0; };
    RegisterPaths where{data, win::from_fs_path(root / "dbf" / "zq3db.mdb"),
                        win::from_fs_path(root / "dbf" / "khsdb3.mdb")};
    const long long from = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(run_registration({paths, states, moves, added, count, index, busy, marker, last}, where, sinks), 1);
    const long long to = static_cast<long long>(std::time(nullptr));

    std::ifstream in(root / "dbf" / "registered.lst", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], moved);
    EXPECT_EQ(lines[1], still);
    // The run's archive, noted when it was registered.
    const std::string head = noted_as(archive) + " ", tail = " " + win::from_fs_path(archive);
    ASSERT_EQ(lines[2].rfind(head, 0), 0u) << lines[2];
    ASSERT_GT(lines[2].size(), head.size() + tail.size());
    EXPECT_EQ(lines[2].substr(lines[2].size() - tail.size()), tail);
    const long long noted = std::stoll(lines[2].substr(head.size()));
    EXPECT_GE(noted, from);
    EXPECT_LE(noted, to);
    term_history_data();
}

// The list of archives registered where they lay (registered.lst in the
// databases' folder) replaced by a FIFO, a link to a device or a file past
// any real list: the run does not wait, read for ever or take it whole; it
// says why in a message line, registers, and leaves a list of its own.
TEST(FetchRegisteredList, AFifoALinkOrAHugeFileInItsPlaceIsSaidAndTheRunGoesOn) {
    const fs::path root = testsupport::scratch_dir("fetch-registered-list");
    const std::string data = registered_list_world(root);
    ASSERT_FALSE(data.empty());
    const fs::path list = root / "dbf" / "registered.lst";
    const fs::path archive = root / "lzh" / "a.lzh";
    const std::string shown = win::from_fs_path(list);
    const struct {
        const char* what;
        std::function<void()> lay;
        std::string line;  // worked out by hand
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); },
         shown + " は通常のファイルではないので読みません。"},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", list); }, shown + " はリンクなので読みません。"},
        {"a file past the bound",
         [&] {
             std::ofstream f(list, std::ios::binary);
             f.seekp(64 << 20);
             f << "\n";
         },
         shown + " は大きすぎるので読みません（67108864 バイトまで）。"},
    };
    int jockeys = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new jockey each time: nothing to ask about.
        const std::string code = "J000" + std::to_string(++jockeys);
        std::vector<lha::Entry> e{{"zol_kis.zq3", jockey(code.c_str(), "A"), 1704067200}};
        ASSERT_TRUE(lha::pack_entries(win::from_fs_path(archive), e));
        fs::remove(list);
        c.lay();
        std::vector<std::string> paths{win::from_fs_path(archive)};
        std::vector<unsigned> states{arc_waiting}, moves{0};
        int added = 1, count = 1, index = 0, busy = 0, marker = 0;
        std::string last;
        std::vector<std::string> lines;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& l) { lines.push_back(l); };
        sinks.message_box = [](const std::string&, const std::string&, unsigned) {};
        sinks.ask_overwrite = [] { return 0; };
        RegisterPaths where{data, win::from_fs_path(root / "dbf" / "zq3db.mdb"),
                            win::from_fs_path(root / "dbf" / "khsdb3.mdb")};
        auto run = std::async(std::launch::async, [&] {
            return run_registration({paths, states, moves, added, count, index, busy, marker, last}, where, sinks);
        });
        if (run.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            // Let the waiting open go, so that the test ends, and fail.
            const int w = ::open(list.c_str(), O_WRONLY | O_NONBLOCK);
            run.wait();
            if (w >= 0) ::close(w);
            FAIL() << "the run waited at the list's FIFO";
        }
        EXPECT_EQ(run.get(), 1);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "登録は終了しました。"), lines.end());
        // A list of its own now, naming the archive left where it lay.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(list)));
        std::ifstream in(list, std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(text.find(" " + archive.string() + "\n"), std::string::npos) << text;
        EXPECT_LT(text.size(), 4096u);
    }
    term_history_data();
}

}  // namespace

// --- a link in the download folder ---------------------------------------------

// A season's weeks imported from the download folder, the middle week's
// archive a link to a file elsewhere: a link cannot leave the folder, so
// every run refuses it with a line before it registers, and the special
// registrations of the last week stay what they are, run after run (a link
// registered at every run put the middle week's back each time). The link
// and its file are left as they were.
class LinkedArchive : public FetchRegister {};

TEST_P(LinkedArchive, IsRefusedAtEveryRunAndTheSpecialRegistrationsStay) {
    auto week = [](const char* date, int mkdate) {
        const std::string tok1 = recwriter::Record("special1")
                                     .set("place", "04").set("date", date).set("kai", 2).set("nichi", 3)
                                     .set("race", 11).set("MKDATE", mkdate).str();
        const std::string tok2 = recwriter::Record("special2")
                                     .set("place", "04").set("date", date).set("kai", 2).set("nichi", 3)
                                     .set("race", 11).set("wakuma", "001").set("MKDATE", mkdate).str();
        return std::vector<Member>{{"zol_tok1.zq3", tok1}, {"zol_tok2.zq3", tok2}};
    };
    list({{"w1.lzh", week("20080209", 20080203), 1}, {"w2.lzh", week("20080216", 20080210), 1},
          {"w3.lzh", week("20080223", 20080217), 1}});
    // The middle week's archive lies elsewhere; the download folder holds a link to it.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::rename(root_ / "lzh" / "w2.lzh", elsewhere / "w2.lzh");
    fs::create_symlink(elsewhere / "w2.lzh", root_ / "lzh" / "w2.lzh");
    const auto target_size = fs::file_size(elsewhere / "w2.lzh");

    const std::string refused = "ファイル w2.lzh はダウンロードフォルダのリンクのため、保存フォルダへ移動できません。登録しません。";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("run " + std::to_string(round));
        if (round > 1) {
            // As the import lists the download folder: the link alone waits.
            paths_ = {win::from_fs_path(root_ / "lzh" / "w2.lzh")};
            states_ = {arc_waiting};
            moves_ = {1};
            added_ = count_ = 1;
        }
        std::vector<std::string> lines;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& s) { lines.push_back(s); };
        sinks.message_box = [&](const std::string& s, const std::string&, unsigned) {
            ADD_FAILURE() << win::cp932_to_utf8(s);
        };
        EXPECT_EQ(run(sinks), round == 1 ? 2 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), refused), 1);
        for (const std::string& l : lines) {
            EXPECT_EQ(l.find("より古いファイル"), std::string::npos) << win::cp932_to_utf8(l);
            EXPECT_EQ(l.find("w2.lzh の登録"), std::string::npos) << win::cp932_to_utf8(l);
        }
        // The last week's, as the first run left them.
        EXPECT_EQ(value("select RACECD from ZQTOK1"), "042008022311");
        EXPECT_EQ(value("select count(*) from ZQTOK1"), "1");
        EXPECT_EQ(value("select count(*) from ZQTOK2"), "1");
        EXPECT_EQ(value("select max(MKDATE) from ZQTOK2"), "20080217");
        // Only the link waits; the other weeks are in the save folder.
        EXPECT_EQ(paths_, (std::vector<std::string>{win::from_fs_path(root_ / "lzh" / "w2.lzh")}));
        EXPECT_EQ(states_, (std::vector<unsigned>{arc_waiting}));
        EXPECT_TRUE(fs::is_symlink(root_ / "lzh" / "w2.lzh"));
        EXPECT_EQ(fs::file_size(elsewhere / "w2.lzh"), target_size);
        EXPECT_TRUE(fs::exists(root_ / "lzhback" / "w1.lzh"));
        EXPECT_TRUE(fs::exists(root_ / "lzhback" / "w3.lzh"));
        EXPECT_FALSE(fs::exists(root_ / "lzhback" / "w2.lzh"));
        EXPECT_EQ(value("select count(*) from ZQREGARC"), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Season, LinkedArchive, ::testing::Values(Case{.name = "LinkedMiddleWeek"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// --- a scratch folder that cannot be used ------------------------------------------

// The temporary folder (TMPDIR) read-only, or full: the archive is not
// unpacked, and the box and the lines name the folder and say why in the
// system's words; nothing is registered.
struct ScratchCase {
    const char* name;
    bool full;  // else read-only
    const char* said;
};

class UnusableScratchFolder : public FetchRegister {};

TEST_P(UnusableScratchFolder, IsNamedWithTheSystemsWords) {
    for (const ScratchCase& s : {ScratchCase{"ReadOnly", false,
                                             "一時フォルダ {root}/tmp に作業フォルダを作成できませんでした。"
                                             "[Read-only file system]"},
                                 ScratchCase{"Full", true,
                                             "作業フォルダ {root}/tmp/tffetch.{any} に書き込めませんでした。"
                                             "[No space left on device]"}}) {
        SCOPED_TRACE(s.name);
        // Jockeys enough to pass the room left on the full disk.
        std::string many;
        for (int i = 0; i < 400; ++i) many += jockey(("J" + std::to_string(1000 + i)).c_str(), "Jockey");
        list({{"a.lzh", {{"zol_kis.zq3", many}}, 1}});
        std::vector<std::string> lines, boxes;
        RegisterSinks sinks;
        sinks.message = [&](const std::string& l) { lines.push_back(l); };
        sinks.message_box = [&](const std::string& b, const std::string&, unsigned) { boxes.push_back(b); };
        int result = 0;
        {
            std::unique_ptr<testsupport::ReadOnlyFolder> read_only;
            std::unique_ptr<testsupport::SmallDisk> full;
            if (s.full) {
                full = std::make_unique<testsupport::SmallDisk>(root_ / "tmp", 8192);
                if (!full->ok()) GTEST_SKIP() << full->why();
            } else {
                read_only = std::make_unique<testsupport::ReadOnlyFolder>(root_ / "tmp");
                ASSERT_TRUE(read_only->ok()) << read_only->why();
            }
            result = run(sinks);
        }
        EXPECT_EQ(result, 0);
        const std::string said = fill(s.said);
        const std::string::size_type any = said.find("{any}");
        auto is_said = [&](const std::string& l) {
            if (any == std::string::npos) return l == said;
            const std::string after = said.substr(any + 5);
            return l.rfind(said.substr(0, any), 0) == 0 && l.size() > said.size() - 5 &&
                   l.compare(l.size() - after.size(), after.size(), after) == 0;
        };
        const std::string not_unpacked = fill("{lzh}a.lzhﾌｧｲﾙは展開されませんでした");
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_EQ(boxes[0].rfind(not_unpacked + "\n", 0), 0u) << win::cp932_to_utf8(boxes[0]);
        EXPECT_TRUE(is_said(boxes[0].substr(not_unpacked.size() + 1))) << win::cp932_to_utf8(boxes[0]);
        const auto at = std::find(lines.begin(), lines.end(), not_unpacked);
        ASSERT_NE(at, lines.end());
        ASSERT_LT(at + 2, lines.end());
        EXPECT_TRUE(is_said(at[1])) << win::cp932_to_utf8(at[1]);
        EXPECT_EQ(at[2], "ファイル a.lzh の登録に失敗しました。");
        EXPECT_EQ(states_, (std::vector<unsigned>{arc_registering}));
        EXPECT_TRUE(fs::exists(root_ / "lzh" / "a.lzh"));
        EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scratch, UnusableScratchFolder, ::testing::Values(Case{.name = "UnusableScratchFolder"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// --- the move's copy across file systems -----------------------------------------

// The copy into the save folder (the road a move takes between file
// systems) where the user keeps a file named as the copy's temporary once
// was, "<archive>.part", and one of the archive's name: the archive's name
// is replaced, the user's ".part" is left byte for byte (a link there is
// not followed), and nothing else is left in the folder.
TEST(MoveAcross, CopiesIntoANameOfItsOwnAndLeavesTheUsersPart) {
    testsupport::TempDir dir("fetchcopy");
    const fs::path from = dir.path / "lzh", to = dir.path / "save";
    fs::create_directories(from);
    fs::create_directories(to);
    recwriter::write_file(from / "a.lzh", "the archive's bytes");
    recwriter::write_file(to / "a.lzh", "an older copy");
    recwriter::write_file(dir.path / "elsewhere", "a file of the user's elsewhere");
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a link" : "a file");
        if (!fs::exists(from / "a.lzh")) recwriter::write_file(from / "a.lzh", "the archive's bytes");
        fs::remove(to / "a.lzh.part");
        if (linked)
            fs::create_symlink(dir.path / "elsewhere", to / "a.lzh.part");
        else
            recwriter::write_file(to / "a.lzh.part", "the user's own part");
        ::chmod((from / "a.lzh").c_str(), 0640);
        struct stat st {};
        ASSERT_EQ(::stat((from / "a.lzh").c_str(), &st), 0);
        const int f = ::open(from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int t = ::open(to.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(f, 0);
        ASSERT_GE(t, 0);
        // Another file than the one checked is not copied.
        EXPECT_FALSE(tffetch::copy_across(f, "a.lzh", t, st.st_dev, st.st_ino + 1));
        EXPECT_TRUE(tffetch::copy_across(f, "a.lzh", t, st.st_dev, st.st_ino));
        ::close(f);
        ::close(t);
        auto bytes = [](const fs::path& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_EQ(bytes(to / "a.lzh"), "the archive's bytes");
        EXPECT_EQ(fs::status(to / "a.lzh").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_FALSE(fs::exists(from / "a.lzh"));
        if (linked) {
            EXPECT_TRUE(fs::is_symlink(to / "a.lzh.part"));
            EXPECT_EQ(bytes(dir.path / "elsewhere"), "a file of the user's elsewhere");
        } else {
            EXPECT_EQ(bytes(to / "a.lzh.part"), "the user's own part");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(to)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.lzh", "a.lzh.part"}));
    }
}
