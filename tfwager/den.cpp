// Horse weights from the race-card page into the weight file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase.h"

int TFWAGER_GetWeightInfo(const char* inetid, const char* key) {
    wager_clear_error();
    // The key becomes part of the file's name: digits only.
    if (!inetid || !tfwager::race_key_ok(key)) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    std::string sc = tfwager::short_code(key);
    char session[128];
    if (!TFWAGER_Login(inetid, session)) return 0;
    char* page = tfwager::info_page("Den01", sc + "0", sc.substr(0, 5), session);
    if (!page) return 0;
    if (std::strstr(page, "中止")) {
        tfwager::request_free(page);
        WAGER_ERROR(WAGER_CANCELLED);
        return 0;
    }
    std::string table;
    bool ok = tfwager::TableScan(page).table(3, true, table);
    tfwager::request_free(page);
    if (!ok) {
        WAGER_ERROR(WAGER_BADHTML);
        return 0;
    }

    int runners = mui(key + 16, 2);
    if (runners > 18) runners = 18;
    std::string img(270, ' ');
    img[269] = '\n';
    img.replace(0, 8, key, 8);
    img.replace(8, 4, tfwager::place_name(key + 8));
    img.replace(12, 4, key, 4);
    img.replace(16, 2, key + 10, 2);
    img.replace(18, 2, key + 12, 2);
    img.replace(20, 2, key + 14, 2);
    img.replace(86, 2, key + 16, 2);

    std::vector<char> row(table.size() + 1);
    const char* t = table.c_str();
    int i = 0, previous = 0;
    long sum = 0;
    while (true) {
        if (!t && !get_nextpos()) break;
        int k = get_html_tagsex(row.data(), t, "<tr", "/tr", 150, row.size());
        t = nullptr;
        if (k <= 0) break;
        if (i++ == 0) continue;  // the header row
        char progress[32];
        std::snprintf(progress, sizeof progress, "出馬表(%d)", i - 1);
        wager_progress(progress);
        auto c = tfwager::row_cells(row.data());
        if (c.size() < 8) continue;
        int slot = i - 2;
        bool scratched = c[1].find("取消") != std::string::npos;
        int number = scratched ? previous + 1 : mui(c[1].c_str(), static_cast<int>(c[1].size()));
        if (number < 1 || number > 18) continue;
        previous = number;
        if (slot >= runners) continue;
        std::size_t at = 88 + 10 * static_cast<std::size_t>(slot);
        char f[16];
        std::snprintf(f, sizeof f, "%02d", number);
        img.replace(at, 2, f);
        if (scratched) continue;
        // A weight of four digits or a change of three is not something to
        // cut to fit: the page is not one this client understands.
        long long w = 0, change = 0;
        const std::string& ch = c[5];
        if (!tfwager::cell_number(c[4], w) || w > 999 || !tfwager::cell_number(ch, change) || change > 99) {
            WAGER_ERROR(WAGER_BADHTML);
            return 0;
        }
        if (!c[4].empty() && w > 0) {
            std::snprintf(f, sizeof f, "%03d", static_cast<int>(w));
            img.replace(at + 3, 3, f);
            sum += w;
        }
        if (!ch.empty()) {
            std::snprintf(f, sizeof f, "%02d", static_cast<int>(change));
            img.replace(at + 6, 2, f);
            img[at + 8] = ch[0] == '+' ? '1' : ch[0] == '-' ? '2' : ch[0] == '0' ? '3' : ' ';
        }
    }
    // Weights are announced shortly before the race: until then nothing is
    // written and an older file stays.
    if (sum == 0) return 1;
    return tfwager::write_cache_file("w" + sc + ".pat", img.data(), img.size(), true);
}
