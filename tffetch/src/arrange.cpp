// Arrange: the races, runners, odds and comments older than a chosen year
// leave the main database, one table group at a time, each group in one
// transaction. The connection's opening and closing and the dialog's count
// and deletion run on a worker while the window answers
// (ui::run_on_worker).
#include <sqlite3.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "line_format.h"
#include "odbc/odbc.h"
#include "run_folder.h"
#include "storage_failure.h"
#include "templates.h"
#include "tffetch/doc.h"
#include "tffetch/maintenance.h"
#include "tflogic/db.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/gdi.h"
#include "win/clock.h"
#include "win/msgbox.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_storage.h"

namespace tffetch {

const char* const text_arrange_failed = "削除に失敗しました。データベースは削除前の状態に戻しました。";

namespace {

// The line of a count the storage refused.
const char* const text_arrange_uncounted = "削除対象のレコードを数えられませんでした。";

}  // namespace

const std::vector<ArrangeGroup>& arrange_groups() {
    static const char* const year_cond = "Mid(RACECD,3,4)<'%s'";
    static const std::vector<ArrangeGroup> groups = {
        {1030, 1090, "出馬表レース", "ZQDEN1", "NE<%s",
         {{"ZQDEN1", "NE<%s"},
          {nullptr, "update ZQCALENDER set DENRCNT1=0,DENRCNT2=0,DENRCNT3=0 where RDATE<%s0101"},
          {"ZQ3DEN1", year_cond},
          {nullptr, "update ZQYEAR set MINYEARDEN=%s"}}},
        {1036, 1091, "出馬表出走馬", "ZQDEN2", year_cond, {{"ZQDEN2", year_cond}, {"ZQ3DEN2", year_cond}}},
        {1037, 1092, "予想オッズ", "ZQYODDS", year_cond, {{"ZQYODDS", year_cond}, {"ZQ3YODDS2", year_cond}}},
        {1038, 1093, "成績レース", "ZQSEI1", "NEGAHI<%s0101",
         {{"ZQSEI1", "NEGAHI<%s0101"},
          {"ZQSEI1KEIKA", year_cond},
          {"ZQ3SEI3", year_cond},
          {"ZQSEI1GCODE", "Mid(RACECD,3,4)<>'0000' and Mid(RACECD,3,4)<'%s'"},
          {"ZQCALENDER", "RDATE<%s0101"},
          {nullptr, "update ZQYEAR set MINYEARSEI=%s"}}},
        {1039, 1094, "成績出走馬", "ZQSEI2", "NEGAHI<%s0101", {{"ZQSEI2", "NEGAHI<%s0101"}}},
        {1040, 1095, "確定オッズ", "ZQKODDS", year_cond,
         {{"ZQKODDS", year_cond}, {"ZQ3KODDS2", year_cond}, {"ZQ3KODDS3", year_cond}}},
        {1041, 1096, "コメント・メモ", "ZQKKCOM", year_cond,
         {{"ZQKKCOM", year_cond}, {"ZQJCOM", year_cond}, {"ZQ3DANWA", year_cond}}},
    };
    return groups;
}

namespace {

std::string with_year(const char* f, int year) {
    std::string y = std::to_string(year);
    return line_format(f, y.c_str());
}

}  // namespace

int arrange_count(const ArrangeGroup& g, int year) {
    std::string where = with_year(g.count_condition, year);
    return ZQB_reccnt_direct(line_format("select count(*) from %s where %s", g.count_table, where.c_str()).c_str());
}

namespace {

// A deletion the box calls done is on the disk: each commit of the
// arrange's connection puts the database's log on the disk (the suite's
// connections leave that to the next checkpoint, which a power cut may
// never reach). SQLite takes the setting only between transactions: the
// look-up of the connection's handle opened the driver's, which ends first.
bool flush_each_commit(SQLHDBC hdbc) {
    auto* db = static_cast<sqlite3*>(odbc::sqlite_handle(hdbc));
    if (!db || !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, hdbc, SQL_COMMIT))) return false;
    return sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

bool arrange_run(const ArrangeGroup& g, int year) {
    bool ok = flush_each_commit(get_current_hdbc()) && odbc::begin_write(get_current_hdbc());
    for (const ArrangeStatement& s : g.statements) {
        if (!ok) break;
        std::string sql = s.table ? line_format("delete from %s where %s", s.table, with_year(s.text, year).c_str())
                                  : with_year(s.text, year);
        SQLHSTMT st = ZQB_sqldirect_nofetch(sql.c_str());
        if (!st) ok = false;
        else ZQB_freehstmt(st);
    }
    // Either every table of the group lost its years or none did. A commit
    // the storage refused (a full disk) deleted nothing either: it is
    // rolled back, not reported as done.
    if (ok && SQL_SUCCEEDED(ZQB_commit(1))) return true;
    ZQB_commit(0);
    return false;
}

void OnArrange(CTffetchDoc& doc) {
    if (doc.m_busy) return;
    if (refuse_under_result_total(doc.data_folder, doc.owner)) return;
    doc.m_busy = 1;
    // Opening and closing the connection run on a worker too: the close
    // folds what the deletions wrote into the database file, a while after
    // a large one.
    const std::string path = doc.GetDbPath();
    bool opened = false;
    {
        ui::WaitCursor wait;
        ui::run_on_worker([&] {
            tool_step("arrange-open");
            opened = ZQB_start_c(path.c_str()) != 0;
            if (!opened) ZQB_end();
        });
    }
    if (!opened) {
        doc.m_busy = 0;
        show_message_box(doc.owner, "ＤＢのオープンに失敗しました", "", win::mb_ok);
        return;
    }
    {
        CArrangeDialog dlg(doc.owner);
        dlg.say_line = [&doc](const std::string& text) {
            if (doc.sinks.message) doc.sinks.message(text);
        };
        dlg.do_modal(doc.owner);
    }
    {
        ui::WaitCursor wait;
        ui::run_on_worker([] {
            tool_step("arrange-close");
            ZQB_end();
        });
    }
    doc.m_busy = 0;
}

// --- the dialog (template 152) -----------------------------------------------------

namespace {

using namespace ui;

constexpr std::uint32_t tab_child = ws::child_visible | ws::tab_stop;

// A line per group: label, year box, "年より前" and its button.
std::vector<ControlTemplate> arrange_controls() {
    std::vector<ControlTemplate> c;
    int y = 10;
    for (const ArrangeGroup& g : arrange_groups()) {
        c.push_back(control(-1, ControlKind::static_text, g.label, ws::child_visible, 10, y + 2, 70, 10));
        c.push_back(control(g.combo, ControlKind::combo_box, "", tab_child | cbs::drop_down_list | ws::vscroll, 84, y,
                            50, 120));
        c.push_back(control(-1, ControlKind::static_text, "年より前", ws::child_visible, 138, y + 2, 34, 10));
        c.push_back(control(g.button, ControlKind::push_button, "削除", tab_child, 176, y, 44, 14));
        y += 20;
    }
    c.push_back(control(id::ok, ControlKind::push_button, "OK", tab_child | bs::def_push_button, 116, y + 4, 50, 14));
    c.push_back(control(id::cancel, ControlKind::push_button, "閉じる", tab_child, 170, y + 4, 50, 14));
    return c;
}
const DialogTemplate& arrange_tpl = program_template(152, "過去ﾃﾞｰﾀの整理", ws::popup | ws::caption | ws::sys_menu, 230,
                                                     176, arrange_controls());

}  // namespace

CArrangeDialog::CArrangeDialog(ui::Window*) : Dialog(arrange_tpl) {}
CArrangeDialog::~CArrangeDialog() { destroy(); }

bool CArrangeDialog::on_init_dialog() {
    int now = win::local_time().year;
    for (const ArrangeGroup& g : arrange_groups()) {
        ComboBox* c = combo(g.combo);
        if (!c) continue;
        for (int y = 1993; y <= now; ++y) c->add_string(std::to_string(y));
        c->set_cur_sel(0);
    }
    return Dialog::on_init_dialog();
}

bool CArrangeDialog::on_command(int id, int code, ui::Handle control) {
    if (code == bn::clicked)
        for (const ArrangeGroup& g : arrange_groups())
            if (g.button == id) {
                OnDelete(g);
                return true;
            }
    return Dialog::on_command(id, code, control);
}

void CArrangeDialog::enable_buttons(bool on) {
    for (const ArrangeGroup& g : arrange_groups())
        if (Button* b = button(g.button)) b->enable(on);
    for (int id : {id::ok, id::cancel})
        if (Button* b = button(id)) b->enable(on);
}

void CArrangeDialog::on_ok() {
    if (!deleting_) Dialog::on_ok();
}

void CArrangeDialog::on_cancel() {
    // The close box and Esc too: the dialog stays while its group runs.
    if (!deleting_) Dialog::on_cancel();
}

void CArrangeDialog::OnDelete(const ArrangeGroup& g) {
    if (deleting_) return;
    ComboBox* c = combo(g.combo);
    if (!c || c->cur_sel() < 0) return;
    int year = std::atoi(c->text_at(c->cur_sel()).c_str());
    ui::WaitCursor wait;
    // The count and the deletion scan and rewrite whole tables: they run on
    // a worker while the dialog answers, its buttons disabled meanwhile.
    struct Deleting {
        CArrangeDialog& d;
        explicit Deleting(CArrangeDialog& dlg) : d(dlg) { set(true); }
        ~Deleting() { set(false); }
        void set(bool on) {
            d.deleting_ = on;
            d.enable_buttons(!on);
        }
    };
    // A failure of the storage (a damaged database, a full disk, a folder
    // that cannot be written, another program holding the database) is
    // told in the user's words: the reason and what SQLite said among the
    // message lines, the box over the dialog (after box_first).
    auto storage_failed = [this](unsigned long long mark, const char* reason, const char* box_first) {
        const StorageError e = zqb_storage_error_since(mark);
        if (!e.failed()) return false;
        tell_tool_failure(storage_result(reason, e, box_first ? box_first : ""), nullptr, say_line, this);
        return true;
    };
    int n = 0;
    unsigned long long mark = zqb_storage_mark();
    {
        Deleting busy(*this);
        ui::run_on_worker([&] {
            tool_step("arrange-count");
            n = arrange_count(g, year);
        });
    }
    // A count that failed is no count of nothing to delete.
    if (n < 0 && storage_failed(mark, text_arrange_uncounted, nullptr)) {
        ZQB_commit(1);
        return;
    }
    if (n <= 0) {
        ZQB_commit(1);
        show_message_box(this, "削除対象のレコードはありませんでした。", "削除", win::mb_ok | win::mb_iconinformation);
        return;
    }
    if (show_message_box(this, line_format("%d件のレコードが削除されます。よろしいですか？", n), "削除",
                         win::mb_yesno | win::mb_iconquestion) != win::id_yes) {
        ZQB_commit(1);
        return;
    }
    bool ok = false;
    mark = zqb_storage_mark();
    {
        Deleting busy(*this);
        ui::run_on_worker([&] {
            tool_step("arrange-delete");
            ok = arrange_run(g, year);
        });
    }
    if (ok)
        show_message_box(this, "削除しました。", "完了", win::mb_ok | win::mb_iconinformation);
    else if (!storage_failed(mark, text_arrange_failed, text_arrange_failed))
        show_message_box(this, text_arrange_failed, "削除", win::mb_ok | win::mb_iconerror);
}

}  // namespace tffetch
