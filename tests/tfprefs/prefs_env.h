// What the option tests share: the main program's profile in the test's own
// settings store, values laid into the store and read back raw, the sheet
// worked while it runs, screenshots, and a copy of the sample world.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "gui_support.h"
#include "peer_process.h"
#include "tfprefs/COptionProperty.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/propsheet.h"
#include "dialog_driver.h"
#include "win/path.h"
#include "win/registry.h"
#include "win/text.h"

namespace prefstest {

namespace fs = std::filesystem;

inline constexpr const char* profile_key = "Software\\turfora\\Q19a\\Tfdesk\\OPTION";
inline constexpr const char* desk_key = "Software\\turfora\\Q19a\\tfdesk\\option";
inline constexpr const char* account_key = "Software\\turfora\\Q19a\\VORUV\\option";
inline constexpr const char* sheet_key = "Software\\turfora\\Q19\\tfsheet\\option";

inline void put_string(const char* key, const char* name, const std::string& text) {
    win::RegKey k;
    ASSERT_EQ(k.create(key), win::reg_ok);
    ASSERT_EQ(k.set_string(name, text), win::reg_ok);
}
inline void put_dword(const char* key, const char* name, std::uint32_t v) {
    win::RegKey k;
    ASSERT_EQ(k.create(key), win::reg_ok);
    ASSERT_EQ(k.set_dword(name, v), win::reg_ok);
}
inline void put_binary(const char* key, const char* name, const void* data, std::size_t n) {
    win::RegKey k;
    ASSERT_EQ(k.create(key), win::reg_ok);
    ASSERT_EQ(k.set_binary(name, data, n), win::reg_ok);
}
// The value as stored, or nothing.
inline std::optional<win::RegValue> stored(const char* key, const char* name) {
    win::RegKey k;
    win::RegValue v;
    if (k.open(key) != win::reg_ok || k.query(name, v) != win::reg_ok) return std::nullopt;
    return v;
}
inline std::optional<std::uint32_t> stored_dword(const char* key, const char* name) {
    auto v = stored(key, name);
    if (!v || v->type != win::RegType::dword) return std::nullopt;
    std::uint32_t d = 0;
    std::memcpy(&d, v->data.data(), 4);
    return d;
}
// The store's file, byte for byte.
inline std::string store_bytes() { return testsupport::read_file(win::config_dir() / "registry.conf"); }

class Prefs : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        win::set_registry_key("turfora\\Q19a");
        win::set_profile_name("Tfdesk");
        // The programs of this test (peers included) find each other in a
        // runtime folder of its own.
        std::string t = (fs::temp_directory_path() / "tfprefs-run-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        runtime_ = t;
        setenv("TURFORA_RUNTIME_DIR", t.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }
    prefstest::BoxRecorder boxes;
    fs::path runtime_;
};

// Runs one of the sheet's dialogs with fn working the sheet while it runs;
// answers the dialog's result.
inline int run_sheet(const std::function<int()>& modal, std::function<void(ui::PropertySheet&)> fn) {
    prefstest::when_open<ui::PropertySheet>(std::move(fn));
    return modal();
}

// The sheet's page titles in order.
inline std::vector<std::string> titles(const ui::PropertySheet& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.page_count(); ++i) out.push_back(s.page(i)->title());
    return out;
}

// The page shown now, made when it was not yet.
inline ui::PropertyPage& show(ui::PropertySheet& s, const std::string& title) {
    for (int i = 0; i < s.page_count(); ++i)
        if (s.page(i)->title() == title) {
            EXPECT_TRUE(s.set_active_page(i)) << title;
            return *s.page(i);
        }
    ADD_FAILURE() << "no page " << title;
    return *s.page(0);
}

inline void select(ui::Dialog& d, int id, int index) {
    ui::ComboBox* c = d.combo(id);
    ASSERT_NE(c, nullptr) << id;
    c->set_cur_sel(index);
    d.send(ui::msg::command, ui::make_wparam(id, ui::cbn::sel_change), c->handle());
}

inline void click(ui::Dialog& d, int id) {
    ui::Button* b = d.button(id);
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

inline bool password_style(ui::Dialog& d, int id) {
    auto* e = qobject_cast<QLineEdit*>(d.item(id) ? d.item(id)->widget() : nullptr);
    return e && e->echoMode() == QLineEdit::Password;
}

// <build>/artefacts/prefs/<name>.png of a window as shown now.
inline void screenshot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    auto png = guitest::artefact_dir("prefs") / (name + ".png");
    EXPECT_TRUE(w.widget()->grab().save(QString::fromStdString(png.string()))) << png;
}

#ifdef TFPREFS_WORLD
// A copy of the sample world: <scratch>/<name>.<pid>/ with dbf/ and data/;
// answers the data folder as the system names it.
inline std::string world_copy(const std::string& name, fs::path* root_out = nullptr) {
    fs::path world = TFPREFS_WORLD;
    if (!fs::exists(world / "done")) throw std::runtime_error("the sample world is missing: " + world.string());
    fs::path root = testsupport::scratch_dir(name);
    fs::copy(world / "dbf", root / "dbf", fs::copy_options::recursive);
    fs::create_directories(root / "data");
    if (root_out) *root_out = root;
    return win::from_fs_path(root / "data") + "/";
}
#endif


}  // namespace prefstest
