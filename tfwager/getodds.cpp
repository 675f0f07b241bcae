// Odds pages of one race into the five odds files of the cache folder.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"
#include "tfbase.h"

namespace {

// Milliseconds done_with sleeps after giving a page back; zero or a negative value means no pause.
int g_wait_ms = 0;
// Set when a value of the page does not fit its field: the kind fails with
// 1020 instead of writing another number.
bool g_unfit = false;

const char kScratched[] = "取消";

// Matches the mark anywhere in the cell, so text around it does not hide a scratched horse or
// combination.
bool is_scratched(const std::string& cell) { return cell.find(kScratched) != std::string::npos; }

// The odds text of a cell in a field of width bytes; "" when not positive
// or when it does not fit (g_unfit is set then).
std::string odds_text(const std::string& cell, int width) {
    long long v = 0;
    // A cell that cannot be read as a number does not stop the kind here. The flag is raised, the
    // field stays empty, and save refuses the whole file at the end.
    if (!tfwager::cell_number(cell, v)) {
        g_unfit = true;
        return {};
    }
    if (v <= 0) return {};
    char buf[32];
    // With a point in the cell, v is taken as tenths: a v of 123 in a width of 5 gives " 12.3".
    // Without a point v is printed as it is, padded on the left to the width.
    int n = cell.find('.') != std::string::npos
                ? std::snprintf(buf, sizeof buf, "%*lld.%1lld", width - 2, v / 10, v % 10)
                : std::snprintf(buf, sizeof buf, "%*lld", width, v);
    // The width given to printf is a minimum, so a large value comes out longer instead of being
    // cut. A v of 12345 in tenths becomes "1234.5", six characters, and would run over the next
    // field of a five-wide column.
    if (n > width) {
        g_unfit = true;
        return {};
    }
    return buf;
}

// Overwrites bytes in place. The length of the image stays the same, which all the fixed offsets
// in this file depend on; a piece that would run past the end is dropped whole.
void put(std::string& img, std::size_t at, const std::string& s) {
    if (at + s.size() <= img.size()) img.replace(at, s.size(), s);
}

// Formats up to three numbers; a format that uses fewer ignores the rest. The result is cut at 63
// characters, far more than the short labels built here need.
std::string fmt(const char* f, int a, int b = 0, int c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

void progress(const std::string& s) { wager_progress(s.c_str()); }

// Splits a table into its rows. The first get_html_tags call starts at the text, the later ones
// pass null and go on from the shared scan position, so on return that position no longer points
// into the page. A caller that wants to go on scanning the page must save get_nextpos before this
// call and set it back afterwards.
std::vector<std::string> rows_of(const std::string& table) {
    std::vector<std::string> rows;
    std::vector<char> buf(table.size() + 1);
    const char* text = table.c_str();
    while (true) {
        if (!text && !get_nextpos()) break;
        int n = get_html_tags(buf.data(), text, "tr", "/tr", buf.size());
        text = nullptr;
        // A row without its closing tag ends the list and is left out, so a page cut in the middle
        // of a row does not give half a row of cells.
        if (n <= 0 || std::strstr(buf.data(), "</tr>") == nullptr) break;
        rows.emplace_back(buf.data());
    }
    return rows;
}

// Header of an odds file from the race key and the page's time line.
void fill_header(std::string& img, const char* key, const char* page) {
    // The fixed part comes straight from the race key: the first eight digits twice, then the
    // place name, the year and the two-digit groups that follow. The last two digits, the number
    // of runners, go to 140, just before the entries.
    put(img, 0, std::string(key, 8));
    put(img, 8, std::string(key, 8));
    put(img, 28, tfwager::place_name(key + 8));
    put(img, 32, std::string(key, 4));
    put(img, 36, std::string(key + 10, 2));
    put(img, 38, std::string(key + 12, 2));
    put(img, 40, std::string(key + 14, 2));
    put(img, 140, std::string(key + 16, 2));
    // Byte 42 is the state of the odds: a space while unknown, '0' for current odds, '9' for final
    // ones. Both it and the time at 44 are cleared first, because kinds e and f fill the header
    // again from each odds page and must not keep an older page's values.
    img[42] = ' ';
    put(img, 44, "    ");

    std::vector<char> buf(std::strlen(page) + 1);
    // The search below moves the shared scan position, so it is saved here and put back before
    // each return that follows.
    const char* saved = get_nextpos();
    // Steps over two tables and then takes the text from the next br tag up to the end of its
    // table; the time line is looked for in the first row of that piece. If a step fails the block
    // is empty and the state and time stay blank, which is not an error.
    bool ok = get_html_tags(buf.data(), page, "table", "/table", buf.size()) > 0 && get_nextpos() &&
              get_html_tags(buf.data(), nullptr, "table", "/table", buf.size()) > 0 && get_nextpos() &&
              get_html_tags(buf.data(), nullptr, "br", "/table", buf.size()) > 0;
    std::string block = ok ? buf.data() : "";
    set_nextpos(saved);
    if (block.empty()) return;
    std::vector<char> row(block.size() + 1);
    if (get_html_tags(row.data(), block.c_str(), "tr", "/tr", row.size()) <= 0) {
        set_nextpos(saved);
        return;
    }
    set_nextpos(saved);
    html_tbllncnv(row.data(), '\t');
    html_convert_spchar(row.data());
    std::string line = row.data();
    // Finds the first character that follows at least two tabs or spaces. In "A<tab>B<tab>9:05..."
    // the count reaches two after B, and the rest starts at the 9.
    int seps = 0;
    std::size_t i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == '\t' || line[i] == ' ') ++seps;
        else if (seps >= 2) break;
    }
    if (seps < 2 || i >= line.size()) return;
    std::string rest = line.substr(i);
    if (rest.find("現在") != std::string::npos) {
        std::string digits;
        std::size_t k = 0;
        while (k < rest.size() && k < 2 && rest[k] >= '0' && rest[k] <= '9') digits += rest[k++];
        // Reads a time of one or two hour digits, a colon and two minute digits into four bytes:
        // "9:05" becomes "0905". When the minutes are cut short the time stays blank, but the
        // state is still set to '0' below.
        if (k < rest.size() && rest[k] == ':' && k + 2 < rest.size() + 1 && !digits.empty()) {
            std::string mm = rest.substr(k + 1, 2);
            if (digits.size() == 1) digits = "0" + digits;
            if (mm.size() == 2) put(img, 44, digits + mm);
        }
        img[42] = '0';
    } else if (rest.find("確定") != std::string::npos) {
        img[42] = '9';
    }
}

// Index of the pair a-b, with a less than b, when the pairs of n horses are listed 1-2, 1-3 up to
// 1-n, then 2-3 and so on. For n = 8 the pair 2-4 has the seven pairs of horse 1 before it and
// then 2-3, so it is number 8. The index depends on n, so the same pair moves when the number of
// runners changes.
int place_pair(int n, int a, int b) {
    int p = 0;
    for (int k = 1; k < a; ++k) p += n - k;
    return p + (b - a - 1);
}

// Index of a trio among all trios of eighteen horses, found by counting through them: 1-2-3 is 0,
// 1-2-4 is 1, 1-3-4 is 16. It does not depend on the number of runners. The three numbers must be
// in ascending order; otherwise nothing matches and the result is -1.
int trio_rank(int a, int b, int c) {
    int r = 0;
    for (int x = 1; x <= 16; ++x)
        for (int y = x + 1; y <= 17; ++y)
            for (int z = y + 1; z <= 18; ++z) {
                if (x == a && y == b && z == c) return r;
                ++r;
            }
    return -1;
}

// What the kinds share during one call of TFWAGER_GetOdds. The key is the caller's own pointer,
// not a copy, so a Race must not outlive that call. final_seen is set by save and read once all
// kinds are done.
struct Race {
    const char* key;
    // Six characters, for instance "51823b" for place 05, year digits 18, then 02, 03 and race 11.
    // It names the files and selects the page.
    std::string sc;  // short code
    int runners;
    int year;
    std::string session;
    bool final_seen = false;
};

// A page, given back to the allocator when it is done with.
struct PageFree {
    void operator()(char* page) const { tfwager::request_free(page); }
};
using Page = std::unique_ptr<char, PageFree>;

// One page request; null with the error stored.
Page fetch(Race& race, const char* g, const std::string& s, bool trifecta, bool check_published) {
    char session[128];
    // Login is called for each page with the session held in the Race, and the page request uses
    // the string it puts into the buffer. If it fails, no page is asked for.
    if (!TFWAGER_Login(race.session.c_str(), session)) return nullptr;
    // The first five characters of the short code leave out the race, which is carried by s
    // instead, together with a last character that is '0' or the letter of a horse.
    Page reply(tfwager::info_page(g, s, race.sc.substr(0, 5), session, trifecta ? "&c=1" : ""));
    if (!reply) return nullptr;
    if (std::strstr(reply.get(), "中止")) {
        WAGER_ERROR(WAGER_CANCELLED);
        return nullptr;
    }
    if (check_published && std::strstr(reply.get(), "発表されておりません")) {
        WAGER_ERROR(WAGER_OUTOFHOURS);
        return nullptr;
    }
    return reply;
}

// Frees the page and waits the pause set between pages.
void done_with(Page& page) {
    // The page is released before the sleep, so its memory is not held during the pause. Early
    // error returns do not come through here: the Page frees itself and there is no wait.
    page.reset();
    if (g_wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_wait_ms));
}

// Writes the odds file of one kind; a final state in its header is noted.
int save(Race& r, char kind, const std::string& img) {
    // Checked before anything is written, so a page with a value that does not fit leaves the file
    // already in the folder as it was. The flag covers the whole kind, across all its pages.
    if (g_unfit) {
        WAGER_ERROR(WAGER_BADHTML);
        return 0;
    }
    if (img[42] == '9') r.final_seen = true;
    // The file name is the letter of the kind, the short code and the extension, such as
    // "a51823b.pat". The folder is made if it does not exist.
    return tfwager::write_cache_file(kind + r.sc + ".pat", img.data(), img.size(), true);
}

int fail_structure() {
    WAGER_ERROR(WAGER_BADHTML);
    return 0;
}

std::string cell(const std::vector<std::string>& c, std::size_t i) { return i < c.size() ? c[i] : ""; }

// ---- file a: win, place, bracket quinella
int kind_a(Race& r) {
    // Layout: the header in bytes 0 to 141, eighteen horses of 18 bytes from 142, thirty-six
    // bracket pairs of 10 bytes from 466 to 825, and a newline as the last byte. Whatever is not
    // filled in stays blank.
    std::string img(828, ' ');
    img[827] = '\n';
    Page page = fetch(r, "Ota01", r.sc + "0", false, true);
    if (!page) return 0;
    fill_header(img, r.key, page.get());
    tfwager::TableScan scan(page.get());
    std::string table;
    if (!scan.table(5, true, table)) return fail_structure();
    // Saved because rows_of moves the scan position into the copied table; the search for the
    // bracket table goes on from here.
    const char* after_win = get_nextpos();
    auto rows = rows_of(table);
    // Row 0 is the heading, so h is both the row and the slot in the file. The horse number stored
    // in the slot is read from the page, not taken from h.
    for (int h = 1; h <= r.runners && h < static_cast<int>(rows.size()) && h <= 18; ++h) {
        auto c = tfwager::row_cells(rows[static_cast<std::size_t>(h)].c_str());
        // An entry is one state byte, two digits of horse number, then five bytes each for win
        // odds, lowest and highest place odds. Horse 2 starts at 160 and its win odds at 163.
        std::size_t at = 142 + 18 * static_cast<std::size_t>(h - 1);
        bool win_x = is_scratched(cell(c, 3)), place_x = is_scratched(cell(c, 4));
        // One state byte serves both pools, so a scratch mark in either the win or the place cell
        // sets '9'. The zeros written below show which of the two it was.
        img[at] = win_x || place_x ? '9' : '0';
        int number = mui(cell(c, 1).c_str(), static_cast<int>(cell(c, 1).size()));
        // Two columns are kept for the number; a larger or negative one would spill into the win
        // odds.
        if (number < 0 || number > 99) return fail_structure();
        put(img, at + 1, fmt("%02d", number));
        if (win_x) {
            put(img, at + 3, "00000");
            progress(fmt("単勝%2d 取消", h));
        } else {
            std::string o = odds_text(cell(c, 3), 5);
            put(img, at + 3, o.empty() ? "     " : o);
            progress(fmt("単勝%2d ", h) + cell(c, 3));
        }
        if (place_x) {
            put(img, at + 8, "0000000000");
            progress(fmt("複勝%2d 取消", h));
        } else {
            std::string lo = odds_text(cell(c, 4), 5);
            put(img, at + 8, lo.empty() ? "     " : lo);
            // A scratch mark in the upper cell alone leaves its five bytes blank and does not
            // change the state byte.
            if (!is_scratched(cell(c, 6))) {
                std::string hi = odds_text(cell(c, 6), 5);
                put(img, at + 13, hi.empty() ? "     " : hi);
            }
            progress(fmt("複勝%2d ", h) + cell(c, 4));
        }
    }
    // The bracket pool is only sold from nine runners on since 2005; the
    // race's own year decides, not today's.
    if (!(r.year >= 2005 && r.runners < 9)) {
        set_nextpos(after_win);
        std::string bt;
        if (!after_win || !scan.table(1, false, bt)) return fail_structure();
        auto brows = rows_of(bt);
        int m = std::min(r.runners, 8);
        auto entry = [&](int a, const std::string& label, const std::string& odds) {
            int b = mui(label.c_str(), static_cast<int>(label.size()));
            // Pairs are stored with the smaller bracket first, and a bracket may be paired with
            // itself. Labels that give anything else, such as an empty cell, are passed over
            // without an error.
            if (a < 1 || b < a || b > 8) return;
            // Index in the list 1-1 to 1-8, 2-2 to 2-8 and so on up to 8-8. For 2-3 it is 8 - 0 +
            // 1 = 9, so the entry starts at 466 + 90 = 556; 8-8 is the last at 35.
            int s = (a - 1) * 8 - (a - 1) * (a - 2) / 2 + (b - a);
            std::size_t at = 466 + 10 * static_cast<std::size_t>(s);
            // State, a space, the pair as "a-b" and five bytes of odds make the ten bytes of an
            // entry. Each branch below must add exactly five.
            std::string e = " " + std::string(" ") + fmt("%d-%d", a, b);
            if (is_scratched(odds)) {
                e[0] = '9';
                e += "00000";
                progress(fmt("枠連%d-%d 取消", a, b));
            } else if (odds.empty() || odds[0] < '0' || odds[0] > '9') {
                e += "     ";
                progress(fmt("枠連%d-%d 不明", a, b));
            } else {
                std::string o = odds_text(odds, 5);
                e[0] = o.empty() ? ' ' : '0';
                e += o.empty() ? "     " : o;
                progress(fmt("枠連%d-%d ", a, b) + odds);
            }
            put(img, at, e);
        };
        // The first two rows are headings. The columns of brackets 1 to 4 start at the top and get
        // shorter to the right: with eight brackets, column 1 has eight rows and column 4 has
        // five, which is why the number of pairs read falls with the row.
        for (std::size_t i = 2; i < brows.size(); ++i) {
            int row = static_cast<int>(i) - 2;
            auto c = tfwager::row_cells(brows[i].c_str());
            int left = std::min(4, m - row);
            for (int j = 0; j < left && 2 * j + 1 < static_cast<int>(c.size()); ++j)
                entry(j + 1, c[static_cast<std::size_t>(2 * j)], c[static_cast<std::size_t>(2 * j + 1)]);
            // From row 7 on, the columns of brackets 5 to 8 fill the lower right corner and are
            // counted from the end of the row. In row 8 the last two cells belong to bracket 5 and
            // the two before them to bracket 6.
            if (row >= 7) {
                int right = std::min(row - 6, 4);
                for (int k = 0; k < right; ++k) {
                    int at = static_cast<int>(c.size()) - 2 - 2 * k;
                    if (at < 0) break;
                    entry(5 + k, c[static_cast<std::size_t>(at)], c[static_cast<std::size_t>(at + 1)]);
                }
            }
        }
    }
    done_with(page);
    return save(r, 'a', img);
}

// ---- file b: quinella and wide
int kind_b(Race& r) {
    int n = r.runners;
    // Layout: the header, then 25 bytes for each pair from 144. A pair has two state bytes, "a-b"
    // in five, quinella odds in six, and the lowest and highest wide odds in six each. With
    // eighteen runners the last pair ends at 3968, before the newline at 3970.
    std::string img(3971, ' ');
    img[3970] = '\n';
    auto pair_at = [&](int a, int b) -> long {
        // Refuses a pair that is out of order or names a horse beyond the runners. The row loops
        // rely on this, since they may reach cells that hold no pair.
        if (a < 1 || b <= a || b > n || b > 18) return -1;
        return 144 + 25L * place_pair(n, a, b);
    };
    Page page = fetch(r, "Oum01", r.sc + "0", false, true);
    if (!page) return 0;
    fill_header(img, r.key, page.get());
    {
        tfwager::TableScan scan(page.get());
        std::string table;
        if (!scan.table(4, true, table)) return fail_structure();
        auto rows = rows_of(table);
        auto entry = [&](int a, const std::string& label, const std::string& odds) {
            int b = mui(label.c_str(), static_cast<int>(label.size()));
            long at = pair_at(a, b);
            if (at < 0) return;
            std::string e;
            if (is_scratched(odds)) {
                e = "99" + fmt("%2d-%2d", a, b) + "000000";
                progress(fmt("馬連%2d-%2d 取消", a, b));
            } else {
                std::string o = odds_text(odds, 6);
                e = (o.empty() ? "  " : "00") + fmt("%2d-%2d", a, b) + (o.empty() ? "      " : o);
                progress(fmt("馬連%2d-%2d ", a, b) + odds);
            }
            put(img, static_cast<std::size_t>(at), e);
        };
        // Column a lists the partners above a, so it has n - a rows and fewer columns are filled
        // further down. Horses 1 to 9 are read from the left; from row 11 on, horses 10 and up are
        // read from the right end, so in row 12 the last pair of cells is for horse 10 and the one
        // before it for 11.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            int row = static_cast<int>(i) - 1;
            auto c = tfwager::row_cells(rows[i].c_str());
            int left = std::min(9, n - 1 - row);
            for (int j = 0; j < left && 2 * j + 1 < static_cast<int>(c.size()); ++j)
                entry(j + 1, c[static_cast<std::size_t>(2 * j)], c[static_cast<std::size_t>(2 * j + 1)]);
            if (n > 9 && row >= 11) {
                for (int k = 0; k < row - 10; ++k) {
                    int at = static_cast<int>(c.size()) - 2 - 2 * k;
                    if (at < 0) break;
                    entry(10 + k, c[static_cast<std::size_t>(at)], c[static_cast<std::size_t>(at + 1)]);
                }
            }
        }
    }
    done_with(page);

    // The wide odds come from a second page but go into the same entries. The header, state bytes
    // and pair labels stay as the quinella page left them, and this page is not tested for the
    // notice that odds are not yet published.
    page = fetch(r, "Owi01", r.sc + "0", false, false);
    if (!page) return 0;
    {
        tfwager::TableScan scan(page.get());
        std::string table;
        if (!scan.table(4, true, table)) return fail_structure();
        std::vector<std::string> rows;
        std::vector<char> buf(table.size() + 1);
        const char* text = table.c_str();
        while (true) {
            if (!text && !get_nextpos()) break;
            int k = get_html_tableline(buf.data(), text, buf.size());
            text = nullptr;
            if (k <= 0) break;
            rows.emplace_back(buf.data());
        }
        // Handles one group of four cells: partner, lowest odds, a cell that is not read, and
        // highest odds. A group that does not lie wholly inside the row is ignored. The flag
        // changes only the format of the progress line for a scratched pair.
        auto group = [&](int a, const std::vector<std::string>& c, int at, bool left_of_one) {
            if (at < 0 || at + 3 >= static_cast<int>(c.size())) return;
            const std::string& label = c[static_cast<std::size_t>(at)];
            int b = mui(label.c_str(), static_cast<int>(label.size()));
            if (b < 1) return;
            long pos = pair_at(a, b);
            if (pos < 0) return;
            const std::string& lo = c[static_cast<std::size_t>(at + 1)];
            const std::string& hi = c[static_cast<std::size_t>(at + 3)];
            if (is_scratched(lo)) {
                // Twelve zeros cover both the lowest and the highest field.
                put(img, static_cast<std::size_t>(pos) + 13, "000000000000");
                progress(fmt(left_of_one ? "ワイド%d-%d 取消" : "ワイド%2d-%2d 取消", a, b));
                return;
            }
            std::string l = odds_text(lo, 6), h = odds_text(hi, 6);
            put(img, static_cast<std::size_t>(pos) + 13, l.empty() ? "      " : l);
            put(img, static_cast<std::size_t>(pos) + 19, h.empty() ? "      " : h);
            progress(fmt("ワイド%2d-%2d ", a, b) + lo);
        };
        std::size_t i = 1;  // section one's header row
        // Section one holds horses 1 to 10: 1 to 5 from the left, 6 to 10 from the right starting
        // at row r0. With eighteen runners it has 27 rows and horse 6 starts at row 15, which
        // leaves rows 15 to 26 for its twelve partners. With seven runners there are six rows, and
        // the last one also holds 6-7.
        int count = n >= 8 ? 2 * n - 9 : n - 1;
        int r0 = n == 7 ? n - 2 : n - 3;
        for (int row = 0; row < count && i < rows.size(); ++row, ++i) {
            std::string html = rows[i];
            // Drops whatever stands before the first heading cell of the line, so that cell 0 is
            // the partner number of the first group.
            if (auto th = html.find("<th"); th != std::string::npos) html.erase(0, th);
            auto c = tfwager::row_cells(html.c_str());
            int left = std::min(5, n - 1 - row);
            for (int j = 0; j < left; ++j) group(j + 1, c, 4 * j, true);
            if (n >= 7 && row >= r0) {
                int right = std::min(row - r0 + 1, 5);
                for (int k = 0; k < right; ++k) group(6 + k, c, static_cast<int>(c.size()) - 4 - 4 * k, false);
            }
        }
        if (n >= 12) {
            // Section two covers horse 11 and up and needs at least twelve runners, since 11-12 is
            // its first pair. Two rows between the sections are skipped. With eighteen runners it
            // has seven rows, and horses 16 and 17 are read from the right end of rows 5 and 6.
            i += 2;
            for (int row = 0; row < n - 11 && i < rows.size(); ++row, ++i) {
                auto c = tfwager::row_cells(rows[i].c_str());
                int left = std::min(5, n - 11 - row);
                for (int j = 0; j < left; ++j) group(11 + j, c, 4 * j, false);
                if (n >= 17 && row >= 5 && row <= n - 12) {
                    int right = std::min(row - 4, 2);
                    for (int k = 0; k < right; ++k)
                        group(16 + k, c, static_cast<int>(c.size()) - 4 - 4 * k, false);
                }
            }
        }
    }
    done_with(page);
    return save(r, 'b', img);
}

// ---- file d: exacta
int kind_d(Race& r) {
    int n = r.runners;
    // The header is followed by 306 entries of 12 bytes from 142, enough for the 18 x 17 ordered
    // pairs of a full field: state, "a>b" in five and odds in six.
    std::string img(3827, ' ');
    Page page = fetch(r, "Out01", r.sc + "0", false, true);
    if (!page) return 0;
    fill_header(img, r.key, page.get());
    tfwager::TableScan scan(page.get());
    // Counts the entries written over both tables. They are stored in the order they are read, row
    // by row, not at a place worked out from the horses, so a reader has to go by the label in
    // each entry.
    int e = 0;
    // The first table has the horses up to 9 as winners, the second those from 10 on; with nine
    // runners or fewer there is no second one to look for.
    for (int t = 0; t < (n > 9 ? 2 : 1); ++t) {
        std::string table;
        if (!scan.table(t == 0 ? 4 : 0, t == 0, table)) return fail_structure();
        // rows_of leaves the scan position in the local table, which is gone after this pass. It
        // is set back at the end of the pass so that the next table is looked for in the page.
        const char* pos = get_nextpos();
        auto rows = rows_of(table);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            auto c = tfwager::row_cells(rows[i].c_str());
            for (std::size_t j = 0; j + 1 < c.size(); j += 2) {
                int a = static_cast<int>(j / 2) + (t == 0 ? 1 : 10);
                int b = mui(c[j].c_str(), static_cast<int>(c[j].size()));
                // Skips the cell where a horse meets itself, and stops storing once the 306 slots
                // are full.
                if (b == a || e >= 306) continue;
                std::string en;
                if (is_scratched(c[j + 1])) {
                    en = "9" + fmt("%2d>%2d", a, b) + "000000";
                    progress(fmt("馬単%2d>%2d 取消", a, b));
                } else {
                    std::string o = odds_text(c[j + 1], 6);
                    en = (o.empty() ? " " : "0") + fmt("%2d>%2d", a, b) + (o.empty() ? "      " : o);
                    progress(fmt("馬単%2d>%2d ", a, b) + c[j + 1]);
                }
                put(img, 142 + 12 * static_cast<std::size_t>(e++), en);
            }
        }
        set_nextpos(pos);
    }
    done_with(page);
    return save(r, 'd', img);
}

// One character for a horse number: 9 gives '9', 10 gives 'a' and 18 gives 'i', the same scheme as
// in the short code.
char horse_letter(int h) { return h <= 9 ? static_cast<char>('0' + h) : static_cast<char>('a' + h - 10); }

// ---- file e: trio
int kind_e(Race& r) {
    int n = std::min(r.runners, 18);
    // The header and 816 entries of 15 bytes from 142, one for each trio of eighteen horses,
    // whatever the number of runners: state, "a-b-c" in eight and odds in six. Trios with a horse
    // that does not run stay blank.
    std::string img(12395, ' ');
    // Sorts the three horses first, as trio_rank needs them ascending. With null odds the odds
    // bytes keep what is already there. A trio can turn up on the pages of all three of its
    // horses, and the last write stands.
    auto put_trio = [&](int x, int y, int z, char state, const std::string* odds) {
        int v[3] = {x, y, z};
        std::sort(v, v + 3);
        int rank = trio_rank(v[0], v[1], v[2]);
        if (rank < 0) return;
        std::size_t at = 142 + 15 * static_cast<std::size_t>(rank);
        img[at] = state;
        put(img, at + 1, fmt("%2d-%2d-%2d", v[0], v[1], v[2]));
        if (odds) put(img, at + 9, *odds);
    };
    for (int x = 1; x <= n; ++x) {
        Page page = fetch(r, "Osa01", r.sc + horse_letter(x), false, true);
        if (!page) return 0;
        // A scratched horse's page is a notice, not an odds page: it leaves
        // the header (state, time) of the other pages alone.
        if (std::strstr(page.get(), "取り消され")) {
            for (int y = 1; y <= n; ++y)
                for (int z = y + 1; z <= n; ++z)
                    if (y != x && z != x) put_trio(x, y, z, '9', nullptr);
            done_with(page);
            continue;
        }
        fill_header(img, r.key, page.get());
        tfwager::TableScan scan(page.get());
        std::string table;
        if (!scan.table(5, true, table)) return fail_structure();
        // The column headings are not read but worked out. On the left are the first eight horses
        // other than x, on the right the remaining ones: for x = 3 the left is 1, 2, 4 to 9 and
        // the right starts at 10; for x = 12 the left is 1 to 8 and the right 9, 10, 11, 13 and
        // up.
        std::vector<int> left_cols, right_cols;
        for (int y = 1; y <= n && left_cols.size() < 8; ++y)
            if (y != x) left_cols.push_back(y);
        for (int y = x >= 9 ? 9 : 10; y <= n; ++y)
            if (y != x) right_cols.push_back(y);
        auto pair = [&](int y, const std::string& label, const std::string& odds) {
            int z = mui(label.c_str(), static_cast<int>(label.size()));
            if (z < 1 || z > n || z == x || z == y) return;
            if (is_scratched(odds)) {
                std::string blank(6, ' ');
                put_trio(x, y, z, '9', &blank);
                progress(fmt("３連複%2d-%2d-", x, y) + fmt("%2d 取消", z));
            } else {
                std::string o = odds_text(odds, 6);
                if (o.empty()) o.assign(6, ' ');
                put_trio(x, y, z, '0', &o);
                progress(fmt("３連複%2d-%2d-", x, y) + fmt("%2d ", z) + odds);
            }
        };
        auto rows = rows_of(table);
        for (std::size_t i = 2; i < rows.size(); ++i) {
            int row = static_cast<int>(i) - 2;
            auto c = tfwager::row_cells(rows[i].c_str());
            // The first column has n - 2 partners, and each one after it has one fewer. The
            // right-hand columns begin at row 11, counted from the end of the row as in kind b.
            int left = std::min(8, n - 2 - row);
            for (int j = 0; j < left && j < static_cast<int>(left_cols.size()) && 2 * j + 1 < static_cast<int>(c.size()); ++j)
                pair(left_cols[static_cast<std::size_t>(j)], c[static_cast<std::size_t>(2 * j)],
                     c[static_cast<std::size_t>(2 * j + 1)]);
            if (n >= 10 && row >= 11) {
                int right = std::min(row - 10, 8);
                for (int k = 0; k < right && k < static_cast<int>(right_cols.size()); ++k) {
                    int at = static_cast<int>(c.size()) - 2 - 2 * k;
                    if (at < 0) break;
                    pair(right_cols[static_cast<std::size_t>(k)], c[static_cast<std::size_t>(at)],
                         c[static_cast<std::size_t>(at + 1)]);
                }
            }
        }
        done_with(page);
    }
    return save(r, 'e', img);
}

// ---- file f: trifecta
int kind_f(Race& r) {
    int n = std::min(r.runners, 18);
    // Each first horse has its own block of 306 entries of 19 bytes: state, three horses in eight
    // and odds in ten. The block of horse 2 starts at 142 + 19 x 306 = 5956. A full field gives 17
    // x 16 = 272 orders for one winner, so the end of a block stays blank.
    std::string img(104807, ' ');
    for (int a = 1; a <= n; ++a) {
        Page page = fetch(r, "Ost01", r.sc + horse_letter(a), true, true);
        if (!page) return 0;
        std::size_t next = 306 * static_cast<std::size_t>(a - 1), end = next + 306;
        auto put_entry = [&](const std::string& e) {
            // Keeps a page inside its own block: surplus entries are dropped rather than written
            // over the next horse's.
            if (next < end) put(img, 142 + 19 * next++, e);
        };
        if (std::strstr(page.get(), "取り消され")) {
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j)
                    if (i != a && j != a && j != i) put_entry("9" + fmt("%02d-%02d-%02d", a, j, i) + "0000000000");
            done_with(page);
            continue;
        }
        fill_header(img, r.key, page.get());
        tfwager::TableScan scan(page.get());
        std::string table;
        if (!scan.table(5, true, table)) return fail_structure();
        // The second horses of the current group of columns. They are replaced at each heading row
        // for second place and used by the rows below it; rows before the first such heading store
        // nothing.
        std::vector<int> cols;
        for (const auto& row : rows_of(table)) {
            auto c = tfwager::row_cells(row.c_str());
            if (c.empty() || c[0].empty() || c[0][0] < '0' || c[0][0] > '9') continue;
            std::string line;
            for (const auto& x : c) line += x;
            if (line.find("1着") != std::string::npos) continue;
            if (c[0].rfind("2着", 0) == 0) {
                cols.clear();
                for (std::size_t k = 1; k < c.size(); ++k) cols.push_back(mui(c[k].c_str(), static_cast<int>(c[k].size())));
                continue;
            }
            // A row may begin with a label cell for third place, which moves the pairs along by
            // one. Pair k then sits in cells 1 + 2k and 2 + 2k and belongs to the second horse
            // cols[k].
            std::size_t from = c[0].rfind("3着", 0) == 0 ? 1 : 0;
            for (std::size_t k = 0; from + 2 * k + 1 < c.size() && k < cols.size(); ++k) {
                const std::string& label = c[from + 2 * k];
                const std::string& odds = c[from + 2 * k + 1];
                int s = cols[k], t = mui(label.c_str(), static_cast<int>(label.size()));
                if (t == s) continue;
                if (is_scratched(odds)) {
                    put_entry("9" + fmt("%02d>%02d>%02d", a, s, t) + "0000000000");
                    progress(fmt("３連単%2d>%2d>", a, s) + fmt("%2d 取消", t));
                } else {
                    std::string o = odds_text(odds, 10);
                    put_entry((o.empty() ? " " : "0") + fmt("%02d>%02d>%02d", a, s, t) + (o.empty() ? std::string(10, ' ') : o));
                    progress(fmt("３連単%2d>%2d>", a, s) + fmt("%2d ", t) + odds);
                }
            }
        }
        done_with(page);
    }
    return save(r, 'f', img);
}

}  // namespace

// Takes effect from the next page done and returns the value it was given.
int TFWAGER_SetWaittimeGetOdds(int ms) { return g_wait_ms = ms; }

int TFWAGER_GetOdds(const char* inetid, const char* key, int kinds) {
    wager_clear_error();
    // The key becomes part of the files' names: digits only.
    if (!inetid || !tfwager::race_key_ok(key)) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    // The runners are the last two digits of the key and the year the first four. The runners are
    // checked right after, because the file layouts have room for eighteen horses and no more.
    Race r{key, tfwager::short_code(key), mui(key + 16, 2), mui(key, 4), inetid};
    if (r.runners < 1 || r.runners > 18) {
        WAGER_ERROR(WAGER_BADPARAM);
        return 0;
    }
    int done = 0;
    // The kinds run in this order whatever the caller passes, and bits not listed here are
    // ignored.
    const struct {
        int bit;
        int (*fn)(Race&);
    } order[] = {{1, kind_a}, {2, kind_b}, {8, kind_d}, {0x10, kind_e}, {0x20, kind_f}};
    for (const auto& k : order) {
        if (!(kinds & k.bit)) continue;
        g_unfit = false;
        // The first kind that fails ends the call with 0, but files written by earlier kinds stay
        // in the folder.
        if (!k.fn(r)) return 0;
        ++done;
    }
    // The low part is the number of files written, and 0x10000 is added if one of them had final
    // odds in its header. Kinds of 0x0B writes a, b and d and returns 3, or 0x10003 when final.
    // With no known bit set the result is 0 and no error is stored here.
    return done ? done + (r.final_seen ? 0x10000 : 0) : 0;
}
