#pragma once
// The search dialog (template 193): seven condition pages on one tab
// control, the kind of list wanted, and the searches they run. A page
// passes its conditions to a search object of the object model; the dialog
// searches, opens the one entry found, or hands itself to the main frame as
// the result block (WM_OPEN_FINDRESULT), from which a result window adopts
// the objects it lists. The same dialog narrows a result window's list.
//
// Search objects are held in std::unique_ptr: a result window adopts one by
// releasing it, and a dialog left open makes new ones for its next search.
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog.h"

class KSearchHorse;
class KSearchSire;
class KSearchJockey;
class KSearchStable;
class KSearchDetailRace;
class KSearchRaceHorse;
struct _tagSCMD;

namespace tfdesk {

class CMainFrame;

// The tab shown (ConditionKind) and the list wanted (ResultKind).
enum ConditionKind : int { ck_horse, ck_sire, ck_jockey, ck_stable, ck_date, ck_kaisai, ck_grade, ck_count };
enum ResultKind : int { rk_horse, rk_sire, rk_jockey, rk_stable, rk_race, rk_runners, rk_count };

// One search object per ResultKind, owned.
struct SearchSet {
    SearchSet();
    ~SearchSet();
    SearchSet(const SearchSet&) = delete;
    SearchSet& operator=(const SearchSet&) = delete;
    std::unique_ptr<KSearchHorse> horse;
    std::unique_ptr<KSearchSire> sire;
    std::unique_ptr<KSearchJockey> jockey;
    std::unique_ptr<KSearchStable> stable;
    std::unique_ptr<KSearchDetailRace> race;
    std::unique_ptr<KSearchRaceHorse> runners;
};

// The same, borrowed: the result objects of the window being narrowed.
struct SearchInputs {
    KSearchHorse* horse = nullptr;
    KSearchSire* sire = nullptr;
    KSearchJockey* jockey = nullptr;
    KSearchStable* stable = nullptr;
    KSearchDetailRace* race = nullptr;
    KSearchRaceHorse* runners = nullptr;
};

// The slot of a search class in a set.
template <class T>
std::unique_ptr<T>& slot_of(SearchSet& s);
template <class T>
T*& input_of(SearchInputs& s);

// The interface the seven condition pages share. A page object lives with
// the dialog; its window exists only while its tab is shown, so what the
// page reports (its conditions as texts) is built from its members.
class CSearchPage : public ui::Dialog {
public:
    ~CSearchPage() override;
    int condition_kind() const { return kind_; }
    // The ResultKind of the page's own search: the tab's, 4 for the race pages.
    int own_result_kind() const { return kind_ < ck_date ? kind_ : rk_race; }

    // True when the conditions may be searched; otherwise the page has shown
    // why and focused the control. Writes the profile only when it passes.
    virtual bool check_and_store() = 0;
    // flag 1: pass the conditions only (1, or -1); flag 0: pass them and
    // search (the hit count, or -1).
    virtual int prepare_search(int flag) = 0;
    // The conditions as texts for the result window (the page's count of
    // lines, most of them empty).
    virtual void condition_lines(std::vector<std::string>& lines) = 0;
    // What the dialog says when the page's search finds nothing.
    virtual const char* no_hits_text() const { return "検索件数は 0件でした。"; }

    // The page's own search object (in the slot of its kind) and the hit
    // count of its last search.
    SearchSet& searches() { return searches_; }
    int hit_count() const { return hits_; }
    // The condition block of the page's search object, or null.
    _tagSCMD* block();

protected:
    CSearchPage(ui::DialogTemplate t, int kind);
    // A refusal: the message, then the focus on the control.
    void refuse(const std::string& text, int focus);
    // A typed name less its blanks at either end (the edit shows it so); a
    // name the search would read as terms of its own ("&", ":" or a
    // single-byte "|") is refused, naming the field.
    bool check_name(std::string& name, int edit, const char* field);
    // The busy window's owner: the page while its window exists.
    ui::Window* busy_owner();

    SearchSet searches_;
    int hits_ = 0;

private:
    int kind_;
};

// What a search-result window gives the narrowing search (絞込み検索): the
// ConditionKind it keeps and its result objects, borrowed.
class NarrowingSource {
public:
    virtual ~NarrowingSource() = default;
    virtual int narrowing_condition_kind() const = 0;
    virtual SearchInputs narrowing_inputs() const = 0;
};

class CSearchDlg : public ui::Dialog {
public:
    enum : int { IDD = 193, IDC_TAB = 4992, IDC_RESULT_KIND = 1514, IDC_CLOSE = 1315 };
    // The runner count above which the runners' search asks first.
    static constexpr int runner_question_limit = 10000;

    // narrowing: 0 for a plain search, else the WindowKind (13 to 18) of the
    // result window being narrowed.
    CSearchDlg(ui::Window* parent, int condition_kind, int result_kind, int narrowing);
    ~CSearchDlg() override;

    // The result block, as the result window reads it.
    int m_nResultKind;
    int m_nNarrow;
    int m_nConditionKind;
    int m_nCrossCount = 0;
    // Made by the dialog in a cross-kind search or a narrowing; owned until
    // a result window releases one.
    SearchSet m_cross;
    // The objects of the window being narrowed (never deleted here).
    SearchInputs m_input;

    CSearchPage& page(int condition_kind);
    CSearchPage& shown_page() { return page(m_nConditionKind); }

    // The search across kinds: the cross result of the result kind takes
    // the page's block and searches; its count (0 when the runners' question
    // was answered No), or -1 when no object could be made.
    int search_as(_tagSCMD* block);
    // The narrowing of the input of the result kind by the shown page's
    // search: its count, or -1 when nothing could be made.
    int narrow();
    // Whether the runners' search asks before fetching that many.
    static bool asks_before(int runners) { return runners > runner_question_limit; }

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    void on_ok() override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    // Ctrl+Tab and Ctrl+Page Down (with Shift, Ctrl+Page Up: back) turn the
    // tabs wherever the focus is, as a property sheet's.
    bool pre_translate_message(const ui::Msg& m) override;

private:
    bool show_page(int kind);
    void send_findresult();
    ui::Window* main_;
    // Pages before the cross results: the cross results go first.
    std::unique_ptr<CSearchPage> pages_[ck_count];
    CSearchPage* shown_ = nullptr;
    ui::Rect page_rect_{};
};

// The menu commands 32772 to 32780: the dialog on the tab of the condition
// kind, listing its own kind.
void run_search_dialog(CMainFrame& frame, int condition_kind);
// 32800: the narrowing of the active search-result window; enabled only
// when the active child is one.
void run_narrow_search(CMainFrame& frame, int);
bool can_narrow_search(CMainFrame& frame);

// The ResultKind of a WindowKind 13 to 18, -1 for any other.
inline int result_kind_of_window(int window_kind) {
    return window_kind >= 13 && window_kind <= 18 ? window_kind - 13 : -1;
}

}  // namespace tfdesk
