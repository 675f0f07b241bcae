// Horse records: the horse master with its sire and dam lines and name
// lists (data kind 0), and the five past runs each record carries, written
// into the runner results (data kind 9).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "tfbase.h"
#include "zq_master.h"
#include "zq_held_rows.h"

namespace tfstore {
namespace {

constexpr Field kPastRunFields[] = {
    {0, 2, Form::kAsIs, "BASYOCD"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kAsIs, "KAI"},
    {8, 2, Form::kAsIs, "KAISAI"},
    {10, 2, Form::kAsIs, "RACE"},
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
    {74, 2, Form::kAsIs, "BEBAHNCD"},
    {76, 18, Form::kTrimNull, "BEBAHN"},
    {94, 2, Form::kAsIs, "JYOHUK1"},
    {96, 2, Form::kAsIs, "JYOHUK2"},
    {98, 1, Form::kAsIs, "NSEIGEN"},
    {99, 1, Form::kAsIs, "JYONS"},
    {100, 5, Form::kAsIs, "JYOKEN1"},
    {105, 2, Form::kAsIs, "KUMI1"},
    {107, 1, Form::kAsIs, "IJYOIKA"},
    {108, 5, Form::kAsIs, "JYOKEN2"},
    {113, 2, Form::kAsIs, "KUMI2"},
    {115, 1, Form::kAsIs, "SHIBADA"},
    {116, 1, Form::kAsIs, "USA"},
    {117, 1, Form::kAsIs, "UTISOTO"},
    {118, 1, Form::kAsIs, "COURSE"},
    {119, 4, Form::kNumber, "KYORI"},
    {123, 2, Form::kNumber, "TOSU"},
    {125, 2, Form::kNumber, "TRITOS"},
    {127, 1, Form::kAsIs, "PACE"},
    {128, 1, Form::kAsIs, "TENKI"},
    {129, 1, Form::kAsIs, "BABA"},
    {130, 1, Form::kAsIs, "SEED"},
    {131, 20, Form::kTrimNull, "KBASYO"},
    {151, 1, Form::kNumber, "WAKBAN"},
    {152, 2, Form::kNumber, "UMABAN"},
    {154, 2, Form::kNumber, "GATE"},
    {156, 2, Form::kAsIs, "UMAKICD"},
    {158, 1, Form::kAsIs, "SEIBET"},
    {159, 2, Form::kNumber, "NENREI"},
    {161, 40, Form::kTrimNull, "BANUSI"},
    {201, 20, Form::kTrimNull, "BBANUSI"},
    {241, 1, Form::kAsIs, "BLINK"},
    {242, 3, Form::kNumber, "KINRYO"},
    {245, 3, Form::kNumber, "BATAI"},
    {248, 3, Form::kAsIs, "ZOUGEN"},
    {251, 3, Form::kNumber, "SPSISU"},
    {254, 5, Form::kAsIs, "BKISYCD"},
    {259, 32, Form::kTrimNull, "KISYU"},
    {291, 8, Form::kTrimNull, "BKISYU"},
    {299, 1, Form::kAsIs, "TOUZAI"},
    {300, 2, Form::kAsIs, "KISYOZOK"},
    {302, 5, Form::kAsIs, "BKKYUSCD"},
    {307, 1, Form::kAsIs, "MINARAI"},
    {308, 1, Form::kAsIs, "KAWARIF"},
    {309, 5, Form::kAsIs, "BKYUSCD"},
    {314, 32, Form::kTrimNull, "KYUSYA"},
    {346, 8, Form::kTrimNull, "BKYUSYA"},
    {354, 2, Form::kAsIs, "KYSYOZOK"},
    {356, 1, Form::kAsIs, "RTMKMM"},
    {357, 1, Form::kAsIs, "BYOSO"},
    {358, 1, Form::kAsIs, "YOSO"},
    {359, 2, Form::kNumber, "NINKI"},
    {361, 5, Form::kAsIs, "ODDS"},
    {366, 2, Form::kAsIs, "CYAKJUN"},
    {368, 2, Form::kAsIs, "CYAKFUK"},
    {370, 2, Form::kAsIs, "NYUCYAK"},
    {372, 1, Form::kAsIs, "TKESIF"},
    {373, 1, Form::kAsIs, "RECNIN"},
    {374, 4, Form::kAsIs, "KTIME"},
    {378, 2, Form::kAsIs, "CYAKUS1"},
    {380, 1, Form::kAsIs, "CYAKUS2"},
    {381, 3, Form::kAsIs, "TIMESA"},
    {384, 3, Form::kAsIs, "UZENH3"},
    {387, 3, Form::kAsIs, "UKOUH3"},
    {390, 2, Form::kNumber, "TUKA1"},
    {392, 2, Form::kNumber, "TUKA2"},
    {394, 2, Form::kNumber, "TUKA3"},
    {396, 2, Form::kNumber, "TUKA4"},
    {398, 1, Form::kAsIs, "ITID4"},
    {399, 1, Form::kAsIs, "TKKFLG"},
    {400, 8, Form::kAsIs, "TKKSKYCD"},
    {408, 8, Form::kNumber, "TKNEGAHI"},
    {416, 6, Form::kAsIs, "TKBASYO"},
    {422, 2, Form::kAsIs, "TKCOURSE"},
    {424, 2, Form::kAsIs, "TKBABA"},
    {426, 6, Form::kAsIs, "TK8F"},
    {432, 6, Form::kAsIs, "TK7F"},
    {438, 6, Form::kAsIs, "TK6F"},
    {444, 6, Form::kAsIs, "TK5F"},
    {450, 6, Form::kAsIs, "TK4F"},
    {456, 6, Form::kAsIs, "TK3F"},
    {462, 6, Form::kAsIs, "TK1F"},
    {468, 1, Form::kAsIs, "TKNANBU"},
    {469, 6, Form::kAsIs, "TKASIRO"},
    {475, 1, Form::kAsIs, "TKYAJIR"},
    {476, 40, Form::kTrimNull, "TKZF"},
    {516, 30, Form::kTrimNull, "BM1OR2"},
    {546, 4, Form::kTrimNull, "BM1OR2TIME"},
};
constexpr RecordLayout kPastRun{"pastrun", 590, -1, false, kPastRunFields};

constexpr Field kHorseFields[] = {
    {0, 7, Form::kAsIs, "UMACD"},
    {7, 30, Form::kTrim, "KBAMEI"},
    {37, 40, Form::kTrimNull, "OLDBAMEI"},
    {77, 8, Form::kNumber, "SEINEN"},
    {85, 2, Form::kAsIs, "KEIROCD"},
    {87, 2, Form::kAsIs, "BKESYCD"},
    {89, 3, Form::kAsIs, "SANTICD"},
    {92, 2, Form::kAsIs, "UMAKICD"},
    {94, 1, Form::kAsIs, "SEIBET"},
    {95, 2, Form::kNumber, "NENREI"},
    {97, 7, Form::kAsIs, "SYUBOCD"},
    {104, 34, Form::kTrimNull, "FNAME"},
    {138, 7, Form::kAsIs, "MCODE"},
    {145, 34, Form::kTrimNull, "MNAME"},
    {179, 7, Form::kAsIs, "MFCODE"},
    {186, 34, Form::kTrimNull, "MFNAME"},
    {220, 7, Form::kAsIs, "MMCODE"},
    {227, 34, Form::kTrimNull, "MMNAME"},
    {343, 40, Form::kTrimNull, "BANUSI"},
    {383, 20, Form::kTrimNull, "BBANUSI"},
    {423, 40, Form::kTrimNull, "SEISAN"},
    {463, 20, Form::kTrimNull, "BSEISAN"},
    {488, 5, Form::kAsIs, "BKYUSCD"},
    {493, 32, Form::kTrimNull, "KYUSYA"},
    {525, 8, Form::kTrimNull, "BKYUSYA"},
    {533, 2, Form::kAsIs, "KYSYOZOK"},
    {535, 1, Form::kAsIs, "RTMKMM"},
    {536, 8, Form::kTrimNull, "KKYUSYA"},
    {544, 1, Form::kAsIs, "MASYOF"},
    {545, 8, Form::kNumber, "MNEGAHI"},
    {553, 6, Form::kAsIs, "JIYUU"},
    {559, 10, Form::kTrimNull, "IKISAKI"},
    {569, 7, Form::kNumber, "SYOKIN"},
    {576, 3, Form::kNumber, "SYOKIN3"},
    {579, 7, Form::kNumber, "SSYOKIN"},
    {586, 3, Form::kNumber, "SSYOKIN3"},
    {589, 7, Form::kNumber, "HSYOKIN"},
    {596, 3, Form::kNumber, "HSYOKIN3"},
    {599, 7, Form::kNumber, "HSSYOKIN"},
    {606, 3, Form::kNumber, "HSSYOKIN3"},
    {609, 7, Form::kNumber, "HUKASYO"},
    {616, 3, Form::kNumber, "HUKASYO3"},
    {619, 1, Form::kAsIs, "TKYO"},
    {620, 1, Form::kAsIs, "OMOKOU"},
    {621, 1, Form::kAsIs, "DAKOU"},
    {622, 1, Form::kAsIs, "HOMOKOU"},
    {623, 1, Form::kAsIs, "HDKOU"},
    {624, 8, Form::kNumber, "MKDATE"},
    {632, 3, Form::kNumber, "STOTAL1"},
    {635, 3, Form::kNumber, "STOTAL2"},
    {638, 3, Form::kNumber, "STOTAL3"},
    {641, 3, Form::kNumber, "STOTAL4"},
    {644, 12, Form::kAsIs, "MARUTIT"},
    {656, 8, Form::kAsIs, "KORYUT"},
    {664, 2, Form::kNumber, "TNIGE"},
    {666, 2, Form::kNumber, "TSENKO"},
    {668, 2, Form::kNumber, "TSASI"},
    {670, 2, Form::kNumber, "TOIKOM"},
    {672, 8, Form::kAsIs, "SRTOTAL"},
    {680, 8, Form::kAsIs, "SLTOTAL"},
    {688, 8, Form::kAsIs, "DRTOTAL"},
    {696, 8, Form::kAsIs, "DLTOTAL"},
    {704, 8, Form::kAsIs, "TTOTAL"},
    {712, 8, Form::kAsIs, "HTOTAL"},
    {720, 8, Form::kAsIs, "SRYO"},
    {728, 8, Form::kAsIs, "SYAYA"},
    {736, 8, Form::kAsIs, "SOMO"},
    {744, 8, Form::kAsIs, "SHURYO"},
    {752, 8, Form::kAsIs, "DRYO"},
    {760, 8, Form::kAsIs, "DYAYA"},
    {768, 8, Form::kAsIs, "DOMO"},
    {776, 8, Form::kAsIs, "DHURYO"},
    {784, 8, Form::kAsIs, "HRYO"},
    {792, 8, Form::kAsIs, "HYAYA"},
    {800, 8, Form::kAsIs, "HOMO"},
    {808, 8, Form::kAsIs, "HHURYO"},
    {816, 8, Form::kAsIs, "SK10"},
    {824, 8, Form::kAsIs, "SK12"},
    {832, 8, Form::kAsIs, "SK14"},
    {840, 8, Form::kAsIs, "SK16"},
    {848, 8, Form::kAsIs, "SK18"},
    {856, 8, Form::kAsIs, "SK20"},
    {864, 8, Form::kAsIs, "SK22"},
    {872, 8, Form::kAsIs, "SK36"},
    {880, 8, Form::kAsIs, "DK10"},
    {888, 8, Form::kAsIs, "DK12"},
    {896, 8, Form::kAsIs, "DK14"},
    {904, 8, Form::kAsIs, "DK16"},
    {912, 8, Form::kAsIs, "DK18"},
    {920, 8, Form::kAsIs, "DK20"},
    {928, 8, Form::kAsIs, "DK22"},
    {936, 8, Form::kAsIs, "DK36"},
};
constexpr Block kHorseBlocks[] = {{"pastrun", 1064, 590, 5, &kPastRun}};
constexpr RecordLayout kHorse{"horse", 5166, 624, true, kHorseFields, kHorseBlocks};

ZQB_LAYOUT(kHorse);
// The master's fields end before the past runs.
constexpr std::size_t kHorseMasterBytes = 944;
static_assert(kHorseFields[std::size(kHorseFields) - 1].offset + kHorseFields[std::size(kHorseFields) - 1].width ==
              kHorseMasterBytes);
ZQB_LAYOUT(kPastRun);

constexpr ActionTexts kHorseTexts{"競走馬情報処理..追加(%s)", "競走馬情報処理..置換(%s)",
                                  "競走馬情報処理..SKIP(%s)"};
constexpr ActionTexts kPastRunTexts{"過去5走情報処理..追加(%s)", "過去5走情報処理..置換(%s)",
                                    "過去5走情報処理..SKIP(%s)"};

// The field's text, trimmed or as it stands.
std::string field_text(const char* rec, const Field* f, bool trim) {
    char buf[128];
    buf2str(buf, rec + f->offset, f->width);
    if (trim) del_tspace(buf);
    return buf;
}

class HorseHandler : public MasterHandler {
public:
    HorseHandler() : MasterHandler(kHorse, "ZQHORSE", "UMACD", kHorseTexts, 7, 30, "MCODE") {}

protected:
    bool prepare_more(SQLHDBC hdbc) override {
        fm_plan_ = fm_.plan(kHorse, true);  // empty names are empty texts here
        held_ = batch_horse_rows(hdbc);
        if (held_) held_->file_begin();
        return prepare_writes(hdbc, fm_, fm_insert_, fm_update_, {"UMACD"}) && dams_.prepare(hdbc) &&
               owners_.prepare(hdbc) && breeders_.prepare(hdbc);
    }

    // Inside a batch the record's master fields are held, and both rows
    // are made from them when it commits (write_horse_rows).
    void keep(const char* rec, HeldRows::Pending& p) override { p.values.assign(rec, kHorseMasterBytes); }

    // The parents' row goes with the master row: made from the held fields
    // inside a batch (its sire code kept for the readers), else written as
    // it was. The name lists are written either way.
    bool after_write(const char* rec, bool inserted) override {
        fm_.clear();
        fm_.fill(fm_plan_, rec);
        if (held_now_) {
            held_now_->sire_null = fm_.is_null(fm_sire_);
            if (!held_now_->sire_null) held_now_->sire = fm_.text(fm_sire_);
        } else if (!write_action(inserted ? Action::kInsert : Action::kReplace, fm_insert_, fm_update_)) return false;
        dams_.row().clear();
        dams_.row().set_text(0, field_text(rec, mcode_, false));
        dams_.row().set_text(1, field_text(rec, mname_, true));
        owners_.row().clear();
        owners_.row().set_text(0, field_text(rec, banusi_, true));
        breeders_.row().clear();
        breeders_.row().set_text(0, field_text(rec, seisan_, true));
        return dams_.add() && owners_.add() && breeders_.add();
    }

private:
    Row fm_{"ZQHORSEFM"};
    const int fm_sire_ = fm_.find("SYUBOCD");
    Row::Plan fm_plan_;
    Stmt fm_insert_, fm_update_;
    ListAdder dams_{"ZQHMLIST", {"UMACD", "BAMEI"}};
    ListAdder owners_{"ZQBANUSILIST", {"BANUSI"}};
    ListAdder breeders_{"ZQSEISANLIST", {"SEISAN"}};
    const Field* mcode_ = find_field(kHorse, "MCODE");
    const Field* mname_ = find_field(kHorse, "MNAME");
    const Field* banusi_ = find_field(kHorse, "BANUSI");
    const Field* seisan_ = find_field(kHorse, "SEISAN");
};

// A past run's runner row is made from its block and the head of the horse
// record (the code, name and sire, all in its first kHeadBytes bytes).
constexpr std::size_t kHeadBytes = 104;
constexpr std::size_t kRunBytes = 590;

// The slots of a ZQSEI2 row that a past run sets beside its block's fields.
struct PastRunShape {
    Row row{"ZQSEI2"};
    Row::Plan plan = row.plan(kPastRun);
    int dataflg = row.find("DATAFLG"), racecd = row.find("RACECD"), umacd = row.find("UMACD"),
        kbamei = row.find("KBAMEI"), syubocd = row.find("SYUBOCD"), mkdate = row.find("MKDATE"),
        jpnflg = row.find("JPNFLG");
    const Field* kbamei_field = find_field(kHorse, "KBAMEI");
    const Field* syubocd_field = find_field(kHorse, "SYUBOCD");
};
const PastRunShape& past_run_shape() {
    static const PastRunShape shape;
    return shape;
}

// The race code of a past run's block; empty where the block holds no run.
void past_run_race(const char* run, char (&racecd)[13]) {
    std::memcpy(racecd, run, 2);
    std::memcpy(racecd + 2, run + 12, 8);
    std::memcpy(racecd + 10, run + 10, 2);
    racecd[12] = '\0';
    del_tspace(racecd);
}

// row (a ZQSEI2 row) made from a past run's block, head the horse record's.
void fill_past_run(Row& row, const char* head, const char* run, int mkdate) {
    const PastRunShape& s = past_run_shape();
    char racecd[13];
    past_run_race(run, racecd);
    row.clear();
    row.fill(s.plan, run);
    row.set_text(s.dataflg, "0");
    row.set_text(s.racecd, racecd);
    row.set_text(s.umacd, std::string_view(head, 7));
    std::string name = field_text(head, s.kbamei_field, true);
    if (name.empty()) row.set_null(s.kbamei);
    else row.set_text(s.kbamei, name);
    row.set_text(s.syubocd, field_text(head, s.syubocd_field, false));
    row.set_int(s.mkdate, mkdate);
    row.set_text(s.jpnflg, "");
}

// A held past run keeps its block and the record's head, and is made at
// the commit: a horse runs on and the same row is held again and again,
// so only the last one is ever filled.
void make_held_past_run(Row& row, const HeldRows::Pending& p) {
    fill_past_run(row, p.values.data() + kRunBytes, p.values.data(), p.mkdate);
}

// Past runs become runner rows with DATAFLG "0". Against a stored row: a
// results row ("1") is always replaced, an empty or past-run ("0") flag
// follows the MKDATE rule, any other flag is left alone.
class PastRunHandler : public RecordHandler {
public:
    // A replaced row nearly always keeps its date, sire, jockey and stable
    // (the run is the one results 2 wrote). The update therefore writes the
    // other columns, which no index holds, and a second one writes those
    // four only where one differs, so an unchanged row's index entries are
    // never taken out and put back. The row ends as one full update would
    // leave it. The first update tried asks also that the four be the
    // stored ones, so that the second is left out where it would change
    // nothing.
    bool prepare(SQLHDBC hdbc) override {
        bool ok = insert_.prepare(hdbc, row_.insert_sql()) && row_.bind_all(insert_) &&
                  prepare_runner_replace(hdbc, row_, update_, indexed_) &&
                  lookup_.prepare(hdbc, "select DATAFLG,MKDATE from ZQSEI2 where RACECD=? AND UMACD=?;",
                                  row_, {"RACECD", "UMACD"}, true) &&
                  replace_.prepare(hdbc, row_, {"RACECD", "UMACD"},
                                    {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"}, replaced_unasked_) &&
                  replace_same_.prepare(hdbc, row_, {"RACECD", "UMACD"},
                                        {"NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"},
                                        replaced_unasked_ +
                                            " AND NEGAHI IS ? AND SYUBOCD IS ? AND BKISYCD IS ? AND BKYUSCD IS ?",
                                        {"MKDATE", "NEGAHI", "SYUBOCD", "BKISYCD", "BKYUSCD"});
        held_ = batch_runner_rows(hdbc);
        if (held_) held_->file_begin();
        return ok || fail(ZQB_ERR_SQL);
    }

    void finish(bool committed) override {
        if (held_) held_->file_end(committed);
    }

    bool record(const char* rec, int position, int count) override {
        const Block& b = kHorseBlocks[0];
        const int mkdate = mui(rec + kHorse.mkdate_offset, 8);
        for (int n = 0; n < b.count; ++n) {
            const char* run = rec + b.offset + b.stride * n;
            char racecd[13];
            past_run_race(run, racecd);
            if (!racecd[0]) continue;  // no run in this block

            if (held_) {
                if (!hold(mkdate, racecd, rec, run, n, position, count)) return false;
                continue;
            }
            fill_past_run(row_, rec, run, mkdate);
            // Nearly every run replaces a row that results 2 or an older
            // past run wrote, with the same four indexed values: that
            // update goes first, then the one that leaves them to the
            // second, and only a run neither replaced is looked up.
            int replaced = replace_same_.run();
            const bool indexed_same = replaced == 1;
            if (replaced == 0) replaced = replace_.run();
            if (replaced < 0) return false;
            Action action = Action::kReplace;
            if (replaced == 0) {
                int found = lookup_.run();
                if (found < 0) return fail(ZQB_ERR_LOOKUP);
                action = found == 0 ? Action::kInsert : rule(lookup_.text, lookup_.number, mkdate);
                if (!write_action(action, insert_, update_)) return false;
            }
            if (action == Action::kReplace && !indexed_same && !indexed_.execute()) return fail(ZQB_ERR_UPDATE);
            char label[ZQB_RACE_LABEL_SIZE];
            report_action(kPastRunTexts, action, race_label_pastrun(rec, n, label), position, count);
        }
        return true;
    }

private:
    // A stored row's fate by its DATAFLG and MKDATE: a results row is
    // replaced, an empty or past-run flag follows the MKDATE rule, any
    // other flag is left alone.
    static Action rule(std::string_view flag, int stored_mkdate, int mkdate) {
        if (flag.empty() || flag == "0") return zqb_compare_mkdate(mkdate, stored_mkdate) ? Action::kReplace : Action::kSkip;
        return flag == "1" ? Action::kReplace : Action::kSkip;
    }

    // Inside a batch: decided against the row held for the keys, else
    // against the table, by the same rule, and held.
    bool hold(int mkdate, const char* racecd, const char* rec, const char* run, int n, int position, int count) {
        const std::string_view horse(rec, 7);
        const HeldRows::Pending* held = held_->find(racecd, horse);
        int found = 1;
        if (!held) {
            // The lookup reads only the keys.
            row_.set_text(racecd_, racecd);
            row_.set_text(umacd_, horse);
            if ((found = lookup_.run()) < 0) return fail(ZQB_ERR_LOOKUP);
        }
        const Action action = found == 0 ? Action::kInsert
                              : held     ? rule(held->flag, held->mkdate, mkdate)
                                         : rule(lookup_.text, lookup_.number, mkdate);
        if (action != Action::kSkip) {
            const bool in_db = held ? held->in_db : found == 1;
            HeldRows::Pending& p = held_->put(racecd, horse);
            p.in_db = in_db;
            p.flag = "0";
            p.mkdate = mkdate;
            p.make = make_held_past_run;
            p.values.append(run, kRunBytes);
            p.values.append(rec, kHeadBytes);
        }
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kPastRunTexts, action, race_label_pastrun(rec, n, label), position, count);
        return true;
    }

    // The flags and dates below which the rule replaces without asking: a
    // results row, or an empty or past-run flag with an older MKDATE.
    const std::string replaced_unasked_ =
        std::string("(DATAFLG='1' OR ((DATAFLG IS NULL OR DATAFLG IN ('','0')) AND ") + kStoredOlder + "))";
    Row row_{"ZQSEI2"};
    Stmt insert_, update_, indexed_;
    UpdateIf replace_same_, replace_;
    Lookup lookup_;
    HeldRows* held_ = nullptr;  // the batch's, inside one
    const int racecd_ = row_.find("RACECD"), umacd_ = row_.find("UMACD");
};

// The rows of a held horse record, made from its master fields as the
// handler makes them.
struct HorseShape {
    Row horse{"ZQHORSE"}, parents{"ZQHORSEFM"};
    Row::Plan horse_plan = horse.plan(kHorse), parents_plan = parents.plan(kHorse, true);
    int sire = horse.find("SYUBOCD");

    void make(const HeldRows::Pending& p) {
        horse.clear();
        horse.fill(horse_plan, p.values.data());
        parents.clear();
        parents.fill(parents_plan, p.values.data());
    }
};

int horse_kind(SQLHDBC hdbc, const char* path, int kind) { return import_horse(hdbc, path, kind == 9); }

}  // namespace

int import_horse(SQLHDBC hdbc, const char* path, int past_runs) {
    if (past_runs) {
        PastRunHandler h;
        return run_record_file(hdbc, path, {kHorse.length}, h);
    }
    HorseHandler h;
    return run_record_file(hdbc, path, {kHorse.length}, h);
}

// A stored master row keeps its dam (the indexed column) nearly always: it
// is updated without it, and the dam only where it differs, so the index
// entry stays in place.
bool write_horse_rows(SQLHDBC hdbc, const std::vector<const HeldRows::Pending*>& rows) {
    HorseShape s;
    Stmt insert, update, dam, fm_insert, fm_update;
    if (!(insert.prepare(hdbc, s.horse.insert_sql()) && s.horse.bind_all(insert) &&
          update.prepare(hdbc, s.horse.update_sql({"UMACD"}, {"MCODE"})) &&
          s.horse.bind_update(update, {"UMACD"}, {"MCODE"}) &&
          dam.prepare(hdbc, "Update ZQHORSE set MCODE=? where UMACD=? AND MCODE IS NOT ?;") &&
          s.horse.bind_some(dam, {"MCODE", "UMACD", "MCODE"}) &&
          prepare_writes(hdbc, s.parents, fm_insert, fm_update, {"UMACD"})))
        return fail(ZQB_ERR_SQL);
    for (const HeldRows::Pending* p : rows) {
        s.make(*p);
        if (!p->in_db) {
            if (!insert.execute() || !fm_insert.execute()) return fail(ZQB_ERR_INSERT);
        } else if (!update.execute() || !dam.execute() || !fm_update.execute()) {
            return fail(ZQB_ERR_UPDATE);
        }
    }
    return true;
}

int held_horse_sire(const HeldRows* horses, std::string_view umacd, bool parents_row, char* buf, int size) {
    const HeldRows::Pending* p = horses ? horses->find({}, umacd) : nullptr;
    if (!p) return -1;
    if (size > 0) buf[0] = '\0';
    std::string_view sire = p->sire;
    bool null = p->sire_null;
    if (!parents_row) {
        // The master row's code, as it will be written (the specials and
        // the prediction feeder ask, seldom).
        thread_local HorseShape s;
        s.make(*p);
        null = s.horse.is_null(s.sire);
        sire = s.horse.text(s.sire);
    }
    if (null) return 0;
    if (size > 0) {
        const std::size_t n = std::min(sire.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buf, sire.data(), n);
        buf[n] = '\0';
    }
    return 1;
}

ZQB_IMPORTER(0, 0, horse_kind);
ZQB_IMPORTER(9, 0, horse_kind);

}  // namespace tfstore
