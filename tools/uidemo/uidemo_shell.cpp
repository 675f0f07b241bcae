/*
 * Builds a multiple-document frame whose menus, keys, toolbar, strings and dialog templates are
 * all made in code and registered by number. DemoFrame::open() registers the resources first and
 * then loads its menu and accelerators by id. A command of the frame makes a child, calls its
 * open() and keeps it in children only if that succeeds. The children fill themselves in
 * on_create_client(): one with a splitter over two drawn views, the other with a form whose tab
 * control switches two pages. Menu entries, keys, buttons and handlers meet only through a shared
 * command id, so an id has to agree in all of these places.
 */
#include "uidemo_shell.h"

#include "ui/app.h"
#include "ui/dc.h"
#include "ui/dialog.h"
#include "ui/shell.h"

namespace uidemo {

using namespace ui;

namespace {

// Image i fills x from 16 * i to 16 * i + 15; even ones get a rectangle and odd ones an ellipse.
// Image 2 is a rectangle from x 34 to 46, image 3 an ellipse from 49 to 63, so no mark touches its
// neighbour.
std::shared_ptr<Bitmap> toolbar_strip() {
    // Four 16x15 images of our own: coloured tiles with a mark each.
    auto b = std::make_shared<Bitmap>(16 * 4, 15, sys_color(syscolor::btn_face));
    ImageDC dc(*b);
    const Color colors[] = {rgb(0, 90, 180), rgb(0, 140, 60), rgb(200, 120, 0), rgb(160, 0, 40)};
    for (int i = 0; i < 4; ++i) {
        dc.select_pen(Pen{ps::solid, 1, rgb(0, 0, 0)});
        dc.select_brush(Brush{false, colors[i]});
        if (i % 2) dc.ellipse({i * 16 + 1, 1, i * 16 + 15, 14});
        else dc.rectangle({i * 16 + 2, 2, i * 16 + 14, 13});
    }
    return b;
}

// The controls are 62 wide and start at 4, so they end at 66 and leave the same margin of 4 in the
// width of 70.
DialogTemplate ext_template() {
    DialogTemplate t;
    t.id = 128;
    t.cx = 70;
    t.cy = 120;
    auto v = ws::child_visible;
    t.controls = {control(-1, ControlKind::static_text, "拡張ボックス", v, 4, 4, 62, 10),
                  control(1201, ControlKind::list_box, "", v | ws::tab_stop, 4, 16, 62, 60),
                  control(1202, ControlKind::push_button, "更新(&R)", v | ws::tab_stop, 4, 80, 62, 14)};
    return t;
}

DialogTemplate form_template() {
    DialogTemplate t;
    t.id = 300;
    t.cx = 300;
    t.cy = 180;
    auto v = ws::child_visible;
    t.controls = {control(1001, ControlKind::tab, "", v, 2, 2, 296, 176)};
    return t;
}

// Both pages are 284 by 150, which fits inside the form's tab control of 296 by 176 with room for
// the tab labels. Keep the two page sizes alike when changing one.
DialogTemplate list_page_template() {
    DialogTemplate t;
    t.id = 301;
    t.cx = 284;
    t.cy = 150;
    auto v = ws::child_visible;
    // With owner_data the list stores no rows, just a count; the texts come from the source set in
    // Form::on_init_dialog().
    t.controls = {control(1101, ControlKind::list_view, "", v | ws::tab_stop | lvs::report | lvs::owner_data, 2, 2, 280, 146)};
    return t;
}

DialogTemplate option_page_template() {
    DialogTemplate t;
    t.id = 302;
    t.cx = 284;
    t.cy = 150;
    auto v = ws::child_visible;
    // ws::group on the first radio button starts the group, and the second joins it by having no
    // such flag. The automatic style then clears one when the other is chosen; a further choice
    // belongs right after these, without ws::group.
    t.controls = {control(1111, ControlKind::radio_button, "芝", v | bs::auto_radio_button | bs::push_like | ws::group, 4, 4, 40, 14),
                  control(1112, ControlKind::radio_button, "ダート", v | bs::auto_radio_button | bs::push_like, 48, 4, 40, 14),
                  control(1113, ControlKind::track_bar, "", v, 4, 24, 120, 20),
                  control(1114, ControlKind::date_time, "", v, 4, 50, 100, 14)};
    return t;
}

// Each template once, registered for the checks over all templates.
const DialogTemplate& held(DialogTemplate (*make)()) {
    // A local static is built on the first call, so it is ready when the references below are
    // initialised. It holds pointers, not templates, so a reference handed out earlier stays good
    // when the vector grows.
    static std::vector<std::unique_ptr<DialogTemplate>> all;
    all.push_back(std::make_unique<DialogTemplate>(make()));
    return *all.back();
}
const DialogTemplate& ext_tpl = held(ext_template);
const DialogTemplate& form_tpl = held(form_template);
const DialogTemplate& list_tpl = held(list_page_template);
const DialogTemplate& option_tpl = held(option_page_template);
// Initialisation within a file runs from top to bottom, so this array has to stay below the four
// references it reads.
const TemplateRegistration registrations[] = {TemplateRegistration(ext_tpl), TemplateRegistration(form_tpl),
                                              TemplateRegistration(list_tpl), TemplateRegistration(option_tpl)};

}  // namespace

void register_resources() {
    // Later calls return at once, so opening a second frame does not add the same resources again.
    static bool done = false;
    if (done) return;
    done = true;
    std::vector<MenuLine> window_menu = {{"重ねて表示(&C)", cmd::window_cascade}, {"並べて表示(&T)", cmd::window_tile_horz}};
    // The one year entry is there to be found: on_init_menu_popup() knows the year popup by
    // ID_YEAR_FIRST and replaces its content.
    res::add_menu(IDR_MAINFRAME, {{"ファイル(&F)", {{"表を開く(&S)\tCtrl+S", ID_NEW_SHEET}, {"一覧を開く(&L)\tCtrl+L", ID_NEW_FORM},
                                                    menu_separator(), {"終了(&X)", cmd::app_exit}}},
                                  {"年度(&Y)", {{"(年度)", ID_YEAR_FIRST}}},
                                  {"ウィンドウ(&W)", window_menu}});
    res::add_menu(IDR_SHEET, {{"ファイル(&F)", {{"表を開く(&S)\tCtrl+S", ID_NEW_SHEET}, {"一覧を開く(&L)\tCtrl+L", ID_NEW_FORM}}},
                              {"表示(&V)", {{"拡大(&Z)\tCtrl+Z", ID_ZOOM}, {"次の枠へ\tF6", cmd::next_pane}}},
                              {"ウィンドウ(&W)", window_menu}});
    res::add_menu(IDR_FORM, {{"ファイル(&F)", {{"表を開く(&S)\tCtrl+S", ID_NEW_SHEET}, {"一覧を開く(&L)\tCtrl+L", ID_NEW_FORM}}},
                             {"一覧(&L)", {{"再表示(&R)\tF5", ID_REFRESH}}},
                             {"ウィンドウ(&W)", window_menu}});
    unsigned ctrl = fvirt::virtkey | fvirt::control;
    // The key names after the tab in the menu texts are just labels; these tables make the keys
    // work, so change both together. vk::f1 + 5 is F6, and with shift it goes to the previous
    // pane.
    res::add_accelerators(IDR_MAINFRAME, {{ctrl, 'S', ID_NEW_SHEET}, {ctrl, 'L', ID_NEW_FORM},
                                          {fvirt::virtkey, vk::f1 + 5, cmd::next_pane},
                                          {fvirt::virtkey | fvirt::shift, vk::f1 + 5, cmd::prev_pane}});
    res::add_accelerators(IDR_SHEET, {{ctrl, 'Z', ID_ZOOM}});
    // vk::f1 + 4 is F5, the key the menu text of ID_REFRESH shows.
    res::add_accelerators(IDR_FORM, {{fvirt::virtkey, vk::f1 + 4, ID_REFRESH}});
    // Five entries share four images: the 0 is a gap and takes none, so ID_ZOOM gets the third
    // image and ID_REFRESH the fourth.
    res::add_toolbar(IDR_MAINFRAME, {16, 15, {ID_NEW_SHEET, ID_NEW_FORM, 0, ID_ZOOM, ID_REFRESH}, toolbar_strip()});
    res::add_string(ID_NEW_SHEET, "新しい表を開きます\n表を開く");
    res::add_string(ID_NEW_FORM, "新しい一覧を開きます\n一覧を開く");
    res::add_string(ID_ZOOM, "表を拡大します\n拡大");
    res::add_string(ID_REFRESH, "一覧を再表示します\n再表示");
}

// --- sheet child -----------------------------------------------------------------

class SheetChild::Summary : public View {
public:
    // Called here, while the object is still a Summary; in a base destructor the overrides of this
    // class would no longer be reached.
    ~Summary() override { destroy(); }
    void on_draw(DC& dc) override {
        Rect r = client_rect();
        dc.fill_rect(r, rgb(255, 250, 230));
        auto f = Font::point("ＭＳ ゴシック", 120, &dc, fw::bold);
        dc.select_font(f.get());
        dc.set_bk_mode(bk::transparent);
        // dt::vcenter has an effect only together with dt::single_line.
        dc.draw_text("東京11R 北星記念 芝2400m", r, dt::left | dt::vcenter | dt::single_line);
    }
};

class SheetChild::Sheet : public ScrollView {
public:
    explicit Sheet(SheetChild* owner) : owner_(owner) {}
    ~Sheet() override { destroy(); }
    void on_draw(DC& dc) override {
        // These heights must match the ones used for set_scroll_sizes(), or the scroll range would
        // cut rows off or run past them.
        int row = owner_->zoom ? 36 : 24;
        auto f = Font::point("ＭＳ ゴシック", owner_->zoom ? 140 : 100, &dc);
        dc.select_font(f.get());
        dc.set_bk_mode(bk::transparent);
        const char* horses[] = {"サクラホミレン", "キングロハツ", "ブルーセキナ", "ミラクルヤテズ", "メイショウガルテン"};
        for (int i = 0; i < 18; ++i) {
            Rect line{0, i * row, 900, (i + 1) * row};
            dc.fill_rect(line, i % 2 ? rgb(255, 255, 255) : rgb(235, 242, 255));
            dc.text_out(8, i * row + 4, std::to_string(i + 1) + "  " + horses[i % 5]);
            // A line from the left end up to a peak and down to the right end. For row 6 at height
            // 24 the peak is at x 300 + 222 % 200 = 322 and y 148, and both ends are at y 156.
            Point bar[] = {{300, i * row + row / 2}, {300 + (i * 37) % 200, i * row + 4}, {520, i * row + row / 2}};
            dc.select_pen(Pen{ps::solid, 1, rgb(180, 0, 0)});
            dc.polyline(bar, 3);
        }
    }

private:
    // Not owned: the SheetChild owns this view and so outlives it.
    SheetChild* owner_;
};

// Sheet may only store the pointer here, because zoom is declared after sheet and has no value
// yet.
SheetChild::SheetChild() : summary(std::make_unique<Summary>()), sheet(std::make_unique<Sheet>(this)) {
    map_command(ID_ZOOM, [this] {
        zoom = !zoom;
        // The content grows from 18 * 24 = 432 to 18 * 36 = 648 in height, so the range is set
        // anew before the repaint.
        sheet->set_scroll_sizes({900, 18 * (zoom ? 36 : 24)});
        sheet->invalidate();
    });
    map_update(ID_ZOOM, [this](CmdUI& ui) { ui.set_check(zoom); });
}

// Runs before the members are freed, so the views still exist during destroy(). It has to be
// defined here, where Summary and Sheet are complete types for their unique_ptr.
SheetChild::~SheetChild() { destroy(); }
ScrollView& SheetChild::sheet_view() { return *sheet; }
View& SheetChild::summary_view() { return *summary; }

bool SheetChild::on_create_client() {
    if (!split.create_static(this, 2, 1)) return false;
    if (!split.create_pane(0, 0, *summary, {100, 100}) || !split.create_pane(1, 0, *sheet, {100, 100})) {
        // One pane may already exist when the other fails, so the splitter is taken down before
        // failure is reported.
        split.destroy();
        return false;
    }
    split.set_row_info(0, 40, 20);
    split.recalc_layout();
    // The unzoomed height, as zoom starts false.
    sheet->set_scroll_sizes({900, 18 * 24}, {}, {24, 24});
    set_active_view(sheet.get(), false);
    return true;
}

bool SheetChild::open(DemoFrame& frame, bool maximized) {
    set_shared_menu(res::load_menu(IDR_SHEET), res::accelerators(IDR_SHEET));
    std::uint32_t style = ws::child | ws::visible | ws::overlapped_window | (maximized ? ws::maximize : 0);
    return create_child(frame, style, {10, 10, 520, 340}, "<出馬表>北星記念");
}

// --- form child ------------------------------------------------------------------

class FormChild::Form : public FormView {
public:
    Form() : FormView(form_tpl) {}
    ~Form() override { destroy(); }
    Dialog list_page{list_tpl};
    Dialog option_page{option_tpl};
    // Declared after the two dialogs it is given, and therefore destroyed before them.
    TabPages pages;
    int rows = 5000;

protected:
    bool on_init_dialog() override {
        pages.attach(tab(1001));
        pages.add_page(list_page, "一覧");
        pages.add_page(option_page, "条件");
        ListView* l = list_page.list_view(1101);
        const char* heads[] = {"番号", "馬名", "性齢", "騎手", "単勝"};
        int widths[] = {40, 140, 40, 90, 60};
        for (int c = 0; c < 5; ++c)
            l->insert_column(c, heads[c], c == 0 || c == 4 ? 2 : 0, ui::scale_width(widths[c], list_page.dialog_font()));
        // Texts are computed from the row number on request. Row 4 gives "5", the first name, "牡3"
        // since 4 % 3 is 1, the second jockey since 4 / 4 is 1, and "14.4".
        l->set_text_source([](int item, int column) -> std::string {
            static const char* names[] = {"サクラホミレン", "キングロハツ", "ブルーセキナ", "メイショウガルテン"};
            static const char* jockeys[] = {"森誠", "ジル・モラネ", "佐藤一郎", "長谷川裕樹"};
            switch (column) {
                case 0: return std::to_string(item + 1);
                case 1: return names[item % 4];
                case 2: return item % 3 ? "牡3" : "牝3";
                case 3: return jockeys[(item / 4) % 4];
                default: return std::to_string(10 + item % 90) + "." + std::to_string(item % 10);
            }
        });
        l->set_item_count(rows);
        option_page.track_bar(1113)->set_range(0, 10);
        option_page.date_time(1114)->set_format("yyyy'年'MM'月'dd'日'");
        option_page.date_time(1114)->set_date(20220612);
        return FormView::on_init_dialog();
    }
    LResult on_notify(const NotifyHeader& h) override {
        // Both a user's click on a tab and choose_tab() end here.
        if (h.code == tcn::sel_change) pages.show_selected();
        return 0;
    }
};

FormChild::FormChild() : form(std::make_unique<Form>()) {
    map_command(ID_REFRESH, [this] {
        // The count lives in the form, so each refresh adds one row to the last total: 5000
        // becomes 5001, then 5002.
        form->rows += 1;
        list()->set_item_count(form->rows);
    });
}

FormChild::~FormChild() { destroy(); }

bool FormChild::on_create_client() {
    if (!form->create_view(this, cmd::pane_first, client_rect())) return false;
    // The frame gets a plain pointer; form keeps the ownership.
    set_client(form.get());
    set_active_view(form.get(), false);
    return true;
}

ListView* FormChild::list() const { return form->list_page.list_view(1101); }

void FormChild::choose_tab(int index) {
    TabControl* tab = form->tab(1001);
    tab->set_cur_sel(index);
    // The selection is set first, then the notice is sent by hand so that on_notify() shows the
    // matching page. The header is a local, good only until this function returns.
    NotifyHeader h{tab->handle(), 1001, tcn::sel_change};
    form->dispatch(msg::notify, 1001, reinterpret_cast<LParam>(&h));
}

bool FormChild::open(DemoFrame& frame, bool maximized) {
    set_shared_menu(res::load_menu(IDR_FORM), res::accelerators(IDR_FORM));
    std::uint32_t style = ws::child | ws::visible | ws::overlapped_window | (maximized ? ws::maximize : 0);
    return create_child(frame, style, {40, 40, 600, 420}, "<一覧>出走馬");
}

// --- frame -----------------------------------------------------------------------

DemoFrame::DemoFrame() : ext(ext_tpl) {
    map_command(ID_NEW_SHEET, [this] {
        auto c = std::make_unique<SheetChild>();
        // If open() fails, c still owns the child and frees it at the end of the handler.
        if (c->open(*this, false)) children.push_back(std::move(c));
    });
    map_command(ID_NEW_FORM, [this] {
        auto c = std::make_unique<FormChild>();
        if (c->open(*this, false)) children.push_back(std::move(c));
    });
    // Leaves through the same close message as the window itself, so there is one way out to
    // maintain.
    map_command(cmd::app_exit, [this] { dispatch(msg::close, 0, 0); });
    // Covers 20 ids, the same number on_init_menu_popup() appends. ID_YEAR_FIRST + 15 gives 2007 +
    // 15 = 2022.
    map_command_range(ID_YEAR_FIRST, ID_YEAR_FIRST + 19, [this](int id) {
        status.set_message(std::to_string(2007 + id - ID_YEAR_FIRST) + "年を選びました");
    });
    map_update(ID_PANE_COUNT, [this](CmdUI& ui) {
        ui.set_text(std::to_string(child_frames().size()) + "窓");
        ui.enable(true);
    });
}

DemoFrame::~DemoFrame() { destroy(); }

bool DemoFrame::open() {
    // Must come before the loads below and before on_create_client(), which loads the toolbar by
    // id.
    register_resources();
    set_title("uidemo");
    set_menu(res::load_menu(IDR_MAINFRAME));
    set_accelerators(res::accelerators(IDR_MAINFRAME));
    if (!create(nullptr, ws::overlapped_window, {0, 0, 900, 640}, "uidemo")) return false;
    set_min_track_size({480, 360});
    return true;
}

bool DemoFrame::on_create_client() {
    if (!MdiFrame::on_create_client()) return false;
    if (!tools.create_bar(*this) || !tools.load(IDR_MAINFRAME)) return false;
    tools.set_text("ﾂｰﾙ");
    if (!status.create_bar(*this)) return false;
    status.set_indicators({cmd::separator, ID_PANE_PROGRESS, ID_PANE_COUNT, cmd::indicator_kana, cmd::indicator_caps,
                           cmd::indicator_num, cmd::indicator_scrl});
    // Panes count from 0 in the order of set_indicators(): the separator is 0, progress 1 and the
    // window count 2. Reordering that list means changing these indexes and the one given to
    // keep_over_pane().
    status.set_pane_info(1, ID_PANE_PROGRESS, sbps::normal, 120);
    status.set_pane_info(2, ID_PANE_COUNT, sbps::normal, 50);
    ControlTemplate pt = control(900, ControlKind::progress, "", ws::child_visible, 0, 0, 10, 10);
    progress = std::make_unique<ProgressBar>(&status, pt, Rect{0, 0, 10, 10});
    progress->set_range(0, 100);
    progress->set_pos(60);
    // The status bar is handed a plain pointer, while progress owns the control.
    status.keep_over_pane(1, progress.get());
    return ext.create_bar(*this, Side::left);
}

void DemoFrame::on_init_menu_popup(Menu& popup) {
    MdiFrame::on_init_menu_popup(popup);
    // Other popups are left as they are. The refilled one again starts with ID_YEAR_FIRST, so it
    // is recognised the next time it opens too.
    if (!popup.find(ID_YEAR_FIRST)) return;
    // The years are made as the popup opens.
    popup.clear();
    for (int i = 0; i < 20; ++i) popup.append(0, ID_YEAR_FIRST + i, std::to_string(2007 + i) + "年");
}

}  // namespace uidemo
