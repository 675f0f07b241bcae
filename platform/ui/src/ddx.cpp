/*
 * Moves values between a dialog's controls and program variables, and checks them on the way back.
 * Dialog::update_data makes one DataExchange per pass and hands it to do_data_exchange; with save
 * true the ddx_ functions read controls into variables, with false they fill the controls. Each
 * ddx_ function records its control through prepare(), so a ddv_ check has to follow the transfer
 * of the value it tests. The first failure sets a flag that turns the remaining calls into no-ops,
 * but variables already written keep their new values.
 */
#include "ui/ddx.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <cstdint>

#include "internal.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "win/msgbox.h"

namespace ui {

using namespace detail;

namespace {

// The messages a Japanese system shows for failed exchanges (see docs/ui.md).
std::string not_an_integer() { return "整数を入力してください。"; }
std::string integer_range(int min, int max) {
    return std::to_string(min) + " から " + std::to_string(max) + " までの整数を入力してください。";
}
std::string too_long(int count) { return std::to_string(count) + " 文字以内で入力してください。"; }

// Accepts blanks around the number and one sign directly before the digits: " -12 " gives -12,
// while "", "-", "- 5" and "1 2" fail. On failure out is left untouched.
bool parse_int(const std::string& t, int& out) {
    std::size_t i = 0, n = t.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(t[i])) ++i;
    while (n > i && blank(t[n - 1])) --n;
    bool neg = false;
    if (i < n && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    if (i >= n) return false;
    long long v = 0;
    for (; i < n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Stopping here keeps v from overflowing on long input. The bound is one above the int
        // maximum so that "-2147483648" gets through; the same digits without the minus are
        // refused after the loop.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    out = static_cast<int>(v);
    return true;
}

QComboBox* qcombo(Window* w) { return w ? qobject_cast<QComboBox*>(w->widget()) : nullptr; }

}  // namespace

DataExchange::DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}

Window* DataExchange::prepare(int id) {
    last_id_ = id;
    return dialog_.item(id);
}

// Looks the control up again by id instead of keeping a pointer; id 0 counts as no control.
Window* DataExchange::last_control() const { return last_id_ ? dialog_.item(last_id_) : nullptr; }

void DataExchange::fail_with(const std::string& text) {
    auto* app = Application::instance();
    void* owner = reinterpret_cast<void*>(static_cast<std::uintptr_t>(dialog_.handle()));
    // The message comes before fail(), so the focus moves to the offending control once the box
    // has returned.
    win::message_box(owner, text, app ? app->name() : std::string(), win::mb_ok | win::mb_iconwarning);
    fail();
}

void DataExchange::fail() {
    // Set before the lookup, so the pass counts as failed even when there is no control to focus.
    failed_ = true;
    Window* c = last_control();
    if (!c) return;
    c->set_focus();
    if (auto* e = dynamic_cast<Edit*>(c)) e->set_sel(0, -1);
}

void ddx_text(DataExchange& dx, int id, std::string& value) {
    if (dx.failed()) return;
    Window* c = dx.prepare(id);
    if (!c) return;
    // Combo boxes go through Qt directly: for a fixed list the text has to match a whole item,
    // ignoring case, and findText's -1 for no match clears the selection.
    if (QComboBox* cb = qcombo(c)) {
        if (dx.saving()) value = cp(cb->currentText());
        else if (cb->isEditable()) cb->setEditText(qs(value));
        else cb->setCurrentIndex(cb->findText(qs(value), Qt::MatchFixedString));
        return;
    }
    if (dx.saving()) value = c->text();
    else c->set_text(value);
}

void ddx_text(DataExchange& dx, int id, int& value) {
    if (dx.failed()) return;
    Window* c = dx.prepare(id);
    if (!c) return;
    if (!dx.saving()) {
        c->set_text(std::to_string(value));
        return;
    }
    int v = 0;
    if (!parse_int(c->text(), v)) {
        dx.fail_with(not_an_integer());
        return;
    }
    // Reached only after a successful parse, so bad input leaves the caller's value as it was.
    value = v;
}

void ddx_check(DataExchange& dx, int id, int& value) {
    if (dx.failed()) return;
    auto* b = dynamic_cast<Button*>(dx.prepare(id));
    if (!b) return;
    if (dx.saving()) value = b->check();
    else b->set_check(value);
}

void ddx_radio(DataExchange& dx, int first_id, int& value) {
    if (dx.failed()) return;
    dx.prepare(first_id);
    std::vector<Button*> group = dx.dialog().radio_group(first_id);
    if (dx.saving()) {
        // Stays -1 when no button is checked; otherwise the result is the zero-based position in
        // the group, not a control id.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i]->check()) {
                value = static_cast<int>(i);
                break;
            }
        return;
    }
    // Off first, so that an exclusive group never holds two.
    for (std::size_t i = 0; i < group.size(); ++i)
        if (static_cast<int>(i) != value) group[i]->set_check(0);
    // A value outside the group, such as -1, checks no button.
    if (value >= 0 && static_cast<std::size_t>(value) < group.size()) group[static_cast<std::size_t>(value)]->set_check(1);
}

void ddx_cb_index(DataExchange& dx, int id, int& value) {
    if (dx.failed()) return;
    auto* c = dynamic_cast<ComboBox*>(dx.prepare(id));
    if (!c) return;
    if (dx.saving()) value = c->cur_sel();
    else c->set_cur_sel(value);
}

void ddx_lb_index(DataExchange& dx, int id, int& value) {
    if (dx.failed()) return;
    auto* l = dynamic_cast<ListBox*>(dx.prepare(id));
    if (!l) return;
    if (dx.saving()) value = l->cur_sel();
    else l->set_cur_sel(value);
}

void ddx_cb_string(DataExchange& dx, int id, std::string& value) {
    if (dx.failed()) return;
    auto* c = dynamic_cast<ComboBox*>(dx.prepare(id));
    QComboBox* cb = qcombo(c);
    if (!cb) return;
    if (dx.saving()) {
        // An editable box yields whatever was typed, listed or not; a fixed list without a
        // selection yields an empty string.
        value = cb->isEditable() ? cp(cb->currentText()) : (c->cur_sel() >= 0 ? c->text_at(c->cur_sel()) : std::string());
        return;
    }
    QString want = qs(value);
    int found = -1;
    // Takes the first item that begins with the value, ignoring case: "ab" picks "ABC" ahead of a
    // later exact "ab".
    for (int i = 0; i < cb->count() && found < 0; ++i)
        if (cb->itemText(i).startsWith(want, Qt::CaseInsensitive)) found = i;
    if (found >= 0) c->set_cur_sel(found);
    else if (cb->isEditable()) {
        // The selection is cleared first because changing the index also rewrites the edit text in
        // Qt.
        c->set_cur_sel(-1);
        cb->setEditText(want);
    }
}

void ddx_lb_string(DataExchange& dx, int id, std::string& value) {
    if (dx.failed()) return;
    auto* l = dynamic_cast<ListBox*>(dx.prepare(id));
    if (!l) return;
    if (dx.saving()) {
        int sel = l->cur_sel();
        value = sel >= 0 ? l->text_at(sel) : std::string();
        return;
    }
    QString want = qs(value);
    int found = -1;
    for (int i = 0; i < l->count() && found < 0; ++i)
        if (qs(l->text_at(i)).startsWith(want, Qt::CaseInsensitive)) found = i;
    // With no match this passes -1, whereas ddx_cb_string leaves a fixed list's selection alone.
    l->set_cur_sel(found);
}

void ddx_date(DataExchange& dx, int id, int& yyyymmdd) {
    if (dx.failed()) return;
    auto* d = dynamic_cast<DateTimePicker*>(dx.prepare(id));
    if (!d) return;
    if (dx.saving()) yyyymmdd = d->date();
    else d->set_date(yyyymmdd);
}

void ddv_min_max_int(DataExchange& dx, int value, int min, int max) {
    if (!dx.saving() || dx.failed()) return;
    // Both ends are allowed: with 1 to 10, 10 passes and 11 fails.
    if (value < min || value > max) dx.fail_with(integer_range(min, max));
}

void ddv_max_chars(DataExchange& dx, const std::string& value, int count) {
    if (dx.failed()) return;
    if (!dx.saving()) {
        // When loading there is nothing to check, so the limit goes to the edit control prepared
        // last.
        if (auto* e = dynamic_cast<Edit*>(dx.last_control())) e->set_limit(count);
        return;
    }
    if (static_cast<int>(value.size()) > count) dx.fail_with(too_long(count));
}

}  // namespace ui
