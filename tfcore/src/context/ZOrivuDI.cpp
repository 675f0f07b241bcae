#include "tfcore/ZOrivuDI.h"
#include "tfcore/KTheories.h"

#include <filesystem>

#include "tfbase/system.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/denma.h"
#include "tflogic/ticket.h"
#include "tflogic/year.h"
#include "win/path.h"
#include "win/text.h"
#include "zq_odbc.h"
#include "zq_userdb.h"
#include "zq_yosou.h"

const char* const ZOrivuDI::msg[5] = {
    "初期化されていません",
    "データベースでエラーが発生しました",
    "メモリが確保できません",
    "パラメータが不正です",
    "初期化済みです",
};

namespace {

// The last character, not the last byte: a folder ending in a double-byte
// character whose trail byte is 0x5C still needs its separator.
bool ends_in_separator(const std::string& folder) {
    const char* p = folder.data();
    const char* end = p + folder.size();
    const char* last = nullptr;
    while (p < end) {
        last = p;
        p += win::char_len(p, end);
    }
    return last && end - last == 1 && *last == '\\';
}

}  // namespace

ZOrivuDI::ZOrivuDI() : initialized(false), errcode(0), errnumber(0) {}

ZOrivuDI::~ZOrivuDI() { term(); }

bool ZOrivuDI::init(std::string folder) {
    if (initialized) {
        seterror(1005, "", 0);
        return false;
    }
    if (!ends_in_separator(folder)) folder += '\\';
    nodata = false;
    // A user who has registered nothing yet is told where the databases
    // belong instead of meeting a database error.
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path data = win::to_fs_path(folder).lexically_normal();
        fs::path dbf = (data / ".." / "dbf").lexically_normal();
        if (!fs::is_directory(data, ec) || !fs::exists(dbf / "zq3db.mdb", ec)) {
            nodata = true;
            seterror(1002, win::from_fs_path(dbf), 0);
            return false;
        }
    }
    // A failed step closes whatever the earlier ones opened, so a later init
    // starts from nothing.
    if (init_db(folder.c_str(), 0) != 0) {
        close_all();
        seterror(1002, win::from_fs_path(win::to_fs_path(folder).lexically_normal()), 0);
        return false;
    }
    if (!ZQB_start(get_mdb_path())) {
        std::string mdb = get_mdb_path();
        close_all();
        seterror(1002, mdb, 0);
        return false;
    }
    // Windows need only the main database; the others are reported, not fatal.
    if (!ZQB_OpenHSDB(get_newmdb_path())) logprintf("ZOrivuDI::init: prediction database not opened: %s", get_newmdb_path());
    if (!ZQB_OpenUserDB(get_usermdb_path())) logprintf("ZOrivuDI::init: user database not opened: %s", get_usermdb_path());
    if (init_db(folder.c_str(), 1) != 0) {
        close_all();
        seterror(1002, win::from_fs_path(win::to_fs_path(folder).lexically_normal()), 0);
        return false;
    }
    initialized = true;
    return true;
}

void ZOrivuDI::close_all() {
    // term_db runs the module terminators and also gives up this program's
    // place among the suite's programs, which init_db took.
    term_db();
    ZQB_end();
    ZQB_CloseHSDB();
    ZQB_CloseUserDB();
    // The item table came from this context's user database.
    KTheories::unload_names();
}

void ZOrivuDI::term() {
    if (initialized) close_all();
    initialized = false;
}

bool ZOrivuDI::isinit() { return initialized; }

void ZOrivuDI::seterror(int code, std::string text, int number) {
    errcode = code;
    errtext = std::move(text);
    errnumber = number;
}

void ZOrivuDI::clearerror() {
    errcode = 0;
    errtext.clear();
    errnumber = 0;
}

int ZOrivuDI::geterrstatus() { return errcode; }

std::string ZOrivuDI::geterrmessage() {
    if (errcode < 1001 || errcode > 1005) return {};
    return msg[errcode - 1001];
}

std::string ZOrivuDI::initerrmessage() const {
    if (nodata) {
        std::filesystem::path folder = win::to_fs_path("..\\lzh").lexically_normal();
        std::string lzh = win::from_fs_path(folder);
        return "データがまだ登録されていません。\n"
               "データベースのフォルダ " + errtext + " にデータベースがありません。\n\n"
               "データサービスのアーカイブ(*.lzh)をフォルダ " + lzh + " に置き、"
               "ﾃﾞｰﾀ登録(tffetch)で登録してください。";
    }
    if (errcode < 1001 || errcode > 1005) return {};
    std::string text = msg[errcode - 1001];
    if (!errtext.empty()) text += "\n" + errtext;
    return text;
}

void ZOrivuDI::getyear(int& first, int& last) {
    if (!initialized) return;
    first = get_1st_year();
    last = get_last_year();
}

void ZOrivuDI::getyear_denma(int& first, int& last) {
    if (!initialized) return;
    first = get_1st_year_den();
    last = get_last_year_den();
}

bool ZOrivuDI::islocked() { return is_locked() != 0; }

bool ZOrivuDI::is1stinstance() { return is_1stinstance() != 0; }

bool ZOrivuDI::regrunpossible(char* text) { return reg_run_possible(text) != 0; }

bool ZOrivuDI::ismoneydataexist() { return is_buy_data() != 0; }

void ZOrivuDI::begin_resulttotal() { begin_result_total(); }

void ZOrivuDI::end_resulttotal() { end_result_total(); }

bool ZOrivuDI::is_resulttotal() { return is_result_total(nullptr) != 0; }
