#pragma once
// The race card's pages: the training page of 調教 (which also prints as
// text), the newspaper-style horse table of 詳細, and the page a tab shows
// until its window is built. Their links go to the main window.
#include <span>
#include <string>
#include <vector>

#include "tfpagehost/pagehost.h"

class KDenma;
class KRaceHorse;
struct _tagCHOKYOREC;
struct _tagZQBUMAREC;
struct _tagRACERHREC;
struct DenmaTraining;

namespace ui {
class Font;
}

namespace tfdesk {

// A page that prints as lines of text (the training and odds pages).
class PrintsAsText {
public:
    virtual ~PrintsAsText() = default;
    // Appends the page's lines; answers the new line count.
    virtual int get_text(std::vector<std::string>& lines) = 0;
};

// --- the training page --------------------------------------------------------------

// The texts of a workout block, as the page and the print show them.
struct WorkoutTexts {
    std::string rider, date, kind, place, times[7], position, manner, trend, remark;
    bool zero_date = false;  // year, month and day all 0: the date column is blank
};
WorkoutTexts workout_texts(const DenmaTraining& block);
// Whether the extra text (TKA) follows block b (0-2): after the second for
// TKAF '2', after the third for '3'.
bool extra_text_after(char tkaf, int block);
// The training text lines of a card ("  [調教情報]" and each runner's).
std::vector<std::string> training_text(KDenma& card);

class CChoukyouPageWnd : public CPageWnd, public PrintsAsText {
public:
    explicit CChoukyouPageWnd(KDenma* card = nullptr) : card_(card) {}
    ~CChoukyouPageWnd() override;
    void set_card(KDenma* card) { card_ = card; }
    // Builds the page; false when the card has no runners or the page
    // cannot be made.
    bool build();
    int get_text(std::vector<std::string>& lines) override;

private:
    KDenma* card_;
};

// --- the horse table ---------------------------------------------------------------

// What a column of the horse table is drawn from: the card, the runner
// (its index, entry and horse record), its past runs (latest first) and
// the column's place within its band (the past run it shows), and the
// column's own page with the table's fonts.
struct HorseTableCell {
    KDenma* card = nullptr;
    int runner = 0;
    KRaceHorse* horse = nullptr;
    const _tagZQBUMAREC* master = nullptr;
    const _tagRACERHREC* runs = nullptr;
    int index = 0;
    PageObject* page = nullptr;
    ui::Handle text_font = 0, number_font = 0;
};

// A row of the horse table's columns: one column of every runner's line,
// or a band of one column per past run (at most five); the back colour of
// its page (null: white) and what it draws on it. A new column is one row.
struct HorseTableColumn {
    enum class Band { one, past_runs };
    Band band;
    ui::Color (*back)(const HorseTableCell& c);
    void (*draw)(const HorseTableCell& c);
};
std::span<const HorseTableColumn> horse_table_columns();

// The horse table of a card by the table given or its own: a new page, or
// null for more than 28 runners. Slot 0 of the page's user area holds the
// text font, slot 1 the number font.
PageObject* make_horse_table_page(KDenma* card, const ui::Font* number_font, const ui::Font* text_font,
                                  std::span<const HorseTableColumn> columns);
PageObject* make_horse_table_page(KDenma* card, const ui::Font* number_font, const ui::Font* text_font);

// Texts of a past run in the horse table.
// The 14-character race text (its name and class, or the class alone).
std::string past_race_text(const _tagRACERHREC& run);
// "%4d障", "%4dダ内Ａ " ...: distance, surface, inner or outer, course letter.
std::string past_distance_text(const _tagRACERHREC& run);
// A corner position: "    " none, "落馬", "中止", "(%2d)" of n - 40 above
// 40 (red), "[%2d]" otherwise.
std::string corner_text(int n, bool& red);
// The rest note when the next run (or the card's race) comes 60 days or
// more after the run; empty otherwise.
std::string rest_text(int run_date, int next_date);
// The class text of a class code (14 characters; blank for none).
std::string class_table_text(int code);
// An owner's name as the table shows it.
std::string owner_text(const std::string& short_name, const std::string& name);

class CDenmaPageWnd : public CPageWnd {
public:
    explicit CDenmaPageWnd(KDenma* card = nullptr) : card_(card) {}
    ~CDenmaPageWnd() override;
    void set_card(KDenma* card) { card_ = card; }
    // The horse table as the window's page; false when there is none.
    bool build();

private:
    KDenma* card_;
};

}  // namespace tfdesk
