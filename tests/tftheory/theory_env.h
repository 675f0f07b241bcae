// The theory editor's tests: a copy of the three-season sample world (made
// once per build by the CTest fixture sample_world_3seasons) with the
// program started on it, theories made through the theory store, message
// boxes recorded and answered from a queue, file dialogs answered from a
// queue, and pictures of the windows in artefacts/theory/.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QAction>
#include <QTimer>
#include <QTreeView>

#include <sqlite3.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_support.h"
#include "message_boxes.h"
#include "odbc/odbc.h"
#include "sqlite_rows.h"
#include "tfbase/records.h"
#include "tfbuild/CMthDlg.h"
#include "tfcore/KTheories.h"
#include "tflogic/theory.h"
#include "tflogic/theoryitems.h"
#include "tflogic/userfile.h"
#include "tftheory/app.h"
#include "tftheory/dialogs.h"
#include "tftheory/ids.h"
#include "ui/controls.h"
#include "ui/shell.h"
#include "when_open.h"
#include "win/msgbox.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"
#include "world_copy.h"
#include "zq_odbc.h"
#include "zq_userdb.h"
#include "schema.h"

namespace theorytest {

namespace fs = std::filesystem;
using guitest::when_open;
using namespace tftheory;

// UTF-8 of a CP932 text, for messages of failed checks.
inline std::string u8(const std::string& cp932) { return win::cp932_to_utf8(cp932); }

// ---- the world -----------------------------------------------------------------------------

// <scratch>/<name>/ with dbf/ (the world's databases and an empty prediction
// database), data/, bin/ (the program folder) and run/ (the runtime folder).
inline fs::path world_copy(const std::string& name) {
    fs::path root = testsupport::world_copy(THEORY_WORLD, name);
    if (ZQB_mk_DBfile(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str()) != 1)
        throw std::runtime_error("cannot make the prediction database");
    testsupport::share_program_folders(root);
    return root;
}

// ---- theories through the store ---------------------------------------------------------

struct TheorySpec {
    std::string name;
    int items = 3;  // items 1..n, weights 10, 20, ..., parameters 0
    std::string uid;
    std::vector<std::string> categories;
    std::vector<std::string> tags;
    bool deleted = false;
};

int make_theory(const TheorySpec& s);
inline int make_theory(const std::string& name, int items, const std::string& uid,
                       const std::vector<std::string>& categories = {}, const std::vector<std::string>& tags = {},
                       bool deleted = false) {
    TheorySpec s;
    s.name = name;
    s.items = items;
    s.uid = uid;
    s.categories = categories;
    s.tags = tags;
    s.deleted = deleted;
    return make_theory(s);
}

inline int make_theory(const TheorySpec& s) {
    _tagTHEORYMREC m{};
    m.CODE = -1;
    std::snprintf(m.UID, sizeof m.UID, "%s", s.uid.c_str());
    std::snprintf(m.NAME, sizeof m.NAME, "%s", s.name.c_str());
    if (add_theory_master(&m) != 1) return -1;
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    for (int i = 0; i < s.items; ++i) {
        items.push_back({m.CODE, i, i + 1, 10 * (i % 10 + 1)});
        // Each parameter one of its item's values (a theory file holding
        // another is refused): 0 where the kind takes it, else 1.
        for (int k = 0; k < 2; ++k) {
            const int kind = theory_param_kind(i + 1, k);
            params.push_back({m.CODE, i, k, kind == 2 || kind == 3 ? 1 : 0});
        }
    }
    if (!items.empty() && add_theory_item(items.data(), static_cast<int>(items.size())) != static_cast<int>(items.size()))
        return -1;
    if (!params.empty() && add_theory_itemparam(params.data(), static_cast<int>(params.size())) != static_cast<int>(params.size()))
        return -1;
    for (const std::string& c : s.categories) add_theory_category(m.CODE, get_categoryno(c.c_str()), 0);
    for (const std::string& t : s.tags) add_theory_tag(m.CODE, t.c_str());
    if (s.deleted) delete_theory(m.CODE);
    return m.CODE;
}

template <class T>
std::vector<T> records(void* array) {
    std::vector<T> out;
    auto* r = static_cast<T*>(array);
    for (int i = 0, n = get_rec_size(array); i < n; ++i) out.push_back(r[i]);
    release_data(array);
    return out;
}
inline std::vector<_tagTHEORYMREC> live_masters() { return records<_tagTHEORYMREC>(get_theory_master(0)); }
inline std::optional<_tagTHEORYMREC> master(int code) {
    auto v = records<_tagTHEORYMREC>(get_zqtheory_m(code, 0));
    if (v.size() != 1) return std::nullopt;
    return v[0];
}
inline std::vector<_tagTHITEMROWREC> items_of(int code) { return records<_tagTHITEMROWREC>(get_zqitems(code)); }
inline std::vector<std::string> tags_of(int code) {
    std::vector<std::string> out;
    for (const auto& r : records<_tagTHNAMEREC>(get_zqthtag(code))) out.push_back(r.TEXT);
    return out;
}
inline std::vector<int> live_codes() {
    std::vector<int> out;
    for (const auto& m : live_masters()) out.push_back(m.CODE);
    return out;
}

// The user database's own SQLite connection (triggers, counts).
class UserConnection : public testsupport::UserConnection {
public:
    // Every row of the theory store's tables, in a fixed order.
    std::vector<std::string> store() const {
        std::vector<std::string> all;
        for (const char* t : {"ZQTHEORY", "ZQTHITEMS", "ZQTHITEMPARAMS", "ZQTHCATEGORIES", "ZQTHCATEGORY", "ZQTHTAGS"})
            for (auto& x : rows(std::string("select * from ") + t + " order by 1,2")) all.push_back(std::string(t) + ":" + x);
        return all;
    }
};

// ---- boxes and file dialogs --------------------------------------------------------------

using testsupport::Box;
using testsupport::Boxes;

// Answers the file dialogs in turn: a path chooses it, nullopt cancels.
class FileAnswers {
public:
    FileAnswers() {
        ui::FileDialog::set_driver([this](QWidget* w) {
            auto* fd = static_cast<QFileDialog*>(w);
            std::optional<fs::path> next;
            if (!queue.empty()) {
                next = queue.front();
                queue.pop_front();
            }
            asked.push_back(fd->selectedFiles().isEmpty() ? std::string() : fd->selectedFiles().front().toStdString());
            if (!next) {
                QMetaObject::invokeMethod(fd, "reject", Qt::QueuedConnection);
                return;
            }
            QString p = QString::fromStdString(next->string());
            fd->selectFile(p);
            if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(p);
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        });
    }
    ~FileAnswers() { ui::FileDialog::set_driver(nullptr); }
    std::deque<std::optional<fs::path>> queue;
    std::vector<std::string> asked;  // the name each dialog proposed
};

// ---- pictures and menus ---------------------------------------------------------------

inline void shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("theory") / name).string()));
}

// The open popup menu, once it shows.
inline QMenu* open_popup() {
    QMenu* m = nullptr;
    guitest::app().run_until([&] { return (m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                             5000);
    return m;
}
inline QAction* menu_action(QMenu* m, const std::string& cp932) {
    QString text = QString::fromStdString(win::cp932_to_utf8(cp932));
    for (QAction* a : m->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The row of a code in the list, -1 when it is not there.
inline int row_of(ui::ListView& l, int code) {
    for (int i = 0; i < l.item_count(); ++i)
        if (l.item_text(i, COL_CODE) == std::to_string(code)) return i;
    return -1;
}

inline void click_header(ui::ListView& l, int column) {
    emit static_cast<QTreeView*>(l.widget())->header()->sectionClicked(column);
}

// A list notification as the list view sends it (the mouse gestures).
inline void list_mouse(ui::Dialog& d, ui::ListView& l, int code, int item, unsigned keys) {
    ui::ListNotify n;
    n.hdr.from = l.handle();
    n.hdr.id = l.id();
    n.hdr.code = code;
    n.item = item;
    n.keys = keys;
    n.point = {10, 10};
    d.send(ui::msg::notify, static_cast<ui::WParam>(l.id()), reinterpret_cast<ui::LParam>(&n));
}
// A key in the list, with the modifiers held.
inline void list_key(ui::ListView& l, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(l.widget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(l.widget(), &release);
}
// Holds modifier keys for the commands that ask (held_key_modifiers).
inline void hold(Qt::KeyboardModifiers mods, QWidget* at) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, mods);
    QCoreApplication::sendEvent(at, &e);
}
inline void release_keys(QWidget* at) {
    QKeyEvent e(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier);
    QCoreApplication::sendEvent(at, &e);
}

// The texts of a column of a list.
inline std::vector<std::string> column(const ui::ListView& l, int c) {
    std::vector<std::string> out;
    for (int i = 0; i < l.item_count(); ++i) out.push_back(l.item_text(i, c));
    return out;
}

// Works a modal dialog of class D once it shows: fn gets it while it runs;
// it is cancelled afterwards if fn left it open (a failed assertion included).
template <class D>
void when_shown(const std::function<void(D&)>& fn) {
    when_open<D>([fn](D& x) {
        fn(x);
        if (x.is_created() && x.visible()) x.end_dialog(ui::id::cancel);
    });
}

// ---- the program --------------------------------------------------------------------------

class TheoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = world_copy("theory-" + name);
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("tftheory");
    }
    void TearDown() override { program_.stop(); }

    // The program's start-up (the data context opens); false when it ends.
    bool start() { return program_.start(guitest::app()); }
    // Runs the main dialog: fn works it while its loop runs, and the dialog
    // is ended afterwards if fn left it open. Answers the end code.
    int with_main(const std::function<void(CTheoryListDlg&)>& fn) {
        when_open<CTheoryListDlg>([fn](CTheoryListDlg& d) {
            fn(d);
            if (d.is_created() && d.visible()) {
                // A builder left open closes as by its 閉じる, so that the
                // dialog forgets it (its message is posted).
                if (CMthDlg* b = d.builder()) {
                    b->m_unsaved = 0;
                    b->button(ui::id::cancel)->click();
                    guitest::app().run_until([&d] { return d.builder() == nullptr; }, 60000);
                }
                d.end_dialog(ui::id::cancel);
            }
        });
        return program_.run();
    }
    static void settle() { guitest::app().process_events(); }
    static bool until(const std::function<bool()>& pred, int ms = 10000) { return guitest::app().run_until(pred, ms); }

    // The user's folder (known once the program started).
    static fs::path user_folder() { return win::to_fs_path(get_user_folder()); }

    fs::path root_;
    Boxes boxes_;
    TheoryProgram program_;
};

}  // namespace theorytest
