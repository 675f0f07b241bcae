#pragma once
// The profile windows: a horse (kind 1) and the three windows of one design
// with a period, a sire (kind 2), a jockey (kind 3) and a stable (kind 4).
// Each is a frame over its profile object with the summary page above and a
// tabbed view below: the career grid, four statistics pages, then the
// horse's pedigree, comments, memos and training history, or the others'
// per-horse records. The three period windows differ only by one row of
// data (ProfileKindRow). The summary pages and their print lines are plain
// functions of the profile object, so a test needs no window. docs/desk.md
// has the choices.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tfdesk/shell/CZqFrame.h"
#include "tfdesk/profiles/career_cells.h"
#include "tfdesk/extension_box/extbox.h"
#include "tfdesk/shell/kinds.h"
#include "tfdesk/shell/print_job.h"
#include "tfdesk/shell/textline.h"
#include "tfmatrix.h"
#include "ui/frame.h"

class KEntity;
class KHorse;
class KJockey;
class KSire;
class KStable;

namespace tfdesk {

class CCareerGrid;
class CHorseStatsGrid;
class CSeisekiPageWnd;
class CRaceCommentPageWnd;
class PrintsAsText;

// The commands of the profile windows and the controls of their view. The
// training grid has an id of its own: 3358 is the first statistics page's.
enum : int {
    ID_HORSE_CHECK = 32805,
    ID_SIRE_CHECK = 32806,
    ID_JOCKEY_CHECK = 32807,
    ID_STABLE_CHECK = 32808,
    ID_HORSE_CHECK_EDIT = 32930,
    ID_JOCKEY_CHECK_EDIT = 32931,
    ID_SIRE_CHECK_EDIT = 32932,
    ID_STABLE_CHECK_EDIT = 32933,
    IDD_PROFILE_VIEW = 101,
    IDC_PROFILE_TAB = 4992,
    IDC_PROFILE_CAREER = 3357,
    IDC_PROFILE_STATS_FIRST = 3358,  // 3358..3361
    IDC_PROFILE_PEDIGREE = 3362,     // the horse's
    IDC_PROFILE_HORSE_STATS = 3362,  // the others'
    IDC_PROFILE_COMMENTS = 3363,
    IDC_PROFILE_MEMOS = 3364,
    IDC_PROFILE_TRAINING = 3365,
};

// --- the summaries -----------------------------------------------------------------

// The 15 print lines of a horse, appended; answers the new count. Names are
// always arguments of the lines, never part of a format.
int horse_summary_lines(KHorse& horse, std::vector<std::string>& lines);
// The 9 lines of a jockey or a stable, the 8 of a sire.
int jockey_summary_lines(KJockey& jockey, std::vector<std::string>& lines);
int stable_summary_lines(KStable& stable, std::vector<std::string>& lines);
int sire_summary_lines(KSire& sire, std::vector<std::string>& lines);
// The summary pages: 1, or 0 when a page or table could not be made (what
// was built stays).
int fill_horse_summary(CPageView& view, KHorse& horse);
int fill_jockey_summary(CPageView& view, KJockey& jockey);
int fill_stable_summary(CPageView& view, KStable& stable);
int fill_sire_summary(CPageView& view, KSire& sire);
// A jockey's affiliation: the stable's place, its name ("フリー" for a
// freelance jockey), and for stable code "00000" the region mark.
std::string jockey_affiliation(const KJockey& jockey);
// A text padded with blanks to width bytes, on the right (left) or on the
// left; longer texts stand whole.
std::string pad_right(const std::string& text, std::size_t width);
std::string pad_left(const std::string& text, std::size_t width);

// The period in print: kind 1 "過去１年" for 12 (and "過去２年", "過去３年"
// for 24 and 36 unless months_only), else "過去%2dヶ月"; kind 2 "  %d年".
std::string period_print_text(int kind, int value, bool months_only);

// --- the training grid ---------------------------------------------------------------

struct TrainingColumn {
    const char* caption;
    int width;  // pixels at 96 dpi
    int sort;   // CTfmatrix::Sort kind
};
constexpr int training_column_count = 14;
std::span<const TrainingColumn> training_columns();
// Whether a run's training block holds a workout: a date that is neither
// blanks nor zeros, or a rider, place, time or remark (a workout without a
// date is one).
bool has_training(const char* block);
// The 14 cells of a training block: caption, key and alignment. The grade
// picture is the career list's trend picture (handles of 143 to 147).
std::vector<CareerCell> training_cells(const char* block, TrendBitmaps trend_bitmaps);

class CTrainingGrid : public CTfmatrix {
public:
    CTrainingGrid();
    ~CTrainingGrid() override;
    // A row per run with a training date, newest first, after the header.
    void fill(KHorse* horse);
    void on_click(const GridClickInfo& info);

protected:
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    std::uint32_t trend_[5] = {};
};

// --- the frames ----------------------------------------------------------------------

class CProfileView;

// What the view asks of its frame, and what the horse and the period
// windows share: the profile object, the watch mark, printing.
class CProfileFrame : public CZqFrame, public WatchPanelLink {
public:
    CProfileFrame();
    ~CProfileFrame() override;

    virtual KEntity* profile() const = 0;
    // The summary's print lines, appended; the new count.
    virtual int get_summary_lines(std::vector<std::string>& lines) = 0;
    // The text after a tab's label in print ("" for the horse).
    virtual std::string period_text() const { return {}; }
    // The statistics pages' variants: build_body's flag, build_draw's type.
    virtual int body_flag() const = 0;
    virtual int draw_type() const = 0;
    virtual int career_kind() const = 0;
    virtual bool is_horse() const { return false; }
    // The watch list's kind and the profile's name (its sheet's title).
    virtual char watch_kind() const = 0;
    virtual std::string profile_name() const = 0;

    CProfileView* view() const { return view_; }

    // The watch mark (toggled by the kind's command) and its conditions.
    void toggle_check();
    void edit_check();
    bool panel_checked() override;
    void panel_check(bool on) override;
    void on_watch_list_changed() override;

protected:
    std::unique_ptr<ui::ViewBase> make_form_view() override;
    void apply_column_options(unsigned which) override;
    void install_watch_commands(int check_command, int edit_command);
    void refresh_panel();
    // Tells every open window that the watch list changed.
    void tell_watch_list_changed();

private:
    CProfileView* view_ = nullptr;
};

class CHorseFrame : public CProfileFrame {
public:
    CHorseFrame();
    ~CHorseFrame() override;

    // 1 with a horse and its runs read, 0 when the row or code names none.
    int open_list(const void* row);  // a KHorseList
    int open_code(const char* code);

    KEntity* profile() const override;
    KHorse* horse() const { return m_horse; }
    int get_summary_lines(std::vector<std::string>& lines) override;
    int make_summary_page(CPageView& view);
    int body_flag() const override { return 1; }
    int draw_type() const override { return 0; }
    int career_kind() const override;
    bool is_horse() const override { return true; }
    char watch_kind() const override { return '1'; }
    std::string profile_name() const override;

    KHorse* m_horse = nullptr;  // owned

protected:
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    bool take(KHorse* horse);
};

// What differs between the sire, jockey and stable windows.
struct ProfileKindRow {
    int kind;               // window kind
    const char* title;      // title prefix
    std::size_t code_width;
    int career_kind;        // CareerKind
    int body_flag;          // statistics page 3
    int draw_type;          // statistics page 4
    int check_command, edit_command;
    char watch_kind;
    bool months_only;       // 24 and 36 months printed as months
    bool layoff_interval;   // the option Interval set before loading
};
std::span<const ProfileKindRow> profile_kind_rows();
const ProfileKindRow* profile_kind_row(int kind);

// A sire, jockey or stable window with its period: kind 1 the last n
// months (initially 1), kind 2 a calendar year.
class CEntityFrame : public CProfileFrame, public PeriodPanelLink {
public:
    explicit CEntityFrame(const ProfileKindRow& row);
    ~CEntityFrame() override;

    // 1 with a profile and the runs of the period read, 0 otherwise.
    int open_list(const void* row);
    int open_code(const char* code);

    KEntity* profile() const override { return m_profile; }
    const ProfileKindRow& row() const { return row_; }
    int get_summary_lines(std::vector<std::string>& lines) override;
    int make_summary_page(CPageView& view);
    std::string period_text() const override;
    int body_flag() const override { return row_.body_flag; }
    int draw_type() const override { return row_.draw_type; }
    int career_kind() const override { return row_.career_kind; }
    char watch_kind() const override { return row_.watch_kind; }
    std::string profile_name() const override;

    // Reloads for a period under the busy indicator; the view reloads.
    void set_period(int kind, int value);
    // A period command (the months and the year items): nothing without a
    // profile or for the current period.
    void on_period_command(int id);

    int panel_period_type() const override { return m_periodKind; }
    int panel_period_value() const override { return m_periodValue; }
    void panel_set_period(int type, int value) override;

    KEntity* m_profile = nullptr;  // owned
    int m_periodKind = 1;
    int m_periodValue = 1;
    // Loads of the runs so far (the first at opening).
    int m_loads = 0;

protected:
    void fill_summary(CPageView& view) override;
    void release_object() override;

private:
    bool take(KEntity* profile);
    int load(int kind, int value);
    const ProfileKindRow& row_;
};

// The open functions of the kinds table.
FramePtr open_horse_by_code(const OpenRequest& r);
FramePtr open_horse_by_list(const OpenRequest& r);
FramePtr open_entity_by_code(const OpenRequest& r);
FramePtr open_entity_by_list(const OpenRequest& r);

// --- the view ------------------------------------------------------------------------

enum class ProfileTab { career, stats1, stats2, stats3, stats4, pedigree, comments, memos, training, horse_stats };

class CProfileView : public PrintJobView<ui::FormView> {
public:
    CProfileView();
    ~CProfileView() override;

    CProfileFrame* frame() const;
    void on_initial_update() override;

    int tab_count() const { return static_cast<int>(tabs_.size()); }
    ProfileTab tab_kind(int index) const { return tabs_[static_cast<std::size_t>(index)].kind; }
    const char* tab_caption(int index) const { return tabs_[static_cast<std::size_t>(index)].caption; }
    int tab_index(ProfileTab kind) const;  // -1 when the window has none
    ui::Window* tab_window(int index) const;
    int selected_tab() const;
    void select_tab(int index);
    void on_tab_change();

    CCareerGrid* career() const { return career_.get(); }
    CSeisekiPageWnd* stats_page(int i) const { return stats_[static_cast<std::size_t>(i)].get(); }
    CSeisekiPageWnd* pedigree() const { return pedigree_.get(); }
    CRaceCommentPageWnd* comments() const { return comments_.get(); }
    CRaceCommentPageWnd* memos() const { return memos_.get(); }
    CTrainingGrid* training() const { return training_.get(); }
    CHorseStatsGrid* horse_stats() const { return horse_stats_.get(); }

    // The career grid back to its rows, unsorted, at the first row.
    void reset_career_rows();
    // After a period change: every tab again from the profile.
    void reload();
    void apply_column_options();

    std::vector<std::string> print_lines();
    bool on_prepare_printing(ui::PrintInfo& info) override;
    // The keyboard's control: the grid (or page) of the tab on show.
    ui::Window* main_control() override;

protected:
    void on_size(int type, int cx, int cy) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;

private:
    struct Tab {
        ProfileTab kind;
        const char* caption;
        ui::Window* window;
    };
    ui::Rect display_rect() const;
    bool create_pane(ui::Window& w, int id, bool visible);
    void add_tab(ProfileTab kind, const char* caption, ui::Window* w);
    void fill_stats();

    KEntity* profile_ = nullptr;
    std::vector<Tab> tabs_;
    std::unique_ptr<CCareerGrid> career_;
    std::unique_ptr<CSeisekiPageWnd> stats_[4];
    std::unique_ptr<CSeisekiPageWnd> pedigree_;
    std::unique_ptr<CRaceCommentPageWnd> comments_, memos_;
    std::unique_ptr<CTrainingGrid> training_;
    std::unique_ptr<CHorseStatsGrid> horse_stats_;
};

}  // namespace tfdesk
