// Start-up upgrades, the third-generation conversion steps and the repair of
// runner results.
#include "upgrade.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include <win/text.h>

#include "codes.h"
#include "odbc/odbc.h"
#include "schema.h"
#include "schema_stmt.h"
#include "tfbase.h"
#include "zq_odbc.h"

namespace tfstore {
namespace {

// The graded race that the 2008 change added; its master row marks the change
// as done.
struct NewGradedRace {
    // Written as it stands unless ZQSEI1GCODE already has a row with this name; the new row then
    // gets a blank grade instead.
    const char* grade;
    const char* code;
    const char* name;
    const char* touzai;
};
// The code here has to stay equal to the "212145" that zqb_gcode2008 counts. That row is the only
// sign that the change was made, so with a different code the change would be run again at the
// next start.
constexpr NewGradedRace kGcode2008NewRaces[] = {
    {"2", "212145", "カペラステークス", "1"},
};

// Codes are six-character text and are compared as text, so leading zeros count. The name has to
// equal TOKU15 exactly for the lookup in zqb_gcode2008 to find the master row. Entries whose two
// codes are equal, such as 201050, still matter: zqb_seed_graded_masters makes a master row from
// them, and a database holding another code for that race is moved to the listed one.
constexpr GradedCodeChange kGcode2008Changes[] = {
    {"0", "002194", "002244", "フェブラリーステークス"},
    {"0", "003262", "003302", "高松宮記念"},
    {"0", "004091", "004131", "桜花賞"},
    {"0", "004165", "004205", "皐月賞"},
    {"0", "004300", "005040", "天皇賞春"},
    {"0", "005074", "005114", "ＮＨＫマイルカップ"},
    {"0", "005144", "005184", "ヴィクトリアマイル"},
    {"0", "005214", "005254", "優駿牝馬"},
    {"0", "005284", "006014", "東京優駿"},
    {"0", "006044", "006084", "安田記念"},
    {"0", "006251", "006291", "宝塚記念"},
    {"0", "010015", "010055", "スプリンターズステークス"},
    {"0", "010150", "010190", "秋華賞"},
    {"0", "010220", "010260", "菊花賞"},
    {"0", "010294", "011024", "天皇賞秋"},
    {"0", "011120", "011160", "エリザベス女王杯"},
    {"0", "011190", "011230", "マイルチャンピオンＳ"},
    {"0", "011264", "011304", "ジャパンカップ"},
    {"0", "011254", "012071", "ジャパンカップダート"},
    {"0", "012031", "012141", "阪神ジュベナイルＦ"},
    {"0", "012105", "012215", "朝日杯ＦＳ"},
    {"0", "012245", "012285", "有馬記念"},
    {"1", "101160", "101200", "日経新春杯"},
    {"1", "101225", "101275", "アメリカＪＣＣ"},
    {"1", "102180", "102230", "京都記念"},
    {"1", "102265", "103025", "中山記念"},
    {"1", "103055", "103095", "弥生賞"},
    {"1", "103121", "103161", "フィリーズレビュー"},
    {"1", "103191", "103231", "阪神大賞典"},
    {"1", "103195", "103235", "スプリングステークス"},
    {"1", "103255", "103295", "日経賞"},
    {"1", "104021", "104061", "大阪杯"},
    {"1", "104081", "104121", "阪神牝馬ステークス"},
    {"1", "104085", "104125", "ニュージーランドＴ"},
    {"1", "104151", "104191", "マイラーズカップ"},
    {"1", "104234", "104274", "フローラステークス"},
    {"1", "104294", "105034", "青葉賞"},
    {"1", "105060", "105100", "京都新聞杯"},
    {"1", "105124", "105174", "京王杯スプリングＣ"},
    {"1", "105212", "105252", "東海ステークス"},
    {"1", "105272", "105312", "金鯱賞"},
    {"1", "105284", "106014", "目黒記念"},
    {"1", "108208", "108248", "札幌記念"},
    {"1", "109101", "109141", "セントウルステークス"},
    {"1", "109161", "109211", "ローズステークス"},
    {"1", "109175", "109215", "セントライト記念"},
    {"1", "109241", "109281", "神戸新聞杯"},
    {"1", "109245", "109285", "オールカマー"},
    {"1", "110080", "110120", "京都大賞典"},
    {"1", "110084", "110124", "毎日王冠"},
    {"1", "110140", "110180", "デイリー杯２歳ステークス"},
    {"1", "110280", "111010", "スワンステークス"},
    {"1", "111054", "111094", "アルゼンチン共和国杯"},
    {"1", "111114", "111154", "京王杯２歳ステークス"},
    {"1", "112025", "112065", "ステイヤーズステークス"},
    {"1", "112171", "112211", "阪神カップ"},
    {"2", "201050", "201050", "京都金杯"},
    {"2", "201055", "201055", "中山金杯"},
    {"2", "201090", "201130", "シンザン記念"},
    {"2", "201085", "201135", "ガーネットステークス"},
    {"2", "201155", "201205", "京成杯"},
    {"2", "201220", "201270", "平安ステークス"},
    {"2", "201284", "202024", "東京新聞杯"},
    {"2", "201290", "202030", "京都牝馬ステークス"},
    {"2", "201294", "202034", "根岸ステークス"},
    {"2", "202043", "202093", "小倉大賞典"},
    {"2", "202050", "202100", "シルクロードＳ"},
    {"2", "202054", "202104", "共同通信杯"},
    {"2", "202120", "202170", "きさらぎ賞"},
    {"2", "202124", "202174", "ダイヤモンドステークス"},
    {"2", "202184", "202234", "クイーンカップ"},
    {"2", "202251", "203011", "アーリントンカップ"},
    {"2", "202261", "203021", "阪急杯"},
    {"2", "203041", "203081", "チューリップ賞"},
    {"2", "203045", "203085", "オーシャンステークス"},
    {"2", "203052", "203092", "中京記念"},
    {"2", "203112", "203152", "ファルコンステークス"},
    {"2", "203125", "203165", "中山牝馬ステークス"},
    {"2", "203185", "203225", "フラワーカップ"},
    {"2", "203251", "203291", "毎日杯"},
    {"2", "203265", "203305", "マーチステークス"},
    {"2", "204025", "204065", "ダービー卿Ｃ・Ｔ"},
    {"2", "204226", "204266", "福島牝馬ステークス"},
    {"2", "204230", "204270", "アンタレスステークス"},
    {"2", "205067", "205107", "新潟大賞典"},
    {"2", "206034", "206074", "ユニコーンステークス"},
    {"2", "206112", "206152", "ＣＢＣ賞"},
    {"2", "206114", "206154", "エプソムカップ"},
    {"2", "206181", "206221", "マーメイドステークス"},
    {"2", "207026", "207066", "ラジオＮＩＫＫＥＩ賞"},
    {"2", "207029", "207069", "函館スプリントステークス"},
    {"2", "207091", "207131", "プロキオンステークス"},
    {"2", "207096", "207136", "七夕賞"},
    {"2", "207167", "207207", "アイビスサマーダッシュ"},
    {"2", "207239", "207279", "函館記念"},
    {"2", "207303", "208033", "小倉記念"},
    {"2", "208067", "208107", "関屋記念"},
    {"2", "208069", "208109", "函館２歳ステークス"},
    {"2", "208133", "208173", "北九州記念"},
    {"2", "208138", "208178", "クイーンステークス"},
    {"2", "208277", "208317", "新潟記念"},
    {"2", "208278", "208318", "キーンランドカップ"},
    {"2", "209033", "209073", "小倉２歳ステークス"},
    {"2", "209037", "209077", "新潟２歳ステークス"},
    {"2", "209188", "209138", "エルムステークス"},
    {"2", "209105", "209145", "京成杯オータムＨ"},
    {"2", "209091", "209151", "朝日チャレンジＣ"},
    {"2", "209301", "210041", "シリウスステークス"},
    {"2", "209308", "210048", "札幌２歳ステークス"},
    {"2", "210154", "210194", "府中牝馬ステークス"},
    {"2", "210214", "210254", "富士ステークス"},
    {"2", "210284", "211084", "武蔵野ステークス"},
    {"2", "211050", "211090", "ファンタジーステークス"},
    {"2", "211184", "211224", "東京スポーツ杯２歳ステークス"},
    {"2", "211116", "211246", "福島記念"},
    {"2", "211250", "211290", "京阪杯"},
    {"2", "212091", "212061", "鳴尾記念"},
    {"2", "212032", "212132", "中日新聞杯"},
    {"2", "212145", "212145", "カペラステークス"},
    {"2", "212162", "212202", "愛知杯"},
    {"2", "212231", "212271", "ラジオＮＩＫＫＥＩ杯２歳Ｓ"},
    {"2", "212175", "290190", "フェアリーステークス"},
};

// The RACECD that sets a master row apart from the rows of real races. Both inserts and the
// old-code lookup use it, so they have to agree on it.
constexpr const char* kMasterRace = "000000000000";

// Tables that carry JPNFLG, in the order it is added.
constexpr const char* kJpnflgTables[] = {"ZQSEI1", "ZQSEI2", "ZQTOK1",
                                         "ZQDEN1", "ZQYODDS", "ZQKODDS"};

// The attribute lets the compiler check the arguments against a literal format. The formats held
// in kLimits are not literals at the call, so they get no such check.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Runs vsnprintf twice: once without a buffer to learn the length, then into a string of that
// size. An encoding error or an empty result gives an empty string.
std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf uses up ap, so the second pass needs its own copy, taken before that
    // call.
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the terminating zero, which lands on the one the string already keeps
    // behind its last character.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
    va_end(ap2);
    return out;
}

// Tells by whether the statement runs, not by the count: the false condition gives a count of 0
// for a table that exists, while a missing table makes the statement fail. Another failure
// therefore also reads as missing. The transaction is left for the caller to end.
bool table_exists(SQLHDBC hdbc, const char* table) {
    return zqb_exec_once(hdbc, format("select count(*) from %s where 1=0", table).c_str()) == 0;
}

// One writing statement in a transaction of its own that holds the write
// lock from its start; 1 committed, 0 rolled back.
int write_commit(SQLHDBC hdbc, const char* sql) {
    if (!odbc::begin_write(hdbc)) {
        zqb_transact(hdbc, 0);
        return 0;
    }
    return zqb_exec_commit(hdbc, sql);
}

// The table's creation text with every column of the schema.
int create_whole(SQLHDBC hdbc, const char* table) {
    // A name the schema does not know gives 0 without touching the database, the same result as a
    // failed creation.
    const SchemaTable* t = schema_find(table);
    if (!t) return 0;
    return write_commit(hdbc, schema_create_text(*t, true).c_str());
}

// The state of the 2008 change: once negative it stays negative.
void note(int& state, int result) {
    // A zero result changes nothing and a positive one replaces the state. For example 0, then 1
    // inserted row, then the number of updates run leaves that last number; a -1 in between would
    // stay to the end.
    if (state >= 0 && result != 0) state = result;
}

}  // namespace

// The span points at the static table, so it stays valid for the whole run and callers need not
// copy it.
std::span<const GradedCodeChange> gcode2008_changes() { return kGcode2008Changes; }

// Ends the transaction either way, so work still pending on the same connection is committed or
// rolled back along with this statement. It takes no write lock itself, which is why
// zqb_ensure_jpnflg can use it for plain probes; write_commit is the variant that locks first.
int zqb_exec_commit(SQLHDBC hdbc, const char* sql) {
    if (zqb_exec_once(hdbc, sql) == 0) {
        zqb_transact(hdbc, 1);
        return 1;
    }
    zqb_transact(hdbc, 0);
    return 0;
}

// Adds one column in a transaction of its own. The names go into the text because SQL cannot bind
// identifiers, so pass fixed names and never outside input. A column that is already there makes
// the statement fail and gives 0, so callers who accept that case have to probe for it.
int zqb_add_column(SQLHDBC hdbc, const char* table, const char* column, const char* type) {
    std::string sql = format("alter table %s add %s %s", table, column, type);
    SQLHSTMT st = SQL_NULL_HSTMT;
    // The lock comes first; if it is not had, the statement is not tried and the rollback below
    // ends whatever was begun.
    if (odbc::begin_write(hdbc) && zqb_prepare_execute(hdbc, &st, sql.c_str())) {
        // The statement is released before the commit, so that it is no longer open on the table
        // when the transaction ends.
        zqb_free_stmt(&st);
        zqb_transact(hdbc, 1);
        return 1;
    }
    zqb_transact(hdbc, 0);
    return 0;
}

// A negative count means the select failed, which is taken as a missing table. Otherwise the
// commit merely closes the transaction the read opened. Nothing is returned, so a caller who needs
// the outcome has to count again, as step 9 of ZQB_Zq2ToZq3 does.
void zqb_ensure_dlfile(SQLHDBC hdbc) {
    if (zqb_count_sql(hdbc, "select count(*) from ZQ3DLFILE") < 0)
        create_whole(hdbc, "ZQ3DLFILE");
    else
        zqb_transact(hdbc, 1);
}

// Returns 1 when no existing table is left without the column, 0 at the first table that cannot be
// given it; the tables after that one are then not tried.
int zqb_ensure_jpnflg(SQLHDBC hdbc) {
    // Each table is checked on its own: a table that already has the column,
    // or is missing, must not stop the others from getting it.
    for (const char* table : kJpnflgTables) {
        // The probe names the column, so it fails where the column is missing.
        std::string probe = format("select JPNFLG from %s where RACECD='200710060401'", table);
        // Three cases go on to the next table. The column is there: this probe succeeds. The table
        // is missing: probe and addition fail, and table_exists says no. The column came from
        // elsewhere meanwhile: the addition fails but the second probe succeeds. Whatever remains
        // is a real failure.
        if (zqb_exec_commit(hdbc, probe.c_str())) continue;
        if (zqb_add_column(hdbc, table, "JPNFLG", "TEXT(1)")) continue;
        if (!table_exists(hdbc, table)) continue;  // nothing to extend
        // Another program starting at the same time may have added it.
        if (zqb_exec_commit(hdbc, probe.c_str())) continue;
        dbgprintf("%s:JPNFLG 追加失敗\n", table);
        return 0;
    }
    return 1;
}

// Returns 1 if the index is there or was made, 0 if ZQDEN1 is missing or the creation failed. The
// caller may ignore a 0, since queries give the same rows without an index.
int zqb_ensure_day_index(SQLHDBC hdbc) {
    // Looked for without the write lock: once made, a start waits for no one.
    const char* look = "select count(*) from sqlite_master where type='index' and name='ZQDEN1_I1'";
    // The name looked for must match the one in the create statement below; otherwise the index
    // would never be found and each start would ask for the write lock.
    if (zqb_count_sql(hdbc, look) > 0) {
        zqb_transact(hdbc, 1);
        return 1;
    }
    // A missing table is no error here; the commit just closes the transaction of the reads, and a
    // later start makes the index once the table exists.
    if (!table_exists(hdbc, "ZQDEN1")) {
        zqb_transact(hdbc, 1);
        return 0;
    }
    // "if not exists": another program starting at the same time may have
    // made it while this one waited for the lock.
    return write_commit(hdbc, "create index if not exists ZQDEN1_I1 on ZQDEN1(NE,GA,HI)");
}

// Applies the 2008 race codes once per database. The new master row and the code changes share one
// transaction, so a failure removes the marker row too and the next start tries again. Returns a
// negative number on failure, 0 without a connection, and otherwise a positive number, whether the
// change was made now or found already done.
int zqb_gcode2008(SQLHDBC hdbc) {
    if (hdbc == SQL_NULL_HDBC) {
        dbgprintf("2008年度変更処理が開始できませんでした\n");
        return 0;
    }
    int state = 0;
    // The first look takes no write lock, so a database already changed costs a start no waiting.
    // An empty result stands for a failed count, which is kept apart from a count of 0.
    auto due = count_bound(hdbc, "select count(*) from ZQSEI1GCODE where GCODE = ?", {"212145"});
    // The change is made under the write lock, after looking again: another
    // program starting at the same time may have made it meanwhile.
    if (due && *due == 0) {
        if (odbc::begin_write(hdbc))
            due = count_bound(hdbc, "select count(*) from ZQSEI1GCODE where GCODE = ?", {"212145"});
        else
            due.reset();
    }
    // A failed count or a lock not had becomes -1 and leads to the rollback at the end. A count
    // above 0 makes the state positive, so the part below is skipped and the transaction is simply
    // committed. A count of 0 leaves the state at 0.
    note(state, due.value_or(-1));
    if (due && *due == 0) {
        dbgprintf("2008年度重賞変更処理を行います\n");
        // New graded races: master rows.
        BoundStmt ins;
        // Counts the rows inserted, or turns to -1 at the first failure, which also stops the
        // loop.
        int inserted = 0;
        if (!ins.prepare(hdbc,
                         "insert into ZQSEI1GCODE (GRADE, GCODE, TOKU15, TOUZAI, RACECD, KAI, "
                         "KAISAI) values (?, ?, ?, ?, ?, ?, ?)")) {
            inserted = -1;
        }
        for (const auto& r : kGcode2008NewRaces) {
            if (inserted < 0) break;
            auto named =
                count_bound(hdbc, "select count(*) from ZQSEI1GCODE where TOKU15 = ?", {r.name});
            // If the database already has a row of this name, the new one gets a blank grade, so
            // the lookup by name and grade below passes it over and can still find the existing
            // row. Say that row has grade 2 and another code: its code is then the old code, and
            // the update moves it to 212145.
            std::string grade = (named && *named > 0) ? " " : r.grade;
            ins.clear();
            // The values follow the column list of the insert above: GRADE, GCODE, TOKU15, TOUZAI,
            // RACECD, KAI, KAISAI. zqb_seed_graded_masters lists the columns in another order, so
            // the two value lists cannot be exchanged.
            for (std::string_view v : {std::string_view(grade), std::string_view(r.code),
                                       std::string_view(r.name), std::string_view(r.touzai),
                                       std::string_view(kMasterRace), std::string_view("00"),
                                       std::string_view("00")})
                ins.text(v);
            inserted = ins.execute() ? inserted + 1 : -1;
        }
        note(state, inserted);

        // Code changes: the old code is the one the database holds for the
        // race's master row, else the built-in one.
        std::vector<std::string> old_codes;
        // Turns false when the lookup cannot be prepared or run. No code is then updated, because
        // a guess at the old code could renumber the wrong rows.
        bool resolved = true;
        BoundStmt find;
        if (!find.prepare(hdbc,
                          "select GCODE from ZQSEI1GCODE where RACECD = ? and TOKU15 = ? and "
                          "GRADE = ?"))
            resolved = false;
        for (const auto& c : kGcode2008Changes) {
            if (!resolved) break;
            find.clear();
            find.text(kMasterRace);
            find.text(c.name);
            find.text(c.grade);
            // A lookup that fails is not the same as one that finds no row: the first gives up the
            // whole change, the second falls back to the built-in code.
            if (!find.execute()) {
                resolved = false;
                break;
            }
            std::optional<std::string> found;
            if (find.fetch()) found = find.get_text(1);
            // Exactly one entry is pushed per table row, keeping old_codes in step with
            // kGcode2008Changes; the update loop pairs the two by index. All old codes are
            // gathered before the first update, so no lookup sees a half-changed table.
            old_codes.push_back(found ? *found : c.old_code);
        }
        if (!resolved) {
            // The marker row may already be inserted in this transaction; the negative state makes
            // sure it is rolled back.
            note(state, -1);
        } else {
            BoundStmt upd;
            // The update goes by code alone, so it reaches the rows of past races with the old
            // code as well as the master row.
            int executed = upd.prepare(hdbc, "update ZQSEI1GCODE set GCODE = ? where GCODE = ?")
                               ? 0
                               : -1;
            // Runs in table order and stops at the first failure. The number counts statements
            // run, not rows changed.
            for (size_t i = 0; executed >= 0 && i < old_codes.size(); ++i) {
                upd.clear();
                upd.text(kGcode2008Changes[i].new_code);
                upd.text(old_codes[i]);
                executed = upd.execute() ? executed + 1 : -1;
            }
            note(state, executed);
        }
    }
    // The one place where the transaction is ended once the count has been made; the steps above
    // only record their result in state.
    if (state < 0)
        zqb_transact(hdbc, 0);
    else if (state > 0)
        zqb_transact(hdbc, 1);
    return state;
}

// Fills the master rows with the 2008 codes directly. As 212145 is among them, a later
// zqb_gcode2008 finds its marker and changes nothing. Returns the number of rows or -1. It neither
// commits nor rolls back: after -1 the rows inserted so far are still pending, and the caller has
// to end the transaction.
int zqb_seed_graded_masters(SQLHDBC hdbc) {
    BoundStmt ins;
    if (!ins.prepare(hdbc,
                     "insert into ZQSEI1GCODE (RACECD, GRADE, GCODE, TOKU15, TOUZAI, KAI, KAISAI) "
                     "values (?, ?, ?, ?, ?, ?, ?)"))
        return -1;
    int n = 0;
    for (const auto& c : kGcode2008Changes) {
        // The code's last digit is the racecourse of the running; 4 and up
        // are the eastern courses, as the registration reckons TOUZAI.
        const char* touzai = c.new_code[5] >= '4' ? "1" : "0";
        // One prepared statement serves the whole loop, so the values of the previous row have to
        // be dropped before the new ones are given. For example 201055 ends in 5 and gets TOUZAI
        // 1, while 201050 ends in 0 and gets 0.
        ins.clear();
        for (const char* v : {kMasterRace, c.grade, c.new_code, c.name, touzai, "00", "00"})
            ins.text(v);
        if (!ins.execute()) return -1;
        ++n;
    }
    return n;
}

// The limit is in bytes, not characters: a kanji takes two bytes in CP932, so a limit of 8 holds
// four of them. Trailing blanks go even if the text was within the limit, and a text of blanks
// becomes empty. Removing them bytewise cannot split a character, because a blank is never the
// second byte of a CP932 pair.
std::string cut_cp932(std::string_view text, size_t max_bytes) {
    std::string out(text.substr(0, win::whole_chars(text, max_bytes)));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace tfstore

using namespace tfstore;

// Only the JPNFLG step can stop the opening. The other results are ignored: a failed 2008 change
// is rolled back and comes up again at the next start, because its marker row is still missing.
int zqb_start_upgrades(SQLHDBC hdbc) {
    zqb_ensure_dlfile(hdbc);
    if (!zqb_ensure_jpnflg(hdbc)) {
        dbgprintf("JPNFLG拡張失敗\n");
        // A database the library cannot bring up to date is not left open.
        ZQB_end();
        return 0;
    }
    zqb_gcode2008(hdbc);
    // Only speed hangs on it: a database that cannot take it (read-only)
    // still opens.
    zqb_ensure_day_index(hdbc);
    // A database made before the suite shipped its code files, or while one
    // was missing, gets the rows of each empty code table.
    zqb_fill_code_tables(hdbc);
    return 1;
}

// Runs one step of the conversion per call. Steps 1 to 10 return 1 for done and 0 for failed. Step
// 0 is different: 1 means the database was already marked, and 0 means it was not, whether or not
// the marker could then be written.
int ZQB_Zq2ToZq3(int step) {
    SQLHDBC hdbc = get_current_hdbc();
    static constexpr const char* kStepTables[] = {"ZQ3SEI3",   "ZQ3DEN1",   "ZQ3DEN2", "ZQ3YODDS2",
                                                  "ZQ3KODDS2", "ZQ3KODDS3", "ZQ3DANWA"};
    switch (step) {
        case 0: {
            // Three outcomes: at least one row means marked, 0 means the table exists without its
            // row, and a negative count is taken as a missing table, which is created first.
            int n = zqb_count_sql(hdbc, "select count(*) from ZQ3MAKE");
            if (n >= 1) {
                zqb_transact(hdbc, 1);
                return 1;
            }
            // An empty marker table gets its row too; otherwise it would
            // never be marked.
            if (n < 0 && !create_whole(hdbc, "ZQ3MAKE")) return 0;
            write_commit(hdbc, "insert into ZQ3MAKE values('1')");
            return 0;
        }
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: {
            // Steps count from 1 and the array from 0, so step 1 makes ZQ3SEI3 and step 7
            // ZQ3DANWA. A name added to kStepTables needs a schema entry, because the result is
            // used directly, and a case label of its own here.
            const SchemaTable* t = schema_find(kStepTables[step - 1]);
            return zqb_exec_commit(hdbc, schema_create_text(*t, true).c_str());
        }
        case 8:
            // Each column is committed by itself and the chain stops at the first failure, so
            // columns added before that point remain.
            return zqb_add_column(hdbc, "ZQPED", "FAMILYNO", "TEXT(3)") &&
                           zqb_add_column(hdbc, "ZQPED", "SANCHI", "TEXT(3)") &&
                           zqb_add_column(hdbc, "ZQPHORSE", "FAMILYNO", "TEXT(3)")
                       ? 1
                       : 0;
        case 9:
            zqb_ensure_dlfile(hdbc);
            return zqb_count_sql(hdbc, "select count(*) from ZQ3DLFILE") >= 0 ? 1 : 0;
        case 10:
            return zqb_ensure_jpnflg(hdbc);
        default:
            return 0;
    }
}

namespace {

// One row of ZQSEI2 as text, with NULL read as an empty string. racecd and umacd together form the
// key of the update and are never changed; the other fields are what the mending looks at.
struct RunnerRow {
    std::string racecd, umacd, kbamei, syubocd, banusi, bbanusi, kisyu, bkisyu, kyusya, bkyusya;
};

// Ties a column to its field through a member pointer, so that one loop can treat the six name
// columns alike. The report format must take exactly a %d, then two %s, for position, race code
// and shortened text.
struct TextLimit {
    const char* column;
    std::string RunnerRow::*field;
    size_t max_bytes;
    const char* report;
};

const TextLimit kLimits[] = {
    {"BANUSI", &RunnerRow::banusi, 40, "[%06d] <%s>馬主名<%s>を修正。"},
    {"BBANUSI", &RunnerRow::bbanusi, 20, "[%06d] <%s>短縮馬主名<%s>を修正。"},
    {"KISYU", &RunnerRow::kisyu, 32, "[%06d] <%s>騎手名<%s>を修正。"},
    {"BKISYU", &RunnerRow::bkisyu, 8, "[%06d] <%s>短縮騎手名<%s>を修正。"},
    {"KYUSYA", &RunnerRow::kyusya, 32, "[%06d] <%s>厩舎名<%s>を修正。"},
    {"BKYUSYA", &RunnerRow::bkyusya, 8, "[%06d] <%s>短縮厩舎名<%s>を修正。"},
};

void report(ZqMaintProgress cb, int pos, int total, const std::string& text) {
    // Progress is optional, so a null callback is skipped. The text belongs to the caller's string
    // and is valid only during the call; a callback that wants to keep it has to copy it.
    if (cb) cb(pos, total, text.c_str());
}

}  // namespace

// Mends the stored runners from January 1993 to January 2004, one transaction per month: overlong
// names are cut and missing sire codes filled in from ZQHORSE. Returns -1 on failure. The months
// committed before it stay mended, and a new run finds their names within the limits and leaves
// those alone.
int ZQ_MentnanceSEI2(ZqMaintProgress progress) {
    SQLHDBC hdbc = get_current_hdbc();
    int n = 0;
    // Every failure leaves its code, as the registration's do: the write
    // lock not had (1003), a month that could not be read (1010), a row
    // that could not be mended (1009), a statement or the month's commit
    // (1011).
    auto stop = [hdbc](int code) {
        zqb_set_last_error(code);
        zqb_transact(hdbc, 0);  // never leave the write lock held
        return -1;
    };
    for (int year = 1993; year <= 2004; ++year) {
        for (int month = 1; month <= (year == 2004 ? 1 : 12); ++month) {
            // Both bounds are exclusive. For March 1993 they are 19930300 and 19930332, which
            // takes in the days 01 to 31 whatever the length of the month.
            int lo = year * 10000 + month * 100, hi = lo + 32;
            // Each month is read and mended under the write lock.
            if (!odbc::begin_write(hdbc)) return stop(ZQB_ERR_COMMIT_MODE);
            BoundStmt cnt;
            if (!cnt.prepare(hdbc, "select count(*) from ZQSEI2 where NEGAHI>? and NEGAHI<?"))
                return stop(ZQB_ERR_SQL);
            cnt.integer(lo);
            cnt.integer(hi);
            if (!cnt.execute()) return stop(ZQB_ERR_LOOKUP);
            n = cnt.fetch() ? cnt.get_int(1).value_or(0) : 0;
            report(progress, 0, 0,
                   format("%d年%2d月のデータ処理を行います。[全%d件]", year, month, n));
            if (n == 0) continue;  // a month without races is no failure

            // The month's rows are read whole before any is changed.
            BoundStmt sel;
            if (!sel.prepare(hdbc,
                             "select RACECD,UMACD,KBAMEI,SYUBOCD,BANUSI,BBANUSI,KISYU,BKISYU,"
                             "KYUSYA,BKYUSYA from ZQSEI2 where NEGAHI>? and NEGAHI<?"))
                return stop(ZQB_ERR_SQL);
            sel.integer(lo);
            sel.integer(hi);
            if (!sel.execute()) return stop(ZQB_ERR_LOOKUP);
            std::vector<RunnerRow> rows;
            while (sel.fetch()) {
                RunnerRow r;
                std::string* cols[] = {&r.racecd, &r.umacd,  &r.kbamei, &r.syubocd, &r.banusi,
                                       &r.bbanusi, &r.kisyu, &r.bkisyu, &r.kyusya,  &r.bkyusya};
                // Result columns count from 1, the array from 0. The order of cols has to follow
                // the column list of the select, or texts would end up in the wrong fields.
                for (int c = 0; c < 10; ++c) *cols[c] = sel.get_text(c + 1).value_or("");
                rows.push_back(std::move(r));
            }
            int total = static_cast<int>(rows.size());

            BoundStmt sire;
            // Failure here is not fatal: without the statement the sire codes are left as they
            // are, and the names are still mended.
            bool have_sire = sire.prepare(hdbc, "select SYUBOCD from ZQHORSE where UMACD = ?");
            int p = 0;
            for (RunnerRow& r : rows) {
                ++p;
                // Collects the columns that need a new value, so the update touches nothing else
                // in the row.
                std::vector<std::pair<const char*, std::string>> sets;
                if (r.kbamei.size() > 30) {
                    r.kbamei = cut_cp932(r.kbamei, 30);
                    report(progress, p, total,
                           format("[%06d] <%s>馬名<%s>を修正。", p, r.racecd.c_str(),
                                  r.kbamei.c_str()));
                    sets.emplace_back("KBAMEI", r.kbamei);
                }
                // Missing means empty, NULL, or exactly seven blanks.
                if ((r.syubocd.empty() || r.syubocd == "       ") && have_sire) {
                    sire.clear();
                    sire.text(r.umacd);
                    std::string code;
                    // A horse that is not found and a lookup that fails both leave the code empty,
                    // and the row keeps its blank sire code.
                    if (sire.execute() && sire.fetch()) code = sire.get_text(1).value_or("");
                    if (!code.empty() && code[0] != ' ') {
                        report(progress, p, total,
                               format("[%06d] <%s>種牡馬コード<%s>を追加", p, r.racecd.c_str(),
                                      code.c_str()));
                        sets.emplace_back("SYUBOCD", code);
                    }
                }
                for (const TextLimit& l : kLimits) {
                    std::string& v = r.*(l.field);
                    // A value exactly at the limit is left alone. A BKISYU of five kanji has 10
                    // bytes, exceeds 8 and is cut to four kanji.
                    if (v.size() <= l.max_bytes) continue;
                    v = cut_cp932(v, l.max_bytes);
                    report(progress, p, total, format(l.report, p, r.racecd.c_str(), v.c_str()));
                    sets.emplace_back(l.column, v);
                }
                if (sets.empty()) {
                    report(progress, p, total, format("[%06d] <%s>正常レコード!!", p, r.racecd.c_str()));
                    continue;
                }
                // With KBAMEI and BKISYU to mend the text becomes "update ZQSEI2 set
                // KBAMEI=?,BKISYU=? where RACECD=? and UMACD=?". The column list differs from row
                // to row, so the statement is prepared anew each time. Column names come from
                // literals in this file, values are bound.
                std::string sql = "update ZQSEI2 set ";
                for (size_t i = 0; i < sets.size(); ++i) {
                    if (i) sql += ",";
                    sql += sets[i].first;
                    sql += "=?";
                }
                sql += " where RACECD=? and UMACD=?";
                BoundStmt upd;
                bool done = upd.prepare(hdbc, sql);
                if (done) {
                    // The order of binding has to match the text: the new values first, then the
                    // two key parts.
                    for (auto& s : sets) upd.text(s.second);
                    upd.text(r.racecd);
                    upd.text(r.umacd);
                    done = upd.execute();
                }
                if (!done) {
                    report(progress, p, total,
                           format("[%06d] <%s><%s> 処理に失敗しました。", p, r.racecd.c_str(),
                                  r.kbamei.c_str()));
                    // Rolls back the whole current month, including rows already reported as
                    // mended.
                    return stop(ZQB_ERR_UPDATE);
                }
            }
            // A month the storage would not take (a full disk) is no month done.
            if (!SQL_SUCCEEDED(zqb_transact(hdbc, 1))) return stop(ZQB_ERR_SQL);
        }
    }
    return n;
}
