#pragma once
// The user database: one file per user beside the main database (marks,
// own indexes, prediction theories with their items and categories), made
// from the template "udbtmp.mdb" or from nothing on first use, with the
// tables an older file lacks added when it is opened. ZQB_ChangeUserDB
// makes it the library's current connection for a while.
#include <sql.h>

#include <string>
#include <string_view>

// 1 open (also when it was open already); 0 failed with last error 1002,
// 1003, 1004 or 1005.
int ZQB_OpenUserDB(const char* path);
void ZQB_CloseUserDB();
int ZQB_IsUserDB();
// The user database's connection, null while it is closed.
SQLHDBC zqb_user_connection();
// 1 makes the user pair current, 0 the main pair again.
void ZQB_ChangeUserDB(int flag);

// The user's database file in a folder (CP932, ending in a separator):
// folder + "zqb_" + name + ".mdb". The name keeps letters, digits, '-',
// '_' and '.'; every other byte becomes "~" and two hex digits, so no user
// name can reach another folder or another user's file.
std::string zqb_user_db_path(std::string_view folder, std::string_view user);
// The same for the user running the program.
std::string zqb_user_db_path(std::string_view folder);
