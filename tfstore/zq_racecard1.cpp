// Race card 1 (data kind 5): one record per race to be run, into ZQDEN1;
// every race registered for the first time is counted in the calendar and
// the year range.
#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {
namespace {

// Reference blocks: date, time, horse, weight and jockey (CR has no place).
constexpr Field kReferenceFields[] = {
    {0, 8, Form::kNumber, "NEGAHI"}, {8, 4, Form::kTrimNull, "TIME"},
    {12, 30, Form::kTrimNull, "KBAMEI"}, {42, 3, Form::kNumber, "KINRYO"},
    {45, 8, Form::kTrimNull, "KISYU"}, {53, 2, Form::kAsIs, "BASYOCD"},
};
// The length 55 is where the last field ends, 53 + 2. The block has no MKDATE of its own, hence
// the -1.
constexpr RecordLayout kReference{"racecard1_reference", 55, -1, false, kReferenceFields};
// Takes the first five fields and so stops after KISYU, at 45 + 8 = 53. The 5 must follow if a
// field is added ahead of BASYOCD.
constexpr RecordLayout kReferenceCr{"racecard1_reference_cr", 53, -1, false,
                                    std::span<const Field>(kReferenceFields, 5)};
// The blocks lie end to end: 114 + 53 = 167, 167 + 55 = 222, and 222 + 55 = 277, where SHOKIN1
// begins. A changed length moves everything behind it.
constexpr Block kRaceCard1Blocks[] = {
    {"CR", 114, 53, 1, &kReferenceCr},
    {"KR", 167, 55, 1, &kReference},
    {"RR", 222, 55, 1, &kReference},
};

// The eight bytes at 12 are listed twice, once whole as information and once in parts for the
// columns: 20240225 gives NE 2024, GA 02 and HI 25. The gap from 114 to 277 belongs to the
// reference blocks.
constexpr Field kRaceCard1Fields[] = {
    {0, 2, Form::kAsIs, "BASYOCD"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kAsIs, "KAI"},
    {8, 2, Form::kAsIs, "KAISAI"},
    {10, 2, Form::kAsIs, "RACE"},
    {12, 8, Form::kInfo, "date"},
    {12, 4, Form::kNumber, "NE"},
    {16, 2, Form::kNumber, "GA"},
    {18, 2, Form::kNumber, "HI"},
    {20, 2, Form::kAsIs, "YOUBI"},
    {22, 1, Form::kAsIs, "CYUTI"},
    {23, 1, Form::kAsIs, "IPNTOK"},
    {24, 1, Form::kAsIs, "HIRSYO"},
    {25, 3, Form::kNumber, "JUKAIS"},
    {28, 30, Form::kTrimNull, "TOKU15"},
    {58, 14, Form::kTrimNull, "TOKU7"},
    {72, 1, Form::kAsIs, "GRADE"},
    {73, 1, Form::kAsIs, "JPNFLG"},
    {74, 2, Form::kAsIs, "BEBAHNCD"},
    {76, 18, Form::kTrimNull, "BEBAHN"},
    {94, 2, Form::kAsIs, "JYOHUK1"},
    {96, 2, Form::kAsIs, "JYOHUK2"},
    {98, 1, Form::kAsIs, "NSEIGEN"},
    {99, 1, Form::kAsIs, "JYONS"},
    {100, 5, Form::kAsIs, "JYOKEN1"},
    {105, 1, Form::kAsIs, "SHIBADA"},
    {106, 1, Form::kAsIs, "USA"},
    {107, 1, Form::kAsIs, "UTISOTO"},
    {108, 1, Form::kAsIs, "COURSE"},
    {109, 4, Form::kNumber, "KYORI"},
    {113, 1, Form::kAsIs, "CRECFLG"},
    {277, 9, Form::kNumber, "SHOKIN1"},
    {286, 9, Form::kNumber, "SHOKIN2"},
    {295, 9, Form::kNumber, "SHOKIN3"},
    {304, 9, Form::kNumber, "SHOKIN4"},
    {313, 9, Form::kNumber, "SHOKIN5"},
    {322, 9, Form::kNumber, "HUKASYO"},
    {331, 1, Form::kAsIs, "MAEURIF"},
    {332, 5, Form::kAsIs, "HASOU"},
    {337, 2, Form::kNumber, "TOSU"},
    {339, 2, Form::kNumber, "TRITOS"},
    {341, 4, Form::kAsIs, "STIMER"},
    {345, 4, Form::kAsIs, "STIMEO"},
    {349, 1, Form::kAsIs, "PACE"},
    {350, 8, Form::kInfo, "tanpyo"},
    {358, 48, Form::kInfo, "tenkai"},
    {406, 12, Form::kInfo, "yosou2"},
    {418, 8, Form::kNumber, "MKDATE"},
};
// The 418 repeats the offset of the MKDATE field, and record reads the date through it, so the two
// must change together. The fields end at 426, well short of the 848 bytes of a record.
constexpr RecordLayout kRaceCard1{"racecard1", 848, 418, true, kRaceCard1Fields, kRaceCard1Blocks};

ZQB_LAYOUT(kReference);
ZQB_LAYOUT(kReferenceCr);
ZQB_LAYOUT(kRaceCard1);

constexpr ActionTexts kTexts{"出馬1情報処理..追加(%s)", "出馬1情報処理..置換(%s)", "出馬1情報処理..SKIP(%s)"};

// Takes one race at a time: the key is built, the stored MKDATE looked up, and the action chosen
// from the two dates. Unless that is a skip, the row is filled by the plan and written. Skipped
// races are still reported and count as success; false comes only from a failed lookup or write.
class RaceCard1Handler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        plan_ = row_.plan(kRaceCard1);
        // Each block occurs once, so its offset serves as the base without the stride. CR with
        // KINRYO at 42 gives CRKINRYO at 114 + 42 = 156.
        for (const Block& b : kRaceCard1Blocks) plan_block(row_, *b.layout, b.offset, b.name, "", plan_);
        bool ok = prepare_writes(hdbc, row_, insert_, update_, {"RACECD"}) &&
                  lookup_.prepare(hdbc, "select MKDATE from ZQDEN1 where RACECD=?;", {key_});
        if (!ok) return fail(ZQB_ERR_SQL);
        counters_.prepare(hdbc);  // uncounted races never fail the file
        return true;
    }

    bool record(const char* rec, int position, int count) override {
        std::string code = race_code(rec);
        // The lookup is bound to key_, so the code must be in it before decide_by_mkdate runs.
        // Place 05, date 20240225 and race 11 give 052024022511.
        std::snprintf(key_, sizeof key_, "%s", code.c_str());
        Action action;
        if (!decide_by_mkdate(lookup_, mui(rec + kRaceCard1.mkdate_offset, 8), &action)) return false;
        if (action != Action::kSkip) {
            // The row is shared by all records of the file; cleared, it carries nothing over from
            // the race before.
            row_.clear();
            row_.fill(plan_, rec);
            // RACECD is put together from three parts of the head and is no field of the layout,
            // so the plan does not fill it.
            row_.set_text(row_.find("RACECD"), code);
            if (!write_action(action, insert_, update_)) return false;
        }
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kTexts, action, race_label(rec, label), position, count);
        // Counted only after a successful insert: a race that is replaced or skipped was there
        // before and would be counted twice.
        if (action == Action::kInsert) counters_.count(rec);
        report_race_head(rec);
        return true;
    }

private:
    Row row_{"ZQDEN1"};
    Row::Plan plan_;
    Stmt insert_, update_;
    char key_[16] = {};
    Lookup lookup_;
    RaceCounters counters_{Counter::kRaceCards};
};

int racecard1_kind(SQLHDBC hdbc, const char* path, int) { return import_racecard1(hdbc, path); }

}  // namespace

int import_racecard1(SQLHDBC hdbc, const char* path) {
    RaceCard1Handler h;
    return run_record_file(hdbc, path, {kRaceCard1.length}, h);
}

ZQB_IMPORTER(5, 0, racecard1_kind);

}  // namespace tfstore
