#pragma once
// The theory editor's windows: the main dialog "ユーザ理論設定" with the
// theory list, the item editor with its weight graph, the category and
// search dialogs, the download dialog, the deleted-theory list, the UID
// dialog and the About box.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tflogic/theory.h"
#include "tftheory/CSortListCtrl.h"
#include "tftheory/ids.h"
#include "tftheory/rules.h"
#include "ui/dialog.h"
#include "ui/shell.h"

class ZOrivuDI;
class KTheories;
class CMthDlg;

namespace tftheory {

// What the program hands its dialogs: the data context, the one theories
// object and the context menu (the first popup of menu 128; may be null).
struct TheoryContext {
    ZOrivuDI* db = nullptr;
    KTheories* theories = nullptr;
    std::shared_ptr<ui::Menu> context_menu;
};

// ---- the main dialog (130) -------------------------------------------------------------

class CTheoryListDlg : public ui::Dialog {
public:
    explicit CTheoryListDlg(TheoryContext& context);
    ~CTheoryListDlg() override;

    CSortListCtrl& list() const;
    // The open builder window, null when none.
    CMthDlg* builder() const { return m_pBuilder; }
    bool builder_open() const { return m_pBuilder != nullptr; }

    // The commands, by the command table (commands.cpp) and the buttons.
    void OnNewTheory();
    void OnEditTheory();
    void OnDeleteTheory();
    void OnSaveTheory();
    void OnLoadTheory();
    void OnOptimum();
    void OnRemake();
    void OnShowAll();
    void OnSearch();
    void OnCategory();
    void OnDownload();
    void OnRefresh();
    void OnSetUid();
    void OnImportOld();
    void OnSortBy(int column);
    void OnSelectAll();
    // The hidden gestures of the list.
    void OnDeletedList();
    void OnCleanup();

    void FillTheoryList(int code);
    void UpdateTheoryRow(bool added, int code);
    void ExportTheoryList();
    // Shows the context menu at a screen point.
    void ShowContextMenu(ui::Point screen);

protected:
    bool on_init_dialog() override;
    void on_ok() override {}
    void on_cancel() override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    void on_destroy() override;

private:
    void restore_placement();
    void first_run_conversion();
    void add_columns();
    void update_selection_text();
    void drop_files(const ui::DroppedFiles& files);
    void builder_closed(ui::WParam last_run_auto);
    void apply_uids(int mode, const std::string& prefix, const std::string& uid);
    // The refusal of the clean-up while other programs or the builder run.
    bool cleanup_refused();
    bool focus_list();
    // The list as the dialog's focus, without taking the keyboard from
    // another window: a fill on the builder's message while the user is in
    // the builder.
    void keep_list_focus();

    TheoryContext& ctx_;
    CMthDlg* m_pBuilder = nullptr;
    std::unique_ptr<ui::Bitmap> icon_;
};

// ---- the item editor (134) -----------------------------------------------------------

// The weight graph: seven weights as segments in the categories' colours.
class CRironGraph : public ui::Window {
public:
    ~CRironGraph() override { destroy(); }
    void set_weights(const std::array<int, editor_category_count>& w);
    const std::array<int, editor_category_count>& weights() const { return weights_; }

protected:
    void on_paint() override;

private:
    std::array<int, editor_category_count> weights_{};
};

// The legend under the graph: a square and a name per category.
class CGraphLegend : public ui::Window {
public:
    explicit CGraphLegend(const ui::Font* font) : font_(font) {}
    ~CGraphLegend() override { destroy(); }

protected:
    void on_paint() override;

private:
    const ui::Font* font_;
};

class CTheoryEditDlg : public ui::Dialog {
public:
    // code -1: a new theory.
    CTheoryEditDlg(KTheories* theories, int code, ui::Window* parent = nullptr);
    ~CTheoryEditDlg() override;

    int m_code;      // the theory's code; a new one's once stored
    int m_new = 0;   // 1 once a new theory was stored
    // The chosen categories (stored by the next save).
    std::vector<_tagTHNAMEREC> m_categories;
    CRironGraph& graph() { return graph_; }
    // The items stored beyond the ten rows (shown with a warning).
    int dropped_items() const { return dropped_; }

    void LoadTheory(int code);
    bool SaveTheory();
    void UpdateGraph();

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_hscroll(int code, int pos, ui::Window* bar) override;

private:
    void fill_items(int row, int category);
    void item_changed(int row, bool defaults, int v1 = 0, int v2 = 0);
    void category_changed(int row);
    void enable_row(int row, bool on);
    void show_description(int row);
    int row_item(int row) const;
    int row_param(int row, int k) const;
    void save(bool as_new);
    void choose_categories();

    KTheories* theories_;
    CRironGraph graph_;
    std::unique_ptr<CGraphLegend> legend_;
    int dropped_ = 0;
    bool loading_ = false;
};

// ---- categories (131) and the search (132) --------------------------------------------

class CCategorySelectDlg : public ui::Dialog {
public:
    CCategorySelectDlg(std::vector<_tagTHNAMEREC> chosen, int code, ui::Window* parent = nullptr);
    ~CCategorySelectDlg() override;
    std::vector<_tagTHNAMEREC> m_chosen;
    int m_code;
    CSortListCtrl& list() const;

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void add();
    void remove();
};

class CCategoryListDlg : public ui::Dialog {
public:
    explicit CCategoryListDlg(ui::Window* parent = nullptr);
    ~CCategoryListDlg() override;
    CSortListCtrl& list() const;

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    ui::Window* parent_;
};

class CTheorySearchDlg : public ui::Dialog {
public:
    explicit CTheorySearchDlg(ui::Window* parent = nullptr);
    ~CTheorySearchDlg() override;
    SearchSettings m_settings;

    // The settings in the profile section SEARCH.
    static SearchSettings load_settings();
    static void save_settings(const SearchSettings& s);

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    void search_all();
    void open_item_page();
    int vdate_ = 0;
};

// ---- the download (133) -------------------------------------------------------------------

class CTheoryDownloadDlg : public ui::Dialog {
public:
    explicit CTheoryDownloadDlg(ui::Window* parent = nullptr);
    ~CTheoryDownloadDlg() override;
    CSortListCtrl& list() const;

    // The local folder (the user's folder's DownloadTheory, made when
    // missing), as a Windows-style path with its separator; empty when it
    // cannot be made.
    static std::string local_folder();

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    void fetch_list();
    std::string folder_;
    std::string server_;
};

// ---- deleted theories (137) and UIDs (135) --------------------------------------------

class CDeletedTheoryDlg : public ui::Dialog {
public:
    explicit CDeletedTheoryDlg(ui::Window* parent = nullptr);
    ~CDeletedTheoryDlg() override;
    CSortListCtrl& list() const;
    void Fill();

protected:
    bool on_init_dialog() override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    void update_selection();
};

class CUidDlg : public ui::Dialog {
public:
    explicit CUidDlg(ui::Window* parent = nullptr);
    ~CUidDlg() override { destroy(); }
    int m_mode = 0;  // 0 serial numbers, 1 one UID
    std::string m_prefix, m_newUid;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void enable_edits();
};

class CAboutDlg : public ui::Dialog {
public:
    explicit CAboutDlg(const ui::Bitmap* icon);
    ~CAboutDlg() override { destroy(); }

protected:
    bool on_init_dialog() override;

private:
    const ui::Bitmap* icon_;
};

// The main dialog's command table: one row per command of the context menu
// (and the button that runs the same), its menu place and text.
struct CommandRow {
    int id;              // menu command; 0 for a separator
    int button;          // the button that runs it, 0 none
    const char* popup;   // the popup it sits in
    const char* text;    // menu text
    void (*run)(CTheoryListDlg&);
    unsigned list_key;   // a key of the list that runs it (virtual key), 0 none
};
std::span<const CommandRow> main_commands();
// The menu 128 made from the table (its first popup is the context menu).
std::vector<ui::MenuLine> main_menu_lines();

// Registers the program's templates, menu, strings and icon.
void register_resources();

}  // namespace tftheory
