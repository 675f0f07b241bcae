// Comments (data kind 13): two texts per runner, the first into ZQKKCOM and
// the second into ZQJCOM, each table decided on its own by the make date. A
// blank text writes nothing, so a stored comment is never cleared.
#include "tfbase.h"
#include "zq_race.h"

namespace tfstore {
namespace {

constexpr Field kCommentFields[] = {
    {0, 2, Form::kInfo, "place"},
    {2, 4, Form::kInfo, "year"},
    {6, 2, Form::kInfo, "kai"},
    {8, 2, Form::kInfo, "nichi"},
    {10, 2, Form::kInfo, "race"},
    {12, 8, Form::kInfo, "date"},
    {20, 7, Form::kAsIs, "UMACD"},
    {27, 18, Form::kInfo, "name"},
    {91, 960, Form::kTrim, "KKCOM"},
    {1051, 960, Form::kTrim, "JCOM"},
    {2011, 960, Form::kInfo, "danwa"},
    {3000, 8, Form::kNumber, "MKDATE"},
};
constexpr RecordLayout kComments{"comments", 3010, 3000, true, kCommentFields};
ZQB_LAYOUT(kComments);

constexpr ActionTexts kTexts{"コメント情報処理中..追加(%s)", "コメント情報処理中..置換(%s)",
                             "コメント情報処理中..SKIP(%s)"};

// One comment table: its row and its three statements.
struct CommentTable {
    explicit CommentTable(const char* table, const char* text)
        : text_column(text), row(table, {"RACECD", "UMACD", text, "MKDATE"}) {}
    const char* text_column;
    Row row;
    Row::Plan plan;
    Stmt insert, update;
    InsertIfAbsent insert_new;
    Lookup lookup;

    bool prepare(SQLHDBC hdbc) {
        plan = row.plan(kComments);
        return prepare_writes(hdbc, row, insert, update, {"RACECD", "UMACD"}) &&
               insert_new.prepare(hdbc, row, {"RACECD", "UMACD"}) &&
               lookup.prepare(hdbc,
                              "select MKDATE from " + row.table() + " where RACECD=? and UMACD=?;",
                              row, {"RACECD", "UMACD"});
    }
};

class CommentsHandler : public RecordHandler {
public:
    bool prepare(SQLHDBC hdbc) override {
        return (kk_.prepare(hdbc) && j_.prepare(hdbc)) || fail(ZQB_ERR_SQL);
    }

    bool record(const char* rec, int position, int count) override {
        // The record's outcome: its first comment's, or its second's when the
        // first is blank; SKIP when both are blank.
        Action first = Action::kSkip, second = Action::kSkip;
        bool wrote_first = false, wrote_second = false;
        if (!put(kk_, rec, &first, &wrote_first)) return false;
        if (!put(j_, rec, &second, &wrote_second)) return false;
        Action action = wrote_first ? first : wrote_second ? second : Action::kSkip;
        char label[ZQB_RACE_LABEL_SIZE];
        report_action(kTexts, action, race_label_named(rec, rec + 27, 18, label), position, count);
        report_race_head(rec);
        return true;
    }

private:
    // One table's comment of the record; *present tells whether it had one.
    static bool put(CommentTable& t, const char* rec, Action* action, bool* present) {
        t.row.clear();
        t.row.fill(t.plan, rec);
        *present = t.row.text(t.row.find(t.text_column))[0] != '\0';
        if (!*present) return true;
        t.row.set_text(t.row.find("RACECD"), race_code(rec));
        // Inserted, replaced or kept by the make date. A runner's comment is
        // nearly always new: inserted where no row has its keys, and looked
        // up only where one has.
        auto decide = [&](Action* a) { return decide_by_mkdate(t.lookup, mui(rec + kComments.mkdate_offset, 8), a); };
        return insert_first(t.insert_new, t.insert, t.update, true, decide, action);
    }

    CommentTable kk_{"ZQKKCOM", "KKCOM"};
    CommentTable j_{"ZQJCOM", "JCOM"};
};

int comments_kind(SQLHDBC hdbc, const char* path, int) { return import_comments(hdbc, path); }

}  // namespace

int import_comments(SQLHDBC hdbc, const char* path) {
    CommentsHandler h;
    return run_record_file(hdbc, path, {kComments.length, false}, h);
}

ZQB_IMPORTER(13, 0, comments_kind);

}  // namespace tfstore
