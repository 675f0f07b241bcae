// The settings folder is the user's alone: the store makes it (and every
// folder missing above it) with mode 0700 whatever the umask, and closes
// one an older version left open to others when it is the store's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "win/registry.h"

namespace {

namespace fs = std::filesystem;

mode_t folder_mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The environment the folder is named from, put back afterwards; a umask of
// 022 meanwhile, the usual one, under which a plain mkdir gives 0755.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TURFORA_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
        old_umask_ = ::umask(022);
        unsetenv("TURFORA_CONFIG_HOME");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", (tmp_.path / "home").c_str(), 1);
    }
    void TearDown() override {
        win::set_config_dir({});
        ::umask(old_umask_);
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    static void write_value(const char* value) {
        win::RegKey k;
        ASSERT_EQ(k.create("Software\\turfora\\ZQB\\OPTION"), win::reg_ok);
        ASSERT_EQ(k.set_string("PATH", value), win::reg_ok);
    }
    static std::string read_value() {
        win::RegKey k;
        std::string v;
        if (k.open("Software\\turfora\\ZQB\\OPTION") == win::reg_ok) k.query_string("PATH", v);
        return v;
    }
    // A folder as an older version left it: made under the umask, with the
    // store's file (0600, as the store has always written it) in it.
    static void old_folder(const fs::path& dir, mode_t mode) {
        fs::create_directories(dir);
        std::ofstream(dir / "registry.conf") << "[Software\\turfora\\ZQB\\OPTION]\nPATH=sz:old\n";
        ASSERT_EQ(::chmod((dir / "registry.conf").c_str(), 0600), 0);
        ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
    }

    testsupport::TempDir tmp_{"turfora-settings"};

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    mode_t old_umask_ = 022;
};

TEST_F(SettingsFolder, TheStoreMakesEveryMissingFolderForTheUserAlone) {
    struct Case {
        const char* how;
        std::function<void()> name;
        std::vector<fs::path> made;  // the folders missing before, each to be 0700
    };
    const fs::path t = tmp_.path;
    const std::vector<Case> cases = {
        {"$HOME/.config/turfora, .config missing", [] {},
         {t / "home", t / "home" / ".config", t / "home" / ".config" / "turfora"}},
        {"$XDG_CONFIG_HOME/turfora", [&] { setenv("XDG_CONFIG_HOME", (t / "xdg").c_str(), 1); },
         {t / "xdg", t / "xdg" / "turfora"}},
        {"TURFORA_CONFIG_HOME", [&] { setenv("TURFORA_CONFIG_HOME", (t / "env" / "cfg").c_str(), 1); },
         {t / "env", t / "env" / "cfg"}},
        {"set_config_dir", [&] { win::set_config_dir(t / "set" / "a" / "b"); },
         {t / "set", t / "set" / "a", t / "set" / "a" / "b"}},
    };
    for (const Case& c : cases) {
        c.name();
        for (const fs::path& p : c.made) ASSERT_FALSE(fs::exists(p)) << c.how << ": " << p;
        write_value(c.how);
        for (const fs::path& p : c.made) EXPECT_EQ(folder_mode(p), 0700u) << c.how << ": " << p;
        EXPECT_EQ(folder_mode(c.made.back() / "registry.conf"), 0600u) << c.how;
        EXPECT_EQ(read_value(), c.how);
        // A reading of what is not there makes nothing.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TURFORA_CONFIG_HOME");
        win::set_config_dir({});
        setenv("HOME", (t / ("home-read-" + std::to_string(&c - cases.data()))).c_str(), 1);
        EXPECT_EQ(read_value(), "");
        EXPECT_FALSE(fs::exists(t / ("home-read-" + std::to_string(&c - cases.data())))) << c.how;
        setenv("HOME", (t / "home").c_str(), 1);
    }
}

// An older version made the folder as the umask had it: the next program
// that reads a setting closes it to others, the owner's rights kept, and
// the settings stay as they were.
TEST_F(SettingsFolder, AFolderOfTheSuitesNameLeftOpenIsClosedAtTheFirstRead) {
    struct Case {
        mode_t before, after;
    };
    const std::vector<Case> cases = {{0755, 0700}, {0775, 0700}, {0777, 0700}, {0711, 0700}, {0750, 0700},
                                     {0705, 0700}, {0555, 0500}, {0700, 0700}};
    int n = 0;
    for (const Case& c : cases) {
        const fs::path xdg = tmp_.path / ("xdg" + std::to_string(n++));
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
        const fs::path dir = xdg / "turfora";
        old_folder(dir, 0755);
        // A file of the user's own beside the store: the folder is the suite's by its name.
        std::ofstream(dir / "notes.txt") << "mine\n";
        ASSERT_EQ(::chmod(dir.c_str(), c.before), 0);
        EXPECT_EQ(read_value(), "old") << std::oct << c.before;
        EXPECT_EQ(folder_mode(dir), c.after) << std::oct << c.before;
        EXPECT_EQ(folder_mode(xdg), 0755u) << "the folder above is not the suite's";
        ::chmod(dir.c_str(), 0700);
        EXPECT_TRUE(fs::exists(dir / "notes.txt"));
    }
}

// A link in the settings folder's place leads where the user chose: the
// home, a folder kept elsewhere. Its target is closed as a folder named from
// outside is, only when it holds nothing but the store's files; the link
// stays a link.
TEST_F(SettingsFolder, ALinkInTheFoldersPlaceIsClosedOnlyWhenItLeadsToTheStoresOwnFolder) {
    struct Case {
        const char* how;
        bool through_home;  // ~/.config/turfora, else $XDG_CONFIG_HOME/turfora
        std::vector<const char*> files;
        mode_t before, after;
    };
    const std::vector<Case> cases = {
        {"a home", false, {".bashrc", ".profile"}, 0755, 0755},
        {"a home, through ~/.config", true, {".bashrc"}, 0751, 0751},
        {"the store's file and a note", false, {"registry.conf", "notes.txt"}, 0775, 0775},
        {"an empty folder", false, {}, 0755, 0700},
        {"an empty folder, through ~/.config", true, {}, 0777, 0700},
        {"the store's files", false, {"registry.conf", "registry.lock"}, 0750, 0700},
        {"the store's file and a temporary of its write", false, {"registry.conf", ".registry.conf.tmp.4711"}, 0705,
         0700},
        {"the store's file, read only", false, {"registry.conf"}, 0555, 0500},
        // What the file dialogs remember is kept there too.
        {"the store's file and the file dialogs'", false, {"registry.conf", "QtProject.conf", "QtProject.conf.lock"},
         0755, 0700},
        {"the file dialogs' and a note", false, {"QtProject.conf", "QtProject.txt"}, 0755, 0755},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = tmp_.path / ("target" + std::to_string(n));
        fs::create_directories(target);
        for (const char* f : c.files) std::ofstream(target / f) << "# " << f << "\n";
        // The store's file as the store has always written it.
        if (fs::exists(target / "registry.conf")) {
            ASSERT_EQ(::chmod((target / "registry.conf").c_str(), 0600), 0);
        }
        ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
        fs::path above;
        if (c.through_home) {
            setenv("HOME", (tmp_.path / ("home" + std::to_string(n))).c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            above = tmp_.path / ("home" + std::to_string(n)) / ".config";
        } else {
            above = tmp_.path / ("xdg" + std::to_string(n));
            setenv("XDG_CONFIG_HOME", above.c_str(), 1);
        }
        ++n;
        fs::create_directories(above);
        ASSERT_EQ(::chmod(above.c_str(), 0755), 0);
        const fs::path link = above / "turfora";
        fs::create_directory_symlink(target, link);

        read_value();
        EXPECT_EQ(folder_mode(target), c.after) << c.how << ", after a read";
        // A write leaves the target as the read did: the store's file goes
        // into it, the folder's mode stays.
        if (c.after & 0200) {
            write_value(c.how);
            EXPECT_EQ(folder_mode(target), c.after) << c.how << ", after a write";
            EXPECT_EQ(folder_mode(target / "registry.conf"), 0600u) << c.how;
            EXPECT_EQ(read_value(), c.how);
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.how;
        EXPECT_EQ(folder_mode(above), 0755u) << c.how << ": the folder above is not the suite's";
        for (const char* f : c.files) EXPECT_TRUE(fs::exists(target / f)) << c.how << ": " << f;
        ::chmod(target.c_str(), 0700);
    }
}

// Only the folders the store made itself are set to 0700: one that was
// there, or a link on the way, is the user's and keeps its mode.
TEST_F(SettingsFolder, TheFoldersAboveThatWereThereKeepTheirModes) {
    const fs::path t = tmp_.path;
    struct Case {
        const char* how;
        std::function<void()> lay;           // what is there before the first write
        std::vector<std::pair<fs::path, mode_t>> modes;  // expected afterwards (through links)
        mode_t umask = 022;
    };
    auto folder = [](const fs::path& p, mode_t mode) {
        fs::create_directories(p);
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    };
    const std::vector<Case> cases = {
        {"~/.config there",
         [&] {
             folder(t / "h1", 0751);
             folder(t / "h1" / ".config", 0755);
             setenv("HOME", (t / "h1").c_str(), 1);
         },
         {{t / "h1", 0751}, {t / "h1" / ".config", 0755}, {t / "h1" / ".config" / "turfora", 0700}}},
        {"the home there, ~/.config missing",
         [&] {
             folder(t / "h2", 0755);
             setenv("HOME", (t / "h2").c_str(), 1);
         },
         {{t / "h2", 0755}, {t / "h2" / ".config", 0700}, {t / "h2" / ".config" / "turfora", 0700}}},
        {"~/.config a link to a folder kept elsewhere",
         [&] {
             folder(t / "dotfiles" / "config", 0775);
             folder(t / "h3", 0755);
             fs::create_directory_symlink(t / "dotfiles" / "config", t / "h3" / ".config");
             setenv("HOME", (t / "h3").c_str(), 1);
         },
         {{t / "h3", 0755}, {t / "dotfiles" / "config", 0775}, {t / "dotfiles" / "config" / "turfora", 0700}}},
        {"$XDG_CONFIG_HOME there, open to the group",
         [&] {
             folder(t / "xdg", 0770);
             setenv("XDG_CONFIG_HOME", (t / "xdg").c_str(), 1);
         },
         {{t / "xdg", 0770}, {t / "xdg" / "turfora", 0700}}},
        // A umask that takes the owner's own rights: what the store made
        // gets them back, what was there does not change.
        {"a umask of 0477",
         [&] {
             folder(t / "h4", 0711);
             setenv("HOME", (t / "h4").c_str(), 1);
         },
         {{t / "h4", 0711}, {t / "h4" / ".config", 0700}, {t / "h4" / ".config" / "turfora", 0700}},
         0477},
    };
    for (const Case& c : cases) {
        unsetenv("XDG_CONFIG_HOME");
        c.lay();
        ::umask(c.umask);
        write_value(c.how);
        ::umask(022);
        for (const auto& [p, mode] : c.modes) EXPECT_EQ(folder_mode(p), mode) << c.how << ": " << p;
        EXPECT_EQ(folder_mode(c.modes.back().first / "registry.conf"), 0600u) << c.how;
        EXPECT_EQ(read_value(), c.how);
    }
    EXPECT_TRUE(fs::is_symlink(t / "h3" / ".config"));
}

TEST_F(SettingsFolder, AFolderNamedFromOutsideIsClosedOnlyWhenItHoldsNothingButTheStore) {
    // Only the store's own files: the store's folder.
    const fs::path store = tmp_.path / "store";
    old_folder(store, 0755);
    std::ofstream(store / "registry.lock") << "";
    setenv("TURFORA_CONFIG_HOME", store.c_str(), 1);
    EXPECT_EQ(read_value(), "old");
    EXPECT_EQ(folder_mode(store), 0700u);

    // Something else in it: a folder shared with other things, left as it is.
    const fs::path shared = tmp_.path / "shared";
    old_folder(shared, 0755);
    std::ofstream(shared / "other.txt") << "not the store's\n";
    win::set_config_dir(shared);
    EXPECT_EQ(read_value(), "old");
    write_value("new");
    EXPECT_EQ(folder_mode(shared), 0755u);
    EXPECT_EQ(read_value(), "new");
}

}  // namespace
