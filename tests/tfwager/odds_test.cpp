// Odds pages into the five odds files, compared whole against files built
// here from the values the loopback service is told to serve and the files'
// own layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "odds_model.h"
#include "betting_service.h"

using wagertest::Service;

namespace {

// One race as the service is told to serve it.
struct OddsRace {
    const char* name;
    const char* key;     // WagerRaceKey
    const char* sc;      // its short code, as the service knows the race
    std::vector<int> scratched;
    char state;          // '0' odds as of hhmm, '9' final
    const char* hhmm;
    int shift;           // tenths added to every odds value

    int runners() const { return std::stoi(std::string(key + 16, 2)); }
    int year() const { return std::stoi(std::string(key, 4)); }
    bool out(int h) const { return std::find(scratched.begin(), scratched.end(), h) != scratched.end(); }
    std::string command() const {
        std::string scr;
        for (int h : scratched) scr += (scr.empty() ? "" : ",") + std::to_string(h);
        return "RACE " + std::string(sc) + " " + std::to_string(runners()) + " " + (scr.empty() ? "-" : scr) +
               " " + state + " " + hhmm + " " + std::to_string(shift);
    }
};

void PrintTo(const OddsRace& r, std::ostream* os) { *os << r.name; }

// The loopback betting service's odds model.
using wagertest::odds_model::bracket;
using wagertest::odds_model::exacta;
using wagertest::odds_model::place_hi;
using wagertest::odds_model::place_lo;
using wagertest::odds_model::quinella;
using wagertest::odds_model::trifecta;
using wagertest::odds_model::trio;
using wagertest::odds_model::wide_hi;
using wagertest::odds_model::wide_lo;
using wagertest::odds_model::win;

std::string f(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string f(const char* format, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// A value shown with a decimal point, in a field of 5, 6 or 10 bytes.
std::string tenths(int v, int width) { return f("%*d.%1d", width - 2, v / 10, v % 10); }

// The bracket of each horse: one horse a bracket up to 8 runners, else the
// extra horses in the last brackets.
std::map<int, int> brackets(int n) {
    std::map<int, int> r;
    if (n <= 8) {
        for (int h = 1; h <= n; ++h) r[h] = h;
        return r;
    }
    int base = n / 8, extra = n % 8, h = 1;
    for (int b = 1; b <= 8; ++b)
        for (int k = 0; k < base + (b > 8 - extra ? 1 : 0); ++k) r[h++] = b;
    return r;
}

class Expected {
public:
    explicit Expected(const OddsRace& r) : r_(r), n_(r.runners()) {}

    std::string header() const {
        static const char* const kPlaces[] = {"札幌", "函館", "福島", "新潟", "東京",
                                              "中山", "中京", "京都", "阪神", "小倉"};
        const char* key = r_.key;
        int place = std::stoi(std::string(key + 8, 2));
        std::string h(142, ' ');
        h.replace(0, 8, key, 8);
        h.replace(8, 8, key, 8);
        h.replace(28, 4, place >= 1 && place <= 10 ? kPlaces[place - 1] : "    ");
        h.replace(32, 4, key, 4);
        h.replace(36, 6, key + 10, 6);
        h[42] = r_.state;
        if (r_.state == '0') h.replace(44, 4, r_.hhmm);
        h.replace(140, 2, key + 16, 2);
        return h;
    }

    // Win, place and bracket quinella.
    std::string a() const {
        std::string img = header() + std::string(828 - 142, ' ');
        img[827] = '\n';
        int k = r_.shift;
        for (int h = 1; h <= n_; ++h) {
            std::string row = r_.out(h) ? "9" + f("%02d", h) + "000000000000000"
                                        : "0" + f("%02d", h) + tenths(win(h) + k, 5) + tenths(place_lo(h) + k, 5) +
                                              tenths(place_hi(h) + k, 5);
            img.replace(142 + 18 * (h - 1), 18, row);
        }
        if (r_.year() >= 2005 && n_ < 9) return img;  // no bracket pool
        auto of = brackets(n_);
        std::map<int, int> members, alive;
        for (auto [h, b] : of) {
            ++members[b];
            if (!r_.out(h)) ++alive[b];
        }
        int s = 0;
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b, ++s) {
                std::string e;
                if (!alive[a] || !alive[b]) e = "9 " + f("%d-%d", a, b) + "00000";
                else if (a == b && members[a] < 2) e = "  " + f("%d-%d", a, b) + "     ";
                else e = "0 " + f("%d-%d", a, b) + tenths(bracket(a, b) + k, 5);
                img.replace(466 + 10 * s, 10, e);
            }
        return img;
    }

    // Quinella and wide: pairs counted 1-2, 1-3, ..., (n-1)-n.
    std::string b() const {
        std::string img = header() + std::string(3971 - 142, ' ');
        img[3970] = '\n';
        int k = r_.shift, p = 0;
        for (int a = 1; a <= n_; ++a)
            for (int b = a + 1; b <= n_; ++b, ++p) {
                std::string e = r_.out(a) || r_.out(b)
                                    ? "99" + f("%2d-%2d", a, b) + std::string(18, '0')
                                    : "00" + f("%2d-%2d", a, b) + tenths(quinella(a, b) + k, 6) +
                                          tenths(wide_lo(a, b) + k, 6) + tenths(wide_hi(a, b) + k, 6);
                img.replace(144 + 25 * p, 25, e);
            }
        return img;
    }

    // Exacta in page order: a table of first horses 1-9 and one of 10-18,
    // a row per second horse.
    std::string d() const {
        std::string img = header() + std::string(3827 - 142, ' ');
        int e = 0;
        for (auto [lo, hi] : {std::pair{1, std::min(9, n_)}, std::pair{10, n_}})
            for (int s = 1; s <= n_; ++s)
                for (int a = lo; a <= hi; ++a) {
                    if (a == s) continue;
                    std::string en = r_.out(a) || r_.out(s) ? "9" + f("%2d>%2d", a, s) + "000000"
                                                            : "0" + f("%2d>%2d", a, s) + tenths(exacta(a, s) + r_.shift, 6);
                    img.replace(142 + 12 * e++, 12, en);
                }
        return img;
    }

    // Trio: entry r is the rank of a-b-c among the 816 combinations of 18.
    std::string e() const {
        std::string img = header() + std::string(12395 - 142, ' ');
        int r = 0;
        for (int a = 1; a <= 16; ++a)
            for (int b = a + 1; b <= 17; ++b)
                for (int c = b + 1; c <= 18; ++c, ++r) {
                    if (c > n_) continue;
                    std::string en = r_.out(a) || r_.out(b) || r_.out(c)
                                         ? "9" + f("%2d-%2d-%2d", a, b, c) + "      "
                                         : "0" + f("%2d-%2d-%2d", a, b, c) + tenths(trio(a, b, c) + r_.shift, 6);
                    img.replace(142 + 15 * r, 15, en);
                }
        return img;
    }

    // Trifecta: 306 entries per first horse. A scratched first horse: third
    // horse outer, second inner. Otherwise page order: columns of six second
    // horses, a row per third horse; from first horse 15 on the service
    // shows whole numbers.
    std::string f_() const {
        std::string img = header() + std::string(104807 - 142, ' ');
        for (int a = 1; a <= n_; ++a) {
            int e = 306 * (a - 1);
            auto put = [&](const std::string& en) { img.replace(142 + 19 * e++, 19, en); };
            std::vector<int> others;
            for (int h = 1; h <= n_; ++h)
                if (h != a) others.push_back(h);
            if (r_.out(a)) {
                for (int i : others)
                    for (int j : others)
                        if (j != i) put("9" + f("%02d-%02d-%02d", a, j, i) + "0000000000");
                continue;
            }
            for (std::size_t c0 = 0; c0 < others.size(); c0 += 6)
                for (int t : others)
                    for (std::size_t c = c0; c < std::min(c0 + 6, others.size()); ++c) {
                        int s = others[c];
                        if (s == t) continue;
                        int v = trifecta(a, s, t) + r_.shift;
                        if (r_.out(s) || r_.out(t)) put("9" + f("%02d>%02d>%02d", a, s, t) + "0000000000");
                        else put("0" + f("%02d>%02d>%02d", a, s, t) + (a >= 15 ? f("%10d", v / 10) : tenths(v, 10)));
                    }
        }
        return img;
    }

private:
    const OddsRace& r_;
    int n_;
};

// Whole-file comparison that names the first differing offsets.
::testing::AssertionResult same_file(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    auto show = [](const std::string& s, std::size_t at) {
        std::string o;
        for (std::size_t i = at; i < std::min(s.size(), at + 24); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            o += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : f("\\x%02x", c);
        }
        return o;
    };
    auto r = ::testing::AssertionFailure() << "size " << got.size() << ", expected " << want.size();
    int shown = 0;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()) && shown < 5; ++i) {
        if (got[i] == want[i]) continue;
        std::size_t from = i < 8 ? 0 : i - 8;
        r << "\n  offset " << i << ": got [" << show(got, from) << "] expected [" << show(want, from) << "]";
        ++shown;
        i += 24;
    }
    return r;
}

char horse_letter(int h) { return h <= 9 ? static_cast<char>('0' + h) : static_cast<char>('a' + h - 10); }

class WagerOddsFiles : public ::testing::TestWithParam<OddsRace> {};

TEST_P(WagerOddsFiles, EveryFileByteForByte) {
    const OddsRace& race = GetParam();
    Service s;
    ASSERT_EQ(s.cmd(race.command()), "OK");
    int want = 5 + (race.state == '9' ? 0x10000 : 0);
    ASSERT_EQ(TFWAGER_GetOdds("AB12CD34", race.key, 0x3F), want) << wagertest::last_error_text();

    Expected x(race);
    std::string sc = race.sc;
    EXPECT_TRUE(same_file(wagertest::slurp(s.cache() / ("a" + sc + ".pat")), x.a())) << "file a";
    EXPECT_TRUE(same_file(wagertest::slurp(s.cache() / ("b" + sc + ".pat")), x.b())) << "file b";
    EXPECT_TRUE(same_file(wagertest::slurp(s.cache() / ("d" + sc + ".pat")), x.d())) << "file d";
    EXPECT_TRUE(same_file(wagertest::slurp(s.cache() / ("e" + sc + ".pat")), x.e())) << "file e";
    EXPECT_TRUE(same_file(wagertest::slurp(s.cache() / ("f" + sc + ".pat")), x.f_())) << "file f";

    // The pages asked for: one per kind, two for quinella and wide, one per
    // first horse (1-9, then a-i) for trio and trifecta.
    std::vector<std::string> want_pages{"Ota01 0", "Oum01 0", "Owi01 0", "Out01 0"};
    for (const char* g : {"Osa01", "Ost01"})
        for (int h = 1; h <= race.runners(); ++h) want_pages.push_back(std::string(g) + " " + horse_letter(h));
    std::vector<std::string> pages;
    for (const auto& q : s.requests_to("/p/s")) {
        if (q.term("g") == "Mnu02") continue;
        std::string sv = q.term("s");
        EXPECT_EQ(sv.substr(0, 6), sc);
        EXPECT_EQ(q.term("j"), sc.substr(0, 5) + "00000");
        EXPECT_EQ(q.term("c"), q.term("g") == "Ost01" ? "1" : "<absent>");
        pages.push_back(q.term("g") + " " + sv.substr(6));
    }
    EXPECT_EQ(pages, want_pages);
}

// 6 and 8 runners of 2008: no bracket odds; a scratched first horse on the
// trio and trifecta pages; an hour of one digit on the page; final odds.
// 8 runners of 2004: one horse a bracket. 10 and 18 runners: both bracket
// parts; 18 runners: both sections of the wide page, whole-number trifecta
// odds.
const OddsRace kRaces[] = {
    {"Six2008FirstScratched", "200802021001021206", "a0812c", {1, 2}, '0', "0905", 0},
    {"Eight2008Final", "200808100102060108", "108261", {8}, '9', "1620", 3},
    {"Eight2004WithBrackets", "200401180601020508", "604125", {4}, '0', "1130", 1},
    {"Ten2008", "200801140501080310", "508183", {3}, '0', "1520", 0},
    {"Eighteen2008", "200804060902041118", "90824b", {1, 12, 17}, '0', "1459", 11},
};

INSTANTIATE_TEST_SUITE_P(Races, WagerOddsFiles, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WagerOdds, CancelledAndNotPublished) {
    Service s;
    s.cmd("RACE 508184 8 - C 1520");
    s.cmd("RACE 508185 8 - N 1520");
    EXPECT_EQ(TFWAGER_GetOdds("AB12CD34", "200801140501080408", 1), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1180);
    EXPECT_EQ(TFWAGER_GetOdds("AB12CD34", "200801140501080508", 1), 0);
    EXPECT_EQ(TFWAGER_GetLastError(nullptr), 1080);
}

}  // namespace
