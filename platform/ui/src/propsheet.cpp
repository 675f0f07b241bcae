/*
 * Runs a set of dialog pages in one window, either under tabs with OK, Cancel and Apply or as a
 * wizard with Back, Next and Finish. On creation the sheet lays out its frame from the page
 * templates; a page's own window is made when it is first shown. The sheet speaks to a page
 * through tell, whose notification the page's window_proc turns into an on_ method and answers
 * with 0 for consent. A change of page asks the old page to let go before the new one is shown.
 * The sheet does not own its pages, so the destructors on both sides undo the link.
 */
#include "ui/propsheet.h"

#include <QApplication>
#include <QTabBar>

#include <algorithm>

#include "internal.h"
#include "ui/controls.h"
#include "ui/menu.h"

namespace ui {

using namespace detail;

namespace {

// The visible style goes too, so a page made by make_page stays hidden until show_page shows it.
DialogTemplate as_page(DialogTemplate t) {
    // A page lives inside its sheet and is shown by it.
    t.style = (t.style & ~(ws::popup | ws::caption | ws::sys_menu | ws::visible | ws::tab_stop)) | ws::child;
    return t;
}

DialogTemplate sheet_template(std::string_view caption) {
    DialogTemplate t;
    t.caption = std::string(caption);
    t.style = ws::popup | ws::caption | ws::sys_menu;
    return t;
}

// Rounds to the nearest, halves up, for values not below zero: 7 units with a base of 6 over 4
// give (42 + 2) / 4 = 11 for 10.5.
int scale(int v, int base, int div) { return (v * base + div / 2) / div; }

// The texts a Japanese system gives the sheet's buttons.
struct SheetButton {
    int id;
    const char* text;
};
const SheetButton sheet_buttons[] = {{id::ok, "OK"}, {id::cancel, "キャンセル"}, {id::apply_now, "適用(&A)"}};
// build_frame takes these by index, so their order is fixed: Back, Next, Finish, Cancel.
const SheetButton wizard_buttons[] = {
    {id::wiz_back, "< 戻る(&B)"}, {id::wiz_next, "次へ(&N) >"}, {id::wiz_finish, "完了"}, {id::cancel, "キャンセル"}};

}  // namespace

// --- page --------------------------------------------------------------------------

PropertyPage::PropertyPage(DialogTemplate tpl) : Dialog(as_page(std::move(tpl))) { title_ = dialog_template().caption; }

// The page leaves the sheet's list before its window goes, as the list holds plain pointers and
// would keep a dead one.
PropertyPage::~PropertyPage() {
    if (sheet_) {
        auto& v = sheet_->pages_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        sheet_ = nullptr;
    }
    destroy();
}

// Before the sheet's window exists the flag simply waits; build_frame ends with update_apply,
// which reads it.
void PropertyPage::set_modified(bool changed) {
    expect_ui_thread();
    modified_ = changed;
    if (sheet_ && sheet_->is_created()) sheet_->send(changed ? psm::changed : psm::unchanged, handle());
}

void PropertyPage::set_title(std::string_view cp932) {
    title_ = std::string(cp932);
    if (sheet_ && sheet_->tab_) {
        int i = sheet_->page_index(this);
        if (auto* bar = qobject_cast<QTabBar*>(sheet_->tab_->widget()); bar && i >= 0) bar->setTabText(i, qs(title_));
    }
}

bool PropertyPage::on_set_active() { return true; }
// Takes the controls' values as the page is left; false keeps the sheet on this page.
bool PropertyPage::on_kill_active() { return update_data(true); }
// A page that cannot refuse need only override on_ok. One that can must override this and return
// false.
bool PropertyPage::on_apply() {
    on_ok();
    return true;
}
void PropertyPage::on_reset() { on_cancel(); }
bool PropertyPage::on_query_cancel() { return true; }
// Back and Next answer with a target: 0 is the neighbouring page, -1 stays here, any other value
// is the template id of the page to go to.
LResult PropertyPage::on_wizard_back() { return 0; }
LResult PropertyPage::on_wizard_next() { return 0; }
// The last page's values are taken as Next would take them.
bool PropertyPage::on_wizard_finish() { return update_data(true); }
void PropertyPage::on_ok() {}
void PropertyPage::on_cancel() {}

LResult PropertyPage::window_proc(Message m, WParam w, LParam l) {
    // Just the sheet's own notifications are handled here; those of the page's controls go on to
    // Dialog.
    if (m == msg::notify && sheet_) {
        const auto& h = *reinterpret_cast<const NotifyHeader*>(l);
        if (h.from == sheet_->handle()) {
            switch (h.code) {
                // A refusal is -1 here and 1 in the yes-or-no cases below, so callers compare with
                // 0 and not with a particular value.
                case psn::set_active: return on_set_active() ? 0 : -1;
                case psn::kill_active: return on_kill_active() ? 0 : 1;
                case psn::apply: return on_apply() ? 0 : 1;
                case psn::reset: on_reset(); return 0;
                case psn::query_cancel: return on_query_cancel() ? 0 : 1;
                case psn::wiz_back: return on_wizard_back();
                case psn::wiz_next: return on_wizard_next();
                case psn::wiz_finish: return on_wizard_finish() ? 0 : 1;
                default: break;
            }
        }
    }
    return Dialog::window_proc(m, w, l);
}

// --- sheet -------------------------------------------------------------------------

PropertySheet::PropertySheet(std::string_view caption, Window* parent, int start_page)
    : Dialog(sheet_template(caption)), owner_(parent), start_(start_page) {}

// The window goes first, while the pages still know their sheet. The pages may outlive it, so
// their pointers are cleared afterwards.
PropertySheet::~PropertySheet() {
    destroy();
    for (PropertyPage* p : pages_) p->sheet_ = nullptr;
}

// Null, a page already here and a page of another sheet are ignored. With the tabs already built
// the page gets its tab at once, but the frame is not laid out again for its size.
void PropertySheet::add_page(PropertyPage* page) {
    if (!page || page_index(page) >= 0) return;
    if (page->sheet_ && page->sheet_ != this) return;
    page->sheet_ = this;
    pages_.push_back(page);
    if (tab_) tab_->insert_item(page_count() - 1, page->title());
}

// Null outside the range, which the callers use as their bounds check, wizard_step even as the end
// of its loop.
PropertyPage* PropertySheet::page(int index) const {
    return index >= 0 && index < page_count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int PropertySheet::page_index(const PropertyPage* p) const {
    auto it = std::find(pages_.begin(), pages_.end(), p);
    return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

// Clears the page left from an earlier run, so that the first show_page has no old page to hide. A
// parent given here wins over the constructor's.
int PropertySheet::do_modal(Window* parent) {
    expect_ui_thread();
    active_ = -1;
    return Dialog::do_modal(parent ? parent : owner_);
}

// The header lives on this stack frame and the call returns with the page's answer, so a page must
// not keep the pointer. The page knows its sheet by `from`.
LResult PropertySheet::tell(PropertyPage* p, int code) {
    NotifyHeader h;
    h.from = handle();
    h.code = code;
    return p->dispatch(msg::notify, 0, reinterpret_cast<LParam>(&h));
}

// The area a page takes: below the tabs, or the top of a wizard.
void PropertySheet::build_frame() {
    DialogUnits u = units();
    // Dialog units are a quarter of base_x across and an eighth of base_y down. With base_x 8 the
    // margin is 14 dots, a button (400 + 2) / 4 = 100 wide and the gap 8.
    int mx = scale(7, u.base_x, 4), my = scale(7, u.base_y, 8);
    int bw = scale(50, u.base_x, 4), bh = scale(14, u.base_y, 8), gap = scale(4, u.base_x, 4);
    int pw = scale(212, u.base_x, 4), ph = scale(114, u.base_y, 8);  // the system's smallest page
    // The frame fits the largest page. Each page is measured in its own units, which need not be
    // the sheet's.
    for (PropertyPage* p : pages_) {
        const auto& t = p->dialog_template();
        Rect r = map_dialog_rect({0, 0, t.cx, t.cy}, p->units());
        pw = std::max(pw, r.width());
        ph = std::max(ph, r.height());
    }
    bool wizard = flags_ & psh::wizard;
    // This runs at each creation of the window, so controls from an earlier one are dropped first.
    tab_.reset();
    buttons_.clear();
    Rect page_area;
    int bottom;
    if (wizard) {
        page_area = {0, 0, pw, ph};
        bottom = ph;
    } else {
        ControlTemplate t{id::sheet_tab, ControlKind::tab, "", ws::child_visible | ws::tab_stop, {}, 0};
        // Height known once the bar exists: lay out with a guess, then again.
        tab_ = std::make_unique<TabControl>(this, t, Rect{mx, my, mx + pw + 4, my + ph + 40});
        for (int i = 0; i < page_count(); ++i) tab_->insert_item(i, page(i)->title());
        // The bar's real height replaces the guess. The widget then covers just the strip of tabs,
        // while the whole area, page included, is recorded as a property before display_rect is
        // asked for the page's part.
        int th = tab_->widget()->height();
        Rect area{mx, my, mx + pw + 4, my + th + ph + 4};
        tab_->widget()->setProperty("turfora_area", qr(area));
        tab_->widget()->setGeometry(area.left, area.top, area.width(), th);
        page_area = tab_->display_rect();
        bottom = area.bottom;
    }
    // With a margin of 14 and pages 424 wide, a wizard is 14 + 424 + 4 = 442 wide. A tabbed sheet
    // adds the right margin and comes to 456, unless the tab's page area reaches further.
    int width = std::max(page_area.right, mx + pw + 4) + (wizard ? 0 : mx);
    int y = bottom + my;
    // Right-aligned: OK, Cancel, Apply; or Back and Next (Finish in Next's
    // place) side by side, then Cancel.
    auto add = [&](const SheetButton& b, int x, bool def, bool shown) {
        std::uint32_t style = ws::child | ws::tab_stop | (shown ? ws::visible : 0u) |
                              (def ? bs::def_push_button : bs::push_button);
        ControlTemplate t{b.id, ControlKind::push_button, b.text, style, {}, 0};
        buttons_.push_back(std::make_unique<Button>(this, t, Rect{x, y, x + bw, y + bh}));
    };
    if (wizard) {
        // Placed from the right: at width 442 Cancel starts at 442 - 14 - 100 = 328, Next at 220
        // and Back at 120, touching Next. Finish is made hidden in Next's place, and
        // set_wizard_buttons swaps the two.
        int cancel = width - mx - bw, next = cancel - gap - bw, back = next - bw;
        add(wizard_buttons[0], back, false, true);
        add(wizard_buttons[1], next, true, true);
        add(wizard_buttons[2], next, false, false);
        add(wizard_buttons[3], cancel, false, true);
    } else {
        std::vector<SheetButton> list;
        for (const auto& b : sheet_buttons)
            if (b.id != id::apply_now || !(flags_ & psh::no_apply_now)) list.push_back(b);
        // Each button counts with a gap, and the one after the last is given back. Three buttons
        // at width 456 start at 456 - 14 - 324 + 8 = 126, and the last ends at 442, the margin's
        // edge.
        int x = width - mx - static_cast<int>(list.size()) * (bw + gap) + gap;
        for (const auto& b : list) {
            add(b, x, b.id == id::ok, true);
            x += bw + gap;
        }
    }
    int height = y + bh + my;
    // Centred over the owner, or on the screen.
    Rect over{0, 0, system_metric(sm::cx_screen), system_metric(sm::cy_screen)};
    if (Window* o = parent(); o && o->is_created()) over = o->window_rect();
    int left = over.left + (over.width() - width) / 2, top = over.top + (over.height() - height) / 2;
    move({left, top, left + width, top + height});
    // Cut to the measured size, so that make_page gives all pages the same rectangle whatever room
    // the tab control reports.
    page_area_ = {page_area.left, page_area.top, page_area.left + pw, page_area.top + ph};
    // A wizard starts with Next alone enabled. This comes before the first page is shown, so what
    // that page sets when it becomes active stays.
    if (wizard) set_wizard_buttons(psw::next);
    update_apply();
    built_ = true;
}

// Makes the page's window at its first showing and does nothing for one already made. It needs
// page_area_, so build_frame must have run.
bool PropertySheet::make_page(int index) {
    PropertyPage* p = page(index);
    if (!p) return false;
    if (p->is_created()) return true;
    if (!p->create_modeless(this)) return false;
    p->move(page_area_);
    if (!p->is_created()) return false;
    // Tab goes from the tabs into the page, then to the sheet's buttons (and
    // Shift+Tab back): a page made after the buttons would come after them.
    // The buttons go after the page's last control that takes the focus.
    QWidget* last = nullptr;
    // Qt's focus chain is a ring, so the walk ends back at the sheet; the last match is the page's
    // final stop.
    for (QWidget* w = widget()->nextInFocusChain(); w && w != widget(); w = w->nextInFocusChain())
        if (p->widget()->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) last = w;
    // Each button is hung behind the one before it, which keeps their order. A page without a
    // control that takes the focus leaves the chain as it is.
    for (const auto& b : buttons_) {
        if (!last || !b->widget()) break;
        QWidget::setTabOrder(last, b->widget());
        last = b->widget();
    }
    return true;
}

// With no active page, or one whose window is gone, there is nobody to ask and the way is free.
bool PropertySheet::leave_active() {
    PropertyPage* p = active_page();
    return !p || !p->is_created() || tell(p, psn::kill_active) == 0;
}

// Does not ask the old page to let go; callers do that first with leave_active. The new page is
// asked before the old one is hidden, so a refusal leaves the sheet as it was.
bool PropertySheet::show_page(int index) {
    if (!make_page(index)) return false;
    PropertyPage* p = page(index);
    if (tell(p, psn::set_active) != 0) return false;
    if (PropertyPage* old = active_page(); old && old != p) old->show(sw::hide);
    // Set before the tab is moved: a selection change reported from there then finds this page
    // active, and set_active_page has nothing to do.
    active_ = index;
    p->show();
    if (tab_) tab_->set_cur_sel(index);
    return true;
}

bool PropertySheet::set_active_page(int index) {
    expect_ui_thread();
    if (!page(index)) return false;
    if (index == active_) return true;
    if (!leave_active()) return false;
    return show_page(index);
}

// Pages never shown have no window and are skipped. The first refusal stops the round, but the
// pages before it have already applied; the modified marks are cleared only when all have agreed.
bool PropertySheet::apply_all() {
    for (int i = 0; i < page_count(); ++i) {
        PropertyPage* p = page(i);
        if (!p->is_created()) continue;
        if (tell(p, psn::apply) != 0) {
            // The sheet stays, on the page that refused.
            if (i != active_) show_page(i);
            return false;
        }
    }
    for (PropertyPage* p : pages_) p->modified_ = false;
    update_apply();
    return true;
}

void PropertySheet::update_apply() {
    bool any = std::any_of(pages_.begin(), pages_.end(), [](const PropertyPage* p) { return p->modified_; });
    // A wizard, or a sheet told to have no Apply, lacks this button.
    if (Window* b = item(id::apply_now)) b->enable(any);
}

// Back with Finish, for example, enables Back, hides Next and shows Finish enabled. The disabled
// form of Finish shows it greyed in the same place.
void PropertySheet::set_wizard_buttons(unsigned f) {
    expect_ui_thread();
    if (Window* b = item(id::wiz_back)) b->enable(f & psw::back);
    Window* next = item(id::wiz_next);
    Window* finish = item(id::wiz_finish);
    // A tabbed sheet has neither button, so the call ends here.
    if (!next || !finish || !next->widget() || !finish->widget()) return;
    bool finishing = f & (psw::finish | psw::disabled_finish);
    // Both are read before the buttons are swapped, since hiding a button that has the focus moves
    // the focus elsewhere. isVisibleTo answers for the button itself even while the sheet is not
    // on the screen yet.
    QWidget* had = QApplication::focusWidget();
    const bool finish_was_shown = finish->widget()->isVisibleTo(widget());
    next->show(finishing ? sw::hide : sw::show);
    next->enable(f & psw::next);
    finish->show(finishing ? sw::show : sw::hide);
    finish->enable(f & psw::finish);
    // The button shown in Next's place is the default Enter presses; Finish
    // shown anew takes the focus too, and Next takes it back from a Finish
    // that goes (the keyboard would fall on Cancel or Back).
    Window* shown = finishing ? finish : next;
    set_default_button(widget(), shown->widget());
    if (!shown->enabled()) return;
    if (finishing ? !finish_was_shown : had == finish->widget()) shown->set_focus();
}

// Acts as a click on the button would. A disabled button stops it, but a button the sheet does not
// have does not: its command is sent all the same.
void PropertySheet::press_button(int b) {
    expect_ui_thread();
    // Indexed by the psbtn value, so the order must follow those constants.
    static const int ids[] = {id::wiz_back, id::wiz_next, id::wiz_finish, id::ok, id::apply_now, id::cancel};
    if (b < 0 || b > psbtn::cancel) return;
    Window* w = item(ids[b]);
    if (w && !w->enabled()) return;
    dispatch(msg::command, make_wparam(ids[b], bn::clicked), 0);
}

void PropertySheet::wizard_step(int code) {
    PropertyPage* p = active_page();
    if (!p) return;
    if (code == psn::wiz_finish) {
        // The page is not asked to let go here; by default on_wizard_finish has already taken its
        // values.
        if (tell(p, psn::wiz_finish) == 0) end_dialog(id::wiz_finish);
        return;
    }
    LResult r = tell(p, code);
    if (r == -1) return;
    int dir = code == psn::wiz_next ? 1 : -1;
    int target = active_ + dir;
    // An id that no page has leaves the target at -1, and the wizard stays where it is.
    if (r != 0) {
        target = -1;
        for (int i = 0; i < page_count(); ++i)
            if (page(i)->dialog_template().id == r) target = i;
    }
    // The target is checked first, so a step past either end does not make the page give up its
    // values.
    if (!page(target) || !leave_active()) return;
    // A page that refuses to show is passed over in the same direction.
    for (; page(target); target += dir)
        if (show_page(target)) return;
}

bool PropertySheet::pre_translate_message(const Msg& m) {
    if (const int turn = tab_turn_of(m); turn != 0 && !(flags_ & psh::wizard) && page_count() > 1) {
        // A step back is written as a step forward of one less than the count, to keep the
        // remainder from going negative: with three pages, back from page 0 is (0 + 2) % 3 = 2.
        const int step = turn < 0 ? page_count() - 1 : 1;
        // A page that refuses to let go keeps the sheet where it is; the
        // focus goes to the tabs, off the page that may have hidden it.
        if (set_active_page((active_ + step) % page_count()) && tab_) tab_->set_focus();
        return true;
    }
    return Dialog::pre_translate_message(m);
}

bool PropertySheet::on_init_dialog() {
    // A start page out of range is pulled in: 9 with three pages becomes 2. Pages that refuse to
    // show are passed over forwards only.
    int first = std::clamp(start_, 0, std::max(page_count() - 1, 0));
    for (int i = first; i < page_count(); ++i)
        if (show_page(i)) break;
    return true;
}

void PropertySheet::on_ok() {
    if (flags_ & psh::wizard) {
        // Enter in a wizard means the step on offer: Finish when shown, else Next.
        Window* finish = item(id::wiz_finish);
        bool finishing = finish && finish->widget()->isVisibleTo(widget());
        press_button(finishing ? psbtn::finish : psbtn::next);
        return;
    }
    // The page on view gives up its values before any page applies them. A refusal at either step
    // keeps the sheet open.
    if (!leave_active() || !apply_all()) return;
    end_dialog(id::ok);
}

void PropertySheet::on_cancel() {
    // Just the active page can stop the cancel; after that, the pages that have a window are told
    // to reset.
    if (PropertyPage* p = active_page(); p && tell(p, psn::query_cancel) != 0) return;
    for (PropertyPage* p : pages_)
        if (p->is_created()) tell(p, psn::reset);
    end_dialog(id::cancel);
}

LResult PropertySheet::window_proc(Message m, WParam w, LParam l) {
    switch (m) {
        case msg::create: {
            LResult r = Dialog::window_proc(m, w, l);
            // Dialog handles the creation first, because the frame's controls need the window.
            // With -1 the creation failed and there is nothing to lay out.
            if (r != -1) build_frame();
            return r;
        }
        case msg::destroy:
            built_ = false;
            active_ = -1;
            return Dialog::window_proc(m, w, l);
        case msg::command:
            if (hi_word(w) == bn::clicked) {
                switch (lo_word(w)) {
                    case id::apply_now:
                        // The same steps as OK, without closing the sheet.
                        if (leave_active()) apply_all();
                        return 0;
                    case id::wiz_back: wizard_step(psn::wiz_back); return 0;
                    case id::wiz_next: wizard_step(psn::wiz_next); return 0;
                    case id::wiz_finish: wizard_step(psn::wiz_finish); return 0;
                    default: break;
                }
            }
            return Dialog::window_proc(m, w, l);
        case msg::notify: {
            const auto& h = *reinterpret_cast<const NotifyHeader*>(l);
            if (tab_ && h.from == tab_->handle() && h.code == tcn::sel_change) {
                // The tab bar has moved already when this arrives, so a refused change puts it
                // back on the active page.
                if (!set_active_page(tab_->cur_sel())) tab_->set_cur_sel(active_);
                return 0;
            }
            return Dialog::window_proc(m, w, l);
        }
        case psm::set_cur_sel: return set_active_page(static_cast<int>(w)) ? 1 : 0;
        case psm::changed:
        case psm::unchanged:
            // The page is found by its window handle; a handle that matches none changes no mark.
            for (PropertyPage* p : pages_)
                if (p->handle() == static_cast<Handle>(w)) p->modified_ = m == psm::changed;
            update_apply();
            return 0;
        case psm::set_wiz_buttons: set_wizard_buttons(static_cast<unsigned>(l)); return 0;
        case psm::press_button: press_button(static_cast<int>(w)); return 0;
        default: return Dialog::window_proc(m, w, l);
    }
}

}  // namespace ui
