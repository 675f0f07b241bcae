// The user database: its connection pair and switch, the file from the
// template or from nothing, and the tables an older file lacks.
#include "zq_userdb.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "odbc/odbc.h"
#include "schema.h"
#include "tfbase.h"
#include "win/path.h"
#include "win/save_file.h"
#include "win/system.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_register.h"
#include "zq_yosou.h"

namespace {

SQLHENV g_user_env = nullptr;
SQLHDBC g_user_dbc = nullptr;
int g_user_open = 0;

struct UserTable {
    const char* name;
    const char* create;
};

constexpr UserTable kMarks{
    "ZQUEMARKS",
    "create table ZQUEMARKS (RACECD TEXT(12),UMABAN TEXT(2),UMACD TEXT(7),NEGAHI TEXT(8),MARK "
    "TEXT(1),CONSTRAINT KEYDATA PRIMARY KEY(RACECD, UMABAN))"};
constexpr const char* kMarksIndex = "create index ZQUEMARKS_I1 on ZQUEMARKS(UMACD)";

constexpr UserTable kIndexTables[] = {
    {"ZQAIXNAME", "create table ZQAIXNAME (AIXNO TEXT(4),AIXNAME TEXT(64),CONSTRAINT KEYDATA PRIMARY KEY(AIXNO))"},
    {"ZQAIXDATA",
     "create table ZQAIXDATA (RACECD TEXT(12),UMABAN TEXT(2),AIXNO TEXT(4),AIXDATA TEXT(10),CONSTRAINT "
     "KEYDATA PRIMARY KEY(RACECD, UMABAN, AIXNO))"},
};

constexpr UserTable kTheoryTables[] = {
    {"ZQTHEORY",
     "create table ZQTHEORY (CODE       INTEGER,UID        TEXT(8),NAME       TEXT(128),DELFLG     "
     "TEXT(1),UCOUNT     INTEGER,UDATE      TEXT(14),MDATE      TEXT(14),CDATE      TEXT(14),constraint "
     "keydata primary key(CODE))"},
    {"ZQTHEORYUSED", "create table ZQTHEORYUSED (CODE       INTEGER)"},
    {"ZQTHITEMS",
     "create table ZQTHITEMS (CODE       INTEGER,ITEMNO     INTEGER,ITEM       INTEGER,IVALUE     "
     "INTEGER,constraint keydata primary key(CODE, ITEMNO))"},
    {"ZQTHITEMPARAMS",
     "create table ZQTHITEMPARAMS (CODE       INTEGER,ITEMNO     INTEGER,PARAMNO    INTEGER,PVALUE     "
     "INTEGER,constraint keydata primary key(CODE, ITEMNO, PARAMNO))"},
    {"ZQTHCATEGORY",
     "create table ZQTHCATEGORY (CNO        INTEGER,NAME       TEXT(255),DELFLG     TEXT(1),constraint "
     "keydata primary key(CNO))"},
    {"ZQTHCATEGORIES",
     "create table ZQTHCATEGORIES (CODE       INTEGER,CNO        INTEGER,constraint keydata primary "
     "key(CODE, CNO))"},
    {"ZQTHTAGS", "create table ZQTHTAGS (CODE       INTEGER,TAG        TEXT(255))"},
    {"ZQTHSEQNO", "create table ZQTHSEQNO (SNO        INTEGER)"},
};

constexpr const char* kCategories[] = {
    "その他", "旧理論", "Ｇ１", "ターフォラオリジナル", "指数系", "ノルダ", "３連単", "お気に入り", "最適理論",
};

bool exists(const std::string& path) { return is_fileexist(path.c_str()) == 1; }

// Copies without ever overwriting, through the save-file object: the copy
// takes its name only whole and on the disk, so a power cut never leaves a
// cut copy under the name (which the next start would take for the
// database). A failure shows later as a file that cannot be opened or
// lacks tables.
void copy_new(const std::string& from, const std::string& to) {
    std::error_code ec;
    win::SaveOptions o;
    o.replace = false;
    win::copy_file_whole(win::to_fs_path(from), win::to_fs_path(to), ec, o, true, true);
}

// The folder part of a CP932 path, its separator included; empty for a
// bare file name (the template is then looked for beside the programs).
std::string folder_of(const std::string& path) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '\\' || c == '/') cut = i;
        i += win::is_lead_byte(c) && i + 1 < path.size() ? 2 : 1;
    }
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// 1 the table is there, 0 not, -1 the catalogue cannot be read.
int table_exists(SQLHDBC hdbc, const char* table) {
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st))) return -1;
    SQLRETURN rc = SQLTables(st, nullptr, 0, nullptr, 0, (SQLCHAR*)table, SQL_NTS, (SQLCHAR*)"TABLE", SQL_NTS);
    int result = -1;
    if (SQL_SUCCEEDED(rc)) {
        int f = zqb_fetch_checked(st);
        result = f < 0 ? -1 : f;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return result;
}

int zqb_create_user_table(const char* sql) {
    zqb_set_last_error(0);
    if (zqb_exec_once(g_user_dbc, sql) == 0) return 1;
    zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
    return 0;
}

// Creates a table the file lacks. 1 created now; 0 there already; -1 the
// creation or the look at the catalogue failed (1005).
int add_missing(const UserTable& t) {
    int e = table_exists(g_user_dbc, t.name);
    if (e == 1) return 0;
    if (e < 0) {
        zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
        return -1;
    }
    return zqb_create_user_table(t.create) ? 1 : -1;
}

void insert_categories() {
    tfstore::Stmt insert;
    int cno = 0;
    char name[64] = {};
    SQLLEN ind[2];
    if (!insert.prepare_driver(g_user_dbc, "insert into ZQTHCATEGORY(CNO,NAME,DELFLG) values(?,?,'0')") ||
        zqb_bind_param_int(insert.get(), 1, &cno, &ind[0]) != 0 ||
        zqb_bind_param_text(insert.get(), 2, name, &ind[1]) != 0) {
        zqb_set_last_error(ZQB_ERR_INSERT);
        return;
    }
    for (const char* c : kCategories) {
        ++cno;
        std::snprintf(name, sizeof name, "%s", c);
        zqb_set_last_error(0);
        if (!insert.execute()) {
            zqb_set_last_error(ZQB_ERR_INSERT);
            return;
        }
    }
}

void release_user_pair() {
    if (g_user_dbc && get_current_hdbc() == g_user_dbc) {
        zqb_change_pair(0, nullptr, nullptr);
        if (get_current_hdbc() == g_user_dbc) zqb_set_current(nullptr, nullptr);
    }
    if (g_user_dbc && zqb_saved_main.hdbc == g_user_dbc) zqb_saved_main = {};
    if (g_user_env || g_user_dbc) zqb_free_handles(g_user_env, g_user_dbc);
    g_user_env = nullptr;
    g_user_dbc = nullptr;
    g_user_open = 0;
}

}  // namespace

int ZQB_OpenUserDB(const char* path_arg) {
    if (g_user_open) return 1;
    const std::string path = path_arg ? path_arg : "";

    enum { kExisting, kEmpty, kTemplate } mode;
    if (exists(path)) {
        mode = kExisting;
        copy_new(path, path + ".back");  // the first backup is kept for good
    } else if (std::string tmpl = folder_of(path) + "udbtmp.mdb"; exists(tmpl)) {
        mode = kTemplate;
        copy_new(tmpl, path);
    } else {
        mode = kEmpty;
        if (!ZQB_mk_DBfile(path.c_str())) return 0;
    }

    zqb_alloc_handles(&g_user_env, &g_user_dbc);
    if (!g_user_env || !g_user_dbc) {
        release_user_pair();
        zqb_set_last_error(ZQB_ERR_CONNECT);
        return 0;
    }
    if (zqb_connect_file_quiet(g_user_dbc, path.c_str()) != 0) {
        release_user_pair();
        zqb_set_last_error(ZQB_ERR_CONNECT);
        return 0;
    }
    if (!zqb_set_commit_mode(g_user_dbc, 1)) {
        zqb_disconnect(g_user_dbc);
        release_user_pair();
        zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
        return 0;
    }

    // The tables are made on the user connection itself: the library's
    // current connection is never switched here, so no failure can leave it
    // switched.
    if (mode != kTemplate) {
        // Looks for what is missing and adds it in one transaction that
        // holds the write lock from its start.
        if (!odbc::begin_write(g_user_dbc)) {
            zqb_transact(g_user_dbc, 0);
            zqb_disconnect(g_user_dbc);
            release_user_pair();
            zqb_set_last_error(ZQB_ERR_COMMIT_MODE);
            return 0;
        }
        if (mode == kEmpty) {
            if (!zqb_create_user_table(kMarks.create)) {
                zqb_transact(g_user_dbc, 0);
                zqb_disconnect(g_user_dbc);
                release_user_pair();
                zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
                return 0;
            }
            if (zqb_exec_once(g_user_dbc, kMarksIndex) != 0) zqb_set_last_error(ZQB_ERR_CREATE_TABLE);
        }
        // An existing file gets what it lacks; a table that is there is
        // recognised as such, not by a failed creation.
        for (const UserTable& t : kIndexTables) add_missing(t);
        bool categories = false;
        for (const UserTable& t : kTheoryTables)
            if (add_missing(t) == 1 && std::string_view(t.name) == "ZQTHCATEGORY") categories = true;
        if (categories) insert_categories();
        zqb_transact(g_user_dbc, 1);
    }
    g_user_open = 1;
    return 1;
}

void ZQB_CloseUserDB() {
    if (g_user_dbc && g_user_open) zqb_disconnect(g_user_dbc);
    release_user_pair();
}

int ZQB_IsUserDB() { return g_user_open; }

SQLHDBC zqb_user_connection() { return g_user_open ? g_user_dbc : nullptr; }

void ZQB_ChangeUserDB(int flag) { zqb_change_pair(flag, g_user_env, g_user_dbc); }

std::string zqb_user_db_path(std::string_view folder, std::string_view user) {
    std::string name;
    for (unsigned char c : user) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        if (plain) {
            name.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "~%02X", c);
            name += hex;
        }
    }
    return std::string(folder) + "zqb_" + name + ".mdb";
}

std::string zqb_user_db_path(std::string_view folder) { return zqb_user_db_path(folder, win::user_name()); }
