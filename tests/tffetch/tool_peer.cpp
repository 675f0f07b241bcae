// The database tools of the download program in a process of their own,
// for the tests that cut the power right after a tool says it is done
// (tests/tffetch/tool_cut_test.cpp). Each command runs the tool's step as
// the program's command does and, when it succeeded, prints the line the
// program says then; with TFFETCH_STOP_AT=said it stops itself (SIGSTOP)
// right after that line, where the test cuts the power, and otherwise goes
// on as the command does (a backup prunes the old ones). A failure prints
// the tool's own lines. Arguments, paths as the system writes them:
//   backup <archive> <database folder> <main database name>
//   restore <backup archive> <database folder> <main database name>
//   compact <database>                            as dbpack compacts it
//   arrange <main database> <button> <year>       the group of that button
// and ends with 0 (2 for arguments it does not know).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "schema.h"
#include "tffetch/maintenance.h"
#include "zq_odbc.h"
#include "zq_query.h"

namespace {

void said(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    const char* at = std::getenv("TFFETCH_STOP_AT");
    if (at && std::strcmp(at, "said") == 0) ::raise(SIGSTOP);
}

void failed(const tffetch::ToolResult& r) {
    std::printf("%s\n", r.lines.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "backup" && argc == 5) {
        const tffetch::ToolResult r = tffetch::pack_backup(argv[2], argv[3], argv[4]);
        if (!r.ok()) {
            failed(r);
            return 0;
        }
        said("バックアップファイルが作成されました。");
        tffetch::prune_backups(argv[3], 6);
    } else if (command == "restore" && argc == 5) {
        const tffetch::ToolResult r = tffetch::restore_backup(argv[2], argv[3], argv[4]);
        if (!r.ok()) {
            failed(r);
            return 0;
        }
        said("リストアが成功しました。");
    } else if (command == "compact" && argc == 3) {
        if (ZQB_compact(argv[2]) != 1) {
            std::printf("最適化に失敗しました。\n");
            return 0;
        }
        said("最適化が終了しました。");
    } else if (command == "arrange" && argc == 5) {
        const int button = std::atoi(argv[3]);
        const tffetch::ArrangeGroup* group = nullptr;
        for (const tffetch::ArrangeGroup& g : tffetch::arrange_groups())
            if (g.button == button) group = &g;
        if (!group || ZQB_start_c(argv[2]) == 0) return 2;
        if (tffetch::arrange_run(*group, std::atoi(argv[4])))
            said("削除しました。");
        else
            std::printf("%s\n", tffetch::text_arrange_failed);
        ZQB_end();
    } else {
        return 2;
    }
    return 0;
}
