// What the condition pages share: groups, rows, lists, the profile and the
// layout writer of their templates.
#include "search_parts.h"

#include <algorithm>

#include "ui/controls.h"
#include "win/clock.h"
#include "win/registry.h"
#include "win/text.h"

namespace tfdesk::searchparts {

using namespace ui;

// Turns check-box groups and value rows into ints and back, and writes the controls of the page
// templates. A mask typically goes from the profile through show_mask to the boxes, comes back
// through read_mask, is tested by header_without_box, and ends as a search value in group_value or
// as words in group_text. Header and second box ticked, for example, make 1 | 4 = 5. The Layout
// methods append controls to one template, and many answer the right edge or the lines used, so
// that a caller can place the next control from the result.
int read_mask(Dialog& d, const Group& g) {
    int mask = 0;
    if (Button* h = d.button(g.header); h && h->check()) mask |= 1;
    for (std::size_t i = 0; i < g.boxes.size(); ++i)
        if (Button* b = d.button(g.boxes[i].id); b && b->check()) mask |= 1 << (i + 1);
    return mask;
}

// enable_group must come last, because it reads the header's check back from the control. Boxes
// are ticked from the mask even when the header is off, so an earlier choice is kept.
void show_mask(Dialog& d, const Group& g, int mask) {
    if (Button* h = d.button(g.header)) h->set_check(mask & 1);
    for (std::size_t i = 0; i < g.boxes.size(); ++i)
        if (Button* b = d.button(g.boxes[i].id)) b->set_check((mask >> (i + 1)) & 1);
    enable_group(d, g);
}

void enable_group(Dialog& d, const Group& g) {
    Button* h = d.button(g.header);
    bool on = h && h->check();
    for (const Box& b : g.boxes)
        if (Window* w = d.item(b.id)) w->enable(on);
}

// The header bit is taken out before looking for boxes. With three boxes bits() & ~1 is 14: mask 1
// gives true, mask 5 gives false, and mask 4 gives false because the header is off.
bool header_without_box(const Group& g, int mask) { return (mask & 1) && !(mask & g.bits() & ~1); }

// Mask 7 on the age group gives 0x1000 | 0x2000 = 0x3000. A header without boxes gives 0 rather
// than off, so callers test header_without_box before they store a mask.
int group_value(const Group& g, int mask) {
    if (!(mask & 1)) return g.off;
    int v = 0;
    for (std::size_t i = 0; i < g.boxes.size(); ++i)
        if ((mask >> (i + 1)) & 1) v |= g.boxes[i].value;
    return v;
}

std::string group_text(const Group& g, int mask) {
    std::string t;
    if (!(mask & 1)) return t;
    for (std::size_t i = 0; i < g.boxes.size(); ++i)
        if ((mask >> (i + 1)) & 1) t += std::string(" ") + g.boxes[i].text;
    return t;
}

void show_row(Dialog& d, const Row& r, bool on) {
    // The box is set before enable_row, which reads it back through row_on.
    if (Button* b = d.button(r.box)) b->set_check(on ? 1 : 0);
    enable_row(d, r);
}

void enable_row(Dialog& d, const Row& r) {
    bool on = row_on(d, r);
    // An id of 0 marks a control the row does not have, as with the period list of the prize rows.
    for (int id : {r.edit, r.period, r.compare})
        if (id)
            if (Window* w = d.item(id)) w->enable(on);
}

bool row_on(Dialog& d, const Row& r) {
    Button* b = d.button(r.box);
    return b && b->check();
}

int profile_int(const char* section, const char* key, int def) { return win::get_profile_int(section, key, def); }
std::string profile_text(const char* section, const char* key) { return win::get_profile_string(section, key, ""); }
void write_int(const char* section, const char* key, int value) { win::write_profile_int(section, key, value); }
void write_text(const char* section, const char* key, const std::string& value) {
    win::write_profile_string(section, key, value.c_str());
}

int today() {
    win::LocalTime t = win::local_time();
    // 9 March 2024 becomes 20240309. In this form numeric order is date order, which is what lets
    // clamp_date compare plain ints.
    return t.year * 10000 + t.month * 100 + t.day;
}

// std::clamp needs lo <= hi. With lo 19000101, the value 18991231 comes back as 19000101, while 0
// has month 0 and comes back as hi.
int clamp_date(int yyyymmdd, int lo, int hi) {
    int m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    // A value that is no date at all is the range's end.
    if (m < 1 || m > 12 || d < 1 || d > 31) return hi;
    return std::clamp(yyyymmdd, lo, hi);
}

void fill(Dialog& d, int id, std::initializer_list<const char*> items) {
    ComboBox* c = d.combo(id);
    if (!c) return;
    // Emptying the list first makes a repeated call harmless to the indexes, which the pages store
    // and use to look up the item tables. The order of items must therefore match those tables.
    c->reset_content();
    for (const char* i : items) c->add_string(i);
}

void fill(Dialog& d, int id, const std::vector<std::string>& items) {
    ComboBox* c = d.combo(id);
    if (!c) return;
    c->reset_content();
    for (const std::string& i : items) c->add_string(i);
}

// --- layout -------------------------------------------------------------------

namespace {
constexpr auto v = ws::child_visible;
}

int Layout::text_width(std::string_view s) {
    // ＭＳ Ｐゴシック 9 points (IPAPGothic): a double-byte character about
    // 7 units, a single-byte one about 3.5, with a little to spare.
    int w = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        int n = win::char_len(p, end);
        // Widths are summed in half units and rounded up at the end: three double-byte characters
        // make 45 halves, so 23 units.
        w += n == 2 ? 15 : 8;
        p += n;
    }
    return (w + 1) / 2;
}

ControlTemplate& Layout::add(int id, ControlKind kind, std::string_view text, std::uint32_t style, int x, int y, int cx,
                             int cy) {
    t_.controls.push_back(control(id, kind, text, style, x, y, cx, cy));
    // The reference is good only until the next control is added, since push_back may move the
    // vector's elements.
    return t_.controls.back();
}

int Layout::check(int id, std::string_view text, int x, int y, int min_cx) {
    // 12 units are for the square beside the text. A minimum width lines up columns: two
    // double-byte characters need 15 + 12 = 27, and a minimum of 30 widens that.
    int cx = std::max(text_width(text) + 12, min_cx);
    add(id, ControlKind::check_box, text, v | bs::auto_check_box | ws::tab_stop, x, y, cx, 10);
    return x + cx;
}

int Layout::radio(int id, std::string_view text, int x, int y, bool first) {
    int cx = text_width(text) + 12;
    // ws::group starts a new set of radio buttons. Auto radio buttons clear the others of their
    // set, so exactly the first button of a set should pass first.
    add(id, ControlKind::radio_button, text, v | bs::auto_radio_button | ws::tab_stop | (first ? ws::group : 0), x, y,
        cx, 10);
    return x + cx;
}

int Layout::label(std::string_view text, int x, int y, int cx) {
    if (!cx) cx = text_width(text) + 2;
    add(-1, ControlKind::static_text, text, v | ss::center_image, x, y, cx, 10);
    return x + cx;
}

void Layout::number(int id, int x, int y, int cx) {
    // One unit higher than y and two taller than a check box, so both are centred on the same
    // line. The other fields are shifted up for the same reason.
    add(id, ControlKind::edit, "", v | es::number | es::right | es::auto_hscroll | ws::border | ws::tab_stop, x, y - 1,
        cx, 12);
}

void Layout::text(int id, int x, int y, int cx, bool read_only) {
    add(id, ControlKind::edit, "", v | es::auto_hscroll | ws::border | ws::tab_stop | (read_only ? es::read_only : 0),
        x, y - 1, cx, 12);
}

void Layout::list(int id, int x, int y, int cx, int drop) {
    // drop is the height with the list open, not that of the closed field.
    add(id, ControlKind::combo_box, "", v | cbs::drop_down_list | ws::vscroll | ws::tab_stop, x, y - 2, cx, drop);
}

void Layout::button(int id, std::string_view text, int x, int y, int cx, int cy) {
    add(id, ControlKind::push_button, text, v | ws::tab_stop, x, y - 1, cx, cy);
}

void Layout::date(int id, int x, int y, int cx) {
    add(id, ControlKind::date_time, "", v | ws::tab_stop, x, y - 2, cx, 13);
}

void Layout::frame(std::string_view text, int x, int y, int cx, int cy) {
    add(-1, ControlKind::group_box, text, v | bs::group_box, x, y, cx, cy);
}

int Layout::group(const Group& g, int x, int y, int box_x, int min_cx, int right) {
    check(g.header, g.header_text, x, y);
    return boxes(g.boxes, box_x, y, min_cx, right);
}

// The age boxes start at 60 and are 42 wide with gaps of 2, so five of them reach 278. The sixth,
// 50 wide, would end at 330 and wraps at 300. The test at > box_x keeps a box wider than the line
// from leaving an empty line before it. An empty list still counts as one line.
int Layout::boxes(const std::vector<Box>& list, int box_x, int y, int min_cx, int right) {
    int at = box_x, lines = 1;
    for (const Box& b : list) {
        int cx = std::max(text_width(b.text) + 12, min_cx);
        // Boxes that do not fit go on the next line.
        if (at + cx > right && at > box_x) {
            at = box_x;
            y += 12;
            ++lines;
        }
        at = check(b.id, b.text, at, y, min_cx) + 2;
    }
    return lines;
}

// The win row at x 6 with a 50-unit box runs like this: the period list starts at 58, the edit at
// 96 with 6 + 5 * 4 = 26 units, the unit text at 123, the comparison list at 134, and the answer
// is 174.
int Layout::row(const Row& r, int x, int y, int box_cx) {
    int at = check(r.box, r.text, x, y, box_cx) + 2;
    if (r.period) {
        list(r.period, at, y, 36);
        at += 38;
    }
    // Room for the digits the edit takes.
    int cx = 6 + 5 * r.limit;
    number(r.edit, at, y, cx);
    at += cx + 1;
    if (r.unit && *r.unit) at = label(r.unit, at, y) + 1;
    if (r.compare) {
        list(r.compare, at, y, 38);
        at += 40;
    }
    return at;
}

DialogTemplate page_template(int id) {
    DialogTemplate t;
    t.id = id;
    t.style = ws::child;
    // Layout::text_width is tuned to this face and size, so a change here needs new widths there.
    // The page width of 304 leaves 4 units beyond the default wrap edge of 300.
    t.font_face = "ＭＳ Ｐゴシック";
    t.font_points = 9;
    t.cx = 304;
    t.cy = 282;
    return t;
}

}  // namespace tfdesk::searchparts
