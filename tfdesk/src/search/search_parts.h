#pragma once
// What the condition pages share: check-box groups switched on by a header
// box (one int mask each: bit 0 the header, bit i the i-th box), value rows
// switched on by a box, the comparison and period lists, the profile, and
// a small layout writer for their templates.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tfdesk/search/search.h"
#include "ui/dialog.h"

namespace tfdesk::searchparts {

// A box of a group and the bits it passes to the search.
struct Box {
    int id;
    const char* text;
    int value;
};

struct Group {
    int header;
    const char* header_text;
    std::vector<Box> boxes;
    const char* refusal;  // "所属を設定してください。"
    int off;              // what the search gets while the header is off
    // The mask bits the group has (header and boxes).
    int bits() const { return static_cast<int>((1u << (boxes.size() + 1)) - 1); }
};

// A row switched on by its box: an edit, its unit, and a period and a
// comparison list (0 where the row has none).
struct Row {
    int box;
    const char* text;
    int edit;
    int limit;
    const char* unit;
    int period;
    int compare;
};

// The jockey and stable pages' rows: 勝利数 and the three rates, each with
// its period list, and the prize rows of 本年度賞金.
inline const Row person_rows[4] = {{1333, "勝利数", 2332, 4, "勝", 1515, 1516},
                                   {1334, "勝率", 2333, 3, "％", 1517, 1518},
                                   {1335, "連対率", 2334, 3, "％", 1519, 1520},
                                   {1336, "複勝率", 2335, 3, "％", 1521, 1522}};
inline const Row person_prizes[3] = {{1337, "平地本賞金", 2336, 6, "万円", 0, 1523},
                                     {1338, "障害本賞金", 2337, 6, "万円", 0, 1524},
                                     {1339, "本賞金", 2338, 6, "万円", 0, 1525}};

// The comparison list and the codes the searches take for its items.
inline constexpr const char* compare_items[] = {"以上", "以下", "超える", "未満"};
inline constexpr int compare_codes[] = {3, 5, 2, 4};
inline constexpr const char* period_items[] = {"累計", "本年度"};
inline constexpr const char* match_items[] = {"前方一致", "後方一致", "完全一致", "ﾜｲﾙﾄﾞｶｰﾄﾞ"};

// An index into a list of n items, brought into range (0 for one outside).
inline int in_list(int index, int n) { return index >= 0 && index < n ? index : 0; }
inline int compare_code(int index) { return compare_codes[in_list(index, 4)]; }
inline const char* compare_text(int index) { return compare_items[in_list(index, 4)]; }

// The group's mask from its boxes; its boxes from a mask (enabled while the
// header is on).
int read_mask(ui::Dialog& d, const Group& g);
void show_mask(ui::Dialog& d, const Group& g, int mask);
// Enables the group's boxes by its header.
void enable_group(ui::Dialog& d, const Group& g);
// The header is on and no box is.
bool header_without_box(const Group& g, int mask);
// What the search gets: the OR of the ticked boxes' values, or off.
int group_value(const Group& g, int mask);
// A blank and the text of each ticked box while the header is on.
std::string group_text(const Group& g, int mask);

// A row's box and its controls: the box from the bit, the controls enabled
// by it.
void show_row(ui::Dialog& d, const Row& r, bool on);
void enable_row(ui::Dialog& d, const Row& r);
bool row_on(ui::Dialog& d, const Row& r);

// The profile of a page's section.
int profile_int(const char* section, const char* key, int def);
std::string profile_text(const char* section, const char* key);
void write_int(const char* section, const char* key, int value);
void write_text(const char* section, const char* key, const std::string& value);

// Today as yyyymmdd (the clock the tests fix), and a date brought into a
// range.
int today();
int clamp_date(int yyyymmdd, int lo, int hi);

// Fills a drop list with items.
void fill(ui::Dialog& d, int id, std::initializer_list<const char*> items);
void fill(ui::Dialog& d, int id, const std::vector<std::string>& items);

// The template's controls, placed in dialog units by rows.
class Layout {
public:
    explicit Layout(ui::DialogTemplate& t) : t_(t) {}
    // The width a text takes in the page's font (dialog units).
    static int text_width(std::string_view cp932);
    ui::ControlTemplate& add(int id, ui::ControlKind kind, std::string_view text, std::uint32_t style, int x, int y,
                             int cx, int cy);
    // A check box as wide as its text; answers its right edge.
    int check(int id, std::string_view text, int x, int y, int min_cx = 0);
    int radio(int id, std::string_view text, int x, int y, bool first);
    int label(std::string_view text, int x, int y, int cx = 0);
    void number(int id, int x, int y, int cx);
    void text(int id, int x, int y, int cx, bool read_only = false);
    void list(int id, int x, int y, int cx, int drop = 90);
    void button(int id, std::string_view text, int x, int y, int cx, int cy = 12);
    void date(int id, int x, int y, int cx);
    void frame(std::string_view text, int x, int y, int cx, int cy);
    // A group: the header at x, the boxes from box_x on, each as wide as
    // its text (at least min_cx), on a second line past right. Answers the
    // lines it took.
    int group(const Group& g, int x, int y, int box_x, int min_cx = 0, int right = 300);
    // Boxes alone, from box_x on, wrapping past right; the lines taken.
    int boxes(const std::vector<Box>& list, int box_x, int y, int min_cx = 0, int right = 300);
    // A row: its box (box_cx wide) at x, then its controls; the edit's
    // width from its limit. Answers the right edge.
    int row(const Row& r, int x, int y, int box_cx);

private:
    ui::DialogTemplate& t_;
};

// The template of a page: a child dialog of the size the tab shows.
ui::DialogTemplate page_template(int id);

// Runs a name picker over the page; true with the chosen name (empty when
// no row was chosen) after OK.
template <class Picker>
bool pick(ui::Window* owner, std::string& name) {
    Picker d;
    if (d.do_modal(owner) != ui::id::ok) return false;
    name = d.name;
    return true;
}

}  // namespace tfdesk::searchparts
