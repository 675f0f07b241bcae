// The download program with databases of its own for the maintenance
// suites: a main and a user database, a prediction database unless told
// otherwise, the message lines, peers from the build's program folder, and
// the test's own connections to a database file.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "frame_fixture.h"
#include "tffetch/frame.h"
#include "tffetch/maintenance.h"
#include "tffetch/register.h"
#include "tflogic/db.h"
#include "ui/controls.h"
#include "schema.h"
#include "zq_userdb.h"

namespace fetchtest {

inline ino_t inode(const std::string& cp932) {
    struct stat st {};
    if (::stat(win::to_fs_path(cp932).c_str(), &st) != 0) return 0;
    return st.st_ino;
}

// The database file is in write-ahead mode: its header's write and read
// versions (bytes 18 and 19) are 2, where a rollback journal has 1.
inline bool in_wal_mode(const std::string& cp932) {
    std::ifstream in(win::to_fs_path(cp932), std::ios::binary);
    char header[20] = {};
    in.read(header, sizeof header);
    return in && header[18] == 2 && header[19] == 2;
}

inline testsupport::PeerProcess peer(const char* program) {
    return testsupport::PeerProcess({(fs::path(TURFORA_BINARY_DIR) / "bin" / program).string()});
}

// A raw connection of the test to a database file (a path, or the program's
// CP932 name of it), waiting up to five seconds for another writer.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const fs::path& p) {
        EXPECT_EQ(sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << p;
        sqlite3_busy_timeout(db, 5000);
    }
    explicit Raw(const std::string& cp932) : Raw(win::to_fs_path(cp932)) {}
    ~Raw() { sqlite3_close(db); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;
    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
        sqlite3_free(err);
    }
    // The first column of the first row, -1 when there is none.
    int count(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }
};

// The message lines without their time stamps.
inline std::vector<std::string> message_lines(tffetch::CMainFrame& frame) {
    std::vector<std::string> out;
    ui::ListBox* l = frame.view().m_messagePage.lines();
    for (int i = 0; i < l->count(); ++i) {
        std::string s = l->text_at(i);
        std::size_t cut = s.find("]: ");
        out.push_back(cut == std::string::npos ? s : s.substr(cut + 3));
    }
    return out;
}
// The lines with the running times cut off (they depend on the clock);
// the watch's lines only when asked for (a slow machine adds them).
inline std::vector<std::string> message_steps(tffetch::CMainFrame& frame, bool with_watch = false) {
    std::vector<std::string> out;
    for (std::string s : message_lines(frame)) {
        std::size_t cut = s.find("【");
        if (cut != std::string::npos) s.erase(cut);
        if (with_watch || s != "まだ最適化を続行中です。") out.push_back(s);
    }
    return out;
}

class MaintTest : public ::testing::Test {
protected:
    // The program on a folder of its own with a main and a user database,
    // and a prediction database unless told otherwise.
    void start(const std::string& name, bool prediction = true) {
        folder = std::make_unique<FetchFolder>(name);
        program = std::make_unique<tffetch::FetchProgram>();
        ASSERT_TRUE(program->start(guitest::app()));
        main_db = get_mdb_path();
        pred_db = get_newmdb_path();
        user_db = get_usermdb_path();
        fs::create_directories(win::to_fs_path(main_db).parent_path());
        if (prediction) {
            ASSERT_EQ(tffetch::make_new_databases(main_db, pred_db, {}), 0);
        } else {
            ASSERT_EQ(ZQB_mk_newDB(main_db.c_str()), 1);
        }
        ASSERT_EQ(ZQB_OpenUserDB(user_db.c_str()), 1);
        ZQB_CloseUserDB();
        guitest::app().process_events();
    }
    void TearDown() override {
        tffetch::set_compaction_watch_ms(0);
        program.reset();
        folder.reset();
    }
    tffetch::CTffetchDoc& doc() { return *program->doc(); }

    std::vector<std::string> lines() { return message_lines(*program->frame()); }
    std::vector<std::string> steps(bool with_watch = false) { return message_steps(*program->frame(), with_watch); }
    void compact_and_wait(int timeout_ms = 120000) {
        program->frame()->run_command(tffetch::ID_COMPACT);
        ASSERT_TRUE(guitest::app().run_until([&] { return doc().m_compacting == 0; }, timeout_ms));
    }
    fs::path db_dir() { return win::to_fs_path(main_db).parent_path(); }
    // Everything in the database folder, sorted.
    std::vector<std::string> folder_entries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(db_dir())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Restores the backup shown at index of the dialog.
    void restore(int index) {
        when_open<tffetch::CRestoreSelectDialog>([index](tffetch::CRestoreSelectDialog& d) {
            d.list_box(1011)->set_cur_sel(index);
            d.button(ui::id::ok)->click();
        });
        program->frame()->run_command(tffetch::ID_RESTORE);
    }
    // Puts a script of ours in place of dbpack in the program folder.
    void fake_dbpack(const std::string& body) {
        fs::path p = folder->root / "bin" / "dbpack";
        fs::remove(p);
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(p, fs::perms::owner_all);
    }

    std::unique_ptr<FetchFolder> folder;
    std::unique_ptr<tffetch::FetchProgram> program;
    std::string main_db, pred_db, user_db;
};

using Lines = std::vector<std::string>;

}  // namespace fetchtest
