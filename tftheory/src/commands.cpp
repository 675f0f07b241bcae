// The main dialog's command table: each command's menu place and text, the
// button and the list key that run it, and its handler. Menu 128 is made
// from it; its one popup "理論(&R)" is the context menu.
#include <span>

#include "tftheory/dialogs.h"
#include "tftheory/ids.h"
#include "ui/menu.h"

namespace tftheory {

namespace {

constexpr const char* theory_popup = "理論(&R)";
constexpr const char* sort_popup = "項目の整列(&I)";
constexpr unsigned vk_delete = 0x2E, vk_f5 = 0x74;

// Turns a member function into a plain function taking the dialog, so a row can hold an ordinary
// function pointer. The member is fixed at compile time, and each one gets its own instance.
template <void (CTheoryListDlg::*fn)()>
void call(CTheoryListDlg& d) {
    (d.*fn)();
}
template <int column>
void sort_by(CTheoryListDlg& d) {
    d.OnSortBy(column);
}

// Row order is menu order. A row with a popup but no text is a separator, and one without a popup
// is a button that main_menu_lines skips. A 0 in the id, button or key place means the command has
// none. In the sort rows, the number added to ID_SORT_FIRST must equal the column given to
// sort_by.
const CommandRow rows[] = {
    {ID_NEW_THEORY, IDC_NEW, theory_popup, "新規作成(&N)...", call<&CTheoryListDlg::OnNewTheory>, 0},
    {ID_EDIT_THEORY, IDC_EDIT, theory_popup, "編集(&E)...", call<&CTheoryListDlg::OnEditTheory>, 0},
    {ID_DELETE_THEORY, IDC_DELETE, theory_popup, "削除(&D)", call<&CTheoryListDlg::OnDeleteTheory>, vk_delete},
    {0, 0, theory_popup, nullptr, nullptr, 0},
    {ID_SAVE_THEORY, IDC_SAVE, theory_popup, "保存(&S)...", call<&CTheoryListDlg::OnSaveTheory>, 0},
    {0, 0, theory_popup, nullptr, nullptr, 0},
    {ID_SEARCH_THEORY, IDC_SEARCH, theory_popup, "検索(&F)...", call<&CTheoryListDlg::OnSearch>, 0},
    {ID_SHOW_ALL, IDC_SHOWALL, theory_popup, "全表示(&A)", call<&CTheoryListDlg::OnShowAll>, 0},
    {ID_REFRESH, 0, theory_popup, "最新の情報に更新(&V)", call<&CTheoryListDlg::OnRefresh>, vk_f5},
    {0, 0, theory_popup, nullptr, nullptr, 0},
    {ID_SORT_FIRST + 0, 0, sort_popup, "理論コードで整列(&C)", sort_by<0>, 0},
    {ID_SORT_FIRST + 1, 0, sort_popup, "UIDで整列((&U)", sort_by<1>, 0},
    {ID_SORT_FIRST + 2, 0, sort_popup, "カテゴリで整列(&G)", sort_by<2>, 0},
    {ID_SORT_FIRST + 3, 0, sort_popup, "理論名で整列(&N)", sort_by<3>, 0},
    {ID_SORT_FIRST + 4, 0, sort_popup, "更新日付で整列(&M)", sort_by<4>, 0},
    {ID_SORT_FIRST + 5, 0, sort_popup, "使用回数で整列(&T)", sort_by<5>, 0},
    {ID_SORT_FIRST + 6, 0, sort_popup, "使用日付で整列(&D)", sort_by<6>, 0},
    {0, 0, theory_popup, nullptr, nullptr, 0},
    {ID_SET_UID, 0, theory_popup, "UIDに連番を設定(&U)...", call<&CTheoryListDlg::OnSetUid>, 0},
    {ID_IMPORT_OLD, 0, theory_popup, "旧理論ファイルからのインポート(&R)...", call<&CTheoryListDlg::OnImportOld>, 0},
    // Buttons without a menu line.
    {0, IDC_LOAD, nullptr, nullptr, call<&CTheoryListDlg::OnLoadTheory>, 0},
    {0, IDC_OPTIMUM, nullptr, nullptr, call<&CTheoryListDlg::OnOptimum>, 0},
    {0, IDC_REMAKE, nullptr, nullptr, call<&CTheoryListDlg::OnRemake>, 0},
    {0, IDC_CATEGORY, nullptr, nullptr, call<&CTheoryListDlg::OnCategory>, 0},
    {0, IDC_DOWNLOAD, nullptr, nullptr, call<&CTheoryListDlg::OnDownload>, 0},
};

}  // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const CommandRow> main_commands() { return rows; }

// Collects the sort lines apart from the others and nests them where the first sort row stands. In
// the present table ten lines come before it, so the sort popup becomes the eleventh line of the
// theory menu, followed by the next separator.
std::vector<ui::MenuLine> main_menu_lines() {
    std::vector<ui::MenuLine> theory, sort;
    bool sort_placed = false;
    for (const CommandRow& r : rows) {
        if (!r.popup) continue;
        ui::MenuLine line = r.text ? ui::MenuLine(r.text, r.id) : ui::menu_separator();
        // The string_view compares the characters; comparing the two pointers would depend on how
        // equal literals are stored.
        if (std::string_view(r.popup) == sort_popup) {
            // An empty popup holds the place once, at the first sort row; later sort rows only add
            // to sort.
            if (!sort_placed) theory.emplace_back(sort_popup, std::vector<ui::MenuLine>{});
            sort_placed = true;
            sort.push_back(line);
        } else {
            theory.push_back(line);
        }
    }
    // The placeholder is found again by its text after the loop, when sort is complete. A pointer
    // kept from its insertion could dangle, since theory may reallocate as it grows.
    for (ui::MenuLine& l : theory)
        if (l.text == sort_popup) l.popup = sort;
    return {ui::MenuLine(theory_popup, theory)};
}

}  // namespace tftheory
