// The income book's upper pane (form 208): the year, the totals, the graph
// and its settings; and the graph window.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tfbets/kinds.h"
#include "tfcore/KMoney.h"
#include "tfdesk/shell/app.h"
#include "tfdesk/income/syuushi.h"
#include "tflogic/CBusyWnd.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dc.h"

namespace tfdesk {

using namespace ui;

namespace {

// Tab stops go to the controls the user operates; the figures and captions below use styles
// without one, so the Tab key passes over them.
constexpr std::uint32_t visible_tab = ws::child_visible | ws::tab_stop;
constexpr std::uint32_t value_style = ws::child_visible | ss::right;
constexpr std::uint32_t label_style = ws::child_visible;

// Builds the form's layout in dialog units, which on_initial_update and layout later turn into
// pixels through map_dialog_rect. The combo boxes start empty and are filled in on_initial_update,
// and the zero texts stand until show_totals has a KMoney to read.
DialogTemplate view_template() {
    using V = CSyuushiView;
    DialogTemplate t;
    t.id = V::IDD;
    t.style = ws::child;
    t.cx = 317;
    t.cy = 138;
    t.controls = {
        control(V::IDC_YEAR, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 2, 2, 42, 160),
        control(5102, ControlKind::static_text, " 総購入額", label_style, 46, 2, 44, 12),
        control(5103, ControlKind::static_text, " 払戻金合計", label_style, 46, 14, 44, 12),
        control(V::IDC_SPENT, ControlKind::static_text, "0円", value_style, 90, 2, 60, 12),
        control(V::IDC_PAYOUT, ControlKind::static_text, "0円", value_style, 90, 14, 60, 12),
        control(5104, ControlKind::static_text, " 的中レース", label_style, 152, 2, 48, 12),
        control(5105, ControlKind::static_text, " 不的中レース", label_style, 152, 14, 48, 12),
        control(V::IDC_HITS, ControlKind::static_text, "0 ", value_style, 200, 2, 40, 12),
        control(V::IDC_MISSES, ControlKind::static_text, "0 ", value_style, 200, 14, 40, 12),
        control(5106, ControlKind::static_text, " 回収率", label_style, 242, 2, 38, 12),
        control(5107, ControlKind::static_text, " 的中率", label_style, 242, 14, 38, 12),
        control(V::IDC_RETURN_RATE, ControlKind::static_text, "0.0％ ", value_style, 280, 2, 35, 12),
        control(V::IDC_HIT_RATE, ControlKind::static_text, "0.0％ ", value_style, 280, 14, 35, 12),
        control(V::IDC_PREV, ControlKind::push_button, "<", visible_tab, 236, 122, 9, 10),
        control(V::IDC_NEXT, ControlKind::push_button, ">", visible_tab, 252, 122, 9, 10),
        control(5108, ControlKind::static_text, " グラフ表示 単位", label_style, 2, 125, 54, 10),
        control(V::IDC_SPAN, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 57, 124, 35, 60),
        control(V::IDC_UNIT, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 94, 124, 47, 160),
        control(5109, ControlKind::static_text, " 投票券", label_style, 143, 125, 28, 10),
        control(V::IDC_FILTER, ControlKind::combo_box, "", visible_tab | cbs::drop_down_list, 172, 124, 40, 120),
    };
    return t;
}
// The template must be defined before its registration: objects in one source file are constructed
// in order of definition, and the registration takes this one as its argument.
const DialogTemplate syuushi_view_tpl = view_template();
const TemplateRegistration syuushi_view_reg(syuushi_view_tpl);
// Where the graph stands in the form, in dialog units.
constexpr Rect graph_units{2, 30, 301, 112};

// すべて, then the bet kinds.
constexpr const char* filter_names[1 + tfbets::bet_kind_count] = {
    "すべて",
    tfbets::bet_kinds[0].name,
    tfbets::bet_kinds[1].name,
    tfbets::bet_kinds[2].name,
    tfbets::bet_kinds[3].name,
    tfbets::bet_kinds[4].name,
    tfbets::bet_kinds[5].name,
    tfbets::bet_kinds[6].name,
    tfbets::bet_kinds[7].name};

// Scales a length given for 96 dpi, cutting off any fraction: 20 becomes 25 at 120 dpi, while 1
// stays 1 at 144 dpi.
int px(int v, int dpi) { return v * dpi / 96; }

}  // namespace

// --- the graph ---------------------------------------------------------------------

CSyuushiGraph::~CSyuushiGraph() { destroy(); }

// Reports the background as done, because draw fills the whole graph itself: the axis strip, the
// plot and the date strip. A separate erase would only add flicker.
bool CSyuushiGraph::on_erase_background(DC&) { return true; }

void CSyuushiGraph::on_paint() {
    PaintDC dc(*this);
    draw(dc, client_rect().width(), dc.device_caps(caps::logpixels_x));
}

// Paints from state_ alone and changes none of it. The graph_ helpers return positions for 96 dpi
// and s() scales them just before drawing, so anything added here must pass through s() too. The
// grid and the axis labels come first, then the points from left to right, so that bars and lines
// lie over the grid.
void CSyuushiGraph::draw(DC& dc, int width, int dpi) const {
    // A zero resolution would shrink every scaled length to nothing.
    if (dpi <= 0) dpi = 96;
    auto s = [dpi](int v) { return px(v, dpi); };
    const Color face = sys_color(syscolor::btn_face);
    const int height = s(graph_height), strip = s(graph_label_height);
    dc.fill_rect({0, 0, s(graph_axis_width), height}, face);
    dc.fill_rect({s(graph_axis_width), 0, width, height}, rgb(255, 255, 255));
    dc.fill_rect({0, height, width, height + strip}, face);
    dc.select_pen(Pen{ps::solid, 1, rgb(100, 100, 100)});
    for (int y = 0; y <= 120; y += 20) {
        dc.move_to(s(graph_axis_width), s(y));
        dc.line_to(width, s(y));
    }
    // There are visible + 2 lines, since the grid has one step more than it has points. Point r
    // belongs on line r + 1, which leaves the first and last lines as borders.
    for (int i = 0; i <= state_.visible + 1; ++i) {
        dc.move_to(s(graph_axis_width + graph_step * i), 0);
        dc.line_to(s(graph_axis_width + graph_step * i), height);
    }
    // A font made here has to live until the drawing ends, so its owner stands at function scope
    // and font merely points into it. The shared font serves at 96 dpi; at another resolution a
    // new one is made for this device.
    std::unique_ptr<Font> own;
    const Font* font = nullptr;
    if (DeskProgram* p = desk(); p && p->m_fontGothic9 && dpi == 96) font = p->m_fontGothic9.get();
    if (!font) {
        own = Font::point("ＭＳ ゴシック", 90, &dc);
        font = own.get();
    }
    dc.select_font(font);
    dc.set_bk_mode(bk::transparent);
    dc.set_text_color(rgb(0, 0, 0));
    for (int i = 0; i < 5; ++i) {
        // The boxes are centred at 20, 40, 60, 80 and 100, on the inner grid lines, so the labels
        // run from twice the unit at the top, through 0, down to minus twice the unit.
        Rect box{0, s(12 + 20 * i), s(63), s(28 + 20 * i)};
        dc.draw_text(state_.scale.labels[static_cast<std::size_t>(i)], box,
                     dt::right | dt::vcenter | dt::single_line | dt::no_prefix);
    }
    KMoney* money = state_.money;
    // Without data the empty grid and its labels still appear.
    if (!money) return;
    dc.select_pen(Pen{ps::solid, 1, rgb(0, 255, 0)});
    dc.set_text_color(sys_color(syscolor::btn_text));
    double before = 0;
    // r counts from the left edge of the pane, while first + r is the index in the data. Both
    // limits are needed: the pane may have room for more points than remain, or the data may go on
    // past the pane.
    for (int r = 0; r < state_.visible && state_.first + r < state_.points; ++r) {
        const KMoneyGraph* p = money->getgraphdata(state_.span, state_.filter, state_.first + r);
        if (!p) break;
        Rect label{s(84 + graph_step * r), height, s(124 + graph_step * r), height + strip};
        dc.draw_text(graph_date_label(p->x), label, dt::center | dt::vcenter | dt::single_line | dt::no_prefix);
        if (auto bar = graph_bar(p->value, state_.scale.scale, r)) {
            Rect b = bar->rect;
            dc.fill_rect({s(b.left), s(b.top), s(b.right), s(b.bottom)},
                         bar->positive ? rgb(0, 0, 255) : rgb(255, 0, 0));
        }
        // The height is kept unrounded and may lie outside the graph. graph_line needs the true
        // value to cut a steep line at the right place, so before must hold it as well.
        double y = graph_y(p->cumulative, state_.scale.scale);
        // The leftmost point shown has no line leading to it, even when the graph is scrolled and
        // an earlier point exists.
        if (r >= 1)
            if (auto line = graph_line(r, before, y)) {
                dc.move_to(s(line->first.x), s(line->first.y));
                dc.line_to(s(line->second.x), s(line->second.y));
            }
        before = y;
    }
}

// --- the form ----------------------------------------------------------------------

CSyuushiView::CSyuushiView() : FormView(syuushi_view_tpl), graph_(graph_state_) {}

// The window is destroyed while graph_ and the other members still exist, so a message handled
// during the teardown meets a complete object.
CSyuushiView::~CSyuushiView() { destroy(); }

// Searches upwards from the parent, so it works however many windows lie between. The result may
// be null, and callers test it before use.
CSyuushiFrame* CSyuushiView::frame() const {
    for (Window* w = parent(); w; w = w->parent())
        if (auto* f = dynamic_cast<CSyuushiFrame*>(w)) return f;
    return nullptr;
}

// Takes over the frame's state, fills the combo boxes and draws the first picture. form_size_ has
// to be set before layout, which uses it as the least width, and layout has to set the visible
// count before compute_scale decides whether scrolling is possible.
void CSyuushiView::on_initial_update() {
    CSyuushiFrame* f = frame();
    Rect whole = map_dialog_rect({0, 0, dialog_template().cx, dialog_template().cy}, units());
    form_size_ = {whole.width(), whole.height()};
    // The graph was constructed with a reference to graph_state_, so what is set here reaches its
    // drawing without any further call.
    graph_state_.money = f ? f->money() : nullptr;
    year_ = f ? f->m_year : 0;
    graph_state_.filter = f ? f->m_filter : 0;
    // The guard keeps a repeated call from creating the graph window twice.
    if (!graph_.is_created()) {
        Rect g = map_dialog_rect(graph_units, units());
        graph_.create(this, ws::child_visible, {g.left, g.top, g.right, g.top + graph_height + graph_label_height}, "",
                      IDC_GRAPH);
        // The scroll buttons stand on the graph's date strip.
        for (int id : {IDC_PREV, IDC_NEXT})
            if (Window* b = item(id)) b->bring_to_top();
    }
    int first = 0, last = 0;
    if (DeskProgram* p = desk()) p->m_db.getyear(first, last);
    if (ComboBox* years = combo(IDC_YEAR)) {
        years->reset_content();
        // The newest year comes first. If no years are found, both bounds stay 0, the y > 0 test
        // fails at once and the list is left empty.
        for (int y = last; y >= first && y > 0; --y) {
            char text[16];
            std::snprintf(text, sizeof text, "%d年", y);
            // The number is stored beside the text so that year_changed can read it back without
            // parsing the caption.
            years->set_item_data(years->add_string(text), y);
        }
        years->set_cur_sel(0);
    }
    if (ComboBox* span = combo(IDC_SPAN)) {
        span->reset_content();
        span->add_string("日別");
        span->add_string("月別");
        span->set_cur_sel(0);
    }
    if (ComboBox* unit = combo(IDC_UNIT)) {
        unit->reset_content();
        // The position in this list is used directly as unit_index_, so the entries must keep the
        // order of the unit tables. The span and filter lists depend on their order in the same
        // way.
        for (int i = 0; i < graph_unit_count; ++i) unit->add_string(graph_unit_name(i));
        unit->set_cur_sel(0);
    }
    if (ComboBox* filter = combo(IDC_FILTER)) {
        filter->reset_content();
        for (const char* n : filter_names) filter->add_string(n);
        filter->set_cur_sel(graph_state_.filter);
    }
    show_totals();
    layout();
    compute_scale();
}

// Copies the current totals into the form without computing anything, so exec has to run first
// when the year or the data changes. The rates are held in tenths of a percent: 756 is split into
// 75 and 6 and shown as 75.6.
void CSyuushiView::show_totals() {
    KMoney* m = graph_state_.money;
    if (!m) return;
    char text[64];
    set_item_text(IDC_SPENT, m->totalstake + " ");
    set_item_text(IDC_PAYOUT, m->totalreturn + " ");
    std::snprintf(text, sizeof text, "%d ", m->hitcount);
    set_item_text(IDC_HITS, text);
    std::snprintf(text, sizeof text, "%d ", m->losscount);
    set_item_text(IDC_MISSES, text);
    std::snprintf(text, sizeof text, "%d.%d％ ", m->returnrate / 10, m->returnrate % 10);
    set_item_text(IDC_RETURN_RATE, text);
    std::snprintf(text, sizeof text, "%d.%d％ ", m->hitrate / 10, m->hitrate % 10);
    set_item_text(IDC_HIT_RATE, text);
}

// Reads the point count and extremes again for the present span and filter, then chooses the
// scale. It must follow any change to these, to the unit or to the data. The graph goes back to
// its first point unless keep_first is set.
void CSyuushiView::compute_scale(bool keep_first) {
    GraphState& g = graph_state_;
    int first = g.first;
    g.points = 0;
    double largest = 0;
    if (KMoney* m = g.money) {
        g.points = std::max(m->getgraphcount(g.span, g.filter), 0);
        // Gains and losses share one scale, so the larger distance from zero decides: a maximum of
        // 800 and a minimum of -1200 give 1200.
        largest = std::max(std::fabs(m->getgraphmax(g.span, g.filter)), std::fabs(m->getgraphmin(g.span, g.filter)));
    }
    // A kept position is held within the data: 12 becomes 9 when 10 points remain. The inner max
    // keeps the upper bound from falling to -1 when there are none, since clamp needs ordered
    // bounds.
    g.first = keep_first ? std::clamp(first, 0, std::max(g.points - 1, 0)) : 0;
    g.scale = graph_scale(largest, g.points, unit_index_);
    enable_scroll();
    redraw_graph();
}

// Both buttons are enabled together whenever some points do not fit. Reaching either end does not
// disable one; on_command checks the ends instead.
void CSyuushiView::enable_scroll() {
    bool more = graph_state_.visible < graph_state_.points;
    if (Window* b = item(IDC_PREV)) b->enable(more);
    if (Window* b = item(IDC_NEXT)) b->enable(more);
}

void CSyuushiView::redraw_graph() {
    if (graph_.is_created()) graph_.invalidate();
}

// Fits the graph to the pane in whole grid steps and sets how many points are visible. It does
// nothing until the graph exists, as a size message can arrive before on_initial_update.
void CSyuushiView::layout() {
    if (!graph_.is_created()) return;
    Rect g = map_dialog_rect(graph_units, units());
    int width = 0;
    // A pane narrower than the template is treated as having the template's width, so the graph
    // does not shrink below that. The call also returns the graph's full width through width.
    graph_state_.visible = graph_visible_points(std::max(client_rect().width(), form_size_.cx), g.left, width);
    // Recovers the width of the plot alone, undoing the axis and the one closing pixel that
    // graph_visible_points added.
    const int w = width - graph_axis_width - 1;
    graph_.move({g.left, g.top, g.left + width, g.top + graph_height + graph_label_height});
    // The scroll buttons flank the date strip under the graph.
    const int strip_top = g.top + graph_height, strip_bottom = strip_top + graph_label_height;
    if (Window* b = item(IDC_PREV)) b->move({g.left + 64, strip_top, g.left + 84, strip_bottom});
    if (Window* b = item(IDC_NEXT)) b->move({g.left + w + 45, strip_top, g.left + w + 65, strip_bottom});
    enable_scroll();
}

void CSyuushiView::on_size(int type, int cx, int cy) {
    FormView::on_size(type, cx, cy);
    layout();
    redraw_graph();
}

void CSyuushiView::year_changed() {
    ComboBox* years = combo(IDC_YEAR);
    int sel = years ? years->cur_sel() : -1;
    if (sel < 0) return;
    int year = static_cast<int>(years->item_data(sel));
    // Choosing the year already shown costs nothing; reload is the way to compute the same year
    // again.
    if (year == year_) return;
    CBusyWnd busy(this);
    year_ = year;
    CSyuushiFrame* f = frame();
    if (f) f->m_year = year;
    // This must precede the three updates below, which show figures taken from the same KMoney.
    if (graph_state_.money) graph_state_.money->exec(year);
    show_totals();
    if (f && f->grid()) f->grid()->fill();
    compute_scale();
}

// A filter change leaves the totals as they are and does not run exec; the grid and the graph
// alone follow it. The frame keeps a copy, from which on_initial_update restores the choice.
void CSyuushiView::filter_changed() {
    int filter = combo(IDC_FILTER) ? combo(IDC_FILTER)->cur_sel() : 0;
    if (filter < 0 || filter == graph_state_.filter) return;
    graph_state_.filter = filter;
    CSyuushiFrame* f = frame();
    if (f) f->m_filter = filter;
    if (f && f->grid()) {
        f->grid()->set_filter(filter);
        f->grid()->fill();
    }
    compute_scale();
}

bool CSyuushiView::on_command(int id, int code, Handle control) {
    if (code == cbn::sel_change) {
        switch (id) {
        case IDC_YEAR: year_changed(); return true;
        case IDC_FILTER: filter_changed(); return true;
        case IDC_SPAN: {
            int span = combo(IDC_SPAN)->cur_sel();
            if (span >= 0) graph_state_.span = span;
            // Days and months number their points differently, so the old scroll position would
            // mean nothing and the graph starts again at its first point.
            compute_scale();
            return true;
        }
        case IDC_UNIT: {
            int unit = combo(IDC_UNIT)->cur_sel();
            if (unit >= 0) unit_index_ = unit;
            // A new unit alters the heights but not the points, so the scroll position is kept.
            compute_scale(true);
            return true;
        }
        default: break;
        }
    }
    if (code == bn::clicked && id == IDC_PREV) {
        if (graph_state_.first > 0) {
            --graph_state_.first;
            redraw_graph();
        }
        return true;
    }
    if (code == bn::clicked && id == IDC_NEXT) {
        // Scrolling stops once the last point is in view: with 10 points and 7 visible, first gets
        // no further than 3.
        if (graph_state_.first + graph_state_.visible < graph_state_.points) {
            ++graph_state_.first;
            redraw_graph();
        }
        return true;
    }
    return FormView::on_command(id, code, control);
}

// Runs the same year again for data that has changed, without the test for an equal year that
// year_changed makes. The graph returns to its first point.
void CSyuushiView::reload() {
    WaitCursor wait;
    if (graph_state_.money) graph_state_.money->exec(year_);
    show_totals();
    compute_scale();
    if (CSyuushiFrame* f = frame(); f && f->grid()) f->grid()->fill();
}

// Colours the static texts by id range: figures black on white, captions white on the shadow
// colour. A new control whose id falls within a range takes its colours. Returning 1 tells the
// sender that the colours were filled in; other statics go on to FormView.
LResult CSyuushiView::window_proc(Message m, WParam w, LParam l) {
    if (m == msg::ctl_color_static) {
        auto* c = reinterpret_cast<CtlColor*>(w);
        Window* ctl = Window::from_handle(static_cast<Handle>(l));
        int id = ctl ? ctl->id() : 0;
        if (id >= IDC_SPENT && id <= IDC_HIT_RATE) {
            c->text = rgb(0, 0, 0);
            c->background = rgb(255, 255, 255);
            return 1;
        }
        if (id >= IDC_LABEL_FIRST && id <= IDC_LABEL_LAST) {
            c->text = rgb(255, 255, 255);
            c->background = sys_color(syscolor::btn_shadow);
            return 1;
        }
    }
    return FormView::window_proc(m, w, l);
}

}  // namespace tfdesk
