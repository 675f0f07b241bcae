// Template registration and the control lines of the library's templates.
#include "templates.h"

#include <memory>
#include <string>

namespace tfprefs {

using namespace ui;

// Builds dialog templates and keeps them until the program ends. The tpl functions each turn a
// position and text into one control line with its window styles; a caller lists these in order
// and hands them to prefs_template, which stores the template, registers it and returns a
// reference. The order of the list matters, because radio groups and spin buttons depend on the
// controls before them. Each call adds another template, even for an id already used.
const DialogTemplate& prefs_template(int id, std::string_view caption, int cx, int cy,
                                     std::vector<ControlTemplate> controls, std::uint32_t style) {
    // Holding pointers keeps each template at its address when the vector grows, so references
    // returned earlier stay valid.
    static std::vector<std::unique_ptr<DialogTemplate>> all;
    auto t = std::make_unique<DialogTemplate>();
    t->id = id;
    t->caption = std::string(caption);
    t->style = style;
    t->cx = cx;
    t->cy = cy;
    t->controls = std::move(controls);
    all.push_back(std::move(t));
    // t is null after the move, so the template is reached through the vector.
    register_template(*all.back());
    return *all.back();
}

namespace tpl {

ControlTemplate text(std::string_view t, int x, int y, int cx, int cy, int id) {
    return control(id, ControlKind::static_text, t, ws::child_visible, x, y, cx, cy);
}
ControlTemplate group(std::string_view t, int x, int y, int cx, int cy) {
    return control(-1, ControlKind::group_box, t, ws::child_visible | bs::group_box, x, y, cx, cy);
}
ControlTemplate check(int id, std::string_view t, int x, int y, int cx, int cy) {
    return control(id, ControlKind::check_box, t, ws::child_visible | ws::tab_stop | bs::auto_check_box, x, y, cx,
                   cy);
}
ControlTemplate radio(int id, std::string_view t, int x, int y, int cx, bool first, int cy) {
    // Only the first button gets the group and tab stop flags; the group runs until the next
    // control with ws::group.
    return control(id, ControlKind::radio_button, t,
                   ws::child_visible | bs::auto_radio_button | (first ? ws::group | ws::tab_stop : 0u), x, y, cx,
                   cy);
}
ControlTemplate combo(int id, int x, int y, int cx, bool grp, int cy) {
    return control(id, ControlKind::combo_box, "",
                   ws::child_visible | ws::tab_stop | ws::vscroll | cbs::drop_down_list | (grp ? ws::group : 0u), x,
                   y, cx, cy);
}
ControlTemplate edit(int id, int x, int y, int cx, std::uint32_t style, int cy) {
    // The caller's style is OR-ed in, so it can add flags but not remove these.
    ControlTemplate t =
        control(id, ControlKind::edit, "", ws::child_visible | ws::tab_stop | es::auto_hscroll | style, x, y, cx, cy);
    t.ex_style = ws::ex_client_edge;
    return t;
}
ControlTemplate button(int id, std::string_view t, int x, int y, int cx, int cy, bool def) {
    return control(id, ControlKind::push_button, t,
                   ws::child_visible | ws::tab_stop | (def ? bs::def_push_button : bs::push_button), x, y, cx, cy);
}
ControlTemplate spin(int id, int x, int y, int cy) {
    // auto_buddy takes the preceding control as partner, so the edit must come directly before;
    // no_thousands keeps 1000 from showing as "1,000".
    return control(id, ControlKind::spin, "",
                   ws::child_visible | uds::set_buddy_int | uds::align_right | uds::auto_buddy | uds::arrow_keys |
                       uds::no_thousands,
                   x, y, 10, cy);
}

}  // namespace tpl

}  // namespace tfprefs
