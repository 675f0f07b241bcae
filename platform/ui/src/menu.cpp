/*
 * Keeps menus as trees of items, matches keys against accelerator tables, and holds the program's
 * resources by number. A resource is put into one locked store by an add function and taken out by
 * its loader, which for a menu builds a new tree from the stored lines. Code then edits that tree
 * by command id, the search going down into popups, and a change calls the changed_ hook of the
 * menu concerned. Showing goes one way: fill_qmenu copies a tree into a QMenu, one level at a time
 * as popups open, and hands a chosen id back through a callback.
 */
#include "ui/menu.h"

#include <QAction>
#include <QMenu>

#include <map>
#include <mutex>

#include "internal.h"
#include "ui/message.h"

namespace ui {

using namespace detail;

std::shared_ptr<Menu> Menu::from_table(const std::vector<MenuLine>& lines) {
    auto m = std::make_shared<Menu>();
    for (const auto& l : lines) {
        // Either sign makes a popup: a line flagged as one but with no lines under it becomes an
        // empty popup.
        if (!l.popup.empty() || (l.flags & mf::popup)) m->append_popup(l.text, from_table(l.popup));
        else m->append(l.flags, l.id, l.text);
    }
    return m;
}

void Menu::touch() {
    if (changed_) changed_();
}

void Menu::append(unsigned flags, int id, std::string_view text) { insert(count(), flags, id, text); }

void Menu::append_popup(std::string_view text, std::shared_ptr<Menu> popup) {
    insert(count(), mf::popup, 0, text, std::move(popup));
}

// A position outside 0 to count() means the end, so -1 appends. A given popup sets the popup flag
// even if the caller left it out.
void Menu::insert(int pos, unsigned flags, int id, std::string_view text, std::shared_ptr<Menu> popup) {
    // Separators and popups keep id 0, as they are not commands.
    Item it{std::string(text), (flags & (mf::separator | mf::popup)) ? 0 : id, flags, std::move(popup)};
    if (it.popup) it.flags |= mf::popup;
    if (pos < 0 || pos > count()) pos = count();
    items_.insert(items_.begin() + pos, std::move(it));
    touch();
}

// By position only this menu's own items count. By id the search is depth first and removes the
// first match, and popups and separators cannot match.
bool Menu::remove(int which, unsigned by) {
    if (by & mf::by_position) {
        if (which < 0 || which >= count()) return false;
        items_.erase(items_.begin() + which);
        touch();
        return true;
    }
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (!(it->flags & (mf::popup | mf::separator)) && it->id == which) {
            items_.erase(it);
            touch();
            return true;
        }
        // The recursion is reached only without by_position, so `which` is still an id. Each menu
        // on the way back up calls its own hook, the innermost first.
        if (it->popup && it->popup->remove(which, by)) {
            touch();
            return true;
        }
    }
    return false;
}

void Menu::clear() {
    items_.clear();
    touch();
}

// Returns 0 for a separator or a position out of range, and -1 for a popup.
int Menu::item_id(int pos) const {
    if (pos < 0 || pos >= count()) return 0;
    const Item& it = at(pos);
    if (it.flags & mf::popup) return -1;
    return (it.flags & mf::separator) ? 0 : it.id;
}

Menu* Menu::sub_menu(int pos) const {
    if (pos < 0 || pos >= count()) return nullptr;
    return at(pos).popup.get();
}

// The result points into the items_ of the menu that holds it, so use it before items are inserted
// or removed there. An item with a popup is searched through, never returned.
Menu::Item* Menu::find(int id) {
    for (auto& it : items_) {
        if (it.popup) {
            if (Item* f = it.popup->find(id)) return f;
        } else if (!(it.flags & mf::separator) && it.id == id) {
            return &it;
        }
    }
    return nullptr;
}

const Menu::Item* Menu::find(int id) const { return const_cast<Menu*>(this)->find(id); }

// Returns the earlier state as the mf::checked bit itself, not as 1, or -1 when no command has the
// id.
int Menu::check_item(int id, bool on) {
    Item* it = find(id);
    if (!it) return -1;
    int was = static_cast<int>(it->flags & mf::checked);
    it->flags = on ? (it->flags | mf::checked) : (it->flags & ~mf::checked);
    if ((was != 0) != on) touch();
    return was;
}

// Returns the earlier grayed and disabled bits, so 0 means it was enabled, and -1 means not found.
// Enabling clears both bits; disabling sets grayed.
int Menu::enable_item(int id, bool on) {
    Item* it = find(id);
    if (!it) return -1;
    int was = static_cast<int>(it->flags & (mf::grayed | mf::disabled));
    it->flags = on ? (it->flags & ~(mf::grayed | mf::disabled)) : (it->flags | mf::grayed);
    if ((was == 0) != on) touch();
    return was;
}

bool Menu::checked(int id) const {
    const Item* it = find(id);
    return it && (it->flags & mf::checked);
}

bool Menu::enabled(int id) const {
    const Item* it = find(id);
    return it && !(it->flags & (mf::grayed | mf::disabled));
}

// True means the item exists, even when the text was the same and no hook was called.
bool Menu::set_item_text(int id, std::string_view text) {
    Item* it = find(id);
    if (!it) return false;
    if (it->text != text) {
        it->text = std::string(text);
        touch();
    }
    return true;
}

std::string Menu::item_text(int id) const {
    const Item* it = find(id);
    return it ? it->text : std::string();
}

// ---------------------------------------------------------------------------

int AcceleratorTable::translate(unsigned vk, unsigned modifiers) const {
    unsigned mods = modifiers & (fvirt::shift | fvirt::control | fvirt::alt);
    for (const Accel& a : entries_) {
        if (a.virt & fvirt::virtkey) {
            if (a.key == vk && (a.virt & (fvirt::shift | fvirt::control | fvirt::alt)) == mods) return a.cmd;
        } else if (mods == 0 && a.key == vk) {
            return a.cmd;
        }
    }
    return 0;
}

// Gives Qt's modifier bits as the fvirt bits translate compares. This one reads key_modifiers,
// held_key_modifiers reads held_modifiers.
unsigned current_key_modifiers() {
    unsigned m = 0;
    if (key_modifiers & Qt::ShiftModifier) m |= fvirt::shift;
    if (key_modifiers & Qt::ControlModifier) m |= fvirt::control;
    if (key_modifiers & Qt::AltModifier) m |= fvirt::alt;
    return m;
}

unsigned held_key_modifiers() {
    unsigned m = 0;
    if (held_modifiers & Qt::ShiftModifier) m |= fvirt::shift;
    if (held_modifiers & Qt::ControlModifier) m |= fvirt::control;
    if (held_modifiers & Qt::AltModifier) m |= fvirt::alt;
    return m;
}

// ---------------------------------------------------------------------------

namespace res {
namespace {
struct Store {
    std::mutex mutex;
    std::map<int, std::vector<MenuLine>> menus;
    std::map<int, std::unique_ptr<AcceleratorTable>> accels;
    std::map<int, std::unique_ptr<ToolbarResource>> toolbars;
    std::map<int, std::string> strings;
    std::map<int, std::shared_ptr<Bitmap>> images;
};
Store& store() {
    // Never deleted, so resources can still be reached while other statics are destroyed at exit.
    static auto* s = new Store;
    return *s;
}

// Every kind of resource is kept and found the same way, under the lock.
template <class Map, class Value>
void put(Map Store::*map, int id, Value v) {
    std::lock_guard l(store().mutex);
    (store().*map)[id] = std::move(v);
}
// `answer` gets null for an unknown id and runs with the lock held. It must not call put or get,
// since the mutex is not recursive.
template <class Map, class Fn>
auto get(Map Store::*map, int id, Fn answer) -> decltype(answer(&(store().*map).begin()->second)) {
    std::lock_guard l(store().mutex);
    auto& m = store().*map;
    auto it = m.find(id);
    return answer(it == m.end() ? nullptr : &it->second);
}
}  // namespace

void add_menu(int id, std::vector<MenuLine> lines) { put(&Store::menus, id, std::move(lines)); }
std::shared_ptr<Menu> load_menu(int id) {
    return get(&Store::menus, id, [](auto* t) { return t ? Menu::from_table(*t) : nullptr; });
}
void add_accelerators(int id, std::vector<Accel> entries) {
    put(&Store::accels, id, std::make_unique<AcceleratorTable>(std::move(entries)));
}
// The table stays the store's. Adding the same id again destroys it, and pointers handed out
// before then dangle.
const AcceleratorTable* accelerators(int id) {
    return get(&Store::accels, id, [](auto* t) { return t ? t->get() : nullptr; });
}
void add_toolbar(int id, ToolbarResource t) { put(&Store::toolbars, id, std::make_unique<ToolbarResource>(std::move(t))); }
const ToolbarResource* toolbar(int id) {
    return get(&Store::toolbars, id, [](auto* t) { return t ? t->get() : nullptr; });
}
void add_string(int id, std::string text) { put(&Store::strings, id, std::move(text)); }
std::string load_string(int id) {
    return get(&Store::strings, id, [](auto* t) { return t ? *t : std::string(); });
}
void add_image(int id, std::shared_ptr<Bitmap> image) { put(&Store::images, id, std::move(image)); }
std::shared_ptr<Bitmap> image(int id) {
    return get(&Store::images, id, [](auto* t) { return t ? *t : nullptr; });
}
}  // namespace res

// ---------------------------------------------------------------------------

void fill_qmenu(QMenu* target, Menu& menu, const std::function<void(Menu&)>& about_to_show,
                const std::function<void(int)>& chosen) {
    // The popups made here last time go with their items.
    for (QAction* a : target->actions())
        if (QMenu* sub = a->menu(); sub && sub->parent() == target) sub->deleteLater();
    // Clearing empties the action list, so the popups had to be found before it.
    target->clear();
    for (int i = 0; i < menu.count(); ++i) {
        const Menu::Item& it = menu.at(i);
        if (it.flags & mf::separator) {
            target->addSeparator();
        } else if (it.popup) {
            QMenu* sub = target->addMenu(qs(it.text));
            // The connection shares ownership, so the popup outlives its item's removal from the
            // menu while `sub` exists.
            std::shared_ptr<Menu> keep = it.popup;
            // Built as it opens, after its owner has brought it up to date.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, keep, about_to_show, chosen] {
                if (about_to_show) about_to_show(*keep);
                fill_qmenu(sub, *keep, about_to_show, chosen);
            });
            sub->setEnabled(!(it.flags & (mf::grayed | mf::disabled)));
        } else {
            QAction* a = target->addAction(qs(it.text));
            a->setData(it.id);
            a->setEnabled(!(it.flags & (mf::grayed | mf::disabled)));
            if (it.flags & mf::checked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
            // Copied because `it` refers into the menu, which may have changed by the time the
            // action is triggered.
            int id = it.id;
            QObject::connect(a, &QAction::triggered, a, [chosen, id] {
                if (chosen) chosen(id);
            });
        }
    }
}

}  // namespace ui
