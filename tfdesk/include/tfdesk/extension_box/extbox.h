#pragma once
// The extension box (dialog 182) in the main frame's dialog bar: one panel
// per kind of child window, the panel of the active child shown and filled
// from it, the others hidden. Panels forward their buttons as commands to
// the main window (which routes them to the active child) or to the frame
// they show, and write display choices straight into the frame.
//
// Panels of windows built later read their frame through one small
// interface each (WatchPanelLink, PeriodPanelLink, ResultPanelLink,
// YosouPanelLink); a frame implements the interface of its panel.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tfdesk/shell/CMainFrame.h"
#include "ui/dialog.h"

class KOdds;

namespace tfdesk {

class CZqFrame;
class CDenmaFrame;
class CDenmaTotalFrame;
class CResultTotalFrame;

// --- what the panels of later windows read -----------------------------------------

// A profile window's watch-list state (horse, sire, jockey, stable).
class WatchPanelLink {
public:
    virtual ~WatchPanelLink() = default;
    virtual bool panel_checked() = 0;
    // Puts the entity on the watch list (true) or takes it off.
    virtual void panel_check(bool on) = 0;
};

// The period of a sire, jockey or stable window (type 1 months, 2 a year).
class PeriodPanelLink {
public:
    virtual ~PeriodPanelLink() = default;
    virtual int panel_period_type() const = 0;
    virtual int panel_period_value() const = 0;
    virtual void panel_set_period(int type, int value) = 0;
};

// The race-result window's odds choices and races of the day.
class ResultPanelLink {
public:
    virtual ~ResultPanelLink() = default;
    // The race result's odds (null without), and its two availability flags.
    virtual KOdds* panel_odds() = 0;
    virtual bool panel_odds_flags() = 0;
    virtual int panel_page() const = 0;  // 2: the odds page
    virtual int panel_runners() = 0;
    virtual int& panel_odds_kind() = 0;
    virtual int& panel_odds_order() = 0;
    virtual int& panel_axis() = 0;
    virtual int& panel_axis_finish() = 0;
    virtual void panel_refresh_odds() = 0;
    virtual const void* panel_race_days() const = 0;
    virtual std::string panel_key() const = 0;
};

// The prediction window's track, distance, going and flags.
class YosouPanelLink {
public:
    virtual ~YosouPanelLink() = default;
    virtual int& panel_track() = 0;     // 0 turf, 1 dirt, 2 jump
    virtual int& panel_distance() = 0;  // metres
    virtual int& panel_going() = 0;     // 0-3
    virtual bool panel_filter() const = 0;
    virtual bool panel_busy() const = 0;
};

// --- the panels ----------------------------------------------------------------------

// Ids of the panel dialogs in the order they are made.
constexpr std::array<int, 14> extbox_panel_ids = {183, 184, 186, 187, 188, 189, 190, 191, 192, 223, 228, 277, 283, 286};

// The odds kinds a card offers in combo 1518: {text, kind} by its odds.
struct OddsKindItem {
    const char* text;
    int kind;
};
std::vector<OddsKindItem> card_odds_kinds(bool umaren, bool wakuren, bool wide, KOdds* odds);
std::vector<OddsKindItem> result_odds_kinds(KOdds* odds);
// Whether the axis (1520) and the axis finish (1523) apply.
inline bool axis_enabled(int kind, int order) { return (kind == 4 || kind == 5) && order == 0; }
inline bool axis_finish_enabled(int kind, int order) { return kind == 5 && order == 0; }
// The race items of a racecourse's race mask: item value r for bit r set.
std::vector<int> race_items(unsigned mask);
// The period combo's items: {text, value}; values of positions 0-5 are
// months, the rest years.
struct PeriodItem {
    std::string text;
    int value;
};
std::vector<PeriodItem> period_items(int first_year, int last_year);

class CExtPanel : public ui::Dialog {
public:
    explicit CExtPanel(ui::DialogTemplate t);
    ~CExtPanel() override;
    // The frame shown (null hides the panel).
    virtual void attach(CZqFrame* frame);
    CZqFrame* attached() const { return frame_; }
    int panel_id() const { return dialog_template().id; }
    // The prediction panel's and the result-totals panel's apply: 1 when
    // the values went to the frame, else 0.
    virtual int apply() { return 0; }

protected:
    void on_ok() override {}
    void on_cancel() override {}
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    // A control's change or click the panel handles itself.
    virtual bool on_control(int id, int code);
    // Fills the controls from the frame (attached, not null).
    virtual void fill() {}
    // Sends a command to the main window (routed to the active child) or
    // to the attached frame.
    void to_main(int command);
    void to_frame(int command);
    // Colours the panel answers (the horse panel keeps the defaults).
    bool coloured_ = true;
    CZqFrame* frame_ = nullptr;
};

class CExtBox : public ui::Dialog, public ExtBoxLink {
public:
    explicit CExtBox(CMainFrame& main);
    ~CExtBox() override;
    // Makes the box in the dialog bar; false (and no box) when it or any
    // panel cannot be made.
    bool create_in(ui::Window& bar);

    void on_child_activate(CZqFrame* child) override;
    void refresh_panel() override;
    void reattach() override;

    CZqFrame* shown_child() const { return shown_; }
    CExtPanel* panel(int dialog_id) const;
    // The panel shown now (null for none).
    CExtPanel* visible_panel() const;

protected:
    bool on_init_dialog() override;
    void on_ok() override {}
    void on_cancel() override {}
    void post_nc_destroy() override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;

private:
    CMainFrame& main_;
    std::vector<std::unique_ptr<CExtPanel>> panels_;
    CZqFrame* shown_ = nullptr;
    int shown_kind_ = 0;
    std::string shown_key_;
    bool failed_ = false;
    bool owns_self_ = false;
    friend bool make_extbox(CMainFrame& main, ui::Window& bar);
};

// Makes the main frame's extension box in its dialog bar and tells the
// frame; false when it cannot be made.
bool make_extbox(CMainFrame& main, ui::Window& bar);

// The panel texts.
extern const char* const extbox_locked_text;
extern const char* const extbox_distance_text;
extern const char* const extbox_min_count_text;

}  // namespace tfdesk
