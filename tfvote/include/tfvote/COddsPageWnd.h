#pragma once
// The odds page: one race's odds laid out as a page (tfcanvas) in a page
// window: a title, for ３連複 and ３連単 by number the axis marks, the horse
// table (枠, 馬, 馬名, 単勝, 複勝) and the odds of one kind by number
// (matrices) or by popularity (lists). On a race card whose race the
// betting service sells (its cached menu), every odds cell carries the bet
// code of its bet, which a click hands to the vote dialog. The race card's
// and the race result's オッズ tabs host it; get_text writes it as lines
// for printing. The colour rule and the bet code are plain functions.
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "tfpagehost/pagehost.h"

class KDenma;
class KSeiseki;
class KOdds;

namespace tfvote {

// An odds cell's text colour and whether it carries the bet link: INT_MAX
// or 0 black without link; under 10.0 red, to 99.9 blue, from 100.0 green.
struct OddsStyle {
    ui::Color color;
    bool link;
};
OddsStyle odds_style(int tenths);
// Two-valued odds (複勝, ワイド): the low value decides the link (INT_MAX
// or 0: none, black), the high value picks the colour.
OddsStyle odds_style2(int low, int high);
// The frame colours of the 枠 and 馬 cells.
struct FrameColors {
    ui::Color back, text;
};
FrameColors frame_colors(int frame);
// A cell's bet code (no stake): RaceCode, kind digit, three numbers "%02d".
std::string cell_betcode(const std::string& racecode, int kind, int a, int b = 0, int c = 0);

// The text's column lengths: ３連複 by number puts E entries down a column
// (20, or more when the triples would need over 12 columns); a popularity
// list takes L lines a column with its header (21, or more when the
// entries would need over max_columns columns of 20).
int trio_column_entries(int runners);
int popularity_column_lines(long entries, int max_columns);

// Lines of blanks into which texts are put at columns (left, centred or
// right in a field); a text is never cut, and the canvas grows past its
// 100 lines of 1023 columns when a text needs it.
class TextCanvas {
public:
    TextCanvas();
    enum Align { left, center, right };
    void put(int line, int column, int width, const std::string& text, Align align);
    int lines() const { return static_cast<int>(lines_.size()); }
    // Lines from..to (inclusive), trailing blanks cut, empty ones left out.
    void append(int from, int to, std::vector<std::string>& out) const;

private:
    std::vector<std::string> lines_;
};

class COddsPageWnd : public CPageWnd {
public:
    COddsPageWnd();
    ~COddsPageWnd() override;

    // The source: the card when set, else the result sheet. Not owned.
    KDenma* m_card = nullptr;
    KSeiseki* m_result = nullptr;
    int m_kind = 0;         // 0 馬連, 1 枠連, 2 ワイド, 3 馬単, 4 ３連複, 5 ３連単
    int m_order = 0;        // 0 by number, 1 by popularity
    int m_axis = 0;         // the axis horse - 1
    int m_axisFinish = 0;   // 0 1着, 1 2着, 2 3着
    int m_betLinkKind = 0;  // 13 when the cells carry bet codes (each build)
    // The horse table with the weight and its change ("重", "増") before
    // the odds (the race-day program's board).
    bool m_weightColumns = false;
    // The program's shared 9-point fonts: "ＭＳ Ｐゴシック", "ＭＳ ゴシック".
    const ui::Font* m_fontP = nullptr;
    const ui::Font* m_fontG = nullptr;

    // Rebuilds the page; 1, or 0 when a part could not be made (what was
    // added stays). The host updates the scroll bars and repaints after.
    int build();
    // Appends the page as text lines; answers the array's count.
    int get_text(std::vector<std::string>& lines);

    int add_horse_table();
    int add_umaren_table();
    int add_wakuren_table();
    int add_wide_table();
    int add_umatan_table();
    int add_sanren_table();
    int add_sanrentan_table();

protected:
    // The link kind of the odds cells for this build: PLK_VOTE_CODE when the
    // cached menu has the card's race on sale, else 0.
    virtual int bet_link_kind() const;

private:
    struct Source;
    Source source() const;
    // The row of each horse number (1-18) in the horse table and the text:
    // the number itself, or by popularity its win rank (0: no row).
    std::array<int, 19> runner_rows(KOdds& odds) const;
    // A cell's link kind and bet code by its style (no link: 0 and "").
    struct Link {
        int kind = 0;
        std::string code;
    };
    Link link_of(bool linked, const std::string& racecode, int kind_digit, int a, int b = 0, int c = 0) const;
    int popularity_list(int count, int kind_digit, char separator);
};

}  // namespace tfvote
