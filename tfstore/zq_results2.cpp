// Results 2 (data kind 8): one record per runner of a race run, into ZQSEI2
// with DATAFLG "1". The race's conditions come from its ZQSEI1 row and the
// sire from ZQHORSEFM, so results 1 and horses are registered first.
#include "tfbase.h"
#include "zq_race.h"
#include "zq_held_rows.h"

namespace tfstore {
namespace {

constexpr Field kResults2Fields[] = {
    {0, 2, Form::kInfo, "place"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kInfo, "kai"},
    {8, 2, Form::kInfo, "nichi"},
    {10, 2, Form::kInfo, "race"},
    {12, 8, Form::kInfo, "date"},
    {12, 8, Form::kNumber, "NEGAHI"},
    {22, 1, Form::kNumber, "WAKBAN"},
    {23, 2, Form::kNumber, "UMABAN"},
    {25, 2, Form::kNumber, "GATE"},
    {27, 7, Form::kAsIs, "UMACD"},
    {34, 30, Form::kTrimNull, "KBAMEI"},
    {64, 2, Form::kAsIs, "UMAKICD"},
    {66, 1, Form::kAsIs, "SEIBET"},
    {67, 2, Form::kNumber, "NENREI"},
    {69, 40, Form::kTrimNull, "BANUSI"},
    {109, 20, Form::kTrimNull, "BBANUSI"},
    {149, 1, Form::kAsIs, "BLINK"},
    {150, 3, Form::kNumber, "KINRYO"},
    {153, 3, Form::kNumber, "BATAI"},
    {156, 3, Form::kAsIs, "ZOUGEN"},
    {159, 3, Form::kNumber, "SPSISU"},
    {162, 5, Form::kAsIs, "BKISYCD"},
    {167, 32, Form::kTrimNull, "KISYU"},
    {199, 8, Form::kTrimNull, "BKISYU"},
    {207, 1, Form::kAsIs, "TOUZAI"},
    {208, 2, Form::kAsIs, "KISYOZOK"},
    {210, 5, Form::kAsIs, "BKKYUSCD"},
    {215, 1, Form::kAsIs, "MINARAI"},
    {216, 1, Form::kAsIs, "KAWARIF"},
    {217, 5, Form::kAsIs, "BKYUSCD"},
    {222, 32, Form::kTrimNull, "KYUSYA"},
    {254, 8, Form::kTrimNull, "BKYUSYA"},
    {262, 2, Form::kAsIs, "KYSYOZOK"},
    {264, 1, Form::kAsIs, "RTMKMM"},
    {265, 1, Form::kAsIs, "BYOSO"},
    {266, 1, Form::kAsIs, "YOSO"},
    {267, 2, Form::kNumber, "NINKI"},
    {269, 5, Form::kAsIs, "ODDS"},
    {274, 2, Form::kAsIs, "CYAKJUN"},
    {276, 2, Form::kAsIs, "CYAKFUK"},
    {278, 2, Form::kAsIs, "NYUCYAK"},
    {280, 1, Form::kAsIs, "TKESIF"},
    {281, 1, Form::kAsIs, "RECNIN"},
    {282, 4, Form::kAsIs, "KTIME"},
    {286, 2, Form::kAsIs, "CYAKUS1"},
    {288, 1, Form::kAsIs, "CYAKUS2"},
    {289, 3, Form::kAsIs, "TIMESA"},
    {292, 3, Form::kAsIs, "UZENH3"},
    {295, 3, Form::kAsIs, "UKOUH3"},
    {298, 2, Form::kNumber, "TUKA1"},
    {300, 2, Form::kNumber, "TUKA2"},
    {302, 2, Form::kNumber, "TUKA3"},
    {304, 2, Form::kNumber, "TUKA4"},
    {306, 1, Form::kAsIs, "ITID4"},
    {307, 1, Form::kAsIs, "TKKFLG"},
    {308, 8, Form::kAsIs, "TKKSKYCD"},
    {316, 8, Form::kNumber, "TKNEGAHI"},
    {324, 6, Form::kAsIs, "TKBASYO"},
    {330, 2, Form::kAsIs, "TKCOURSE"},
    {332, 2, Form::kAsIs, "TKBABA"},
    {334, 6, Form::kAsIs, "TK8F"},
    {340, 6, Form::kAsIs, "TK7F"},
    {346, 6, Form::kAsIs, "TK6F"},
    {352, 6, Form::kAsIs, "TK5F"},
    {358, 6, Form::kAsIs, "TK4F"},
    {364, 6, Form::kAsIs, "TK3F"},
    {370, 6, Form::kAsIs, "TK1F"},
    {376, 1, Form::kAsIs, "TKNANBU"},
    {377, 6, Form::kAsIs, "TKASIRO"},
    {383, 1, Form::kAsIs, "TKYAJIR"},
    {384, 40, Form::kTrimNull, "TKZF"},
    {424, 8, Form::kNumber, "MKDATE"},
};
constexpr RecordLayout kResults2{"results2", 600, 424, true, kResults2Fields};
ZQB_LAYOUT(kResults2);

constexpr ActionTexts kTexts{"成績2情報処理..追加(%s)", "成績2情報処理..置換(%s)", "成績2情報処理..SKIP(%s)"};

class Results2Handler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        plan_ = row_.plan(kResults2);
        // The race's conditions, from its ZQSEI1 row.
        const std::string race_sql =
            race_read_.select(row_, {"NE",       "GA",       "HI",       "KAI",      "BASYOCD",
                                     "KAISAI",   "RACE",     "YOUBI",    "KOURYU",   "CYUTI",
                                     "IPNTOK",   "HIRSYO",   "BEBAHNCD", "BEBAHN",   "JYOHUK1",
                                     "JYOHUK2",  "NSEIGEN",  "JYONS",    "JYOKEN1",  "KUMI1",
                                     "IJYOIKA",  "JYOKEN2",  "KUMI2",    "MAEURIF",  "HASOU",
                                     "STIMER",   "STIMEO",   "TENKI",    "BABA",     "SEED",
                                     "JUKAIS",   "TOKU15",   "TOKU7",    "GRADE",    "SHIBADA",
                                     "USA",      "UTISOTO",  "COURSE",   "KYORI",    "TOSU",
                                     "TRITOS",   "PACE"}) +
            " from ZQSEI1 where RACECD=?;";
        bool ok = prepare_writes(hdbc, row_, insert_, update_, {"RACECD", "UMACD"}) &&
                  lookup_.prepare(hdbc, "select DATAFLG,MKDATE from ZQSEI2 where RACECD=? AND UMACD=?;",
                                  {race_, horse_}, true) &&
                  race_read_.prepare(hdbc, race_sql, {race_}) &&
                  sire_read_.prepare(hdbc, "select SYUBOCD from ZQHORSEFM where umacd=?;", {horse_}) &&
                  insert_new_.prepare(hdbc, row_, {"RACECD", "UMACD"});
        held_ = batch_runner_rows(hdbc);
        horses_ = batch_horse_rows(hdbc);
        if (held_) held_->file_begin();
        return ok || fail(ZQB_ERR_SQL);
    }

    void finish(bool committed) override {
        if (held_) held_->file_end(committed);
    }

    // A runner's row is nearly always new: the row is made and inserted
    // where none has its keys, and only a runner that found one is looked
    // up. A failed read of the race or the sire counts (1010) only when the
    // row is written, as when the lookup came first.
    bool record(const char* rec, int position, int count) override {
        const std::string code = race_code(rec);
        if (!is_race_code(code)) return fail(ZQB_ERR_BAD_RECORD);
        std::snprintf(race_, sizeof race_, "%s", code.c_str());
        std::snprintf(horse_, sizeof horse_, "%.7s", rec + 27);
        const int mkdate = mui(rec + kResults2.mkdate_offset, 8);

        const bool read_ok = make(rec);
        if (held_) return record_held(rec, mkdate, read_ok, position, count);
        auto decide = [&](Action* action) {
            int found = lookup_.run();
            if (found < 0) return fail(ZQB_ERR_LOOKUP);
            *action = found == 0 ? Action::kInsert : rule(lookup_.text, lookup_.number, mkdate);
            return true;
        };
        Action action;
        if (!insert_first(insert_new_, insert_, update_, read_ok, decide, &action)) return false;
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kTexts, action, race_label_results2(rec, label), position, count);
        return true;
    }

private:
    // A stored row's fate by its DATAFLG and MKDATE: a past run's row
    // (DATAFLG other than "1") is never replaced here.
    static Action rule(std::string_view flag, int stored_mkdate, int mkdate) {
        return flag == "1" && zqb_compare_mkdate(mkdate, stored_mkdate) ? Action::kReplace : Action::kSkip;
    }

    // Inside a batch: decided against the row held for the keys, else
    // against the table, and held.
    bool record_held(const char* rec, int mkdate, bool read_ok, int position, int count) {
        const HeldRows::Pending* held = held_->find(race_, horse_);
        int found = 1;
        if (!held && (found = lookup_.run()) < 0) return fail(ZQB_ERR_LOOKUP);
        const Action action = found == 0 ? Action::kInsert
                              : held     ? rule(held->flag, held->mkdate, mkdate)
                                         : rule(lookup_.text, lookup_.number, mkdate);
        if (action != Action::kSkip) {
            hold_runner_row(*held_, race_, horse_, row_, held ? held->in_db : found == 1);
            if (!read_ok) zqb_set_last_error(ZQB_ERR_LOOKUP);
        }
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kTexts, action, race_label_results2(rec, label), position, count);
        return true;
    }

    // The runner's row; false when the race's or the sire's read failed
    // (the row is still made, with what was read).
    bool make(const char* rec) {
        row_.clear();  // a race without its ZQSEI1 row keeps these empty and 0
        // The runners of a race follow one another: its row is read once.
        bool ok = race_read_.read_same(race_) >= 0;
        row_.fill(plan_, rec);
        row_.set_text(dataflg_, "1");
        row_.set_text(racecd_, race_);
        char sire[16];
        int s = held_horse_sire(horses_, horse_, true, sire, sizeof sire);
        if (s < 0) s = sire_read_.first_text(sire, sizeof sire);
        if (s < 0) ok = false;
        del_tspace(sire);
        if (s == 1 && sire[0]) row_.set_text(syubocd_, sire);
        else row_.set_null(syubocd_);
        for (int slot : {kbasyo_, bm1or2_, bm1or2time_}) row_.set_null(slot);
        row_.set_text(jpnflg_, "");
        return ok;
    }

    Row row_{"ZQSEI2"};
    const int dataflg_ = row_.find("DATAFLG"), racecd_ = row_.find("RACECD"),
              syubocd_ = row_.find("SYUBOCD"), kbasyo_ = row_.find("KBASYO"),
              bm1or2_ = row_.find("BM1OR2"), bm1or2time_ = row_.find("BM1OR2TIME"),
              jpnflg_ = row_.find("JPNFLG");
    Row::Plan plan_;
    Stmt insert_, update_;
    InsertIfAbsent insert_new_;
    char race_[16] = {};
    char horse_[16] = {};
    Lookup lookup_;
    RowReader race_read_, sire_read_;
    HeldRows* held_ = nullptr;          // the batch's runner rows, inside one
    const HeldRows* horses_ = nullptr;  // and its horse records
};

int results2_kind(SQLHDBC hdbc, const char* path, int) { return import_results2(hdbc, path); }

}  // namespace

int import_results2(SQLHDBC hdbc, const char* path) {
    Results2Handler h;
    return run_record_file(hdbc, path, {kResults2.length}, h);
}

ZQB_IMPORTER(8, 0, results2_kind);

}  // namespace tfstore
