// Shell services: placement, drops, file dialogs, opening addresses,
// printing and preview of a view, workers, column widths.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <sys/stat.h>

#include "fresh_process.h"
#include "scratch.h"
#include "ui/app.h"
#include "ui/shell.h"
#include "ui_env.h"
#include "win/path.h"
#include "win/text.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

// Runs the desktop services of the window layer against real Qt widgets, files and child programs
// and checks what comes out the other end. The fixture makes the application object before a case
// begins. A file dialog is modal and nobody sits at it, so a case first installs a driver, which
// receives the dialog's widget, fills it in and accepts or rejects it; the driver is shared by all
// dialogs and is cleared afterwards. The layer keeps text in its own encoding, so names are
// converted with win::cp932_to_utf8 before they meet Qt or the file system.
class UiServices : public testing::Test {
protected:
    void SetUp() override { ui_test::app(); }
};
// The same set-up under a suite name of its own, so that the printing cases can be chosen apart.
class UiPrintView : public UiServices {};

class DropWindow : public Window {
public:
    // Destroyed here, while window_proc is still this class's; in the base destructor the override
    // would no longer be reached.
    ~DropWindow() override { destroy(); }
    std::vector<DroppedFiles> drops;

protected:
    LResult window_proc(Message m, WParam w, LParam l) override {
        // wParam carries the address of the drop's record. It is copied so that the case can look
        // at it after drop_files has returned.
        if (m == msg::drop_files) drops.push_back(*reinterpret_cast<DroppedFiles*>(w));
        return Window::window_proc(m, w, l);
    }
};

TEST_F(UiServices, PlacementRoundTripKeepsTheMaximisedFlagAndDamageGivesNothing) {
    DropWindow w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {30, 40, 430, 340}));
    w.show(sw::show_maximized);
    WindowPlacement p = get_window_placement(w);
    EXPECT_EQ(p.show_cmd, sw::show_maximized);
    // The flag is added by hand, so the round trip has a value other than 0 to carry.
    p.flags |= wpf::restore_to_maximized;
    std::string text = format_placement(p);
    // The text is ten numbers joined by colons: the flags, the show command, two points, then the
    // normal rectangle as left, top, right, bottom. Here the flag is 2 and maximised is 3.
    EXPECT_EQ(text.substr(0, 4), "2:3:");
    auto back = parse_placement(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->flags, 2u);
    EXPECT_EQ(back->normal, p.normal);
    DropWindow again;
    ASSERT_TRUE(again.create(nullptr, ws::overlapped, {0, 0, 10, 10}));
    ASSERT_TRUE(set_window_placement(again, *back));
    EXPECT_TRUE(again.widget()->isMaximized());
    EXPECT_EQ(parse_placement("0:1:-1:-1:-1:-1:10:20:300:400")->normal, (Rect{10, 20, 300, 400}));
    // In order: empty, too few fields, one too many, a letter, a right edge left of the left one,
    // wrong separators, a trailing space and an unknown show command. In the extreme values,
    // 2147483000 to 2147483647 is only 647 wide and is still refused, so the coordinates
    // themselves are limited and not just the size.
    for (const char* bad : {"", "1:2:3", "0:1:-1:-1:-1:-1:10:20:300:400:5", "0:1:-1:-1:-1:-1:10:20:300:x",
                            "0:1:-1:-1:-1:-1:300:20:10:400", "0;1;-1;-1;-1;-1;10;20;300;400",
                            "0:1:-1:-1:-1:-1:10:20:300:400 ", "0:99:-1:-1:-1:-1:10:20:300:400",
                            // Extreme values, whose differences overflow an int.
                            "0:1:-1:-1:-1:-1:-2147483648:20:2147483647:400",
                            "0:1:-1:-1:-1:-1:10:-2147483648:300:2147483647",
                            "0:1:-1:-1:-1:-1:2147483000:20:2147483647:400",
                            "0:1:-2147483648:-1:2147483647:-1:10:20:300:400"})
        EXPECT_FALSE(parse_placement(bad)) << bad;
    // The far edges of what is kept.
    auto edge = parse_placement("0:1:-32000:-32000:-1:-1:-100000:0:0:100000");
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->normal, (Rect{-100000, 0, 0, 100000}));
}

TEST_F(UiServices, ACtrlDropOfFourFilesAndNamesCp932CannotHold) {
    DropWindow w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped | ws::visible, {0, 0, 200, 200}));
    drag_accept_files(w);
    EXPECT_TRUE(w.widget()->acceptDrops());
    std::vector<std::string> names;
    for (const char* n : {"/data/出馬表.csv", "/data/成績1.txt", "/data/b.lzh", "/data/馬券.dat"})
        names.push_back(win::cp932_to_utf8(n));
    // Names go in as UTF-8, as the window system gives them, and are expected back in the layer's
    // own encoding, in the order dropped. The true stands for the Ctrl key and must arrive as
    // control.
    drop_files(w, names, {12, 34}, true);
    ASSERT_EQ(w.drops.size(), 1u);
    const DroppedFiles& d = w.drops[0];
    ASSERT_EQ(d.files.size(), 4u);
    EXPECT_EQ(d.files[0], "/data/出馬表.csv");
    EXPECT_EQ(d.files[3], "/data/馬券.dat");
    EXPECT_TRUE(d.control);
    EXPECT_EQ(d.point, (Point{12, 34}));
    // An emoji and a backslash are carried whole (F9 xx for each byte of the
    // emoji, F8 80 for the backslash); a name the window system could not
    // read (U+FFFD, or bytes that are no UTF-8) names no file and is refused.
    drop_files(w, {"/data/\xF0\x9F\x90\x8E.csv", "/data/a\\b.csv", "/data/ok.csv", "/data/x\xEF\xBF\xBD.csv",
                   "/data/y\xFF.csv"},
               {0, 0}, false);
    ASSERT_EQ(w.drops.size(), 2u);
    // The emoji's four bytes F0 9F 90 8E become eight, each with F9 before it. The literal is
    // split after \x80 because the b that follows would be read as another hex digit.
    EXPECT_EQ(w.drops[1].files, (std::vector<std::string>{"/data/\xF9\xF0\xF9\x9F\xF9\x90\xF9\x8E.csv",
                                                          "/data/a\xF8\x80" "b.csv", "/data/ok.csv"}));
    EXPECT_EQ(w.drops[1].refused, (std::vector<std::string>{"/data/x\xEF\xBF\xBD.csv", "/data/y\xFF.csv"}))
        << "refused by name";
}

TEST_F(UiServices, ThreeHundredLongJapaneseNamesComeBackWholeFromTheOpenDialog) {
    fs::path dir = ui_test::artefact_dir() / "open300";
    // Emptied first, so that files left by an earlier run are not offered too.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> names;
    std::string typed;
    for (int i = 0; i < 300; ++i) {
        std::string n = win::cp932_to_utf8("第") + std::to_string(i) + win::cp932_to_utf8("回北星大賞北星ダービー出馬表と成績と払戻の記録ファイル") + ".txt";
        std::ofstream(dir / n) << i;
        names.push_back(n);
        // The name field takes several files only when each name stands in quotes with a space
        // between; without the quotes the whole would be one name.
        typed += "\"" + n + "\" ";
    }
    FileDialog::set_driver([&](QWidget* d) {
        auto* fd = static_cast<QFileDialog*>(d);
        auto* edit = fd->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromStdString(typed));
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    FileDialog dlg(true, "txt", {}, ofn::allow_multi_select | ofn::file_must_exist, "テキスト|*.txt|すべて|*.*||");
    // The names typed are bare, so the dialog must start in the folder that holds them.
    dlg.set_initial_dir(win::from_fs_path(dir));
    ASSERT_EQ(dlg.do_modal(), id::ok);
    ASSERT_EQ(dlg.paths().size(), 300u);
    // A set, because the order in which the dialog returns the paths does not matter; the count
    // was checked before duplicates could fall together here.
    std::set<std::string> got;
    for (const auto& p : dlg.paths()) got.insert(win::cp932_to_utf8(p));
    for (const auto& n : names) EXPECT_TRUE(got.count((dir / n).string())) << n;
    FileDialog::set_driver(nullptr);
}

// Every file and folder below root, as paths relative to it.
std::set<std::string> entries_below(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
    return out;
}

// Opens a file in folder with Qt's dialog, which remembers the folder and
// writes what it remembers as it closes.
void open_a_file_in(const fs::path& folder) {
    fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is there before a
    // dialog that insists on an existing one opens.
    std::ofstream(folder / "memo.txt") << "x";
    FileDialog::set_driver([&](QWidget* d) {
        auto* fd = static_cast<QFileDialog*>(d);
        fd->selectFile(QString::fromStdString((folder / "memo.txt").string()));
        QMetaObject::invokeMethod(fd, "accept");
    });
    FileDialog dlg(true, "txt", {}, ofn::file_must_exist, "テキスト|*.txt||");
    dlg.set_initial_dir(win::from_fs_path(folder));
    ASSERT_EQ(dlg.do_modal(), id::ok);
    FileDialog::set_driver(nullptr);
    EXPECT_EQ(win::cp932_to_utf8(dlg.path()), (folder / "memo.txt").string());
}

// Qt's file dialog writes what it remembers into the settings folder, made
// as the settings store makes it, and nothing else in the home: no
// ~/.config/QtProject.conf. In a new process, so that Qt finds the user's
// folders where this case puts them.
TEST(UiFileDialogSettings, TheDialogWritesNothingOutsideTheSettingsFolder) {
    // What follows changes the environment of the whole process, so it runs only where this
    // returns true.
    if (!testsupport::in_fresh_process()) return;
    const fs::path root = testsupport::scratch_dir("qt-settings");
    const fs::path home = root / "home", named = root / "named", docs = root / "docs";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    // A value inherited from the caller would move the settings folder away from the home, and the
    // default could not be seen.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TURFORA_CONFIG_HOME");
    // Fontconfig's cache and the like are not the suite's: away from the home.
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // Made only after the variables are in place, since Qt looks up the user's folders from them.
    ui_test::app();

    // The settings folder by default: ~/.config/turfora, both made 0700.
    open_a_file_in(docs / "one");
    EXPECT_EQ(entries_below(home), (std::set<std::string>{".config", ".config/turfora", ".config/turfora/QtProject.conf"}));
    for (const fs::path& made : {home / ".config", home / ".config" / "turfora"}) {
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
        // The mask drops the file type bits of st_mode and leaves the permissions: read, write and
        // enter for the owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    std::ifstream kept(home / ".config" / "turfora" / "QtProject.conf");
    std::string remembered((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    // Finding the folder's name shows that this is the dialog's own memory and not merely a file
    // of the expected name.
    EXPECT_NE(remembered.find((docs / "one").string()), std::string::npos) << remembered;

    // A settings folder named from outside: the dialog's file goes there, and
    // the home stays as it was.
    setenv("TURFORA_CONFIG_HOME", named.c_str(), 1);
    open_a_file_in(docs / "two");
    // The three entries are those of the first dialog; the second added none.
    EXPECT_EQ(entries_below(home), (std::set<std::string>{".config", ".config/turfora", ".config/turfora/QtProject.conf"}));
    EXPECT_EQ(entries_below(named), std::set<std::string>{"QtProject.conf"});
}

TEST_F(UiServices, SaveAsksBeforeOverwritingOnlyWhenAskedTo) {
    fs::path dir = ui_test::artefact_dir() / "save";
    fs::create_directories(dir);
    std::ofstream(dir / "old.csv") << "x";
    for (bool prompt : {true, false}) {
        bool asked = false;
        FileDialog::set_driver([&](QWidget* d) {
            auto* fd = static_cast<QFileDialog*>(d);
            // Qt's option is the negative one, so asking is the option being off: overwrite_prompt
            // must leave it off, and flags of 0 must set it.
            asked = !fd->testOption(QFileDialog::DontConfirmOverwrite);
            fd->selectFile(QString::fromStdString((dir / "new").string()));
            QMetaObject::invokeMethod(fd, "accept");
        });
        FileDialog dlg(false, "csv", {}, prompt ? ofn::overwrite_prompt : 0u, "CSV|*.csv||");
        ASSERT_EQ(dlg.do_modal(), id::ok);
        EXPECT_EQ(asked, prompt);
        // The driver chose "new" without an extension, and "csv" from the constructor completes
        // it. Accepting only names the file and does not create it.
        EXPECT_EQ(win::cp932_to_utf8(dlg.path()), (dir / "new.csv").string()) << "the default extension";
    }
    FileDialog::set_driver(nullptr);
}

// Qt's own dialog in the suite's language, whatever the locale, and each
// filter's patterns shown once. The labels are Qt's Japanese catalogue's
// texts for "File &name:" and "Files of type:".
TEST_F(UiServices, FileDialogsAreJapaneseAndShowEachFilterOnce) {
    fs::path dir = ui_test::artefact_dir() / "filters";
    fs::create_directories(dir);
    struct Case {
        const char* filter;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"買い目ファイル(*.kmi)|*.kmi|すべてのファイル|*.*||", {"買い目ファイル(*.kmi)", "すべてのファイル (*.*)"}},
        {"テキスト|*.txt;*.csv||", {"テキスト (*.txt *.csv)"}},
        // Qt would read "*.idx;" as a pattern of its own.
        {"指数 (*.idx; *.csv)|*.idx;*.csv||", {"指数 (*.idx *.csv)"}},
        // A description naming other patterns than the filter's: the filter's count.
        {"指数ﾌｧｲﾙ(*.csv)|*.idx||", {"指数ﾌｧｲﾙ (*.idx)"}},
        {"版(2)|*.v2||", {"版(2) (*.v2)"}},
    };
    for (const Case& c : cases) {
        // Filled by the driver while the dialog is open and compared after do_modal has returned.
        // A label that is not found leaves its string empty, and the comparison then fails.
        QStringList filters;
        QString name_label, type_label;
        FileDialog::set_driver([&](QWidget* d) {
            auto* fd = static_cast<QFileDialog*>(d);
            // The filter text is pairs of description and patterns, each part ended by "|", with a
            // last "|" closing the list. "テキスト|*.txt;*.csv||" is thus one filter, shown with its
            // patterns in brackets and a space for the semicolon.
            filters = fd->nameFilters();
            if (auto* l = fd->findChild<QLabel*>("fileNameLabel")) name_label = l->text();
            if (auto* l = fd->findChild<QLabel*>("fileTypeLabel")) type_label = l->text();
            fd->resize(640, 420);
            fd->grab().save(QString::fromStdString((dir / "save.png").string()));
            // Rejected after the texts are read, since only the look of the dialog matters;
            // do_modal then gives cancel.
            QMetaObject::invokeMethod(fd, "reject");
        });
        FileDialog dlg(false, "kmi", {}, 0u, c.filter);
        dlg.set_initial_dir(win::from_fs_path(dir));
        EXPECT_EQ(dlg.do_modal(), id::cancel);
        std::vector<std::string> got;
        for (const QString& f : filters) got.push_back(win::utf8_to_cp932(f.toStdString()));
        EXPECT_EQ(got, c.shown) << c.filter;
        EXPECT_EQ(name_label.toStdString(), win::cp932_to_utf8("ファイル名(&N):"));
        EXPECT_EQ(type_label.toStdString(), win::cp932_to_utf8("ファイルの種類:"));
    }
    FileDialog::set_driver(nullptr);
}

TEST_F(UiServices, AddressesReachTheOpenerAsOneArgumentAndOtherSchemesAreRefused) {
    // Takes the place of the desktop's opener for this case and logs a line per run: the number of
    // arguments, a bar, then the argument.
    guitest::Opener opener("ui");
    std::vector<std::string> good = {"https://example.jp/a?b=1&c=2;d", "http://localhost:8080/x y",
                                     "file:///tmp/出馬表.html", "HTTPS://EXAMPLE.JP/$(id)"};
    // These hold a space, "&", ";" and "$(id)", which a shell would split or expand. The "1|"
    // expected below shows that each address arrived as one argument, unchanged.
    for (const auto& u : good) EXPECT_TRUE(open_url(u)) << u;
    // Besides other schemes, this refuses an address that begins like an option, one with a line
    // break, an empty one and a file address without its "//".
    for (const char* bad : {"javascript:alert(1)", "ftp://x/", "-e http://x", "mailto:a@b", "https://a\nb", "", "file:/x"})
        EXPECT_FALSE(open_url(bad)) << bad;
    // A name beginning with "-" would be read as an option by the opener. It is handed over as a
    // full path in the program's folder, so its first character is a slash.
    EXPECT_TRUE(open_document("-n.txt"));
    // Every opener run writes one line.
    auto lines = opener.lines(good.size() + 1);
    std::vector<std::string> want;
    for (const auto& u : good) want.push_back("1|" + win::cp932_to_utf8(u));
    want.push_back("1|" + (win::program_dir() / "-n.txt").string());
    // The runs are separate processes and may finish in any order, so the two lists are compared
    // sorted.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lines, want);
}

TEST_F(UiServices, AUiWaitForAWorkerKeepsAnsweringItsSends) {
    DropWindow w;
    ASSERT_TRUE(w.create(nullptr, ws::overlapped, {0, 0, 10, 10}));
    struct Counter : Window {
        ~Counter() override { destroy(); }
        int seen = 0;
        LResult window_proc(Message m, WParam x, LParam l) override {
            // The answers are 10, 20 and so on, so the last of fifty is 500 only if every send was
            // handled exactly once.
            if (m == msg::user + 7) return ++seen * 10;
            return Window::window_proc(m, x, l);
        }
    } c;
    ASSERT_TRUE(c.create(nullptr, ws::overlapped, {0, 0, 10, 10}));
    std::atomic<bool> finished{false};
    std::vector<LResult> answers;
    Handle h = c.handle();
    std::thread worker([&] {
        // A send blocks the worker until the owner of the window answers. If this thread simply
        // joined the worker, the two would wait for each other for ever.
        for (int i = 0; i < 50; ++i) answers.push_back(send_message(h, msg::user + 7));
        // A post does not wait for an answer, so finished can be set at once; user + 8 is not
        // counted in seen.
        post_message(h, msg::user + 8);
        finished = true;
    });
    EXPECT_TRUE(wait_answering_sends([&] { return finished.load(); }, 20000));
    worker.join();
    // answers has no lock: only the worker writes it, and it is read after join.
    ASSERT_EQ(answers.size(), 50u);
    EXPECT_EQ(answers.back(), 500);
    EXPECT_EQ(c.seen, 50);
}

// px96 is a width in pixels at 96 dpi; the two bounds leave room for rounding and for the digit
// width of the font in use.
struct WidthCase {
    const char* face;
    int px96;
    int dpi;
    int want_min, want_max;
};
class ColumnWidth : public UiServices, public testing::WithParamInterface<WidthCase> {};
TEST_P(ColumnWidth, ScaledByDpiAndTheFontsDigitAdvance) {
    const WidthCase& c = GetParam();
    auto f = Font::point(c.face, 90);
    int got = scale_width(c.px96, *f, c.dpi);
    EXPECT_GE(got, c.want_min);
    EXPECT_LE(got, c.want_max);
}
// With ＭＳ ゴシック 100 stays 100 at 96 dpi and doubles at 192. The proportional face widens it to 118
// to 134, and 144 dpi makes that 1.5 times as much, 177 to 201. No width falls below 1: neither 0
// nor 1 at 48 dpi, which would be about half a pixel.
INSTANTIATE_TEST_SUITE_P(UiServices, ColumnWidth,
                         testing::Values(WidthCase{"ＭＳ ゴシック", 100, 96, 99, 101}, WidthCase{"ＭＳ ゴシック", 100, 192, 198, 202},
                                         WidthCase{"ＭＳ Ｐゴシック", 100, 96, 118, 134}, WidthCase{"ＭＳ Ｐゴシック", 100, 144, 177, 201},
                                         WidthCase{"ＭＳ ゴシック", 0, 96, 1, 1}, WidthCase{"ＭＳ Ｐゴシック", 1, 48, 1, 1}));

// --- printing --------------------------------------------------------------

class Pages : public View {
public:
    ~Pages() override { destroy(); }
    int begun = 0, ended = 0;
    std::vector<int> printed;
    bool on_prepare_printing(PrintInfo& info) override {
        // The page count is set before prepare_printing, which gets the same info.
        info.max_page = 3;
        return prepare_printing(info, this);
    }
    void on_begin_printing(DC&, PrintInfo&) override { ++begun; }
    void on_print(DC& dc, PrintInfo& info) override {
        printed.push_back(info.current_page);
        // Made for this DC, so its size follows the resolution printed at. f must outlive
        // text_out, because the DC is given only the bare pointer.
        auto f = Font::point("ＭＳ ゴシック", 120, &dc);
        dc.select_font(f.get());
        dc.text_out(100, 100, "出馬表 " + std::to_string(info.current_page) + " 頁");
    }
    void on_end_printing(DC&, PrintInfo&) override { ++ended; }
};

TEST_F(UiPrintView, ThreePagesPrintedAndPreviewedThroughTheSameSteps) {
    auto pdf = ui_test::artefact_dir() / "view3.pdf";
    // An old file of that name would let the checks pass without anything being printed.
    fs::remove(pdf);
    // Sends the print to this file, which is read back below; it is unset at the end so that later
    // cases do not print into it.
    setenv("TURFORA_PRINT_PDF", pdf.string().c_str(), 1);
    DropWindow host;
    ASSERT_TRUE(host.create(nullptr, ws::overlapped | ws::visible, {0, 0, 300, 300}));
    Pages v;
    ASSERT_TRUE(v.create_view(&host, cmd::pane_first, {0, 0, 300, 300}));
    ASSERT_TRUE(print_view(v, "出馬表"));
    EXPECT_EQ(v.printed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(v.begun, 1);
    EXPECT_EQ(v.ended, 1);
    // pdftotext writes to its output because of the "-". The PDF is read by outside tools, so the
    // check does not rest on the code that drew it.
    std::string text = ui_test::run("pdftotext '" + pdf.string() + "' -");
    std::string info = ui_test::run("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    for (int p = 1; p <= 3; ++p)
        EXPECT_NE(text.find(win::cp932_to_utf8("出馬表 " + std::to_string(p) + " 頁")), std::string::npos) << text;
    // Only the page list is cleared. begun keeps the 1 of the print, which is why the count below
    // starts from 1.
    v.printed.clear();
    QPrintPreviewWidget* preview = preview_view(v, &host);
    ASSERT_NE(preview, nullptr);
    // The preview does not block, so the loop must run until its pages have been drawn.
    ASSERT_TRUE(ui_test::app().run_until([&] { return preview->pageCount() == 3; }, 10000));
    // Qt may ask for the pages more than once; each time they are the same.
    ASSERT_FALSE(v.printed.empty());
    ASSERT_EQ(v.printed.size() % 3, 0u);
    // Two passes give 1, 2, 3, 1, 2, 3. That is six entries, so begun must be 1 + 6 / 3 = 3.
    for (std::size_t i = 0; i < v.printed.size(); ++i) EXPECT_EQ(v.printed[i], static_cast<int>(i % 3) + 1);
    EXPECT_EQ(v.begun, 1 + static_cast<int>(v.printed.size() / 3));
    QImage shot = preview->grab().toImage();
    shot.save(QString::fromStdString((ui_test::artefact_dir() / "preview3.png").string()));
    // Closed while the view and its host still exist, since the preview draws its pages through
    // the view.
    preview->window()->close();
    unsetenv("TURFORA_PRINT_PDF");
}

}  // namespace
