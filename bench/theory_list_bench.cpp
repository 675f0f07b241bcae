// The theory editor's main list against the store's reads alone, offscreen:
//
//   theory_list_bench [--theories N] [--rounds N]
//
// A user database of --theories theories (default 5000), each in one or two
// of twenty categories, is made in a folder of the run's own. The dialog
// fills its list (seven column texts a row, categories per theory) and sorts
// it by the theory name; the baseline is get_theory_master(0) and
// get_zqthcategories_str for every theory with nothing else. Both are timed
// over --rounds rounds (default 5, best of each) and printed with their
// ratio (target 2). --smoke: 50 theories, one round; the list must hold
// every theory once, in name order, with its categories.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "schema.h"
#include "smoke.h"
#include "tfbase/records.h"
#include "tfcore/KTheories.h"
#include "tfcore/ZOrivuDI.h"
#include "tflogic/theory.h"
#include "tftheory/dialogs.h"
#include "ui/app.h"
#include "win/path.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double s_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool make_theories(int n) {
    for (int i = 0; i < n; ++i) {
        TheoryWhole w;
        w.master.CODE = -1;
        const std::string uid = "B" + std::to_string(1000000 + (i * 7919) % n);
        std::memcpy(w.master.UID, uid.data(), std::min(uid.size(), sizeof w.master.UID - 1));
        std::snprintf(w.master.NAME, sizeof w.master.NAME, "理論%05d（ベンチ）", (i * 104729) % n);
        _tagTHITEMROWREC items[5];
        _tagTHPARAMROWREC params[10];
        for (int k = 0; k < 5; ++k) {
            items[k] = {-1, k, 1 + (i + k) % 134, 10 + k};
            params[2 * k] = {-1, k, 0, 0};
            params[2 * k + 1] = {-1, k, 1, 0};
        }
        _tagTHNAMEREC cats[2] = {};
        std::snprintf(cats[0].TEXT, sizeof cats[0].TEXT, "分類%02d", i % 20);
        // Another of the twenty: 1 to 19 further on.
        std::snprintf(cats[1].TEXT, sizeof cats[1].TEXT, "分類%02d", (i % 20 + 1 + (i / 20) % 19) % 20);
        w.items = items;
        w.item_count = 5;
        w.params = params;
        w.param_count = 10;
        w.categories = cats;
        w.category_count = i % 3 == 0 ? 2 : 1;
        if (store_theory_whole(&w) < 0) return false;
    }
    return true;
}

// The store's reads alone: what the list shows, without a list.
std::size_t baseline() {
    std::size_t bytes = 0;
    auto* m = static_cast<_tagTHEORYMREC*>(get_theory_master(0));
    for (int i = 0, n = get_rec_size(m); i < n; ++i) {
        char* c = get_zqthcategories_str(m[i].CODE);
        if (c) bytes += std::strlen(c);
        release_data(c);
    }
    release_data(m);
    return bytes;
}

// Smoke mode: the list holds theory k (by name) at row k, and the first of
// them, stored first, with its two categories.
void check_list(const tftheory::CTheoryListDlg& dialog, int theories) {
    const ui::ListView& list = dialog.list();
    tfbench::smoke_check(list.item_count() == theories, "the list holds %d rows, %d theories were stored",
                         list.item_count(), theories);
    for (int row = 0; row < theories; ++row) {
        char name[64];
        std::snprintf(name, sizeof name, "理論%05d（ベンチ）", row);
        tfbench::smoke_check(list.item_text(row, tftheory::COL_NAME) == name, "row %d of the list sorted by name "
                             "shows another theory", row);
    }
    // Theory 0 was stored first, in 分類00 and 分類01.
    const std::string categories = list.item_text(0, tftheory::COL_CATEGORY);
    tfbench::smoke_check(categories.find("分類00") != std::string::npos &&
                             categories.find("分類01") != std::string::npos,
                         "the first theory's categories read %zu bytes without both of its two", categories.size());
}

}  // namespace

int main(int argc, char** argv) {
    tfbench::take_smoke(argc, argv);
    int theories = 5000, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--theories") == 0 && i + 1 < argc) theories = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (tfbench::smoke()) theories = 50, rounds = 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path root = fs::temp_directory_path() / ("turfora-theory-list-bench-" + std::to_string(getpid()));
    fs::create_directories(root / "config");
    fs::create_directories(root / "dbf");
    fs::create_directories(root / "data");
    setenv("TURFORA_CONFIG_HOME", (root / "config").c_str(), 1);
    ui::Application app(argc, argv);
    win::set_registry_key("turfora\\Q19a");
    win::set_profile_name("tftheory");
    // An empty race database: the list reads the user database alone.
    if (ZQB_mk_newDB(win::from_fs_path(root / "dbf" / "zq3db.mdb").c_str()) != 1 ||
        ZQB_mk_DBfile(win::from_fs_path(root / "dbf" / "khsdb3.mdb").c_str()) != 1) {
        std::fprintf(stderr, "cannot make the databases in %s\n", root.c_str());
        return 1;
    }
    ZOrivuDI di;
    if (!di.init(win::from_fs_path(root / "data"))) {
        std::fprintf(stderr, "cannot open %s: %s\n", root.c_str(), di.geterrmessage().c_str());
        return 1;
    }
    // The first start's import is done: nothing to import here.
    win::RegKey k;
    k.create("Software\\turfora\\ZQB\\OPTION");
    k.set_dword("THCONV", 1);
    auto t = Clock::now();
    if (!make_theories(theories)) {
        std::fprintf(stderr, "cannot store the theories\n");
        return 1;
    }
    std::printf("%d theories stored in %.2f s\n", theories, s_since(t));

    tftheory::register_resources();
    KTheories catalogue(&di);
    tftheory::TheoryContext ctx{&di, &catalogue, nullptr};
    tftheory::CTheoryListDlg dialog(ctx);
    if (!dialog.create_modeless(nullptr)) {
        std::fprintf(stderr, "cannot make the dialog\n");
        return 1;
    }
    dialog.OnSortBy(tftheory::COL_NAME);
    double best_list = 1e9, best_base = 1e9;
    std::size_t bytes = 0;
    for (int r = 0; r < rounds; ++r) {
        t = Clock::now();
        bytes = baseline();
        best_base = std::min(best_base, s_since(t));
        t = Clock::now();
        dialog.FillTheoryList(-1);
        best_list = std::min(best_list, s_since(t));
    }
    if (dialog.list().item_count() != theories) {
        std::fprintf(stderr, "the list holds %d rows, not %d\n", dialog.list().item_count(), theories);
        return 1;
    }
    if (tfbench::smoke()) check_list(dialog, theories);
    std::printf("store reads alone: %.3f s (%zu category bytes)\n", best_base, bytes);
    std::printf("list filled and sorted: %.3f s\n", best_list);
    std::printf("ratio list / reads: %.2f (target 2)\n", best_list / best_base);
    dialog.destroy();
    di.term();
    std::error_code ec;
    fs::remove_all(root, ec);
    return tfbench::smoke_end(0);
}
