// Race card 2 (data kind 12): one record per runner of a race to be run,
// into ZQDEN2 with three training blocks and the horse's sire from
// ZQHORSEFM.
#include "tfbase.h"
#include "zq_held_rows.h"
#include "zq_race.h"

namespace tfstore {
namespace {

// One training run; its columns end in the block's number (TKZF1).
constexpr Field kTrainingFields[] = {ZQB_TRAINING(0, "")};
constexpr RecordLayout kTraining{"racecard2_training", 117, -1, false, kTrainingFields};
// Three runs of 117 bytes start at 256, 373 and 490 and end at 607, where TKAF begins.
constexpr Block kRaceCard2Blocks[] = {{"training", 256, 117, 3, &kTraining}};

constexpr Field kRaceCard2Fields[] = {
    {0, 2, Form::kInfo, "place"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kInfo, "kai"},
    {8, 2, Form::kInfo, "nichi"},
    {10, 2, Form::kInfo, "race"},
    {12, 8, Form::kInfo, "date"},
    {22, 1, Form::kNumber, "WAKBAN"},
    {23, 2, Form::kNumber, "UMABAN"},
    ZQB_RUNNER_ENTRY,
    {255, 1, Form::kInfo, "yosou2"},
    {607, 1, Form::kSqueeze, "TKAF"},
    {608, 86, Form::kTrimNull, "TKA"},
    {694, 24, Form::kInfo, "tanpyo"},
    {718, 9, Form::kInfo, "honsu"},
    {727, 8, Form::kNumber, "MKDATE"},
    {739, 3, Form::kAsIs, "RATING"},
    {742, 25, Form::kInfo, "spindex"},
    {767, 16, Form::kInfo, "rote"},
    {783, 60, Form::kInfo, "kyuyo"},
    {843, 12, Form::kInfo, "bbsei"},
};
// As the date is read through the 727 given here, it must stay equal to the offset of the MKDATE
// field. The last field ends at 855 of the 1000 bytes.
constexpr RecordLayout kRaceCard2{"racecard2", 1000, 727, true, kRaceCard2Fields, kRaceCard2Blocks};

ZQB_LAYOUT(kTraining);
ZQB_LAYOUT(kRaceCard2);

constexpr ActionTexts kTexts{"出馬2情報処理..追加(%s)", "出馬2情報処理..置換(%s)", "出馬2情報処理..SKIP(%s)"};

// Makes each runner's row before knowing whether it is needed, then lets insert_first settle
// between insert, replace and skip. Lookups and writes share the buffers race_ and horse_, which
// are bound once in prepare and refilled for each record. The sire comes from the batch's held
// horse rows where they can answer, otherwise from ZQHORSEFM.
class RaceCard2Handler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        plan_ = row_.plan(kRaceCard2);
        const Block& b = kRaceCard2Blocks[0];
        for (int n = 0; n < b.count; ++n)
            plan_block(row_, *b.layout, b.offset + b.stride * n, "", std::to_string(n + 1).c_str(), plan_);
        bool ok = prepare_writes(hdbc, row_, insert_, update_, {"RACECD", "UMACD"}) &&
                  lookup_.prepare(hdbc, "select MKDATE from ZQDEN2 where RACECD=? and UMACD=?;",
                                  {race_, horse_}) &&
                  sire_read_.prepare(hdbc, "select SYUBOCD from ZQHORSEFM where umacd=?;", {horse_}) &&
                  insert_new_.prepare(hdbc, row_, {"RACECD", "UMACD"});
        horses_ = batch_horse_rows(hdbc);
        return ok || fail(ZQB_ERR_SQL);
    }

    // A runner's card is nearly always new: it is made and inserted where no
    // row has its keys, and only a card that found one is looked up. A
    // failed read of the sire counts (1010) only when the row is written.
    bool record(const char* rec, int position, int count) override {
        std::snprintf(race_, sizeof race_, "%s", race_code(rec).c_str());
        // The horse's code is the seven bytes from 25; the precision stops the copy there, as the
        // name follows at 32 with no NUL between.
        std::snprintf(horse_, sizeof horse_, "%.7s", rec + 25);
        // Must come after both keys are set, since make puts race_ into the row and finds the sire
        // by horse_. Its result is passed on rather than returned at once, because a skipped card
        // does not need the sire.
        const bool read_ok = make(rec);
        // Handed over as a function so that the lookup costs nothing for a card that goes straight
        // in.
        auto decide = [&](Action* action) {
            return decide_by_mkdate(lookup_, mui(rec + kRaceCard2.mkdate_offset, 8), action);
        };
        Action action;
        if (!insert_first(insert_new_, insert_, update_, read_ok, decide, &action)) return false;
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kTexts, action, race_label_named(rec, rec + 32, 30, label), position, count);
        return true;
    }

private:
    // The card's row; false when the sire's read failed.
    bool make(const char* rec) {
        row_.clear();
        row_.fill(plan_, rec);
        row_.set_text(racecd_, race_);
        // An empty TKAF is stored as NULL, not as an empty text.
        if (!row_.text(tkaf_)[0]) row_.set_null(tkaf_);
        char sire[16];
        // A negative answer from the held rows sends the question to the database. Only when that
        // read is negative too does make report a failure; first_text has then emptied sire, and
        // the column becomes NULL.
        const bool ok = held_horse_sire(horses_, horse_, true, sire, sizeof sire) >= 0 ||
                        sire_read_.first_text(sire, sizeof sire) >= 0;
        // Trimmed before the test, so that a sire of nothing but spaces is stored as NULL as well.
        del_tspace(sire);
        if (sire[0]) row_.set_text(syubocd_, sire);
        else row_.set_null(syubocd_);
        return ok;
    }

    // The columns are named here one by one, and plan_block drops a training field whose numbered
    // name is not among them. A new field therefore needs its column in this list, once for each
    // of the three blocks.
    Row row_{"ZQDEN2",
             {"RACECD",    "UMACD",     "WAKBAN",    "UMABAN",    "KBAMEI",    "UMAKICD",
              "SEIBET",    "NENREI",    "BANUSI",    "BBANUSI",   "BLINK",     "KINRYO",
              "BKISYCD",   "KISYU",     "BKISYU",    "TOUZAI",    "KISYOZOK",  "BKKYUSCD",
              "MINARAI",   "KAWARIF",   "BKYUSCD",   "KYUSYA",    "BKYUSYA",   "KYSYOZOK",
              "RTMKMM",    "BYOSO",     "TKKFLG1",   "TKKSKYCD1", "TKNEGAHI1", "TKBASYO1",
              "TKCOURSE1", "TKBABA1",   "TK8F1",     "TK7F1",     "TK6F1",     "TK5F1",
              "TK4F1",     "TK3F1",     "TK1F1",     "TKNANBU1",  "TKASIRO1",  "TKYAJIR1",
              "TKZF1",     "TKKFLG2",   "TKKSKYCD2", "TKNEGAHI2", "TKBASYO2",  "TKCOURSE2",
              "TKBABA2",   "TK8F2",     "TK7F2",     "TK6F2",     "TK5F2",     "TK4F2",
              "TK3F2",     "TK1F2",     "TKNANBU2",  "TKASIRO2",  "TKYAJIR2",  "TKZF2",
              "TKKFLG3",   "TKKSKYCD3", "TKNEGAHI3", "TKBASYO3",  "TKCOURSE3", "TKBABA3",
              "TK8F3",     "TK7F3",     "TK6F3",     "TK5F3",     "TK4F3",     "TK3F3",
              "TK1F3",     "TKNANBU3",  "TKASIRO3",  "TKYAJIR3",  "TKZF3",     "TKAF",
              "TKA",       "MKDATE",    "SYUBOCD",   "RATING"}};
    // The slots are looked up once, as make uses them for every record. Members are initialised in
    // the order declared, so these must stay below row_.
    const int racecd_ = row_.find("RACECD"), tkaf_ = row_.find("TKAF"), syubocd_ = row_.find("SYUBOCD");
    Row::Plan plan_;
    Stmt insert_, update_;
    InsertIfAbsent insert_new_;
    char race_[16] = {};
    char horse_[16] = {};
    Lookup lookup_;
    RowReader sire_read_;
    const HeldRows* horses_ = nullptr;  // the batch's horse records, inside one
};

int racecard2_kind(SQLHDBC hdbc, const char* path, int) { return import_racecard2(hdbc, path); }

}  // namespace

int import_racecard2(SQLHDBC hdbc, const char* path) {
    RaceCard2Handler h;
    return run_record_file(hdbc, path, {kRaceCard2.length}, h);
}

ZQB_IMPORTER(12, 0, racecard2_kind);

}  // namespace tfstore
