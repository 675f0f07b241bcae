#pragma once
// The condition statistics pages of the profile windows:
// 戦績１ to 戦績４ from the subject's statistics object (KRaceTotal, the
// profile's total()) and, for a horse, 血統図, its five-generation
// pedigree with the family number and the repeated ancestors marked. All
// five are one page window class, CSeisekiPageWnd; each tab also has a text
// version for printing, as static functions and as the page's own text
// (PrintsAsText: the text of what it built last).
//
// How a frame uses them:
//
//     auto page = std::make_unique<CSeisekiPageWnd>();
//     page->create(view, style, rect, "", 3358, ws::ex_client_edge);   // hidden
//     page->set_target(main_window);
//     page->build_general(profile->total());    // or course, body(flag), draw(type)
//     page->update_scroll_bars();
//     ...
//     pedigree->build_pedigree(horse->text[0]);  // the horse code
//
// Printing a tab: page->get_text(lines) (the text of the last build; the
// pedigree's from the horse's KBlood), or the static get_*_text with the
// statistics object.
//
// Variants by kind: build_body flag 1 shows the 騎手 list, 0
// the 厩舎 list (horse 1, jockey 0, sire 1, stable 1); build_draw type 1
// adds the 乗替 list, 2 the 走数 table, 0 nothing (horse 0, jockey 1,
// sire 0, stable 2).
#include <array>
#include <string>
#include <vector>

#include "tfdesk/card/denma_pages.h"
#include "tfpagehost/pagehost.h"

class KBlood;
class KRaceTotal;
struct KTotalRow;
struct _tagPED5REC;

namespace tfdesk {

// --- the plain rules ----------------------------------------------------------------

// A rate in per mille as the pages write it: "%d.%d%%" of r / 10, r % 10.
std::string stat_rate_text(int per_mille);
// The nine values of a row in caption order (１, ２, ３, 着外, 勝率, 連対率,
// 複勝率, ２着率, ３着率): counts "%d", rates stat_rate_text. The row keeps
// its rates as top-two, win, top-three, second, third.
std::array<std::string, 9> stat_values(const KTotalRow& row);
// The nine captions.
extern const char* const stat_captions[9];

// One statistics row of a text line (54 columns from base): the four counts
// right-aligned in width 4 at offsets 0, 5, 10, 15, the five rates
// right-aligned in width 6 at 20, 27, 34, 41, 48. A null row writes the
// captions at the same places, centred. always: write a row without runs
// too (the lists and 走数); otherwise a row without runs writes nothing.
void StatGroupText(char* line, int base, const KTotalRow* row, bool always = false);

// The repeated-ancestor marks of a five-generation pedigree: codes of
// positions 0-61 (0 sire, 1 dam, the parents of k at 2k + 2 and 2k + 3).
// A position is marked (1) when another position from 2 on holds the same
// 7-character code, but not behind a marked position (only the nearest
// occurrences are marked). A blank or "0000000" code is no ancestor and
// never marked (nor does it mark).
std::array<int, 62> pedigree_repeat_marks(const std::array<std::string, 62>& codes);
// The cell text of a pedigree box: generations 1-3 (positions 0-13)
// "%s%s\n%s\n　%s %s" of the name, "(%s)" of the birthplace when not blank,
// the alphabet name (empty when equal to the name), the coat text and the
// birth year (empty when 0); positions 14-61 the name, else the alphabet
// name, else "--".
std::string pedigree_box_text(int position, const std::string& name, const std::string& birthplace,
                              const std::string& alphabet, const std::string& coat, int birth_year);

// --- the window ---------------------------------------------------------------------

class CSeisekiPageWnd : public CPageWnd, public PrintsAsText {
public:
    CSeisekiPageWnd();
    ~CSeisekiPageWnd() override;

    // The builds: each replaces the page; 1, or 0 when a page or table could
    // not be made (what was added stays) or, for the pedigree, without a
    // code or a pedigree (then an empty page). A null statistics object
    // builds the page of a subject without runs. The window's scroll bars
    // are set and it is repainted after each build.
    int build_general(const KRaceTotal* total);
    int build_course(const KRaceTotal* total);
    int build_body(const KRaceTotal* total, int flag);
    int build_draw(const KRaceTotal* total, int type);
    int build_pedigree(const std::string& horse_code);

    // The text versions: append the lines and answer the array's new count.
    static int get_general_text(const KRaceTotal* total, std::vector<std::string>& lines);
    static int get_course_text(const KRaceTotal* total, std::vector<std::string>& lines);
    static int get_body_text(const KRaceTotal* total, int flag, std::vector<std::string>& lines);
    static int get_draw_text(const KRaceTotal* total, int type, std::vector<std::string>& lines);
    // 13 lines from the three-generation pedigree; none without one (null or
    // not found).
    static int get_pedigree_text(KBlood* blood, std::vector<std::string>& lines);

    // PrintsAsText: the text of the last build (with the statistics object
    // and variant it was built from; the pedigree's from a KBlood of its
    // code, or the one given by set_blood). Nothing before a build.
    int get_text(std::vector<std::string>& lines) override;
    // The three-generation pedigree the pedigree page prints (not owned;
    // null: one made from the code when printing).
    void set_blood(KBlood* blood) { blood_ = blood; }

    enum class Build { none, general, course, body, draw, pedigree };
    Build built() const { return built_; }
    // The marks of the last pedigree build (tests, pictures).
    const std::array<int, 62>& pedigree_marks() const { return marks_; }

private:
    int make_general(const KRaceTotal* total);
    int make_course(const KRaceTotal* total);
    int make_body(const KRaceTotal* total, int flag);
    int make_draw(const KRaceTotal* total, int type);
    int make_pedigree(const std::string& horse_code);
    void finish();
    int start_page();
    // A statistics table: its title and captions; the label column widened
    // for the title and the labels given when they need more.
    int stat_table(const char* title, int rows, int label_width, const std::vector<std::string>& labels);
    void stat_row(int row, const char* label, const KTotalRow& r, int label_align, bool always, int link_kind = 0,
                  const std::string& link = {});
    void spacer(const char* text);
    int build_pedigree_from(const _tagPED5REC& rec);

    Build built_ = Build::none;
    const KRaceTotal* total_ = nullptr;
    int variant_ = 0;
    std::string code_;
    KBlood* blood_ = nullptr;
    std::array<int, 62> marks_{};
};

}  // namespace tfdesk
