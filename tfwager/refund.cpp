// Refunds of the day's races and the purchase limit.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "tfbase.h"
#include "win/text.h"

namespace {

// Collects race payouts into one table in memory, keeps that table in a cache file, and separately
// asks the vote server for the purchase limit. TFWAGER_GetRefund logs in, empties the table and
// fetches a page per meeting; parse_refund_page cuts the page into races and fill_race turns each
// into a record. TFWAGER_GetRefundData looks races up in the same table and reads the file first
// while g_loaded is false. A record's position depends on place and race alone, so the table holds
// one date for each such pair.
constexpr int kRecord = 600, kRecords = 120;
// Bytes 0-3 of a record hold the date, 4 the place, 5 the race, 6 the cancelled flag. Eight blocks
// of 56 bytes start at 8, each with room for 7 pairs of combination and payout; their entry counts
// stand at 568 to 575. The horses placed first, second and third start at 578, 585 and 592, 7
// bytes each.
unsigned char g_table[kRecord * kRecords] = {};
bool g_loaded = false;
const char kFile[] = "tfwagerrf.pat";

// Lowest byte first whatever the machine's own order, so 258 is stored as 2, 1, 0, 0.
void put32(unsigned char* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
std::int32_t get32(const unsigned char* p) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Digits append, a space shifts by ten, anything else (double-byte
// characters whole) is skipped. false when the number outgrows the 32-bit
// field it goes to.
bool number_rule(const std::string& s, std::int32_t& out) {
    // The limit is tested after each character, so ten times v plus a digit still fits a long
    // long.
    long long v = 0;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int len = win::char_len(s.data() + i, s.data() + s.size());
        if (len == 2) {
            i += 2;
            continue;
        }
        // The space stands for a zero digit and keeps a padded number two digits wide: "12- 7"
        // runs through 1, 12, 120 to 1207.
        if (c == ' ') v *= 10;
        else if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
        if (v > 2147483647LL) return false;
        ++i;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

// Index of a race's record; -1 for a place or race number out of range.
int record_index(int place, int race) {
    if (place < 1 || place > 10 || race < 1 || race > 12) return -1;
    // Place 3, race 11 gives 2 * 12 + 10 = 34. record_sound reverses this, so both must change
    // together.
    return (place - 1) * 12 + (race - 1);
}

// false (with nothing more written) when a number of the race does not fit
// its field.
bool fill_race(unsigned char* rec, int date, int place, int race, const std::string& text) {
    std::memset(rec, 0, kRecord);
    put32(rec, date);
    rec[4] = static_cast<unsigned char>(place);
    rec[5] = static_cast<unsigned char>(race);
    // A cancelled race keeps only its date, place, race and flag; its tables are not read.
    if (text.find("中止") != std::string::npos) {
        rec[6] = 1;
        return true;
    }
    // The page's tables do not come in block order: the fourth fills block 6, the fifth is skipped
    // and the sixth fills block 4.
    static const int kBlockOf[9] = {1, 2, 3, 6, 0, 4, 5, 7, 8};
    std::vector<char> buf(text.size() + 1);
    const char* t = text.c_str();
    for (int n = 0; n < 9; ++n) {
        // With a null t, get_html_tags goes on from the scan position kept by the last call; when
        // that is null there is no further table.
        if (!t && !get_nextpos()) break;
        if (get_html_tags(buf.data(), t, "table", "/table", buf.size()) <= 0) break;
        t = nullptr;
        int k = kBlockOf[n];
        if (k == 0) continue;
        std::string table = buf.data();
        // The row scan below moves the same kept position, so the place after this table is
        // remembered and put back before the next table or a failing return.
        const char* after = get_nextpos();
        if (table.find("発売なし") == std::string::npos) {
            unsigned char* block = rec + 8 + 56 * (k - 1);
            int count = 0;
            std::vector<char> row(table.size() + 1);
            const char* rt = table.c_str();
            // Seven entries fill the block's 56 bytes; a further row would run into the next
            // block.
            while (count < 7) {
                if (!rt && !get_nextpos()) break;
                if (get_html_tags(row.data(), rt, "tr", "/tr", row.size()) <= 0) break;
                rt = nullptr;
                auto c = tfwager::row_cells(row.data(), true);
                if (c.size() < 2) break;
                std::int32_t combination = 0, payout = 0;
                if (!number_rule(c[0], combination) || !number_rule(c[1], payout)) {
                    set_nextpos(after);
                    return false;
                }
                put32(block + 8 * count, combination);
                put32(block + 8 * count + 4, payout);
                ++count;
            }
            rec[568 + k - 1] = static_cast<unsigned char>(count);
        }
        set_nextpos(after);
        if (!after) break;
    }
    // Finishing places from the payouts.
    auto entry = [&](int k, int i) { return get32(rec + 8 + 56 * (k - 1) + 8 * i); };
    int W = rec[568];
    unsigned char* first = rec + 578;
    unsigned char* second = rec + 585;
    unsigned char* third = rec + 592;
    // A horse number that does not fit its byte is not written as another.
    bool fits = true;
    auto b = [&fits](int v) {
        if (v < 0 || v > 255) fits = false;
        return static_cast<unsigned char>(v >= 0 && v <= 255 ? v : 0);
    };
    // Three or more winners leave second and third at zero.
    if (W >= 3) {
        for (int i = 0; i < W && i < 7; ++i) first[i] = b(entry(1, i));
        return fits;
    }
    int trio = rec[568 + 6] ? entry(7, 0) : 0;
    // A combination packs two digits per horse: 30712 gives 3, 7 and 12.
    int tp[3] = {trio / 10000, trio / 100 % 100, trio % 100};
    std::vector<int> P;
    for (int i = 0; i < rec[569]; ++i) P.push_back(entry(2, i));
    int exacta = rec[568 + 4] ? entry(5, 0) : 0;
    // Where block 2 lists fewer than two horses, the exacta fills in: 1207 gives 12, then 7. P has
    // at least two elements from here on, which P[j] below relies on.
    if (P.empty()) P.push_back(exacta / 100 % 100);
    if (P.size() < 2) P.push_back(exacta % 100);
    if (P.size() < 3) {
        // The third horse is what remains of the trio once the first two are struck out: P of 7, 3
        // and a trio of 3, 7, 12 leave 12.
        for (int j = 0; j < 2; ++j)
            for (int& x : tp)
                if (x == P[static_cast<std::size_t>(j)]) {
                    x = 0;
                    break;
                }
        for (int x : tp)
            if (x) {
                P.push_back(x);
                break;
            }
    }
    if (W == 1) {
        first[0] = b(entry(1, 0));
        // A single exacta entry means one horse came second, so the rest of P is third. Otherwise
        // the horses after the winner all go to second place.
        if (rec[568 + 4] == 1) {
            if (P.size() > 1) second[0] = b(P[1]);
            for (std::size_t i = 2; i < P.size() && i - 2 < 7; ++i) third[i - 2] = b(P[i]);
        } else {
            for (std::size_t i = 1; i < P.size() && i - 1 < 7; ++i) second[i - 1] = b(P[i]);
        }
    } else {
        // With two winners second place stays empty: the first two of P are first, the rest third.
        for (std::size_t i = 0; i < 2 && i < P.size(); ++i) first[i] = b(P[i]);
        for (std::size_t i = 2; i < P.size() && i - 2 < 7; ++i) third[i - 2] = b(P[i]);
    }
    return fits;
}

// Takes the table's rows in groups of four: the first names the race, the second and fourth carry
// its payout tables, the third is passed over. Returns the zero-based number of the last race
// stored, 11 for race 12, or -1.
int parse_refund_page(const char* page, const WagerBetRace& meeting) {
    std::string table;
    if (!tfwager::TableScan(page).table(5, true, table)) {
        WAGER_ERROR(WAGER_BADHTML);
        return -1;
    }
    std::vector<char> buf(std::strlen(page) + 1);
    // The rows are copied out before any is worked on, because fill_race uses the same kept scan
    // position.
    std::vector<std::string> rows;
    const char* t = table.c_str();
    while (true) {
        if (!t && !get_nextpos()) break;
        if (get_html_tags(buf.data(), t, "tr", "/tr", buf.size()) <= 0) break;
        t = nullptr;
        rows.emplace_back(buf.data());
    }
    int last = -1, race = 0;
    std::string collected;
    for (std::size_t b = 0; b < rows.size(); ++b) {
        if (b % 4 == 0) {
            collected.clear();
            std::string line = rows[b];
            html_tbllncnv(line.data(), '\t');
            line.resize(std::strlen(line.c_str()));
            auto r = line.find('R');
            // Up to two characters before the R are the number: "11R" gives 11, "5R" gives 5.
            // Without an R the race becomes 0, which record_index refuses, so the group is left
            // out.
            std::string before = r == std::string::npos ? "" : line.substr(r >= 2 ? r - 2 : 0, r >= 2 ? 2 : r);
            std::int32_t number = 0;
            race = number_rule(before, number) ? number : 0;
        } else if (b % 2 == 1) {
            collected += rows[b];
            if (b % 4 == 3) {
                int idx = record_index(meeting.place, race);
                if (idx < 0) continue;  // not a race of the table
                if (!fill_race(g_table + kRecord * idx, meeting.date, meeting.place, race, collected)) {
                    WAGER_ERROR(WAGER_BADHTML);
                    return -1;
                }
                last = race - 1;
            }
        }
    }
    return last;
}

// An amount of yen as the limit cell writes it: digits with commas, "円"
// after them, blanks around; an empty cell is 0. Anything else (a date, a
// number beyond an int) is not an amount.
bool amount_of(const char* cell, long long& amount) {
    std::string t = cell;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!t.empty() && blank(t.back())) t.pop_back();
    std::size_t b = 0;
    while (b < t.size() && blank(t[b])) ++b;
    t.erase(0, b);
    const std::string yen = "円";
    // The unit is removed only at the very end of the text, so trailing blanks have to go first:
    // "1,200円 " becomes "1,200".
    if (t.size() >= yen.size() && t.compare(t.size() - yen.size(), yen.size(), yen) == 0) t.resize(t.size() - yen.size());
    if (t.find_first_not_of("0123456789,") != std::string::npos) return false;
    // Commas alone pass the test above but hold no number.
    if (!t.empty() && t.find_first_of("0123456789") == std::string::npos) return false;
    return tfwager::cell_number(t, amount);
}

// Whether record idx of a table read from the cache holds only what a
// refund page can give: its own place and race, a flag of 0 or 1, at most
// 7 entries a kind, no negative combination or yen. An empty record is
// sound.
bool record_sound(const unsigned char* rec, int idx) {
    if (std::all_of(rec, rec + kRecord, [](unsigned char c) { return c == 0; })) return true;
    if (get32(rec) <= 0 || rec[4] != idx / 12 + 1 || rec[5] != idx % 12 + 1 || rec[6] > 1) return false;
    for (int k = 0; k < 8; ++k) {
        if (rec[568 + k] > 7) return false;
        // The 14 integers are the block's 7 pairs, tested beyond its count as well.
        for (int i = 0; i < 14; ++i)
            if (get32(rec + 8 + 56 * k + 4 * i) < 0) return false;
    }
    return true;
}

void load_table() {
    std::memset(g_table, 0, sizeof g_table);
    if (!tfwager::cache_folder_set()) return;
    std::string path = tfwager::cache_path(kFile);
    long size = 0;
    char* data = tfwager::read_cache_file(path, &size);
    if (!data) return;
    // With a file of another size the table stays empty and g_loaded false, so the next lookup
    // tries the file again.
    if (size == static_cast<long>(sizeof g_table)) {
        std::memcpy(g_table, data, sizeof g_table);
        // A damaged record is no refund: its race reads as not paid out yet,
        // never as a negative payout.
        for (int i = 0; i < kRecords; ++i)
            if (!record_sound(g_table + kRecord * i, i)) std::memset(g_table + kRecord * i, 0, kRecord);
        g_loaded = true;
    }
    release_data(data);
}

}  // namespace

// Returns the number of pages read, or 0 on failure. A failure returns before the table is
// written, so the cache file keeps its former content.
int TFWAGER_GetRefund(const char* inetid, const WagerBetRace* races, int count) {
    wager_clear_error();
    char session[128];
    if (!TFWAGER_Login(inetid, session)) return 0;
    // Emptied only after the login, so a failed login leaves the former table in place.
    std::memset(g_table, 0, sizeof g_table);
    int today = tfwager::today();
    int pages = 0;
    std::string previous;
    for (int i = 0; i < count && races; ++i) {
        const WagerBetRace& r = races[i];
        if (r.date > today || r.date <= 0) continue;
        if (record_index(r.place, r.race) < 0) continue;  // refused: no such table row
        char code[32];
        // Place 5 on 20240512 with kai 2, nichi 8 and race 11 gives "52428b"; the first five
        // characters name the meeting without the race.
        std::snprintf(code, sizeof code, "%x%02d%x%x%x", r.place, r.date / 10000 % 100, r.kai, r.nichi, r.race);
        std::string meeting(code, 5);
        // One page serves a whole meeting. Only the previous code is compared, so the list should
        // keep races of a meeting together, or pages are fetched again.
        if (meeting == previous) continue;
        previous = meeting;
        char* page = tfwager::info_page("Har01", std::string(code) + "0", meeting, session);
        if (!page) return 0;
        // A page reporting an error or no information is passed over; it neither ends the call nor
        // counts.
        if (std::strstr(page, "実行エラー") || std::strstr(page, "情報はありません")) {
            tfwager::request_free(page);
            continue;
        }
        int rc = parse_refund_page(page, r);
        tfwager::request_free(page);
        if (rc < 0) return 0;
        ++pages;
    }
    // A table that cannot be kept is not an error of this call.
    if (tfwager::cache_folder_set() && !tfwager::write_cache_file(kFile, g_table, sizeof g_table, false))
        wager_clear_error();
    // Set even when the file was not written, so lookups serve this result and not an older file.
    g_loaded = true;
    return pages;
}

void tfwager::forget_refund_table() {
    std::memset(g_table, 0, sizeof g_table);
    g_loaded = false;
}

const char* TFWAGER_GetRefundData(const WagerBetRace* race) {
    if (!race) return nullptr;
    if (!g_loaded) load_table();
    int idx = record_index(race->place, race->race);
    if (idx < 0) return nullptr;
    const unsigned char* rec = g_table + kRecord * idx;
    // Other dates share this slot, so the stored date decides; an empty slot has date 0.
    if (get32(rec) != race->date) return nullptr;
    // Points into g_table: the caller must not free it, and a later fetch or forget_refund_table
    // changes what it shows.
    return reinterpret_cast<const char*>(rec);
}

int TFWAGER_GetBalanceAtBank(const char* inetid) {
    wager_clear_error();
    if (tfwager::blank(inetid)) {
        WAGER_ERROR(WAGER_BADINETID);
        return -1;
    }
    char terms[128];
    if (!TFWAGER_GetExParam(terms)) return -1;
    using tfwager::form_encode;
    std::string q = "inetid=" + form_encode(inetid) + "&g=090&u=" + form_encode(tfwager::parameter("u")) +
                    "&nm=" + form_encode(tfwager::parameter("nm")) + "&zj=" + form_encode(tfwager::parameter("zj")) +
                    terms;
    char* page = tfwager::request(1, tfwager::Server::vote, "/pw_100_i.cgi", q, tfwager::Send::retry);
    if (!page) return -1;
    // The page's zj replaces the stored one, so later requests send the new value.
    for (const auto& in : tfwager::inputs_of(page)) {
        if (strcasecmp(in.name.c_str(), "zj") == 0 && in.has_value) {
            TFWAGER_SetParameter("zj", in.value.c_str());
            break;
        }
    }
    const char* at = std::strstr(page, "購入限度額");
    if (!at) {
        tfwager::request_free(page);
        WAGER_ERROR(WAGER_BADHTML);
        return -1;
    }
    // The amount is in the first cell after the label. The pointer at leads into page, so page is
    // freed only once the cell is in buf.
    std::vector<char> buf(std::strlen(at) + 1);
    long long amount = 0;
    bool understood = true;
    if (get_html_tags(buf.data(), at, "td", "/td", buf.size()) > 0 && std::strstr(buf.data(), "</td>")) {
        html_delete_tag(buf.data());
        understood = amount_of(buf.data(), amount);
    }
    tfwager::request_free(page);
    if (!understood) {
        WAGER_ERROR(WAGER_BADHTML);
        return -1;
    }
    return static_cast<int>(amount);
}
