#pragma once
// The watch list (チェックデータ): the list dialog of the watched horses,
// jockeys, sires and stables (210), and the sheet of one entity's level,
// conditions and memo (チェック: 基本 230, the kind's condition page as
// 得意条件 and 消し条件, メモ 236). The watch list, the condition files and
// the memos are the query library's (tflogic/checklist.h, userfile.h).
//
// The entity kinds are numbered apart by each store: one table,
// watch_kinds(), turns one into the other for every dialog here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tflogic/checklist.h"
#include "ui/dialog.h"
#include "ui/message.h"
#include "ui/propsheet.h"

namespace tfdesk {

// --- the entity kinds ------------------------------------------------------------

struct WatchKind {
    char watch;          // the watch list's and condition files' digit: '1' horse, '2' jockey, '3' sire, '4' stable
    char memo;           // the memo files' digit: '0' horse, '2' jockey, '1' sire, '3' stable
    ui::Message open;    // the main frame's open message (WM_OPEN_HORSE ...)
    int code_length;     // 7 horse and sire, 5 jockey and stable
    int icon;            // 150 horse, 152 jockey, 151 sire, 153 stable
    const char* name;    // 種別: "競走馬", "騎手", "種牡馬", "厩舎"
    int page;            // the condition page's template: 231, 234, 232, 235
    int levels;          // levels offered: 5 (ＰＯＧ) for horses, 4 otherwise
    // The master record and where its name lies in it.
    void* (*master)(const char* code);
    int name_offset, name_length;
};
std::span<const WatchKind> watch_kinds();
// The row of a watch digit ('1'-'4'), or null.
const WatchKind* watch_kind(char watch);

// The entity's code as a text of its kind's length, from a list record
// (empty for a record of no kind).
std::string watch_code(const _tagCHECKHJREC& rec);
// The name in the entity's master record (trailing blanks removed); empty
// when the master has not exactly one record of the code.
bool master_name(const WatchKind& kind, const std::string& code, std::string& name);
// The level a condition file's level byte stands for: its digit when the
// kind offers it, else 0 (なし); a blank or any other byte is 0.
int watch_level(const WatchKind& kind, char level);
// "○" under 条件: the entity's condition file is exactly one record whose
// level (as watch_level takes it) is above 0 or whose first or second block
// has its set flag '1'.
bool has_conditions(const WatchKind& kind, const std::string& code);
// "○" under メモ: the memo query answers exactly one record.
bool has_memo(const WatchKind& kind, const std::string& code);

// --- the list dialog -------------------------------------------------------------

// One row's entry: the list record, the name (NUL-ended) at byte 25 as the
// dialog keeps it, and whether the master knows the entity (an entity
// whose master record is gone is listed by its code so that it can still
// be removed, and cannot be opened).
struct WatchEntry {
    _tagCHECKHJREC rec;
    char name[50];
    bool known = false;
};
static_assert(offsetof(WatchEntry, name) == 25);

class CCheckDataDlg : public ui::Dialog {
public:
    enum : int { IDD = 210, IDC_TAB = 4992, IDC_LIST = 2950, IDC_SHOW = 1200, IDC_DELETE = 1201, IDC_EDIT = 1202 };
    explicit CCheckDataDlg(ui::Window* parent = nullptr);
    ~CCheckDataDlg() override;

    // Header clicks: 0 ascending, 1 descending, flipped before each sort
    // (so the first click sorts ascending).
    int m_kindOrder = 1;
    int m_nameOrder = 1;

    const std::vector<WatchEntry>& entries() const { return entries_; }
    // The entry a row shows.
    const WatchEntry* row_entry(int row) const;
    // Sorts as a click on the column's header does (0 種別, 1 名前).
    void header_clicked(int column);

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    void on_ok() override;

private:
    void fill();
    void show_entity();
    void delete_row();
    void edit_entry();
    void update_buttons();
    int selected_row() const;

    std::vector<WatchEntry> entries_;
};

// The comparison of the header sorts: the kind bytes' difference, or the
// names as unsigned bytes up to their terminators; reversed for order 1.
int compare_watch_kind(const WatchEntry& a, const WatchEntry& b, int order);
int compare_watch_name(const WatchEntry& a, const WatchEntry& b, int order);

// --- the condition sheet --------------------------------------------------------

// One field of a 128-byte condition block: the same table fills a page from
// a block and writes the page back into one.
enum class FieldType {
    set_flag,  // ticked only by '1'
    box,       // ticked by any byte but '0'; written '1' or '0'
    number,    // zero-padded digits; a field that is not all digits reads 0
    code,      // a jockey or stable code, "00000" for none
};
struct BlockField {
    int offset;
    int width;
    int id;       // the control
    FieldType type;
    int max = 0;  // a number's upper bound
};
// The fields of the condition page of a watch digit (empty for another).
std::span<const BlockField> condition_fields(char watch);

// A condition page's values, one per field of its table (codes and their
// names apart).
struct ConditionValues {
    std::vector<int> ints;
    std::string code, code_name;  // the jockey (horse page) or stable (jockey page)
};
// The values of a block; a code's name is looked up (get_jockey2code,
// get_stable2code): exactly one master record gives its name, another
// code of digits is kept as it stands and shows as its code, anything else
// (and "00000") is none.
ConditionValues read_block(char watch, const char* block);
// The block of the values: every byte not a field '0'.
std::string write_block(char watch, const ConditionValues& values);

// The condition record the sheet saves: '0' throughout, then kind, level,
// code and the two blocks.
std::string condition_record(const _tagCHECKHJREC& rec, int level, const std::string& block1,
                             const std::string& block2);
// The memo record the sheet saves: blanks throughout, then the memo kind,
// the code's first 7 bytes, the title and the body, each NUL-ended when
// shorter than its field.
std::string memo_record(const _tagCHECKHJREC& rec, const std::string& title, const std::string& body);

class CCheckJoken;

// 基本 (230): the kind, the name and the level (分類).
class CCheckBasicPg : public ui::PropertyPage {
public:
    enum : int { IDD = 230, IDC_NAME = 2331, IDC_KIND = 4792, IDC_LEVEL = 1514 };
    CCheckBasicPg();
    ~CCheckBasicPg() override;
    int m_level = -1;
    std::string m_name;
    std::string m_kindText;
    int m_kindNumber = 0;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
};

// A condition page of one kind (231 horse, 234 jockey, 232 sire, 235
// stable), in mode 0 (得意条件) or 1 (消し条件).
class CCheckJkPg : public ui::PropertyPage {
public:
    enum : int { IDC_SET = 1314, IDC_CODE_NAME = 2334, IDC_SEARCH = 1200, IDC_CLEAR = 1201 };
    CCheckJkPg(char watch, int mode);
    ~CCheckJkPg() override;
    char watch() const { return watch_; }
    int mode() const { return mode_; }
    ConditionValues values;

protected:
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void search();
    char watch_;
    int mode_;
};

// メモ (236): the title (read-only) and the body.
class CCheckMemoPg : public ui::PropertyPage {
public:
    enum : int { IDD = 236, IDC_BODY = 2331, IDC_TITLE = 2332 };
    CCheckMemoPg();
    ~CCheckMemoPg() override;
    std::string m_title;
    std::string m_body;  // line ends as the edit shows them (LF)

protected:
    void do_data_exchange(ui::DataExchange& dx) override;
};

class CCheckJoken : public ui::PropertySheet {
public:
    CCheckJoken(const char* caption, ui::Window* parent, int first_page = 0);
    explicit CCheckJoken(ui::Window* parent);
    ~CCheckJoken() override;

    // Set by the caller before the run.
    const _tagCHECKHJREC* m_record = nullptr;
    std::string m_name;
    // After id::ok: whether the stored conditions say something, and
    // whether a memo is stored.
    int m_conditionFlag = 0;
    int m_memoFlag = 0;

    // id::cancel without showing anything when no record is set or its
    // kind is not '1'-'4'; otherwise the sheet's answer, after saving on
    // id::ok.
    int do_modal(ui::Window* parent = nullptr);

    CCheckBasicPg* basic_page() const { return basic_.get(); }
    CCheckJkPg* condition_page(int mode) const { return mode == 0 ? good_.get() : bad_.get(); }
    CCheckMemoPg* memo_page() const { return memo_.get(); }

private:
    void save();
    ui::Window* parent_ = nullptr;  // the owner of the save's messages
    std::unique_ptr<CCheckBasicPg> basic_;
    std::unique_ptr<CCheckJkPg> good_, bad_;
    std::unique_ptr<CCheckMemoPg> memo_;
};

// "チェックの編集(&E)..." of the profile windows (32930 horse, 32931 jockey,
// 32932 sire, 32933 stable): the sheet of an entity on the watch list, with
// the window as parent; id::cancel without showing anything when the
// entity is not on the list.
int edit_watch_entry(ui::Window* parent, const std::string& code, char watch, const std::string& name);

// The menu command 32816.
class CMainFrame;
void run_check_data(CMainFrame& frame, int);

}  // namespace tfdesk
