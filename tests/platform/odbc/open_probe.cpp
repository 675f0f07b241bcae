// Opens a database file through the layer, in a process whose library and
// program folders the test chooses (LD_LIBRARY_PATH, TURFORA_PROGRAM_DIR),
// and prints what happened:
//   line 1: the file of the odbc layer this process runs
//   line 2: "open <Mid('abcde', 2, 3)>" or "refused <message>"
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "odbc/odbc.h"

// The driver does not free SQLite's text of an extension it could not load
// (its frames carry no frame pointers, so only SQLite's own shows).
extern "C" const char* __lsan_default_suppressions() { return "leak:libsqlite3.so\n"; }

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&odbc::connect_file), &info);
    std::printf("%s\n", info.dli_fname ? info.dli_fname : "");
    std::fflush(stdout);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string message;
    if (SQL_SUCCEEDED(odbc::connect_file(dbc, argv[1], &message))) {
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        char out[32] = "";
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(odbc::exec_direct(st, "select Mid('abcde', 2, 3)")) && SQL_SUCCEEDED(SQLFetch(st)))
            SQLGetData(st, 1, SQL_C_CHAR, out, sizeof out, &ind);
        else
            std::snprintf(out, sizeof out, "(no Mid)");
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(dbc);
        std::printf("open %s\n", out);
    } else {
        std::printf("refused %s\n", message.c_str());
    }
    std::fflush(stdout);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return 0;
}
