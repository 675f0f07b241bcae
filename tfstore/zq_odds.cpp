// Odds (data kinds 7 and 10): one record per race, predicted odds into
// ZQYODDS and final odds into ZQKODDS; the two differ only in table and
// progress texts.
#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {
namespace {

// Stores each odds record as one row per race, which is inserted, replaced or skipped according to
// its make date. The table here maps byte ranges of a record to column names; prepare() turns it
// into a plan, and record() uses that plan to fill the row. prepare() has to succeed before the
// first record(), because the plan, both write statements and the lookup come from it. Both kinds
// reach import_odds through odds_kind, and each call builds its own handler, so no state passes
// from one file to the next.
constexpr Field kOddsFields[] = {
    {0, 2, Form::kInfo, "place"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kInfo, "kai"},
    {8, 2, Form::kInfo, "nichi"},
    {10, 2, Form::kInfo, "race"},
    {12, 8, Form::kInfo, "date"},
    {73, 1, Form::kAsIs, "JPNFLG"},
    {105, 1, Form::kAsIs, "YMFLG"},
    {106, 4, Form::kAsIs, "MTIME"},
    {110, 2, Form::kNumber, "TOSU"},
    {114, 8, Form::kNumber, "MKDATE"},
    // Win odds of horses 1-18 and bracket quinella of the 36 pairs, 5 each.
    {161, 90, Form::kAsIs, "TAN"},
    {251, 180, Form::kAsIs, "WAKU"},
    // Quinella of horse n with every higher number, 7 each.
    {431, 119, Form::kAsIs, "UMA01"},
    {550, 112, Form::kAsIs, "UMA02"},
    {662, 105, Form::kAsIs, "UMA03"},
    {767, 98, Form::kAsIs, "UMA04"},
    {865, 91, Form::kAsIs, "UMA05"},
    {956, 84, Form::kAsIs, "UMA06"},
    {1040, 77, Form::kAsIs, "UMA07"},
    {1117, 70, Form::kAsIs, "UMA08"},
    {1187, 63, Form::kAsIs, "UMA09"},
    {1250, 56, Form::kAsIs, "UMA10"},
    {1306, 49, Form::kAsIs, "UMA11"},
    {1355, 42, Form::kAsIs, "UMA12"},
    {1397, 35, Form::kAsIs, "UMA13"},
    {1432, 28, Form::kAsIs, "UMA14"},
    {1460, 21, Form::kAsIs, "UMA15"},
    {1481, 14, Form::kAsIs, "UMA16"},
    {1495, 7, Form::kAsIs, "UMA17"},
};
constexpr RecordLayout kOdds{"odds", 1504, 114, true, kOddsFields};
ZQB_LAYOUT(kOdds);

constexpr ActionTexts kPredictedTexts{"予想オッズ情報処理..追加(%s)", "予想オッズ情報処理..置換(%s)",
                                      "予想オッズ情報処理..SKIP(%s)"};
constexpr ActionTexts kFinalTexts{"確定オッズ情報処理..追加(%s)", "確定オッズ情報処理..置換(%s)",
                                  "確定オッズ情報処理..SKIP(%s)"};

class OddsHandler : public RecordHandler {
public:
    // Only kind 10 selects the final odds; any other value falls to the predicted table and texts.
    // texts_ refers to one of two namespace constants, so it stays valid for the handler's whole
    // life.
    explicit OddsHandler(int kind)
        : row_(kind == 10 ? "ZQKODDS" : "ZQYODDS",
               {"RACECD", "YMFLG", "MTIME", "TOSU", "TAN", "WAKU", "UMA01", "UMA02", "UMA03",
                "UMA04", "UMA05", "UMA06", "UMA07", "UMA08", "UMA09", "UMA10", "UMA11", "UMA12",
                "UMA13", "UMA14", "UMA15", "UMA16", "UMA17", "MKDATE", "JPNFLG"}),
          texts_(kind == 10 ? kFinalTexts : kPredictedTexts) {}

    bool prepare(SQLHDBC hdbc) override {
        plan_ = row_.plan(kOdds);
        // The lookup is given key_ itself, so record() must put the race code into that buffer
        // before the lookup runs.
        bool ok = prepare_writes(hdbc, row_, insert_, update_, {"RACECD"}) &&
                  lookup_.prepare(hdbc, "select MKDATE from " + row_.table() + " where RACECD=?;", {key_});
        return ok || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override {
        std::string code = race_code(rec);
        std::snprintf(key_, sizeof key_, "%s", code.c_str());
        Action action;
        if (!decide_by_mkdate(lookup_, mui(rec + kOdds.mkdate_offset, 8), &action)) return false;
        if (action != Action::kSkip) {
            // One Row serves every record, so it is emptied first. The layout has no RACECD field:
            // the code is built by race_code() and set separately after the fill, for the insert
            // as well as for the update's where clause.
            row_.clear();
            row_.fill(plan_, rec);
            row_.set_text(row_.find("RACECD"), code);
            if (!(action == Action::kInsert ? insert_ : update_).execute()) return fail(ZQB_ERR_SQL);
        }
        char label[ZQB_RACE_LABEL_SIZE];
        // Skipped records are reported too, so the progress position still advances.
        report_action(texts_, action, race_label_odds(rec, label), position, count);
        report_race_head(rec);
        return true;
    }

private:
    Row row_;
    const ActionTexts& texts_;
    Row::Plan plan_;
    Stmt insert_, update_;
    char key_[16] = {};
    Lookup lookup_;
};

int odds_kind(SQLHDBC hdbc, const char* path, int kind) { return import_odds(hdbc, path, kind); }

}  // namespace

int import_odds(SQLHDBC hdbc, const char* path, int kind) {
    OddsHandler h(kind);
    return run_record_file(hdbc, path, {kOdds.length}, h);
}

ZQB_IMPORTER(7, 0, odds_kind);
ZQB_IMPORTER(10, 0, odds_kind);

}  // namespace tfstore
