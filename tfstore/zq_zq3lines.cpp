// The supplementary files of the third generation: long texts and whole
// odds lists that the older fixed records had no room for, read as lines
// into the ZQ3 tables, and the register of downloaded files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase.h"
#include "zq_odbc.h"
#include "zq_race.h"
#include "zq_zq3.h"

namespace tfstore {
namespace {

// The same files as kinds 5, 12 and 13 (their fixed records are another
// family's layouts); these are the fields the second pass takes.
constexpr Field kRacecard1Fields[] = {
    ZQB_RACE_HEAD,
    {350, 8, Form::kAsIs, "TANPYO"},
    {358, 12, Form::kAsIs, "TENKAI1"},
    {370, 12, Form::kAsIs, "TENKAI2"},
    {382, 12, Form::kAsIs, "TENKAI3"},
    {394, 12, Form::kAsIs, "TENKAI4"},
    {406, 12, Form::kTrim, "YOSOU2"},
    {418, 8, Form::kAsIs, "MKDATE"},
};
constexpr RecordLayout kRacecard1Zq3{"racecard1_zq3", 848, 418, true, kRacecard1Fields};

constexpr Field kRacecard2Fields[] = {
    ZQB_RACE_HEAD,
    {23, 2, Form::kAsIs, "UMABAN"},
    {25, 7, Form::kAsIs, "UMACD"},
    {32, 30, Form::kInfo, "kbamei"},
    {255, 1, Form::kAsIs, "YOSOU2"},
    {694, 24, Form::kTrim, "TANPYO"},
    {718, 9, Form::kAsIs, "HONSU"},
    {727, 8, Form::kAsIs, "MKDATE"},
    {742, 25, Form::kAsIs, "SPINDEX"},
    {767, 16, Form::kAsIs, "ROTE"},
    {783, 60, Form::kTrim, "KYUYO"},
    {843, 12, Form::kAsIs, "BBSEI"},
};
constexpr RecordLayout kRacecard2Zq3{"racecard2_zq3", 1000, 727, true, kRacecard2Fields};

constexpr Field kCommentsFields[] = {
    ZQB_RACE_HEAD,
    {20, 7, Form::kAsIs, "UMACD"},
    {2011, 960, Form::kTrim, "DANWA"},
    {3000, 8, Form::kAsIs, "MKDATE"},
};
constexpr RecordLayout kCommentsZq3{"comments_zq3", 3010, 3000, true, kCommentsFields};

constexpr Field kResults3Fields[] = {
    ZQB_RACE_HEAD,
    {44, 960, Form::kTrim, "SEISAI"},
    {1040, 8, Form::kAsIs, "MKDATE"},
};
constexpr RecordLayout kResults3{"results3", 1050, 1040, true, kResults3Fields};

// Forecast and final odds 2 share one record; the forecast leaves the show
// and wide lists unread (its table has no columns for them).
constexpr Field kOdds2Fields[] = {
    ZQB_RACE_HEAD,
    {110, 2, Form::kAsIs, "TOSU"},
    {114, 8, Form::kAsIs, "MKDATE"},
    {161, 108, Form::kAsIs, "SHOW"},
    {269, 1530, Form::kAsIs, "WIDE"},
    {1799, 1530, Form::kAsIs, "EXACTA"},
    {3329, 5712, Form::kAsIs, "TRIO"},
};
constexpr RecordLayout kOdds2{"odds2", 9043, 114, true, kOdds2Fields};
constexpr RecordLayout kFinalOdds2{"final_odds2", 9043, 114, true, kOdds2Fields};

constexpr Field kFinalOdds3Fields[] = {
    ZQB_RACE_HEAD,
    {110, 2, Form::kAsIs, "TOSU"},
    {114, 8, Form::kAsIs, "MKDATE"},
    {161, 48960, Form::kAsIs, "TRIFECTA"},
};
constexpr RecordLayout kFinalOdds3{"final_odds3", 49123, 114, true, kFinalOdds3Fields};

ZQB_LAYOUT(kRacecard1Zq3);
ZQB_LAYOUT(kRacecard2Zq3);
ZQB_LAYOUT(kCommentsZq3);
ZQB_LAYOUT(kResults3);
ZQB_LAYOUT(kOdds2);
ZQB_LAYOUT(kFinalOdds2);
ZQB_LAYOUT(kFinalOdds3);

// One kind of the family.
struct LineKind {
    const RecordLayout& layout;
    const char* table;
    const char* second_key;  // besides RACECD; nullptr for none
    const char* label;       // progress word
    const char* name_field;  // a horse name after the race name; nullptr for none
    const char* skip_blank;  // a line whose field is blank is passed over
};

// Up to n bytes, ending after a line feed.
size_t read_line(std::string_view rest, size_t n) {
    const size_t take = std::min(n, rest.size());
    const void* lf = std::memchr(rest.data(), '\n', take);
    return lf ? static_cast<size_t>(static_cast<const char*>(lf) - rest.data()) + 1 : take;
}

class LineHandler : public RecordHandler {
public:
    explicit LineHandler(const LineKind& kind)
        : kind_(kind), row_(kind.table), plan_(row_.plan(kind.layout)) {
        racecd_ = row_.find("RACECD");
        if (kind.skip_blank) blank_ = find_field(kind.layout, kind.skip_blank);
        if (kind.name_field) name_ = find_field(kind.layout, kind.name_field);
        char word[64];
        std::snprintf(word, sizeof word, "%s..", kind.label);
        insert_text_ = std::string(word) + "追加(%s)";
        replace_text_ = std::string(word) + "置換(%s)";
        skip_text_ = std::string(word) + "SKIP(%s)";
    }

    bool prepare(SQLHDBC hdbc) override {
        const char* k2 = kind_.second_key;
        std::string where = k2 ? std::string(" where RACECD=? AND ") + k2 + "=?;" : " where RACECD=?;";
        bool ok = k2 ? prepare_writes(hdbc, row_, insert_, update_, {"RACECD", k2})
                     : prepare_writes(hdbc, row_, insert_, update_, {"RACECD"});
        if (!ok) return fail(ZQB_ERR_SQL);
        // The lookup takes its key from the row's slots, so the key is set
        // before every lookup and the values after it.
        std::string sql = std::string("select MKDATE from ") + kind_.table + where;
        ok = k2 ? lookup_.prepare(hdbc, sql, row_, {"RACECD", k2}) && insert_new_.prepare(hdbc, row_, {"RACECD", k2})
                : lookup_.prepare(hdbc, sql, row_, {"RACECD"}) && insert_new_.prepare(hdbc, row_, {"RACECD"});
        return ok || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override {
        if (blank_) {
            std::string field(rec + blank_->offset, static_cast<size_t>(blank_->width));
            if (field.find_first_not_of(' ') == std::string::npos) return true;
        }
        row_.clear();
        row_.fill(plan_, rec);
        row_.set_text(racecd_, race_code(rec));

        // A line is nearly always new: inserted where no row has its keys,
        // and looked up only where one has. The text is reported before
        // the write, as the lookup's road always did.
        Action action = Action::kInsert;
        const int inserted = insert_new_.run();
        if (inserted == 0 && !decide_by_mkdate(lookup_, mui(rec + kind_.layout.mkdate_offset, 8), &action))
            return false;

        char label[ZQB_RACE_LABEL_SIZE + 64];
        race_label(rec, label);
        if (name_) {
            char name[64];
            buf2str(name, rec + name_->offset, name_->width);
            del_tspace(name);
            std::strcat(label, " - ");
            std::strcat(label, name);
        }
        report_action({insert_text_.c_str(), replace_text_.c_str(), skip_text_.c_str()}, action,
                      label, position, count);

        if (inserted != 0) return inserted == 1;
        return write_action(action, insert_, update_);
    }

private:
    const LineKind& kind_;
    Row row_;
    Row::Plan plan_;
    int racecd_;
    const Field* blank_ = nullptr;
    const Field* name_ = nullptr;
    std::string insert_text_, replace_text_, skip_text_;
    Stmt insert_, update_;
    InsertIfAbsent insert_new_;
    Lookup lookup_;
};

const LineKind kRacecard1Kind{kRacecard1Zq3, "ZQ3DEN1", nullptr, "出馬表1追加", nullptr, nullptr};
const LineKind kRacecard2Kind{kRacecard2Zq3, "ZQ3DEN2", "UMABAN", "出馬表2追加処理", "kbamei", nullptr};
const LineKind kCommentsKind{kCommentsZq3, "ZQ3DANWA", "UMACD", "談話処理", nullptr, "DANWA"};
const LineKind kResults3Kind{kResults3, "ZQ3SEI3", nullptr, "成績3処理", nullptr, nullptr};
const LineKind kOdds2Kind{kOdds2, "ZQ3YODDS2", nullptr, "予想オッズ2処理", nullptr, nullptr};
const LineKind kFinalOdds2Kind{kFinalOdds2, "ZQ3KODDS2", nullptr, "確定オッズ2処理", nullptr, nullptr};
const LineKind kFinalOdds3Kind{kFinalOdds3, "ZQ3KODDS3", nullptr, "確定オッズ3処理", nullptr, nullptr};

int import_lines(SQLHDBC hdbc, const char* path, const LineKind& kind) {
    zqb_reset_file_answer();
    LineHandler h(kind);
    return run_line_file(hdbc, path, kind.layout.length, h);
}

int import_zq3_racecard1(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kRacecard1Kind); }
int import_zq3_racecard2(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kRacecard2Kind); }
int import_zq3_comments(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kCommentsKind); }
int import_zq3_results3(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kResults3Kind); }
int import_zq3_odds2(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kOdds2Kind); }
int import_zq3_final_odds2(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kFinalOdds2Kind); }
int import_zq3_final_odds3(SQLHDBC hdbc, const char* path, int) { return import_lines(hdbc, path, kFinalOdds3Kind); }

ZQB_IMPORTER(5, 1, import_zq3_racecard1);
ZQB_IMPORTER(12, 1, import_zq3_racecard2);
ZQB_IMPORTER(13, 1, import_zq3_comments);
ZQB_IMPORTER(23, 0, import_zq3_results3);
ZQB_IMPORTER(24, 0, import_zq3_odds2);
ZQB_IMPORTER(25, 0, import_zq3_final_odds2);
ZQB_IMPORTER(26, 0, import_zq3_final_odds3);

}  // namespace

int run_line_file(SQLHDBC hdbc, const char* path, int record_length, RecordHandler& handler) {
    // A short line is refused by its length alone; the make-date answer is
    // the caller's to forget.
    FileRoad road{record_length};
    road.check_crlf = false;
    road.mkdate_rule = false;
    return run_file(hdbc, path, road, handler, read_line);
}

}  // namespace tfstore

// --- the register of downloaded files ----------------------------------------

int ZQB_SetDownloadfileZq3(const char* name, const char* typecd) {
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc) return 0;
    char date[16];
    std::snprintf(date, sizeof date, "%d%02d%02d", get_year(), get_month(), get_day());

    tfstore::Row row("ZQ3DLFILE", {"NAME", "TYPECD", "MKDATE"});
    row.set_text(row.find("NAME"), name ? name : "");
    row.set_text(row.find("TYPECD"), typecd ? typecd : "");
    row.set_text(row.find("MKDATE"), date);
    tfstore::Stmt insert, update;
    tfstore::Lookup lookup;
    if (!tfstore::prepare_writes(hdbc, row, insert, update, {"NAME"}) ||
        !lookup.prepare(hdbc, "select count(*) from ZQ3DLFILE where NAME=?;", row, {"NAME"}))
        return 0;
    // Looked up and written under the write lock: another program marking
    // the same file waits, and then updates the row this one inserted.
    tfstore::WriteTxn txn;
    bool ok = txn.begin(hdbc);
    int found = ok ? lookup.run() : -1;
    ok = found >= 0 && (found == 1 && lookup.number > 0 ? update.execute() : insert.execute());
    return txn.end(ok) ? 1 : 0;
}

int ZQB_IsDownloadedZq3(const char* name, const char* date) {
    SQLHDBC hdbc = get_current_hdbc();
    if (!hdbc || !date) return 0;
    char key[256];
    std::snprintf(key, sizeof key, "%s", name ? name : "");
    tfstore::Lookup lookup;
    if (!lookup.prepare(hdbc, "select MKDATE,0 from ZQ3DLFILE where NAME=?;", {key}, true)) return 0;
    int r = lookup.run();
    // Ends the read's snapshot, unless a batch of registrations holds it.
    if (!tfstore::batch_open(hdbc)) zqb_transact(hdbc, 1);
    if (r != 1) return 0;
    // Eight bytes each, a shorter text padded with NULs.
    char stored[8] = {}, asked[8] = {};
    std::memcpy(stored, lookup.text, strnlen(lookup.text, 8));
    std::memcpy(asked, date, strnlen(date, 8));
    return std::memcmp(stored, asked, 8) >= 0 ? 1 : 0;
}
