#pragma once
// The race-day program's view: the day on one page of three columns (the
// purchases, hits, courses and first-two finishers; the race list; watched
// runners and this year's rankings), its links (vote, odds, result, the
// refund dialog), the three modeless dialogs it owns, and the .kmi loader.
#include <memory>
#include <string>
#include <vector>

#include "tfbets/bet_races.h"

#include "tfpagehost/pagehost.h"

namespace ui {
class Font;
}
namespace tfvote {
class CTfwagerVoteDlg;
}

namespace today {

class CTodayDoc;
class CTodayOddsDlg;
class CRaceResultDlg;

// The program's fourteen fonts: "ＭＳ Ｐゴシック" (proportional) and
// "ＭＳ ゴシック" at 6 to 12 points, made once.
const ui::Font* font(bool proportional, int points);
// The program's icon (128).
const ui::Bitmap* program_icon();

class CTodayView : public CPageView {
public:
    CTodayView();
    ~CTodayView() override;

    void set_document(CTodayDoc* doc) { doc_ = doc; }
    CTodayDoc* document() const { return doc_; }

    // WM_TODAY_LOAD: the day from the cache; 32772: from the service.
    void first_load();
    void refresh();
    // The page of the day, or the no-data page.
    void build_pages();
    void build_no_data();
    // The scroll sizes of the largest page, steps of 360 and 36 pixels.
    void update_sizes();
    // A link of the page, as a click on it runs it. A race's link names
    // the race by its place on the page; the race is then found by what it
    // is among the document's races now, and a race they no longer hold is
    // refused in words.
    void follow_link(int kind, const std::string& text);
    // WM_TODAY_ADDBETS: slots of 30 bytes, count (0 counts as 1).
    void add_bets(const char* slots, int count);
    // 32774 with a chosen file; the batches added.
    int load_bet_file(const std::string& path);

    // The link the keyboard is on (Tab, Shift+Tab; Enter follows it), as an
    // index among the page's links; -1 for none.
    int current_link() const { return link_; }
    int link_count() const;

    tfvote::CTfwagerVoteDlg* vote_dialog() const { return vote_.get(); }
    CTodayOddsDlg* odds_dialog() const { return odds_.get(); }
    CRaceResultDlg* result_dialog() const { return result_.get(); }

    void on_initial_update() override;

protected:
    void on_lbutton_down(unsigned flags, ui::Point p) override;
    void on_key_down(unsigned vk, unsigned repeat, unsigned flags) override;
    void paint_over(ui::DC& dc) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    void on_paint() override;
    bool on_mouse_wheel(unsigned flags, int delta, ui::Point screen) override;

private:
    void load(bool online);
    void show_error();
    // The keyboard's link moved by step (wrapping), scrolled into sight.
    void move_link(int step);
    void set_link(int index);
    // A text in the frame's status bar; "" its idle text.
    void status(const std::string& text);
    void vote_on(int index, bool select);
    void odds_of(int index);
    void result_of(int index);
    void refund_dialog();
    // The blocks of the page.
    void purchases();
    void hits();
    void courses();
    void first_two();
    void race_list();
    void watched();
    void rankings();
    void spacer();

    // The document's race at a race link's place on the page; -1 when the
    // document holds it no more.
    int race_of_link(int place) const;
    // The page's races, by what each is, as the page was made.
    std::vector<tfbets::BetRaceId> page_races_;
    CTodayDoc* doc_ = nullptr;
    std::unique_ptr<tfvote::CTfwagerVoteDlg> vote_;
    std::unique_ptr<CTodayOddsDlg> odds_;
    std::unique_ptr<CRaceResultDlg> result_;
    int link_ = -1;
    bool loading_ = false;
};

}  // namespace today
