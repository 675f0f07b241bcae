// The odds reference dialog and its rows.
#include "tfvote/COddsRefDlg.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <utility>

#include "tfbase/bracket.h"
#include "tfbets/kinds.h"
#include "tfcore/KOdds.h"
#include "tfvote/vote_lines.h"
#include "ui/controls.h"
#include "ui/shell.h"

namespace tfvote {

using namespace ui;

// Each lookup fills v through its last arguments. Only kinds 1 and 4 write upper, so it is cleared
// first and the other kinds hand back 0. A kind outside 0 to 7 reaches no lookup and returns
// INT_MAX.
int KOddsSource::odds(int kind, int a, int b, int c, int& upper) {
    int v = INT_MAX;
    upper = 0;
    switch (kind) {
    case 0: o_.tansho(a, v); break;
    case 1: o_.fukusho(a, v, upper); break;
    case 2: o_.wakuren(a, b, v); break;
    case 3: o_.umaren(a, b, v); break;
    case 4: o_.wide(a, b, v, upper); break;
    case 5: o_.umatan(a, b, v); break;
    case 6: o_.sanren(a, b, c, v); break;
    case 7: o_.sanrentan(a, b, c, v); break;
    default: break;
    }
    return v;
}

// Odds are held in tenths: 123 becomes "12.3". Kinds 1 and 4 have a low and a high end, so 15 with
// an upper of 23 becomes "1.5-2.3". An empty result tells Rows::add to leave the row out.
std::string ref_odds_text(int kind, int odds, int upper) {
    if (!shows_odds(odds)) return {};
    char buf[48];
    if (kind == 1 || kind == 4)
        std::snprintf(buf, sizeof buf, "%d.%1d-%d.%1d", odds / 10, odds % 10, upper / 10, upper % 10);
    else
        std::snprintf(buf, sizeof buf, "%d.%1d", odds / 10, odds % 10);
    return buf;
}

// Sorts in place with three compare-and-swap steps. 3, 2, 1 goes to 2, 3, 1, then 2, 1, 3, then 1,
// 2, 3; the last step is needed because the second can bring a smaller value into b.
void COddsRefDlg::sort3(int& a, int& b, int& c) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
}

namespace {

// Collects the rows in the order add is called, which is the order the list shows them in. It
// keeps only a reference to the source, so the source must outlive it.
class Rows {
public:
    Rows(int runners, OddsSource& s) : n_(runners), s_(s) {}

    // Unordered kinds are passed smaller first. The tables never name the
    // line's own kind but for 馬単's reverse order, which is another bet.
    void add(int kind, int a, int b = 0, int c = 0) {
        if (kind == 2 || kind == 3 || kind == 4) {
            // A filler above any horse or frame number, so sort3 orders just the pair: 7 and 3
            // come out as 3, 7 with 99 still last. The real c is left alone.
            int z = 99;
            COddsRefDlg::sort3(a, b, z);
        } else if (kind == 6) {
            COddsRefDlg::sort3(a, b, c);
        }
        int upper = 0;
        int v = s_.odds(kind, a, b, c, upper);
        std::string text = ref_odds_text(kind, v, upper);
        // The tables can name combinations freely, since one without odds to show simply adds no
        // row.
        if (text.empty()) return;
        OddsRefRow r;
        r.kind = kind;
        r.a = a, r.b = b, r.c = c;
        // kind indexes the table unchecked, so callers must pass 0 to 7.
        r.kind_name = tfbets::vote_kinds[kind].name;
        r.combination = selection_text(kind, a, b, c);
        r.odds = std::move(text);
        rows.push_back(std::move(r));
    }
    int frame(int h) const { return frame_of(n_, h); }
    // Horses 1..n other than the ones named.
    std::vector<int> others(std::initializer_list<int> named) const {
        std::vector<int> out;
        for (int i = 1; i <= n_; ++i) {
            bool skip = false;
            for (int x : named) skip = skip || x == i;
            if (!skip) out.push_back(i);
        }
        return out;
    }
    int runners() const { return n_; }
    std::vector<OddsRefRow> rows;

private:
    int n_;
    OddsSource& s_;
};

// 枠連 of a horse's frame with every frame, 馬連 and ワイド with every
// other horse: the rows a 単勝 and a 複勝 line share.
void frames_and_pairs(Rows& r, int h1) {
    // The horse's own frame is included, because two horses of one frame can make a bracket pair.
    // add puts the smaller frame first, so frame 5 with f = 3 is looked up as 3-5.
    for (int f = 1; f <= 8; ++f) r.add(2, r.frame(h1), f);
    for (int i : r.others({h1})) r.add(3, h1, i);
    for (int i : r.others({h1})) r.add(4, h1, i);
}

// Starting y after x takes each pair of other horses once. With 8 runners the 7 others give 21
// trios.
void trios_with(Rows& r, int h1) {
    auto o = r.others({h1});
    for (std::size_t x = 0; x < o.size(); ++x)
        for (std::size_t y = x + 1; y < o.size(); ++y) r.add(6, h1, o[x], o[y]);
}

}  // namespace

// Turns one vote line into the related bets, grouped by kind. The entry's numbers are horses
// except for kind 2, where first and second are frames. An unknown kind gives an empty list.
std::vector<OddsRefRow> odds_ref_rows(const VoteEntry& e, int n, OddsSource& source) {
    Rows r(n, source);
    const int h1 = e.first, h2 = e.second, h3 = e.third;
    switch (e.kind) {
    case 0: {
        r.add(1, h1);
        frames_and_pairs(r, h1);
        for (int i : r.others({h1})) r.add(5, h1, i);
        trios_with(r, h1);
        auto o = r.others({h1});
        // The horse stays in first place while each pair fills second and third in both orders, so
        // 8 runners give 21 pairs and 42 rows.
        for (std::size_t x = 0; x < o.size(); ++x)
            for (std::size_t y = x + 1; y < o.size(); ++y) {
                r.add(7, h1, o[x], o[y]);
                r.add(7, h1, o[y], o[x]);
            }
        break;
    }
    case 1: {
        r.add(0, h1);
        frames_and_pairs(r, h1);
        for (int i : r.others({h1})) {
            r.add(5, h1, i);
            r.add(5, i, h1);
        }
        trios_with(r, h1);
        auto o = r.others({h1});
        for (std::size_t x = 0; x < o.size(); ++x)
            for (std::size_t y = x + 1; y < o.size(); ++y) {
                // A place bet does not fix the finishing position, so h1 is tried first, second
                // and third, with the other two in both orders: six rows a pair, or 126 with 8
                // runners.
                const int a = o[x], b = o[y];
                r.add(7, h1, a, b);
                r.add(7, h1, b, a);
                r.add(7, a, h1, b);
                r.add(7, b, h1, a);
                r.add(7, a, b, h1);
                r.add(7, b, a, h1);
            }
        break;
    }
    case 2: {
        // Here h1 and h2 are frames, so the horses in them are gathered first, those of h1
        // leading. The test against h1 in the second loop keeps a line such as 5-5 from listing
        // its horses twice.
        std::vector<int> l;
        for (int i = 1; i <= n; ++i)
            if (frame_of(n, i) == h1) l.push_back(i);
        for (int i = 1; i <= n; ++i)
            if (frame_of(n, i) == h2 && frame_of(n, i) != h1) l.push_back(i);
        for (int h : l) r.add(0, h);
        for (int h : l) r.add(1, h);
        for (int kind : {3, 4})
            for (std::size_t j = 0; j < l.size(); ++j)
                for (std::size_t k = j + 1; k < l.size(); ++k) r.add(kind, l[j], l[k]);
        for (std::size_t j = 0; j < l.size(); ++j)
            for (std::size_t k = j + 1; k < l.size(); ++k) {
                r.add(5, l[j], l[k]);
                r.add(5, l[k], l[j]);
            }
        for (int i = 1; i <= n; ++i)
            for (std::size_t j = 0; j < l.size(); ++j)
                for (std::size_t k = j + 1; k < l.size(); ++k)
                    if (l[j] != i && l[k] != i) r.add(6, i, l[j], l[k]);
        // Each pair takes the first two places in both orders, and every remaining runner is tried
        // in third.
        for (std::size_t j = 0; j < l.size(); ++j)
            for (std::size_t k = j + 1; k < l.size(); ++k)
                for (int i = 1; i <= n; ++i) {
                    if (i == l[j] || i == l[k]) continue;
                    r.add(7, l[j], l[k], i);
                    r.add(7, l[k], l[j], i);
                }
        break;
    }
    case 3:
    case 4: {
        r.add(0, h1);
        r.add(0, h2);
        r.add(1, h1);
        r.add(1, h2);
        r.add(2, r.frame(h1), r.frame(h2));
        // Shows the other unordered pair kind: ワイド for a 馬連 line and 馬連 for a ワイド line.
        r.add(e.kind == 3 ? 4 : 3, h1, h2);
        r.add(5, h1, h2);
        r.add(5, h2, h1);
        for (int i : r.others({h1, h2})) r.add(6, h1, h2, i);
        for (int i : r.others({h1, h2})) {
            r.add(7, h1, h2, i);
            // 馬連 needs the two horses in the first two places, so a third horse adds two orders.
            // ワイド lets them take any two of the first three, so all six orders are added.
            if (e.kind == 4) r.add(7, h1, i, h2);
            r.add(7, h2, h1, i);
            if (e.kind == 4) {
                r.add(7, h2, i, h1);
                r.add(7, i, h1, h2);
                r.add(7, i, h2, h1);
            }
        }
        break;
    }
    case 5: {
        r.add(0, h1);
        r.add(1, h1);
        r.add(1, h2);
        r.add(2, r.frame(h1), r.frame(h2));
        r.add(3, h1, h2);
        r.add(4, h1, h2);
        // The same two horses in reverse order, which is a separate bet from the line itself.
        r.add(5, h2, h1);
        for (int i : r.others({h1, h2})) r.add(6, h1, h2, i);
        for (int i : r.others({h1, h2})) r.add(7, h1, h2, i);
        break;
    }
    case 6: {
        for (int h : {h1, h2, h3}) r.add(0, h);
        for (int h : {h1, h2, h3}) r.add(1, h);
        r.add(2, r.frame(h1), r.frame(h2));
        r.add(2, r.frame(h1), r.frame(h3));
        r.add(2, r.frame(h2), r.frame(h3));
        for (int kind : {3, 4}) {
            r.add(kind, h1, h2);
            r.add(kind, h1, h3);
            r.add(kind, h2, h3);
        }
        r.add(5, h1, h2);
        r.add(5, h2, h1);
        r.add(5, h1, h3);
        r.add(5, h3, h1);
        r.add(5, h2, h3);
        r.add(5, h3, h2);
        // All six finishing orders of the three horses, since the line does not fix one.
        r.add(7, h1, h2, h3);
        r.add(7, h1, h3, h2);
        r.add(7, h2, h1, h3);
        r.add(7, h2, h3, h1);
        r.add(7, h3, h1, h2);
        r.add(7, h3, h2, h1);
        break;
    }
    case 7: {
        r.add(0, h1);
        for (int h : {h1, h2, h3}) r.add(1, h);
        r.add(2, r.frame(h1), r.frame(h2));
        r.add(3, h1, h2);
        // Sorted copies put the ワイド rows in ascending order; add sorts within a pair but not
        // between rows. For 8, 3, 5 the rows are 3-5, 3-8, 5-8. The picks themselves must keep
        // their finishing order for the rows below.
        int s1 = h1, s2 = h2, s3 = h3;
        COddsRefDlg::sort3(s1, s2, s3);
        r.add(4, s1, s2);
        r.add(4, s1, s3);
        r.add(4, s2, s3);
        r.add(5, h1, h2);
        r.add(6, h1, h2, h3);
        break;
    }
    default: break;
    }
    // rows is a member of a local object, so a plain return would copy the vector.
    return std::move(r.rows);
}

namespace {

constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;

DialogTemplate ref_template() {
    DialogTemplate t;
    t.id = COddsRefDlg::IDD;
    t.caption = "オッズ参照";
    t.cx = 170;
    t.cy = 226;
    // With owner_data the list stores no text of its own; on_init_dialog must give it a text
    // source and an item count.
    t.controls = {
        control(COddsRefDlg::IDC_LIST, ControlKind::list_view, "",
                visible_tab | lvs::report | lvs::show_sel_always | lvs::no_sort_header | lvs::owner_data, 7, 7, 156,
                192),
        control(id::ok, ControlKind::push_button, "閉じる", visible_tab | bs::def_push_button, 113, 205, 50, 14),
    };
    return t;
}
// Must stay above ref_reg, as objects in one source file are initialised in order of definition.
const DialogTemplate ref_tpl = ref_template();
const TemplateRegistration ref_reg(ref_tpl);

struct RefColumn {
    const char* head;
    int align;
    int width;
};
// The order must match the column numbers tested in the text source in on_init_dialog.
constexpr RefColumn ref_columns[] = {{"種別", 1, 54}, {"買い目", 0, 70}, {"オッズ", 2, 94}};

}  // namespace

COddsRefDlg::COddsRefDlg(ZOrivuDI* db, std::string racecode, int runners)
    : Dialog(ref_tpl), db_(db), racecode_(std::move(racecode)), runners_(runners) {}

// Runs destroy() while this class's members and overrides still exist; they are gone once the base
// destructor starts.
COddsRefDlg::~COddsRefDlg() { destroy(); }

// m_entry must be set before the dialog opens. Without it, or without the list control, the
// function returns early and no columns or rows are set up.
bool COddsRefDlg::on_init_dialog() {
    Dialog::on_init_dialog();
    ListView* list = list_view(IDC_LIST);
    if (!list || !m_entry) return true;
    if (list_font) list->set_font(list_font);
    list->set_full_row_select(true);
    // Widths are scaled by the font the list really uses, falling back to the dialog's.
    const Font& font = list_font ? *list_font : dialog_font();
    int i = 0;
    for (const RefColumn& c : ref_columns) list->insert_column(i++, c.head, c.align, scale_width(c.width, font));
    // Shared with the text callback below, which is still called after this function returns; a
    // plain local vector would be gone by then.
    auto rows = std::make_shared<std::vector<OddsRefRow>>();
    {
        // The block ends the wait cursor and releases the odds object once the rows are built, as
        // the rows hold finished text.
        WaitCursor wait;
        KOdds odds(db_, racecode_, runners_, false, true);
        KOddsSource source(odds);
        *rows = odds_ref_rows(*m_entry, runners_, source);
    }
    list->set_text_source([rows](int item, int column) -> std::string {
        // An item outside the rows gets empty text instead of an out-of-range read.
        if (item < 0 || item >= static_cast<int>(rows->size())) return {};
        const OddsRefRow& r = (*rows)[static_cast<std::size_t>(item)];
        return column == 0 ? r.kind_name : column == 1 ? r.combination : column == 2 ? r.odds : std::string();
    });
    // Set after the text source, so that text can be supplied as soon as the list has rows to
    // draw.
    list->set_item_count(static_cast<int>(rows->size()));
    return true;
}

}  // namespace tfvote
