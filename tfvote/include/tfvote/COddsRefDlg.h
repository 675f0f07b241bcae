#pragma once
// The odds reference dialog (252 "オッズ参照"): for one line of the vote
// list, the current odds of the bets related to it in the other kinds (a
// 単勝 line's 複勝, its frame's 枠連 with every frame, its 馬連 and ワイド
// with every other horse, ...), rows only where odds exist. The rows are
// worked out by odds_ref_rows over any source of odds, so the rule needs
// no window and no database.
#include <string>
#include <vector>

#include "tfwager.h"
#include "ui/dialog.h"

class KOdds;
class ZOrivuDI;

namespace ui {
class Font;
}

namespace tfvote {

// The odds of a bet: tenths (INT_MAX none) and, for 複勝 and ワイド, the
// upper odds. Numbers are passed as the kind reads them (unordered kinds
// smaller first).
class OddsSource {
public:
    virtual ~OddsSource() = default;
    virtual int odds(int kind, int a, int b, int c, int& upper) = 0;
};
// A race's KOdds as a source.
class KOddsSource : public OddsSource {
public:
    explicit KOddsSource(KOdds& o) : o_(o) {}
    int odds(int kind, int a, int b, int c, int& upper) override;

private:
    KOdds& o_;
};

struct OddsRefRow {
    int kind = 0;
    int a = 0, b = 0, c = 0;
    std::string kind_name, combination, odds;
};
// The rows of a line in a race of runners, in the order the dialog lists
// them: the line's own kind only as 馬単's reverse order, no bet without
// odds.
std::vector<OddsRefRow> odds_ref_rows(const VoteEntry& line, int runners, OddsSource& source);
// The odds text: "" without odds; 複勝 and ワイド "%d.%1d-%d.%1d"; others "%d.%1d".
std::string ref_odds_text(int kind, int odds, int upper);

class COddsRefDlg : public ui::Dialog {
public:
    enum : int { IDD = 252, IDC_LIST = 2950 };
    // db: the data context the race's odds are read from; racecode and
    // runners: the line's race.
    COddsRefDlg(ZOrivuDI* db, std::string racecode, int runners);
    ~COddsRefDlg() override;

    // Orders three ints ascending; a third place not needed is 99, so two
    // numbers come out ordered.
    static void sort3(int& a, int& b, int& c);

    const VoteEntry* m_entry = nullptr;  // set before do_modal
    const ui::Font* list_font = nullptr;

protected:
    bool on_init_dialog() override;

private:
    ZOrivuDI* db_;
    std::string racecode_;
    int runners_;
};

}  // namespace tfvote
