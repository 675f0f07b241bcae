// Special registrations (data kinds 14 and 15): the races and the horses
// nominated for the coming special races. Each file replaces its table
// whole: the deletion and the new rows are one transaction, so the table
// always holds exactly the last file registered, or the one before it when
// the new file fails. A file older than the rows it replaced (an older
// archive registered after newer ones) is said in a line of its own, since
// the newer special registrations are gone until their archive is
// registered again.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tfbase.h"
#include "zq_held_rows.h"
#include "zq_odbc.h"
#include "zq_race.h"

namespace tfstore {
namespace {

constexpr Field kSpecial1Fields[] = {
    ZQB_RACE_HEAD,
    {12, 4, Form::kNumber, "NE"},
    {16, 2, Form::kNumber, "GA"},
    {18, 2, Form::kNumber, "HI"},
    {6, 2, Form::kAsIs, "KAI"},
    {0, 2, Form::kAsIs, "BASYOCD"},
    {8, 2, Form::kAsIs, "KAISAI"},
    {10, 2, Form::kAsIs, "RACE"},
    {20, 2, Form::kAsIs, "YOUBI"},
    {22, 1, Form::kAsIs, "CYUTI"},
    {23, 1, Form::kAsIs, "IPNTOK"},
    {24, 1, Form::kAsIs, "HIRSYO"},
    {25, 3, Form::kNumber, "JUKAIS"},
    {28, 30, Form::kTrimNull, "TOKU15"},
    {58, 14, Form::kTrimNull, "TOKU7"},
    {72, 1, Form::kAsIs, "GRADE"},
    {73, 2, Form::kAsIs, "BEBAHNCD"},
    {75, 18, Form::kTrimNull, "BEBAHN"},
    {93, 2, Form::kAsIs, "JYOHUK1"},
    {95, 2, Form::kAsIs, "JYOHUK2"},
    {97, 1, Form::kAsIs, "NSEIGEN"},
    {98, 1, Form::kAsIs, "JYONS"},
    {99, 5, Form::kAsIs, "JYOKEN1"},
    {104, 1, Form::kAsIs, "SHIBADA"},
    {105, 1, Form::kAsIs, "USA"},
    {106, 1, Form::kAsIs, "UTISOTO"},
    {107, 1, Form::kAsIs, "COURSE"},
    {108, 4, Form::kNumber, "KYORI"},
    {112, 1, Form::kAsIs, "CRECFLG"},
    {113, 8, Form::kNumber, "CRNEGAHI"},
    {121, 4, Form::kTrimNull, "CRTIME"},
    {125, 30, Form::kTrimNull, "CRKBAMEI"},
    {155, 3, Form::kNumber, "CRKINRYO"},
    {158, 8, Form::kTrimNull, "CRKISYU"},
    {166, 8, Form::kNumber, "KRNEGAHI"},
    {174, 4, Form::kTrimNull, "KRTIME"},
    {178, 30, Form::kTrimNull, "KRKBAMEI"},
    {208, 3, Form::kNumber, "KRKINRYO"},
    {211, 8, Form::kTrimNull, "KRKISYU"},
    {219, 2, Form::kAsIs, "KRBASYOCD"},
    {221, 8, Form::kNumber, "RRNEGAHI"},
    {229, 4, Form::kTrimNull, "RRTIME"},
    {233, 30, Form::kTrimNull, "RRKBAMEI"},
    {263, 3, Form::kNumber, "RRKINRYO"},
    {266, 8, Form::kTrimNull, "RRKISYU"},
    {274, 2, Form::kAsIs, "RRBASYOCD"},
    {276, 9, Form::kNumber, "SHOKIN1"},
    {285, 9, Form::kNumber, "SHOKIN2"},
    {294, 9, Form::kNumber, "SHOKIN3"},
    {303, 9, Form::kNumber, "SHOKIN4"},
    {312, 9, Form::kNumber, "SHOKIN5"},
    {321, 9, Form::kNumber, "HUKASYO"},
    {330, 1, Form::kAsIs, "MAEURIF"},
    {331, 5, Form::kAsIs, "HASOU"},
    {338, 2, Form::kNumber, "TRITOS"},
    {340, 4, Form::kAsIs, "STIMER"},
    {344, 4, Form::kAsIs, "STIMEO"},
    {348, 1, Form::kAsIs, "PACE"},
    {349, 8, Form::kNumber, "MKDATE"},
    {357, 3, Form::kNumber, "TOSU"},
    {360, 1, Form::kAsIs, "JPNFLG"},
};
constexpr RecordLayout kSpecial1{"special1", 2002, 349, true, kSpecial1Fields};

constexpr Field kSpecial2Fields[] = {
    ZQB_RACE_HEAD,
    {22, 3, Form::kInfo, "wakuma"},  // bracket digit and two-digit horse number
    ZQB_RUNNER_ENTRY,
    // the three past special races
    ZQB_TRAINING(255, "1"),
    ZQB_TRAINING(372, "2"),
    ZQB_TRAINING(489, "3"),
    {606, 1, Form::kSqueeze, "TKAF"},
    {607, 86, Form::kTrimNull, "TKA"},
    {693, 8, Form::kNumber, "MKDATE"},
    {705, 3, Form::kAsIs, "RATING"},
};
constexpr RecordLayout kSpecial2{"special2", 743, 693, true, kSpecial2Fields};

ZQB_LAYOUT(kSpecial1);
ZQB_LAYOUT(kSpecial2);

// Empties the table and inserts every record of the file: the deletion
// waits for the commit at the end of the file with the new rows.
class SpecialHandler : public RecordHandler {
public:
    SpecialHandler(const RecordLayout& layout, const char* table, const char* text, const char* name)
        : row_(table), plan_(row_.plan(layout)), text_(text), name_(name), mkdate_at_(layout.mkdate_offset) {
        racecd_ = row_.find("RACECD");
    }

    bool prepare(SQLHDBC hdbc) override {
        // The newest make date of the rows the file replaces (0: none).
        std::string newest = "select max(MKDATE) from " + row_.table() + ";";
        stored_mkdate_ = std::max(zqb_count_sql(hdbc, newest.c_str()), 0);
        std::string del = "delete from " + row_.table() + ";";
        if (zqb_exec_once(hdbc, del.c_str()) != 0) return fail(ZQB_ERR_SQL);
        if (!insert_.prepare(hdbc, row_.insert_sql()) || !row_.bind_all(insert_))
            return fail(ZQB_ERR_SQL);
        return prepare_more(hdbc);
    }

    bool record(const char* rec, int position, int count) override {
        row_.clear();
        row_.fill(plan_, rec);
        row_.set_text(racecd_, race_code(rec));
        if (!fill_more(rec)) return false;
        if (!insert_.execute()) return fail(ZQB_ERR_INSERT);
        file_mkdate_ = std::max(file_mkdate_, mui(rec + mkdate_at_, 8));
        char label[ZQB_RACE_LABEL_SIZE + 64];
        make_label(rec, label);
        report_action({text_, text_, text_}, Action::kInsert, label, position, count);
        return true;
    }

    void finish(bool committed) override {
        if (!committed || file_mkdate_ == 0 || file_mkdate_ >= stored_mkdate_) return;
        char line[512];
        std::snprintf(line, sizeof line,
                      "%sを、登録済みのもの（作成日%d）より古いファイル（作成日%d）の内容で置き換えました。"
                      "新しい%sに戻すには、そのアーカイブを登録し直してください。",
                      name_, stored_mkdate_, file_mkdate_, name_);
        zqb_report_progress(0, 0, line);
    }

protected:
    virtual bool prepare_more(SQLHDBC) { return true; }
    virtual bool fill_more(const char*) { return true; }
    virtual void make_label(const char* rec, char* label) { race_label(rec, label); }

    Row row_;
    Row::Plan plan_;
    int racecd_;

private:
    const char* text_;
    const char* name_;
    int mkdate_at_;
    int stored_mkdate_ = 0, file_mkdate_ = 0;
    Stmt insert_;
};

// Nominated horses: bracket and number from one three-digit field, the
// sire code from the horse master, the horse's name in the progress text.
class Special2Handler : public SpecialHandler {
public:
    Special2Handler() : SpecialHandler(kSpecial2, "ZQTOK2", "特別登録２追加(%s)", "特別登録２") {
        wakban_ = row_.find("WAKBAN");
        umaban_ = row_.find("UMABAN");
        syubocd_ = row_.find("SYUBOCD");
        tkaf_ = row_.find("TKAF");
    }

private:
    bool prepare_more(SQLHDBC hdbc) override {
        horses_ = batch_horse_rows(hdbc);
        return sire_.prepare(hdbc, "select SYUBOCD,0 from ZQHORSE where UMACD=?;", {umacd_}, true) ||
               fail(ZQB_ERR_SQL);
    }

    bool fill_more(const char* rec) override {
        int n = mui(rec + 22, 3);
        row_.set_int(wakban_, n / 100);
        row_.set_int(umaban_, n % 100);
        // The mark is squeezed of every space and, left empty, is NULL.
        if (row_.text(tkaf_)[0] == '\0') row_.set_null(tkaf_);
        buf2str(umacd_, rec + 25, 7);
        // A horse the master does not know, or one without a sire code,
        // has no sire (NULL), as in the other importers.
        char code[8];
        int r = held_horse_sire(horses_, umacd_, false, code, sizeof code);
        if (r < 0) {
            r = sire_.run();
            if (r < 0) return fail(ZQB_ERR_LOOKUP);
            buf2str(code, sire_.text, 7);
        }
        del_tspace(code);
        if (r == 0 || code[0] == '\0') row_.set_null(syubocd_);
        else row_.set_text(syubocd_, code);
        return true;
    }

    void make_label(const char* rec, char* label) override {
        race_label(rec, label);
        std::strcat(label, " - ");
        size_t at = std::strlen(label);
        buf2str(label + at, rec + 32, 30);
        del_tspace(label);
    }

    int wakban_, umaban_, syubocd_, tkaf_;
    char umacd_[8] = {};
    Lookup sire_;  // a text and an integer result: the code and a constant
    const HeldRows* horses_ = nullptr;  // the batch's horse records, inside one
};

int import_special(SQLHDBC hdbc, const char* path, SpecialHandler& handler, int length) {
    FileRoad road{length};
    road.check_crlf = false;
    road.mkdate_rule = false;
    return run_record_file(hdbc, path, road, handler);
}

int import_special1(SQLHDBC hdbc, const char* path, int) {
    SpecialHandler h(kSpecial1, "ZQTOK1", "特別登録１追加(%s)", "特別登録１");
    return import_special(hdbc, path, h, kSpecial1.length);
}

int import_special2(SQLHDBC hdbc, const char* path, int) {
    Special2Handler h;
    return import_special(hdbc, path, h, kSpecial2.length);
}

ZQB_IMPORTER(14, 0, import_special1);
ZQB_IMPORTER(15, 0, import_special2);

}  // namespace
}  // namespace tfstore
