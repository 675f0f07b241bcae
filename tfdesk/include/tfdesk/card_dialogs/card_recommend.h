#pragma once
// The race card's recommended bets (285 "オッズによる推奨買い目"): trios
// from the win odds of the two favourites and the trifecta orders made of
// them, shown on a page and handed to a bet-list file or the vote dialog.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog.h"

class KDenma;
class KOdds;
class CPageWnd;

namespace tfdesk {

class CDenmaFrame;

using Trio = std::array<int, 3>;

// The lists: trios ascending, trifectas as (a,b,c) of every row, then
// (b,a,c), then (a,c,b). One table key may give more than ten trios, so
// they are lists; combinations with a missing or repeated horse are left
// out. Both empty when the table has nothing for the runners and odds.
struct Recommendation {
    std::vector<Trio> trio;
    std::vector<Trio> trifecta;
};
Recommendation recommend_bets(int runners, KOdds* odds);

// The 30-byte-slot codes: RaceCode, the kind digit, three numbers.
std::vector<std::string> recommendation_codes(const std::string& racecode, int kind, const std::vector<Trio>& list);

// The name cells' bracket colours (1-8).
std::uint32_t recommend_bracket_color(int bracket);

class CKaimeRecDlg : public ui::Dialog {
public:
    enum : int { IDD = 285, IDC_PLACE = 5317, IDC_VOTE = 1200 };
    CKaimeRecDlg(ui::Window* parent, KDenma* card, int sale_flags);
    ~CKaimeRecDlg() override;

    const Recommendation& lists() const { return lists_; }
    CPageWnd* page() const { return page_.get(); }
    // 投票: the bet output dialog, then the file and the vote dialog.
    void vote();

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    void build_page();
    void table(const char* title_format, std::uint32_t title_back, const std::vector<Trio>& list, const char* sep,
               int kind);
    KDenma* card_;
    int sale_;
    Recommendation lists_;
    std::unique_ptr<CPageWnd> page_;
};

int run_kaime_rec(CDenmaFrame& frame, void* request);

}  // namespace tfdesk
