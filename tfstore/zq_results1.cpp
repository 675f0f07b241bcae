// Results 1 (data kind 4): one record per race run, into ZQSEI1 (conditions,
// record holders, prizes, payouts) and ZQSEI1KEIKA (times and passing
// texts), with the graded-race code, the calendar and the year range.
#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {
namespace {

// The record holders of the course: three groups (course, Japan, race
// record) of date, time, horse, weight and jockey. Also the body of the
// refresh record.
constexpr Field kHolderFields[] = {
    {0, 1, Form::kAsIs, "CRECFLG"},      {1, 8, Form::kNumber, "CRNEGAHI"},
    {9, 4, Form::kTrimNull, "CRTIME"},   {13, 30, Form::kTrimNull, "CRKBAMEI"},
    {43, 3, Form::kNumber, "CRKINRYO"},  {46, 8, Form::kTrimNull, "CRKISYU"},
    {54, 8, Form::kNumber, "KRNEGAHI"},  {62, 4, Form::kTrimNull, "KRTIME"},
    {66, 30, Form::kTrimNull, "KRKBAMEI"}, {96, 3, Form::kNumber, "KRKINRYO"},
    {99, 8, Form::kTrimNull, "KRKISYU"}, {107, 2, Form::kAsIs, "KRBASYOCD"},
    {109, 8, Form::kNumber, "RRNEGAHI"}, {117, 4, Form::kTrimNull, "RRTIME"},
    {121, 30, Form::kTrimNull, "RRKBAMEI"}, {151, 3, Form::kNumber, "RRKINRYO"},
    {154, 8, Form::kTrimNull, "RRKISYU"}, {162, 2, Form::kAsIs, "RRBASYOCD"},
};
// Offsets here count from the start of the block, so both record kinds share this layout and
// differ only in the base they add. The last field starts at 162 and is two bytes wide, which
// gives the length of 164. The block has no make date of its own, hence the -1.
constexpr RecordLayout kHolders{"results1_holders", 164, -1, false, kHolderFields};

// The block covers bytes 124 to 287, the gap kResults1Fields leaves between KYORI, which ends at
// 123, and SHOKIN1 at 288. CRTIME, at 9 within the block, is therefore read from byte 133.
constexpr Block kResults1Blocks[] = {{"holders", 124, 164, 1, &kHolders}};

// One list feeds the rows of both tables. Bytes 12 to 19 are mapped more than once: 20080105 goes
// whole into NEGAHI and in its parts 2008, 01 and 05 into NE, GA and HI. RACECD is missing on
// purpose, since write() sets it from the computed race code. Bytes 1953 to 2099 and 2580 to 2909
// belong to no field.
constexpr Field kResults1Fields[] = {
    {0, 2, Form::kAsIs, "BASYOCD"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kAsIs, "KAI"},
    {8, 2, Form::kAsIs, "KAISAI"},
    {10, 2, Form::kAsIs, "RACE"},
    {12, 8, Form::kInfo, "date"},
    {12, 4, Form::kNumber, "NE"},
    {16, 2, Form::kNumber, "GA"},
    {18, 2, Form::kNumber, "HI"},
    {12, 8, Form::kNumber, "NEGAHI"},
    {20, 2, Form::kAsIs, "YOUBI"},
    {22, 1, Form::kAsIs, "KOURYU"},
    {23, 1, Form::kAsIs, "CYUTI"},
    {24, 1, Form::kAsIs, "IPNTOK"},
    {25, 1, Form::kAsIs, "HIRSYO"},
    {26, 3, Form::kNumber, "JUKAIS"},
    {29, 30, Form::kTrimNull, "TOKU15"},
    {59, 14, Form::kTrimNull, "TOKU7"},
    {73, 1, Form::kAsIs, "GRADE"},
    {74, 1, Form::kAsIs, "JPNFLG"},
    {75, 2, Form::kAsIs, "BEBAHNCD"},
    {77, 18, Form::kTrimNull, "BEBAHN"},
    {95, 2, Form::kAsIs, "JYOHUK1"},
    {97, 2, Form::kAsIs, "JYOHUK2"},
    {99, 1, Form::kAsIs, "NSEIGEN"},
    {100, 1, Form::kAsIs, "JYONS"},
    {101, 5, Form::kAsIs, "JYOKEN1"},
    {106, 2, Form::kAsIs, "KUMI1"},
    {108, 1, Form::kAsIs, "IJYOIKA"},
    {109, 5, Form::kAsIs, "JYOKEN2"},
    {114, 2, Form::kAsIs, "KUMI2"},
    {116, 1, Form::kAsIs, "SHIBADA"},
    {117, 1, Form::kAsIs, "USA"},
    {118, 1, Form::kAsIs, "UTISOTO"},
    {119, 1, Form::kAsIs, "COURSE"},
    {120, 4, Form::kNumber, "KYORI"},
    {288, 9, Form::kNumber, "SHOKIN1"},
    {297, 9, Form::kNumber, "SHOKIN2"},
    {306, 9, Form::kNumber, "SHOKIN3"},
    {315, 9, Form::kNumber, "SHOKIN4"},
    {324, 9, Form::kNumber, "SHOKIN5"},
    {333, 9, Form::kNumber, "SHOKIN6"},
    {342, 9, Form::kNumber, "SHOKIN7"},
    {351, 9, Form::kNumber, "HUKASYO"},
    {360, 1, Form::kAsIs, "MAEURIF"},
    {361, 5, Form::kAsIs, "HASOU"},
    {366, 2, Form::kNumber, "TOSU"},
    {368, 2, Form::kNumber, "TRITOS"},
    {370, 4, Form::kAsIs, "STIMER"},
    {374, 4, Form::kAsIs, "STIMEO"},
    {378, 1, Form::kAsIs, "PACE"},
    {379, 1, Form::kAsIs, "TENKI"},
    {380, 1, Form::kAsIs, "BABA"},
    {381, 1, Form::kAsIs, "SEED"},
    // ZQSEI1KEIKA
    {382, 20, Form::kTrim, "AGA8"},
    {402, 54, Form::kAsIs, "RTIME"},
    {456, 113, Form::kAsIs, "KEIKA1"},
    {569, 113, Form::kAsIs, "KEIKA2"},
    {682, 113, Form::kAsIs, "KEIKA3"},
    {795, 113, Form::kAsIs, "KEIKA4"},
    {908, 113, Form::kAsIs, "KEIKA5"},
    {1021, 113, Form::kAsIs, "KEIKA6"},
    {1134, 113, Form::kAsIs, "KEIKA7"},
    {1247, 113, Form::kAsIs, "KEIKA8"},
    {1360, 113, Form::kAsIs, "KEIKA9"},
    {1473, 80, Form::kTrim, "HSOU1"},
    {1553, 80, Form::kTrim, "HSOU2"},
    {1633, 80, Form::kTrim, "HSOU3"},
    {1713, 80, Form::kTrim, "HSOU4"},
    {1793, 80, Form::kTrim, "HSOU5"},
    {1873, 80, Form::kTrim, "HSOU6"},
    // Payouts: combination, whole yen and any trailing part, copied together.
    {2100, 8, Form::kAsIs, "THAI1"},
    {2108, 8, Form::kAsIs, "THAI2"},
    {2116, 8, Form::kAsIs, "THAI3"},
    {2124, 8, Form::kAsIs, "HHAI1"},
    {2132, 8, Form::kAsIs, "HHAI2"},
    {2140, 8, Form::kAsIs, "HHAI3"},
    {2148, 8, Form::kAsIs, "HHAI4"},
    {2156, 8, Form::kAsIs, "HHAI5"},
    {2164, 10, Form::kAsIs, "WHAI1"},
    {2174, 10, Form::kAsIs, "WHAI2"},
    {2184, 10, Form::kAsIs, "WHAI3"},
    {2194, 14, Form::kAsIs, "UHAI1"},
    {2208, 14, Form::kAsIs, "UHAI2"},
    {2222, 14, Form::kAsIs, "UHAI3"},
    {2236, 14, Form::kAsIs, "WDUHAI1"},
    {2250, 14, Form::kAsIs, "WDUHAI2"},
    {2264, 14, Form::kAsIs, "WDUHAI3"},
    {2278, 14, Form::kAsIs, "WDUHAI4"},
    {2292, 14, Form::kAsIs, "WDUHAI5"},
    {2306, 14, Form::kAsIs, "WDUHAI6"},
    {2320, 14, Form::kAsIs, "WDUHAI7"},
    {2334, 14, Form::kAsIs, "UTANHAI1"},
    {2348, 14, Form::kAsIs, "UTANHAI2"},
    {2362, 14, Form::kAsIs, "UTANHAI3"},
    {2376, 14, Form::kAsIs, "UTANHAI4"},
    {2390, 14, Form::kAsIs, "UTANHAI5"},
    {2404, 14, Form::kAsIs, "UTANHAI6"},
    {2418, 16, Form::kAsIs, "TRENHAI1"},
    {2434, 16, Form::kAsIs, "TRENHAI2"},
    {2450, 16, Form::kAsIs, "TRENHAI3"},
    {2466, 19, Form::kAsIs, "TTR1"},
    {2485, 19, Form::kAsIs, "TTR2"},
    {2504, 19, Form::kAsIs, "TTR3"},
    {2523, 19, Form::kAsIs, "TTR4"},
    {2542, 19, Form::kAsIs, "TTR5"},
    {2561, 19, Form::kAsIs, "TTR6"},
    {2910, 8, Form::kNumber, "MKDATE"},
};
// The length is the step by which run_file cuts the file, so a wrong value would shift every
// record after the first. The offset 2910 must stay equal to that of the MKDATE field: record()
// decides by the one and the row stores the other.
constexpr RecordLayout kResults1{"results1", 3200, 2910, true, kResults1Fields, kResults1Blocks};

// The refresh of the record holders (data kind 99): race code, the block.
constexpr Field kRefreshFields[] = {
    {0, 12, Form::kAsIs, "RACECD"},
    {0, 2, Form::kInfo, "place"},
    {2, 8, Form::kInfo, "date"},
    {10, 2, Form::kInfo, "race"},
    {176, 8, Form::kInfo, "mkdate"},
};
// With base 12 the block follows the race code directly and ends at byte 175, just before the make
// date. CRTIME is read from byte 21 here, against 133 in the full record.
constexpr Block kRefreshBlocks[] = {{"holders", 12, 164, 1, &kHolders}};
constexpr RecordLayout kRefresh{"results1_refresh", 186, 176, true, kRefreshFields, kRefreshBlocks};

ZQB_LAYOUT(kHolders);
ZQB_LAYOUT(kResults1);
ZQB_LAYOUT(kRefresh);

// report_action uses these as printf formats with the race label as the one argument, so each text
// needs exactly one %s and no other conversion.
constexpr ActionTexts kTexts{"成績1情報処理..追加(%s)", "成績1情報処理..置換(%s)", "成績1情報処理..SKIP(%s)"};

// Writes each race into two tables under the same key. run_file calls prepare() once inside the
// file's transaction and then record() for each record; a false from either rolls the whole file
// back, including races already written.
class Results1Handler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        plan_ = race_.plan(kResults1);
        // This adds the holder columns to the plan, so it has to follow the assignment above,
        // which would otherwise replace them.
        plan_block(race_, kHolders, 124, "", "", plan_);
        keika_plan_ = keika_.plan(kResults1);
        // Both lookups are tied to key_ itself. They are prepared once and see whatever race code
        // the buffer holds when they run.
        bool ok = prepare_writes(hdbc, race_, insert_, update_, {"RACECD"}) &&
                  prepare_writes(hdbc, keika_, keika_insert_, keika_update_, {"RACECD"}) &&
                  lookup_.prepare(hdbc, "select MKDATE from ZQSEI1 where RACECD=?;", {key_}) &&
                  keika_lookup_.prepare(hdbc, "select MKDATE from ZQSEI1KEIKA where RACECD=?;", {key_});
        if (!ok) return fail(ZQB_ERR_SQL);
        if (!graded_.prepare(hdbc)) return false;
        counters_.prepare(hdbc);  // uncounted races never fail the file
        return true;
    }

    bool record(const char* rec, int position, int count) override {
        std::string code = race_code(rec);
        // One malformed race code gives up the whole file, not just this record.
        if (!is_race_code(code)) return fail(ZQB_ERR_BAD_RECORD);
        // Both lookups read this buffer, so it must be filled before decide_by_mkdate and before
        // write().
        std::snprintf(key_, sizeof key_, "%s", code.c_str());
        char label[ZQB_RACE_LABEL_SIZE];
        race_label(rec, label);

        Action action;
        if (!decide_by_mkdate(lookup_, mui(rec + kResults1.mkdate_offset, 8), &action)) return false;
        // A skipped race leaves both tables and the graded-race code as they are; a missing times
        // row is not added then either.
        if (action != Action::kSkip && !write(rec, code, action)) return false;
        report_action(kTexts, action, label, position, count);
        // Only a new race is counted. Counting replacements too would count the same race again
        // each time its record is registered anew.
        if (action == Action::kInsert) counters_.count(rec);
        report_race_head(rec);
        return true;
    }

private:
    bool write(const char* rec, const std::string& code, Action action) {
        race_.clear();
        race_.fill(plan_, rec);
        // The record has no RACECD field for the plan to copy, so the key is set by hand, after
        // clear() and fill().
        race_.set_text(race_.find("RACECD"), code);
        if (!write_action(action, insert_, update_)) return false;
        // The times table follows on its own: a missing or stray row of it
        // is written, never a reason to lose the race.
        keika_.clear();
        keika_.fill(keika_plan_, rec);
        keika_.set_text(keika_.find("RACECD"), code);
        // The times row gets its own insert or replace, whatever was decided for the race. A race
        // being replaced whose times row is missing has that row inserted; a new race that meets a
        // leftover times row replaces it.
        int has = keika_lookup_.run();
        if (has < 0) return fail(ZQB_ERR_LOOKUP);
        if (!write_action(has ? Action::kReplace : Action::kInsert, keika_insert_, keika_update_)) return false;
        // Any answer other than 1 fails the record, and with it the file.
        return graded_.keep(rec) == 1;
    }

    // Columns go by name, so their order need not follow the record. Every name except RACECD must
    // match one in kResults1Fields or kHolderFields.
    Row race_{"ZQSEI1",
              {"RACECD",   "NE",       "GA",       "HI",       "KAI",      "BASYOCD",  "KAISAI",
               "RACE",     "YOUBI",    "KOURYU",   "CYUTI",    "IPNTOK",   "HIRSYO",   "BEBAHNCD",
               "BEBAHN",   "JYOHUK1",  "JYOHUK2",  "NSEIGEN",  "JYONS",    "JYOKEN1",  "KUMI1",
               "IJYOIKA",  "JYOKEN2",  "KUMI2",    "MAEURIF",  "HASOU",    "STIMER",   "STIMEO",
               "TENKI",    "BABA",     "SEED",     "JUKAIS",   "TOKU15",   "TOKU7",    "CRECFLG",
               "CRNEGAHI", "CRTIME",   "CRKBAMEI", "CRKINRYO", "CRKISYU",  "KRNEGAHI", "KRTIME",
               "KRKBAMEI", "KRKINRYO", "KRKISYU",  "KRBASYOCD", "RRNEGAHI", "RRTIME",  "RRKBAMEI",
               "RRKINRYO", "RRKISYU",  "RRBASYOCD", "GRADE",   "SHIBADA",  "USA",      "UTISOTO",
               "COURSE",   "KYORI",    "TOSU",     "TRITOS",   "PACE",     "SHOKIN1",  "SHOKIN2",
               "SHOKIN3",  "SHOKIN4",  "SHOKIN5",  "SHOKIN6",  "SHOKIN7",  "HUKASYO",  "THAI1",
               "THAI2",    "THAI3",    "HHAI1",    "HHAI2",    "HHAI3",    "HHAI4",    "HHAI5",
               "WHAI1",    "WHAI2",    "WHAI3",    "UHAI1",    "UHAI2",    "UHAI3",    "WDUHAI1",
               "WDUHAI2",  "WDUHAI3",  "WDUHAI4",  "WDUHAI5",  "WDUHAI6",  "WDUHAI7",  "MKDATE",
               "NEGAHI",   "UTANHAI1", "UTANHAI2", "UTANHAI3", "UTANHAI4", "UTANHAI5", "UTANHAI6",
               "TRENHAI1", "TRENHAI2", "TRENHAI3", "TTR1",     "TTR2",     "TTR3",     "TTR4",
               "TTR5",     "TTR6",     "JPNFLG"}};
    Row keika_{"ZQSEI1KEIKA"};
    Row::Plan plan_, keika_plan_;
    Stmt insert_, update_, keika_insert_, keika_update_;
    char key_[16] = {};
    Lookup lookup_, keika_lookup_;
    GradedCodes graded_;
    RaceCounters counters_{Counter::kResults};
};

// The number of holder columns, and so also the zero-based index of RACECD, which comes nineteenth
// in row_. Adding or removing a holder column changes this number, the statement and row_
// together.
constexpr int kRefreshColumns = 18;

// Overwrites only the 18 holder columns of races already stored. It inserts nothing, compares no
// make dates and leaves the stored MKDATE unchanged.
class RefreshHandler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        plan_block(row_, kHolders, 12, "", "", plan_);
        // The row's columns are bound in their order, so the markers must follow row_ exactly: the
        // 18 holder columns first, RACECD last for the where clause.
        bool ok = update_.prepare(hdbc,
                                  "Update ZQSEI1 set CRECFLG=?, CRNEGAHI=?, CRTIME=?, CRKBAMEI=?, "
                                  "CRKINRYO=?, CRKISYU=?, KRNEGAHI=?, KRTIME=?, KRKBAMEI=?, "
                                  "KRKINRYO=?, KRKISYU=?, KRBASYOCD=?, RRNEGAHI=?, RRTIME=?, "
                                  "RRKBAMEI=?, RRKINRYO=?, RRKISYU=?, RRBASYOCD=? where RACECD=?;") &&
                  row_.bind_all(update_) &&
                  lookup_.prepare(hdbc, "select MKDATE from ZQSEI1 where RACECD=?;", {key_});
        return ok || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override {
        // The precision stops the copy after the 12 bytes of the race code; the holders follow at
        // once with no terminator between.
        std::snprintf(key_, sizeof key_, "%.12s", rec);
        char label[ZQB_RACE_LABEL_SIZE];
        // Progress is reported before the lookup, so it also appears for races that are then
        // passed over.
        zqb_report_progress(position, count, refresh_text(rec, label));
        row_.clear();
        row_.fill(plan_, rec);
        row_.set_text(kRefreshColumns, std::string_view(rec, 12));
        // Only the row's existence matters here. Asking first keeps a race that is not stored,
        // which is passed over, apart from a failed update, which ends the file.
        int found = lookup_.run();
        if (found < 0) return fail(ZQB_ERR_LOOKUP);
        if (found == 0) return true;  // a race not registered yet
        return update_.execute() || fail(ZQB_ERR_SQL);
    }

private:
    // "成績1情報登録中です(2008年１月５日中山11Ｒ)"
    static const char* refresh_text(const char* rec, char* buf) {
        // The code is place, year, month, day and race. For 052008010511, the place 05 gives 中山,
        // the year is copied as text, and month 01, day 05 and race 11 pass through mui, which
        // drops leading zeros.
        char n[12];
        std::string label(rec + 2, 4);
        label += "年";
        n2zn(n, mui(rec + 6, 2));
        label += n;
        label += "月";
        n2zn(n, mui(rec + 8, 2));
        label += n;
        label += "日";
        label += zqb_place_name(rec, 2);
        n2zn(n, mui(rec + 10, 2));
        label += n;
        label += "Ｒ";
        // The buffer must hold ZQB_RACE_LABEL_SIZE bytes; a longer text is cut to fit.
        std::snprintf(buf, ZQB_RACE_LABEL_SIZE, "成績1情報登録中です(%s)", label.c_str());
        return buf;
    }

    Row row_{"ZQSEI1",
             {"CRECFLG", "CRNEGAHI", "CRTIME", "CRKBAMEI", "CRKINRYO", "CRKISYU", "KRNEGAHI",
              "KRTIME", "KRKBAMEI", "KRKINRYO", "KRKISYU", "KRBASYOCD", "RRNEGAHI", "RRTIME",
              "RRKBAMEI", "RRKINRYO", "RRKISYU", "RRBASYOCD", "RACECD"}};
    Row::Plan plan_;
    Stmt update_;
    char key_[16] = {};
    Lookup lookup_;
};

// These two adapt the importers to the dispatcher's three-argument signature; the kind is not
// needed, as each serves a single one.
int results1_kind(SQLHDBC hdbc, const char* path, int) { return import_results1(hdbc, path); }
int refresh_kind(SQLHDBC hdbc, const char* path, int) { return import_results1_refresh(hdbc, path); }

}  // namespace

int import_results1(SQLHDBC hdbc, const char* path) {
    Results1Handler h;
    // Answers 1 once the file is committed and 0 otherwise. The record count is a whole division:
    // of 6500 bytes, two records are read and the last 100 bytes are ignored. An empty file
    // commits with nothing written.
    return run_record_file(hdbc, path, {kResults1.length}, h);
}

int import_results1_refresh(SQLHDBC hdbc, const char* path) {
    RefreshHandler h;
    // The two false values switch off the make-date rule and the line-end check, so a refresh
    // leaves the remembered equal-date answer alone.
    return run_record_file(hdbc, path, {kRefresh.length, false, false}, h);
}

// Stage 0 fills the first importer of the kind's entry. Without it ZQB_set_DBdata refuses the kind
// with ZQB_ERR_NO_IMPORTER.
ZQB_IMPORTER(4, 0, results1_kind);
ZQB_IMPORTER(99, 0, refresh_kind);

}  // namespace tfstore
