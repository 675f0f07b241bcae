#include "ui/shell.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <thread>

#include "internal.h"
#include "ui/app.h"
#include "ui/print_progress.h"
#include "win/path.h"
#include "win/process.h"
#include "win/registry.h"

namespace ui {

using namespace detail;

namespace {
// The suite's form of a path Qt hands over (a chosen or dropped file):
// nothing the name holds is lost (win::from_fs_path), but a name Qt could
// not read (bytes that are no UTF-8, which Qt shows as U+FFFD) is not the
// file's name, so it is refused rather than taken for another file.
std::optional<std::string> path_from_qt(const QString& path) {
    if (path.contains(QChar::ReplacementCharacter)) return std::nullopt;
    return win::from_fs_path(std::filesystem::path(QFile::encodeName(path).toStdString()));
}
}  // namespace

// --- placement -------------------------------------------------------------------

WindowPlacement get_window_placement(const Window& w) {
    WindowPlacement p;
    QWidget* q = w.widget();
    if (!q) return p;
    p.show_cmd = q->isMinimized() ? sw::show_minimized : q->isMaximized() ? sw::show_maximized : sw::show_normal;
    QRect n = q->isWindow() ? q->normalGeometry() : q->geometry();
    if (!n.isValid()) n = q->geometry();
    p.normal = rr(n);
    return p;
}

bool set_window_placement(Window& w, const WindowPlacement& p) {
    QWidget* q = w.widget();
    if (!q || p.normal.empty()) return false;
    q->setGeometry(qr(p.normal));
    int cmd = p.show_cmd;
    if (cmd == sw::show_minimized && (p.flags & wpf::restore_to_maximized)) cmd = sw::show_maximized;
    if (cmd == sw::hide) q->hide();
    else w.show(cmd == sw::show_normal ? sw::show : cmd);
    return true;
}

std::string format_placement(const WindowPlacement& p) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%i:%i:%i:%i:%i:%i:%i:%i:%i:%i", static_cast<int>(p.flags), p.show_cmd,
                  p.min_position.x, p.min_position.y, p.max_position.x, p.max_position.y, p.normal.left, p.normal.top,
                  p.normal.right, p.normal.bottom);
    return buf;
}

std::optional<WindowPlacement> parse_placement(std::string_view text) {
    int v[10];
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 10; ++i) {
        auto [next, ec] = std::from_chars(at, end, v[i]);
        if (ec != std::errc() || next == at) return std::nullopt;
        at = next;
        if (i < 9) {
            if (at == end || *at != ':') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    // Coordinates no screen has are damage; checked before any difference
    // of them is taken, which could overflow.
    constexpr int far = 100000;
    for (int i = 2; i < 10; ++i)
        if (v[i] < -far || v[i] > far) return std::nullopt;
    WindowPlacement p;
    p.flags = static_cast<unsigned>(v[0]);
    p.show_cmd = v[1];
    p.min_position = {v[2], v[3]};
    p.max_position = {v[4], v[5]};
    p.normal = {v[6], v[7], v[8], v[9]};
    // A rectangle no window can have is damage, not a placement.
    if (p.normal.empty() || p.normal.width() > far || p.normal.height() > far || p.show_cmd < 0 || p.show_cmd > 11)
        return std::nullopt;
    return p;
}

bool read_window_placement(WindowPlacement& p, std::string_view name) {
    auto parsed = parse_placement(win::get_profile_string("Settings", name, ""));
    if (!parsed) return false;
    p = *parsed;
    return true;
}

bool write_window_placement(const WindowPlacement& p, std::string_view name) {
    return win::write_profile_string("Settings", std::string(name).c_str(), format_placement(p).c_str());
}

// --- menus at a point --------------------------------------------------------------

void track_popup_menu(std::shared_ptr<Menu> menu, Point screen, Window& owner,
                      std::function<void(Menu&)> about_to_show) {
    expect_ui_thread();
    if (!menu || !owner.widget()) return;
    if (about_to_show) about_to_show(*menu);
    auto* q = new QMenu(owner.widget());
    q->setAttribute(Qt::WA_DeleteOnClose);
    Handle to = owner.handle();
    fill_qmenu(q, *menu, about_to_show, [to, menu](int id) {
        // Posted, as the window system does: the command runs once the menu
        // has gone, so a dialog it opens does not run inside the menu's click.
        post_message(to, msg::command, make_wparam(id, 0), 0);
    });
    q->popup(QPoint(screen.x, screen.y));
}

// --- dropped files -----------------------------------------------------------------

namespace {
class DropFilter : public QObject {
public:
    // Named, since findChild cannot tell a class without Q_OBJECT from QObject.
    explicit DropFilter(Window* w) : QObject(w->widget()), handle_(w->handle()) { setObjectName(name()); }
    static QString name() { return QStringLiteral("ui.drop_filter"); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->mimeData()->hasUrls()) d->acceptProposedAction();
            return true;
        }
        if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            std::vector<std::string> names;
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile()) names.push_back(u.toLocalFile().toStdString());
            Window* w = Window::from_handle(handle_);
            if (w && !names.empty())
                drop_files(*w, names, {d->position().toPoint().x(), d->position().toPoint().y()},
                           (d->modifiers() & Qt::ControlModifier) != 0);
            d->acceptProposedAction();
            return true;
        }
        return false;
    }

private:
    Handle handle_;
};
}  // namespace

void drag_accept_files(Window& w, bool accept) {
    QWidget* q = w.widget();
    if (!q) return;
    q->setAcceptDrops(accept);
    auto* existing = dynamic_cast<DropFilter*>(q->findChild<QObject*>(DropFilter::name(), Qt::FindDirectChildrenOnly));
    if (accept && !existing) q->installEventFilter(new DropFilter(&w));
    if (!accept && existing) delete existing;
}

void drop_files(Window& w, const std::vector<std::string>& utf8_paths, Point at, bool control) {
    expect_ui_thread();
    DroppedFiles d;
    d.point = at;
    d.control = control;
    for (const auto& p : utf8_paths) {
        if (auto c = path_from_qt(QString::fromStdString(p))) d.files.push_back(*c);
        else d.refused.push_back(p);
    }
    w.dispatch(msg::drop_files, reinterpret_cast<WParam>(&d), 0);
}

// --- file dialogs ------------------------------------------------------------------

namespace {
std::function<void(QWidget*)>& driver() {
    static std::function<void(QWidget*)> d;
    return d;
}

// Qt's dialog keeps what it remembers (the folders browsed, its columns) in
// QSettings' user scope, by default ~/.config/QtProject.conf: kept in the
// suite's settings folder instead, made first as the settings store makes it.
// Where that folder cannot be made, Qt cannot write either, and remembers
// nothing.
void keep_qt_settings_in_settings_folder() {
    (void)win::make_config_dir();
    const QString dir = QFile::decodeName(win::config_dir().c_str());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}

// Lets the installed driver (tests) work the dialog once it runs.
void drive(QFileDialog& d) {
    if (driver()) QTimer::singleShot(0, &d, [&d] {
        if (driver()) driver()(&d);
    });
}

// "説明|*.a;*.b|...||" to Qt's "説明 (*.a *.b)" list. A description that
// already ends in its patterns as Qt reads them ("買い目ファイル(*.kmi)") is
// kept as it is;
// one that ends in other patterns gets the real ones in their place, since
// Qt filters by the last group of the text.
QStringList qt_filters(std::string_view filter) {
    static const QRegularExpression group(QStringLiteral("\\s*\\(([^()]*)\\)\\s*$"));
    QStringList out;
    QStringList parts = qs(filter).split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns = patterns.simplified();
        QString text = parts[i];
        if (auto m = group.match(text); m.hasMatch()) {
            // Qt splits the group at blanks only.
            QString shown = m.captured(1);
            if (shown.simplified() == patterns) {
                out << text;
                continue;
            }
            if (shown.contains(QLatin1Char('*')) || shown.contains(QLatin1Char('?'))) text.truncate(m.capturedStart());
        }
        out << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}
}  // namespace

FileDialog::FileDialog(bool open, std::string_view default_ext, std::string_view file_name, unsigned flags,
                       std::string_view filter, Window* parent)
    : open_(open), ext_(default_ext), name_(file_name), filter_(filter), flags_(flags), parent_(parent) {}

FileDialog::~FileDialog() = default;

void FileDialog::set_driver(std::function<void(QWidget*)> fn) { driver() = std::move(fn); }

int FileDialog::do_modal() {
    expect_ui_thread();
    keep_qt_settings_in_settings_folder();
    QFileDialog d(parent_ ? parent_->widget() : nullptr);
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    if (!title_.empty()) d.setWindowTitle(qs(title_));
    if (!dir_.empty()) d.setDirectory(QFile::decodeName(win::to_fs_path(dir_).c_str()));
    QStringList filters = qt_filters(filter_);
    if (!filters.isEmpty()) d.setNameFilters(filters);
    if (!ext_.empty()) d.setDefaultSuffix(qs(ext_));
    if (open_) {
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode((flags_ & ofn::allow_multi_select) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        // The overwrite question only when the program asks for it.
        d.setOption(QFileDialog::DontConfirmOverwrite, !(flags_ & ofn::overwrite_prompt));
    }
    if (!name_.empty()) d.selectFile(qs(name_));
    drive(d);
    paths_.clear();
    refused_.clear();
    if (d.exec() != QDialog::Accepted) return id::cancel;
    for (const QString& f : d.selectedFiles()) {
        if (auto c = path_from_qt(f)) paths_.push_back(*c);
        else refused_.push_back(f.toStdString());
    }
    return paths_.empty() ? id::cancel : id::ok;
}

bool browse_for_folder(Window* parent, std::string_view title, std::string& folder) {
    expect_ui_thread();
    keep_qt_settings_in_settings_folder();
    QFileDialog d(parent ? parent->widget() : nullptr);
    d.setOption(QFileDialog::DontUseNativeDialog, true);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    d.setWindowTitle(qs(title));
    if (!folder.empty()) d.setDirectory(QFile::decodeName(win::to_fs_path(folder).c_str()));
    drive(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    auto c = path_from_qt(d.selectedFiles().front());
    if (!c) return false;
    folder = *c;
    return true;
}

// --- opening -----------------------------------------------------------------------

namespace {
// The desktop's opener on one argument, left to run on its own.
bool start_opener(const std::string& arg_cp932) {
    auto p = win::start_program("xdg-open", {arg_cp932});
    if (!p) return false;
    p->detach();
    return true;
}
}  // namespace

bool open_url(std::string_view url_cp932) {
    std::string url(url_cp932);
    auto lower = [](std::string s) {
        for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    std::string head = lower(url.substr(0, 8));
    bool ok = head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0 || head.rfind("file://", 0) == 0;
    // Control characters never belong in an address.
    for (unsigned char ch : url)
        if (ch < 0x20 || ch == 0x7F) ok = false;
    if (!ok) return false;
    return start_opener(url);
}

bool open_document(std::string_view path_cp932) {
    std::string fs = win::to_fs_path(path_cp932).string();
    if (fs.empty()) return false;
    // One argument, never taken for an option.
    std::string arg = fs.front() == '-' ? "./" + fs : fs;
    return start_opener(win::from_fs_path(arg));
}

// --- printing ----------------------------------------------------------------------

bool prepare_printing(PrintInfo& info, Window* parent) {
    expect_ui_thread();
    PrintDialog dlg(parent, info.max_page > info.min_page);
    dlg.settings() = info.settings;
    if (!dlg.run()) return false;
    info.settings = dlg.settings();
    if (info.settings.page_range && info.settings.from_page > 0) {
        info.from_page = info.settings.from_page;
        info.to_page = info.settings.to_page;
    }
    return true;
}

namespace {
// Told of each page before it is drawn (1-based, of pages: 0 while the view
// has not said how many) and once before the pages begin (page 0); false
// ends the job there.
using PageTurn = std::function<bool(int page, int pages)>;

// The page loop that printing and preview share. False when a turn ended
// it; the view is then told the end only if it is still there.
bool print_pages(ViewBase& view, PrinterDC& dc, PrintInfo& info, const PageTurn& turn = {}) {
    const Handle vh = view.view_window().handle();
    bool whole = !turn || turn(0, 0);
    if (whole) {
        view.on_begin_printing(dc, info);
        const int last = std::min(info.to_page, info.max_page);
        const int pages = info.max_page < 0xFFFF ? last : 0;
        for (info.current_page = std::max(info.from_page, info.min_page); info.current_page <= last;
             ++info.current_page) {
            if (turn && !turn(info.current_page, pages)) {
                whole = false;
                break;
            }
            view.on_prepare_dc(dc, &info);
            if (!info.continue_printing) break;
            if (dc.start_page() <= 0) break;
            int w = dc.device_caps(caps::horz_res), h = dc.device_caps(caps::vert_res);
            info.draw_rect = {0, 0, w, h};
            view.on_print(dc, info);
            dc.end_page();
        }
    }
    if (Window::from_handle(vh)) view.on_end_printing(dc, info);
    return whole;
}

Window* top_level_of(Window& w) {
    Window* top = &w;
    while (Window* p = top->parent()) top = p;
    return top;
}
}  // namespace

bool print_view(ViewBase& view, std::string_view doc_name) {
    expect_ui_thread();
    PrintInfo info;
    if (!view.on_prepare_printing(info)) return false;
    PrinterDC dc(info.settings);
    if (dc.start_doc(doc_name) <= 0) return false;
    const Handle vh = view.view_window().handle();
    // The pages are drawn here, on the window's thread (the view's drawing
    // reaches its windows and fonts), one at a time; between them the loop
    // turns as under any progress window: painting, the window manager's
    // pings, the progress window's own clicks and close; Esc and Enter go
    // to it (its 中止, which is its default), and so does a key for the
    // button that has its keyboard (Space on 中止); other keys wait for the
    // end, other clicks are dropped. An Enter left waiting would reach the
    // list printed once the print is over, and open its row.
    MessagePump pump({msg::lbutton_down, msg::lbutton_up, msg::lbutton_dblclk, msg::mouse_move, msg::close});
    PrintProgressDialog progress(doc_name);
    if (progress.open(top_level_of(view.view_window()))) {
        pump.set_input_window(&progress);
        pump.give_key(vk::escape, &progress);
        pump.give_key(vk::return_, &progress);
    }
    // Inside a page (or the view's layout of its pages) the loop turns too,
    // every 50 ms, at the printer's drawing operations: a page can take
    // longer than the window manager should wait.
    JobTurn within([&] { pump.pump(); });
    const bool whole = print_pages(view, dc, info, [&](int page, int pages) {
        if (page > 0 && progress.is_created()) progress.show_page(page, pages);
        pump.pump();
        within.turned();
        return Window::from_handle(vh) && !progress.cancelled();
    });
    if (!whole) {
        // Stopped: nothing of the job is kept (a PDF never takes its name).
        dc.abort_doc();
        return false;
    }
    return dc.end_doc() > 0;
}

QPrintPreviewWidget* preview_view(ViewBase& view, Window* parent) {
    expect_ui_thread();
    PrintInfo info;
    info.preview = true;
    if (!view.on_prepare_printing(info)) return nullptr;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    {
        // The chosen paper and orientation, on the preview's own printer.
        PrintSettings s = info.settings;
        s.pdf_path.clear();
        PrinterDC probe(s);
        printer->setPageLayout(probe.printer().pageLayout());
        printer->setResolution(s.resolution);
    }
    auto* dialog = new QPrintPreviewDialog(printer, parent ? parent->widget() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    auto* widget = dialog->findChild<QPrintPreviewWidget*>();
    ViewBase* v = &view;
    Handle vh = view.view_window().handle();
    PrintSettings settings = info.settings;
    PrintInfo base = info;
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [v, vh, settings, base](QPrinter* p) {
        if (!Window::from_handle(vh)) return;
        PrintInfo pi = base;
        PrinterDC dc(*p, settings);
        if (dc.start_doc("preview") <= 0) return;
        print_pages(*v, dc, pi);
        dc.end_doc();
    });
    dialog->show();
    if (widget) widget->updatePreview();
    return widget;
}

// --- workers -----------------------------------------------------------------------

bool wait_answering_sends(const std::function<bool()>& done, int timeout_ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        // Only the calls other threads wait for: sent messages.
        answer_sends();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// --- column widths -----------------------------------------------------------------

int scale_width(int px96, const Font& font, int dpi) {
    QFont f = font.qfont();
    QFontMetricsF m(f);
    double em = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
    double digit = m.horizontalAdvance(QLatin1Char('0'));
    double factor = em > 0 ? digit / (em / 2.0) : 1.0;
    long v = std::lround(px96 * (dpi / 96.0) * factor);
    return static_cast<int>(std::max(v, 1L));
}

}  // namespace ui
