// The betting service's cache files of the last race day. The client writes
// these files from the service's pages; here each file is laid out from the
// world's own odds, weights and payouts exactly as the client lays it out
// from pages that show those values (tests/tools/sample serves the same
// values from the loopback betting service and compares the client's files
// with these byte for byte).
#include "tfworld/wagercache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "odds_math.h"
#include "tfwager.h"

namespace tfworld {
namespace {

// The racing authority's racecourse names by its code 01 .. 10.
const char* const kJraNames[] = {"札幌", "函館", "福島", "新潟", "東京", "中山", "中京", "京都", "阪神", "小倉"};

std::string fmt(const char* f, long long a, long long b = 0, long long c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

void put(std::string& img, std::size_t at, const std::string& s) {
    if (at + s.size() > img.size()) throw std::logic_error("a cache file field beyond its file");
    img.replace(at, s.size(), s);
}

// An odds cell with a decimal point as the client writes it into a field.
std::string odds_text(long long odds10, int width) {
    long long v = wager_shown_odds10(odds10, width);
    return fmt("%*lld.%1lld", width - 2, v / 10, v % 10);
}

const char* jra_name(const std::string& key) {
    int c = std::atoi(key.substr(8, 2).c_str());
    return c >= 1 && c <= 10 ? kJraNames[c - 1] : "    ";
}

// The first 142 bytes of an odds file: dates, racecourse, year, meeting,
// day, race, the final state and the runners.
void header(std::string& img, const std::string& key) {
    put(img, 0, key.substr(0, 8));
    put(img, 8, key.substr(0, 8));
    put(img, 28, jra_name(key));
    put(img, 32, key.substr(0, 4));
    put(img, 36, key.substr(10, 2));
    put(img, 38, key.substr(12, 2));
    put(img, 40, key.substr(14, 2));
    img[42] = '9';  // final odds ("確定")
    put(img, 44, "    ");
    put(img, 140, key.substr(16, 2));
}

// The quinella and wide entries' order over a field of n.
int place_pair(int n, int a, int b) {
    int p = 0;
    for (int k = 1; k < a; ++k) p += n - k;
    return p + (b - a - 1);
}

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

// Place and wide pages show a low and a high value, between which the
// combination pays (the odds lists of the archives hold the same pair).
int low_of(int odds10) { return std::max(10, odds10 - odds10 / 5); }
int high_of(int odds10) { return odds10 + odds10 / 5; }

const Runner& runner_of(const World& w, const Race& r, int h) {
    return w.runners[static_cast<std::size_t>(r.runners[static_cast<std::size_t>(h - 1)])];
}

int runners_of(const Race& r) { return std::min(static_cast<int>(r.runners.size()), 18); }

// A runner scratched before the race: the pages show "取消" wherever it stands.
bool out(const World& w, const Race& r, int h) { return runner_of(w, r, h).scratched; }

Market market_of(const Race& r) { return Market(r.chances, frame_numbers(static_cast<int>(r.runners.size()))); }

std::string file_a(const World& w, const Race& race, const std::string& key) {
    int n = runners_of(race);
    std::string img(828, ' ');
    img[827] = '\n';
    header(img, key);
    std::vector<int> place = market_of(race).place_odds10();
    for (int h = 1; h <= n; ++h) {
        std::size_t at = 142 + 18 * static_cast<std::size_t>(h - 1);
        int p = place[static_cast<std::size_t>(h - 1)];
        put(img, at, out(w, race, h) ? "9" + fmt("%02d", h) + std::string(15, '0')
                                     : "0" + fmt("%02d", h) + odds_text(runner_of(w, race, h).odds10, 5) +
                                           odds_text(low_of(p), 5) + odds_text(high_of(p), 5));
    }
    // The bracket pool is not sold below nine runners.
    if (race.runners.size() < 9) return img;
    std::vector<int> brackets = race.bracket_odds10.size() == 36 ? race.bracket_odds10 : market_of(race).bracket_odds10();
    std::vector<int> frames = frame_numbers(static_cast<int>(race.runners.size()));
    int members[9] = {}, alive[9] = {};
    for (int h = 1; h <= static_cast<int>(race.runners.size()); ++h) {
        ++members[frames[static_cast<std::size_t>(h - 1)]];
        if (!out(w, race, h)) ++alive[frames[static_cast<std::size_t>(h - 1)]];
    }
    int s = 0;
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b, ++s) {
            int v = brackets[static_cast<std::size_t>(s)];
            std::string e;
            // A bracket without a starter left cancels its pairs; a pair of
            // one bracket holding a single horse is not sold (the page
            // shows dashes, the entry keeps its numbers only).
            if (!alive[a] || !alive[b]) e = "9 " + fmt("%d-%d", a, b) + "00000";
            else if (v <= 0) e = "  " + fmt("%d-%d", a, b) + "     ";
            else e = "0 " + fmt("%d-%d", a, b) + odds_text(v, 5);
            put(img, 466 + 10 * static_cast<std::size_t>(s), e);
        }
    return img;
}

std::string file_b(const World& w, const Race& race, const std::string& key) {
    int n = runners_of(race);
    std::string img(3971, ' ');
    img[3970] = '\n';
    header(img, key);
    std::vector<int> quinella =
        race.quinella_odds10.empty() ? market_of(race).quinella_odds10() : race.quinella_odds10;
    std::vector<int> wide = market_of(race).wide_odds10();
    std::size_t i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b, ++i) {
            std::size_t at = 144 + 25 * static_cast<std::size_t>(place_pair(n, a, b));
            int wv = wide[i];
            put(img, at, out(w, race, a) || out(w, race, b)
                             ? "99" + fmt("%2d-%2d", a, b) + std::string(18, '0')
                             : "00" + fmt("%2d-%2d", a, b) + odds_text(quinella[i], 6) + odds_text(low_of(wv), 6) +
                                   odds_text(high_of(wv), 6));
        }
    return img;
}

std::string file_d(const World& w, const Race& race, const std::string& key) {
    int n = runners_of(race);
    std::string img(3827, ' ');
    header(img, key);
    std::vector<int> ex = market_of(race).exacta_odds10();
    auto value = [&](int a, int b) {  // ordered pairs, row by row
        return ex[static_cast<std::size_t>((a - 1) * (n - 1) + (b < a ? b - 1 : b - 2))];
    };
    // Two tables on the page: first horses 1 to 9, then 10 on; row by row
    // of the second horse, first horses across.
    int e = 0;
    for (int t = 0; t < (n > 9 ? 2 : 1); ++t) {
        int from = t == 0 ? 1 : 10, to = t == 0 ? std::min(9, n) : n;
        for (int s = 1; s <= n; ++s)
            for (int a = from; a <= to; ++a) {
                if (a == s) continue;
                put(img, 142 + 12 * static_cast<std::size_t>(e++),
                    out(w, race, a) || out(w, race, s) ? "9" + fmt("%2d>%2d", a, s) + "000000"
                                                       : "0" + fmt("%2d>%2d", a, s) + odds_text(value(a, s), 6));
            }
    }
    return img;
}

std::string file_e(const World& w, const Race& race, const std::string& key) {
    int n = runners_of(race);
    std::string img(12395, ' ');
    header(img, key);
    std::vector<int> trio = market_of(race).trio_odds10();
    std::size_t i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b)
            for (int c = b + 1; c <= n; ++c, ++i)
                put(img, 142 + 15 * static_cast<std::size_t>(trio_rank(a, b, c)),
                    out(w, race, a) || out(w, race, b) || out(w, race, c)
                        ? "9" + fmt("%2d-%2d-%2d", a, b, c) + "      "
                        : "0" + fmt("%2d-%2d-%2d", a, b, c) + odds_text(trio[i], 6));
    return img;
}

std::string file_f(const World& w, const Race& race, const std::string& key) {
    int n = runners_of(race);
    std::string img(104807, ' ');
    header(img, key);
    std::vector<int> all = market_of(race).trifecta_odds10();
    std::vector<int> cube(18 * 18 * 18, 0);
    std::size_t i = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            for (int c = 1; c <= n; ++c)
                if (a != b && b != c && a != c) cube[static_cast<std::size_t>(((a - 1) * 18 + b - 1) * 18 + c - 1)] = all[i++];
    // One page per first horse: seconds in blocks of six across, every third
    // down; from first horse 15 on the page shows whole odds. A scratched
    // first horse's page is a notice: its entries go third horse outer,
    // second inner.
    for (int a = 1; a <= n; ++a) {
        std::size_t next = 306 * static_cast<std::size_t>(a - 1);
        std::vector<int> others;
        for (int h = 1; h <= n; ++h)
            if (h != a) others.push_back(h);
        if (out(w, race, a)) {
            for (int t : others)
                for (int s : others)
                    if (s != t) put(img, 142 + 19 * next++, "9" + fmt("%02d-%02d-%02d", a, s, t) + std::string(10, '0'));
            continue;
        }
        for (std::size_t b0 = 0; b0 < others.size(); b0 += 6)
            for (int t : others)
                for (std::size_t k = b0; k < std::min(b0 + 6, others.size()); ++k) {
                    int s = others[k];
                    if (s == t) continue;
                    int v = cube[static_cast<std::size_t>(((a - 1) * 18 + s - 1) * 18 + t - 1)];
                    if (out(w, race, s) || out(w, race, t)) {
                        put(img, 142 + 19 * next++, "9" + fmt("%02d>%02d>%02d", a, s, t) + std::string(10, '0'));
                        continue;
                    }
                    std::string odds = a >= 15 ? fmt("%10lld", v / 10) : odds_text(v, 10);
                    put(img, 142 + 19 * next++, "0" + fmt("%02d>%02d>%02d", a, s, t) + odds);
                }
    }
    return img;
}

// One hexadecimal digit of the menu's codes.
char hex(int v) { return "0123456789abcdef"[v & 15]; }

// The service's weather (1 晴 .. 6 小雪) and going (1 良 .. 4 不良) of the
// code tables' (TENKI 0 晴 .. 4 雪, BABA 0 良 .. 3 不良); 0 for a code the
// service has none of (wind).
int service_code(char code, int highest) {
    int v = code - '0';
    return v >= 0 && v <= highest ? v + 1 : 0;
}

void put32(std::string& rec, std::size_t at, long long v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) rec[at + static_cast<std::size_t>(k)] = static_cast<char>(u >> (8 * k));
}

std::int32_t get32(const std::string& rec, std::size_t at) {
    std::uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(rec[at + static_cast<std::size_t>(k)])) << (8 * k);
    return static_cast<std::int32_t>(u);
}

// One race's 600-byte refund record: date, racecourse, race, then per
// kind (win, place, bracket, quinella, exacta, wide, trio, trifecta) up to
// seven combinations with their payouts, the counts, and the places the
// client derives from the payouts.
std::string refund_record(const Race& race, int jra_place) {
    std::string rec(600, '\0');
    put32(rec, 0, race.date);
    rec[4] = static_cast<char>(jra_place);
    rec[5] = static_cast<char>(race.number);
    const int block_of[kBetKinds] = {1, 2, 3, 4, 6, 5, 7, 8};  // by BetKind
    for (int k = 0; k < kBetKinds; ++k) {
        int block = block_of[k];
        const std::vector<Payout>& pays = race.payouts[k];
        int count = 0;
        for (const Payout& p : pays) {
            if (count == 7) break;
            std::size_t at = 8 + 56 * static_cast<std::size_t>(block - 1) + 8 * static_cast<std::size_t>(count);
            put32(rec, at, std::atoll(p.combo.c_str()));
            put32(rec, at + 4, p.yen);
            ++count;
        }
        rec[568 + static_cast<std::size_t>(block - 1)] = static_cast<char>(count);
    }
    // The places, as the client reads them back from the payouts.
    auto entry = [&](int block, int i) { return get32(rec, 8 + 56 * static_cast<std::size_t>(block - 1) + 8 * static_cast<std::size_t>(i)); };
    auto byte = [](int v) { return static_cast<char>(v >= 0 && v <= 255 ? v : 0); };
    int wins = static_cast<unsigned char>(rec[568]);
    std::size_t first = 578, second = 585, third = 592;
    if (wins >= 3) {
        for (int i = 0; i < wins && i < 7; ++i) rec[first + static_cast<std::size_t>(i)] = byte(entry(1, i));
        return rec;
    }
    int trio = rec[568 + 6] ? entry(7, 0) : 0;
    int tp[3] = {trio / 10000, trio / 100 % 100, trio % 100};
    std::vector<int> p;
    for (int i = 0; i < static_cast<unsigned char>(rec[569]); ++i) p.push_back(entry(2, i));
    int exacta = rec[568 + 4] ? entry(5, 0) : 0;
    if (p.empty()) p.push_back(exacta / 100 % 100);
    if (p.size() < 2) p.push_back(exacta % 100);
    if (p.size() < 3) {
        for (int j = 0; j < 2; ++j)
            for (int& x : tp)
                if (x == p[static_cast<std::size_t>(j)]) {
                    x = 0;
                    break;
                }
        for (int x : tp)
            if (x) {
                p.push_back(x);
                break;
            }
    }
    if (wins == 1) {
        rec[first] = byte(entry(1, 0));
        if (rec[568 + 4] == 1) {
            if (p.size() > 1) rec[second] = byte(p[1]);
            for (std::size_t i = 2; i < p.size() && i - 2 < 7; ++i) rec[third + i - 2] = byte(p[i]);
        } else {
            for (std::size_t i = 1; i < p.size() && i - 1 < 7; ++i) rec[second + i - 1] = byte(p[i]);
        }
    } else {
        for (std::size_t i = 0; i < 2 && i < p.size(); ++i) rec[first + i] = byte(p[i]);
        for (std::size_t i = 2; i < p.size() && i - 2 < 7; ++i) rec[third + i - 2] = byte(p[i]);
    }
    return rec;
}

std::vector<const Race*> day_races(const World& w, int date) {
    std::vector<const Race*> out;
    for (const Race& r : w.races)
        if (r.date == date) out.push_back(&r);
    std::sort(out.begin(), out.end(), [](const Race* a, const Race* b) {
        return a->place != b->place ? a->place < b->place : a->number < b->number;
    });
    return out;
}

int jra_place(const Race& r) { return std::atoi(wager_key(r).substr(8, 2).c_str()); }

// Written as the client writes its cache files: a new file of mode 0600
// beside the name, renamed over it.
void write_private(const std::filesystem::path& path, const std::string& bytes) {
    std::string tmp = path.string() + ".XXXXXX";
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot write " + path.string());
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (ok && left) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) ok = false;
        else p += n, left -= static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int wager_shown_odds10(long long odds10, int width) {
    long long most = 1;
    for (int i = 1; i < width; ++i) most *= 10;
    return static_cast<int>(std::clamp(odds10, 0LL, most - 1));
}

std::string wager_key(const Race& race) {
    char key[19] = {};
    std::string kai = fmt("%02d", race.kai), nichi = fmt("%02d", race.nichi);
    std::string runners = fmt("%02d", runners_of(race));
    if (TFWAGER_NordaCode2TFWAGERCode(key, race.race_code().c_str(), kai.c_str(), nichi.c_str(), runners.c_str()) != 1)
        throw std::logic_error("no race key for " + race.race_code());
    return std::string(key, 18);
}

std::string wager_file_name(const Race& race, char kind) {
    std::string key = wager_key(race);
    auto one = [](const char* two) { return two[0] == '0' ? two[1] : static_cast<char>(two[1] + 49); };
    std::string sc;
    sc += one(key.c_str() + 8);
    sc += key.substr(2, 2);
    sc += one(key.c_str() + 10);
    sc += one(key.c_str() + 12);
    sc += one(key.c_str() + 14);
    return kind + sc + ".pat";
}

std::string wager_odds_file(const World& world, const Race& race, char kind) {
    std::string key = wager_key(race);
    switch (kind) {
    case 'a': return file_a(world, race, key);
    case 'b': return file_b(world, race, key);
    case 'd': return file_d(world, race, key);
    case 'e': return file_e(world, race, key);
    case 'f': return file_f(world, race, key);
    }
    throw std::invalid_argument(std::string("no odds file of kind ") + kind);
}

std::string wager_weight_file(const World& world, const Race& race) {
    std::string key = wager_key(race);
    std::string img(270, ' ');
    img[269] = '\n';
    put(img, 0, key.substr(0, 8));
    put(img, 8, jra_name(key));
    put(img, 12, key.substr(0, 4));
    put(img, 16, key.substr(10, 2));
    put(img, 18, key.substr(12, 2));
    put(img, 20, key.substr(14, 2));
    put(img, 86, key.substr(16, 2));
    for (int h = 1; h <= runners_of(race); ++h) {
        const Runner& ru = runner_of(world, race, h);
        std::size_t at = 88 + 10 * static_cast<std::size_t>(h - 1);
        put(img, at, fmt("%02d", h));
        if (ru.scratched) continue;  // the card shows no weight
        put(img, at + 3, fmt("%03d", ru.body));
        // A first run shows no change.
        if (ru.first_run) continue;
        put(img, at + 6, fmt("%02d", std::abs(ru.change)));
        img[at + 8] = ru.change > 0 ? '1' : ru.change < 0 ? '2' : '3';
    }
    return img;
}

std::string wager_refund_table(const World& world, int date) {
    std::string table(600 * 120, '\0');
    for (const Race* r : day_races(world, date)) {
        int place = jra_place(*r);
        if (place < 1 || place > 10 || r->number < 1 || r->number > 12) continue;
        table.replace(600 * static_cast<std::size_t>((place - 1) * 12 + r->number - 1), 600, refund_record(*r, place));
    }
    return table;
}

std::string wager_menu_page(const World& world, int date) {
    std::vector<const Race*> races = day_races(world, date);
    std::vector<int> places;  // world codes, in the order of the racing authority's
    for (const Race* r : races)
        if (std::find(places.begin(), places.end(), r->place) == places.end()) places.push_back(r->place);
    std::sort(places.begin(), places.end(), [&](int a, int b) {
        auto code = [&](int p) {
            for (const Race* r : races)
                if (r->place == p) return jra_place(*r);
            return 0;
        };
        return code(a) < code(b);
    });
    std::string meetings, lines;
    for (std::size_t m = 0; m < places.size(); ++m) {
        const Race* first = nullptr;
        int turf = 0, dirt = 0;
        for (const Race* r : races) {
            if (r->place != places[m]) continue;
            if (!first) first = r;
            int& going = r->surface == '1' ? turf : dirt;
            if (!going) going = service_code(r->going, 3);
        }
        std::string entry = "0";
        entry += hex(jra_place(*first));
        entry += '0';
        entry += fmt("%02d%02d", first->kai, first->nichi);
        entry += hex(service_code(first->weather, 4));
        entry += hex(turf);
        entry += hex(dirt);
        meetings += (m ? ",\"" : "\"") + entry + "\"";
        for (const Race* r : races) {
            if (r->place != places[m]) continue;
            int n = runners_of(*r);
            // Every kind on sale, the bracket pool from nine runners on;
            // the day is over, so every race is closed. A scratched horse
            // does not run.
            int kinds = n >= 9 ? 0xff : 0xdf;
            std::string data = fmt("%04d%02d", r->start_time, n) + "1" + fmt("%02x", kinds) + "00000000";
            auto runs = [&](int h) { return h <= n && !out(world, *r, h) ? 1 : 0; };
            for (int k = 0; k < 9; ++k) data += hex(runs(2 * k + 1) << 2 | runs(2 * k + 2));
            lines += "Jg[" + std::to_string(m) + "][" + std::to_string(r->number - 1) + "] = \"" + data + "\";\n";
        }
    }
    std::string page = "<html><head><title>投票メインメニュー</title>\n<script>\nMg = new Array(" + meetings +
                       ");\nJg = new Array();\n";
    for (std::size_t m = 0; m < places.size(); ++m) page += "Jg[" + std::to_string(m) + "] = new Array();\n";
    page += lines + "</script></head><body>投票メインメニュー\n</body>\n</html>";
    page.push_back('\0');
    return page;
}

int last_race_day(const World& world) {
    int last = 0;
    for (const Race& r : world.races) last = std::max(last, r.date);
    return last;
}

std::string WagerCache::text() const {
    std::string s = "wager date " + std::to_string(date) + "\nwager races " + std::to_string(races) + "\n";
    for (const auto& [name, n] : files) s += "wager files " + name + " " + std::to_string(n) + "\n";
    return s;
}

WagerCache write_wager_cache(const World& world, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    WagerCache out;
    out.date = last_race_day(world);
    for (const Race* r : day_races(world, out.date)) {
        ++out.races;
        for (char kind : {'a', 'b', 'd', 'e', 'f'}) {
            write_private(folder / wager_file_name(*r, kind), wager_odds_file(world, *r, kind));
            ++out.files["odds"];
        }
        write_private(folder / wager_file_name(*r, 'w'), wager_weight_file(world, *r));
        ++out.files["weights"];
    }
    write_private(folder / "tfwagerrf.pat", wager_refund_table(world, out.date));
    out.files["refunds"] = 1;
    write_private(folder / ("tfwager" + std::to_string(out.date / 10000) + ".html"), wager_menu_page(world, out.date));
    out.files["menu"] = 1;
    return out;
}

}  // namespace tfworld
