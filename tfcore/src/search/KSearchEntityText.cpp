// The SearchCondition texts of the entity searches: one builder per kind,
// each a function of its arguments and the form.
#include <cstdio>
#include <initializer_list>
#include <string>

#include "condition_text.h"
#include "tfcore/KSearchEntity.h"
#include "tfcore/KUtil.h"
#include "tflogic/code_table.h"

namespace entitysearch {

namespace {

constexpr int kRefused = 1004;

// Collects the terms; the first error sticks.
class Terms {
public:
    explicit Terms(Form f) : form(f) {}

    // The value is appended as it stands, so a typed name has to pass safe_name first. The "&"
    // before the first term is cut off in finish.
    void add(const char* key, const std::string& value) {
        text += '&';
        text += key;
        text += '=';
        text += value;
    }
    void add(const char* key, int value) { add(key, std::to_string(value)); }

    // A figure: held "&KEY=value" + suffix, immediate "&KEY" + comparison + "=value".
    void compare(const char* key, const Compare& c) {
        if (c.code == 0) return;
        // Codes 1 to 5 index the two tables below; code 0 means the figure was not asked for.
        if (c.code < 0 || c.code > 5) {
            refuse();
            return;
        }
        // For key HH, value 10 and code 3 the held form is "&HH=10+" and the immediate form
        // "&HH>>=10"; code 1 gives "&HH=10!" and "&HH<>=10".
        static const char* const held[] = {"", "!", ">", "+", "<", "-"};
        static const char* const immediate[] = {"", "<>", ">", ">>", "<", "<<"};
        std::string v = std::to_string(c.value);
        if (form == Form::held) {
            add(key, v + held[c.code]);
        } else {
            text += '&';
            text += key;
            text += immediate[c.code];
            text += '=';
            text += v;
        }
    }
    // Keys with a period: the year's (e.g. "1H") for period 1, else the career's ("1R").
    void compare(const char* key, const PeriodCompare& c) {
        // Any period other than 1 counts as the career's: key WN becomes WNH for period 1 and WNR
        // otherwise.
        std::string k = std::string(key) + (c.period == 1 ? "H" : "R");
        compare(k.c_str(), Compare{c.value, c.code});
    }

    // The one mandatory argument: 0 is refused too, not taken as unset.
    void mode(int t) {
        if (t < 1 || t > 4) refuse();
        else add("T", t);
    }
    // A typed name, as it stands.
    void name(const char* key, const std::string& n) {
        if (n.empty()) return;
        if (!searchrows::safe_name(n)) refuse();
        else add(key, n);
    }
    // The entity's own name, normalised: the kanji key when a kanji remains,
    // else the reading's key (null: always the first).
    void own_name(const std::string& n, const char* kanji_key, const char* kana_key) {
        if (n.empty()) return;
        if (!searchrows::safe_name(n)) {
            refuse();
            return;
        }
        bool kanji = false;
        // convstr also reports through kanji whether one remains. Horses and sires pass no reading
        // key and get N either way; jockeys and stables get NK or NY.
        std::string v = KUtil::convstr(n, kanji, true);
        add(kanji || !kana_key ? kanji_key : kana_key, v);
    }
    // Only notes the error. The builders go on adding terms and finish then returns the code, so
    // no builder has to test after each term.
    void refuse() { error = kRefused; }

    // On a refusal out keeps its old content. Otherwise "&T=1" is handed out as "T=1".
    int finish(std::string& out) {
        if (error) return error;
        out = !text.empty() && text[0] == '&' ? text.substr(1) : text;
        return 0;
    }

    std::string text;
    int error = 0;

private:
    Form form;
};

// -1 stands for no choice made. It has all bits set, so without the first test it would match each
// bit asked about.
bool set(int bits, int bit) { return bits != -1 && (bits & bit) != 0; }

// One term per set bit, in the table's order.
void bit_terms(Terms& t, const char* key, int bits, std::initializer_list<std::pair<int, const char*>> table) {
    if (bits == -1) return;
    for (const auto& [bit, value] : table)
        if (bits & bit) t.add(key, value);
}

// Whether any bit from `from` up is set.
bool from_bit(int bits, unsigned from) { return bits != -1 && (static_cast<unsigned>(bits) & ~(from - 1)) != 0; }

// 0 adds no term and a negative number is refused. The width pads with zeros: 1960 stays "1960"
// for width 0 and becomes "00001960" for width 8.
void birth_date(Terms& t, int an, int width) {
    if (an == 0) return;
    if (an < 0) {
        t.refuse();
        return;
    }
    char b[16];
    std::snprintf(b, sizeof b, "%0*d", width, an);
    t.add("AN", b);
}

// The figures the jockey and stable searches share, in their order.
template <class Args>
void person_figures(Terms& t, const Args& a) {
    t.compare("WN", a.wins);
    t.compare("HH", a.HH);
    t.compare("SH", a.SH);
    t.compare("H", a.H);
    t.compare("1", a.rate1);
    t.compare("2", a.rate2);
    t.compare("3", a.rate3);
}

// Code 1 is the comparison that sends exec through the held form, by way of held_only.
bool not_equal(std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == 1) return true;
    return false;
}

}  // namespace

// Tries the codes in rising order and returns the first whose text equals name exactly, or -1. A
// call may cost 256 table reads.
int birthplace_code(const std::string& name) {
    for (int code = 0; code <= 255; ++code) {
        char text[64] = "";
        if (get_ncode2val(6, code, text, sizeof text) == 0 && name == text) return code;
    }
    return -1;
}

int horse_text(const HorseArgs& a, Form form, std::string& out) {
    Terms t(form);
    t.own_name(a.name, "N", nullptr);
    t.mode(a.T);
    // All three bits set restrict nothing, so no term is written; the full sets of C, P and K
    // below are treated alike. S = 5 gives "S=0" and "S=2".
    if (a.S != -1 && (a.S & 7) != 7) bit_terms(t, "S", a.S, {{1, "0"}, {2, "1"}, {4, "2"}});
    bit_terms(t, "A", a.A, {{1, "3"}, {2, "4"}, {4, "5"}, {8, "6"}, {16, "7"}, {32, "8"}, {64, "9"}});
    // Bit 128 and the bits above it fold into one term: 128, 256 or both give a single "A=10+".
    if (from_bit(a.A, 128)) t.add("A", "10+");
    if ((a.C & 255) != 255)
        bit_terms(t, "C", a.C,
                  {{1, "01"}, {2, "02"}, {4, "03"}, {8, "04"}, {16, "05"}, {32, "06"}, {64, "07"}, {128, "08"}});
    // The bits do not rise with the values: bit 4 is value 1 and bit 1 is value 3.
    if ((a.P & 15) != 15) bit_terms(t, "P", a.P, {{4, "1"}, {2, "2"}, {1, "3"}, {8, "4"}});
    if ((a.K & 255) != 255)
        bit_terms(t, "K", a.K,
                  {{128, "00"}, {1, "01"}, {2, "03"}, {4, "04"}, {8, "05"}, {16, "06"}, {32, "21"}, {64, "26"}});
    t.compare("HH", a.HH);
    t.compare("HR", a.HR);
    t.compare("SH", a.SH);
    t.compare("SR", a.SR);
    t.compare("H", a.H);
    t.compare("R", a.R);
    t.compare("1", a.rate1);
    t.compare("2", a.rate2);
    t.compare("3", a.rate3);
    t.name("FN", a.FN);
    t.name("MN", a.MN);
    t.name("STN", a.STN);
    t.name("BNS", a.BNS);
    t.name("SSN", a.SSN);
    t.name("SNT", a.SNT);
    return t.finish(out);
}

int jockey_text(const JockeyArgs& a, Form form, std::string& out) {
    Terms t(form);
    t.own_name(a.name, "NK", "NY");
    t.mode(a.T);
    if (set(a.P, 4)) t.add("P", "1");
    // Bits 1 and 2 share one value, so the term is written once even when both are set.
    if (set(a.P, 1) || set(a.P, 2)) t.add("P", "2");
    if (set(a.P, 8)) t.add("P", "3");
    bit_terms(t, "A", a.A, {{4096, "0-20"}, {8192, "21-25"}, {16384, "26-30"}, {32768, "31-35"}, {65536, "36-40"}});
    if (from_bit(a.A, 131072)) t.add("A", "41+");
    person_figures(t, a);
    birth_date(t, a.AN, 0);
    bit_terms(t, "M", a.M, {{1, "1"}, {2, "2"}, {4, "3"}});
    bit_terms(t, "SK", a.SK, {{1, "1"}, {2, "2"}, {4, "3"}});
    t.name("STN", a.STN);
    return t.finish(out);
}

int sire_text(const SireArgs& a, Form form, std::string& out, BirthplaceLookup lookup) {
    Terms t(form);
    t.own_name(a.name, "N", nullptr);
    t.mode(a.T);
    bit_terms(t, "A", a.A,
              {{16, "7"}, {32, "8"}, {64, "9"}, {128, "10"}, {256, "11"}, {512, "12"}, {1024, "13"}, {2048, "14"}});
    if (from_bit(a.A, 4096)) t.add("A", "15+");
    bit_terms(t, "K", a.K, {{1, "1"}, {2, "2"}, {4, "3"}});
    bit_terms(t, "D", a.D, {{1, "1"}, {2, "2"}, {4, "3"}});
    bit_terms(t, "O", a.O, {{1, "1"}, {2, "2"}, {4, "3"}});
    if ((a.C & 255) != 255)
        bit_terms(t, "C", a.C,
                  {{1, "01"}, {2, "02"}, {4, "03"}, {8, "04"}, {16, "05"}, {32, "06"}, {64, "07"}, {128, "08+"}});
    birth_date(t, a.AN, 0);
    t.compare("1", a.rate1);
    t.compare("2", a.rate2);
    t.compare("3", a.rate3);
    t.name("FN", a.FN);
    t.name("MN", a.MN);
    if (!a.S.empty()) {
        if (!searchrows::safe_name(a.S)) {
            t.refuse();
        } else {
            // Codes run 0 to 255: 999 is one no sire holds, so a place the
            // table lacks selects no sire, as it selects no horse.
            int code = lookup ? lookup(a.S) : -1;
            char b[16];
            // Three digits with leading zeros: code 7 becomes "007", a place not found or a null
            // lookup "999".
            std::snprintf(b, sizeof b, "%03d", code < 0 ? 999 : code);
            t.add("S", b);
        }
    }
    return t.finish(out);
}

int stable_text(const StableArgs& a, Form form, std::string& out) {
    Terms t(form);
    t.own_name(a.name, "NK", "NY");
    t.mode(a.T);
    bool mihoku = set(a.P, 1), minami = set(a.P, 2);
    // The forms spell P differently: held text repeats the key with single values, immediate text
    // gives the range 2-3 as one value.
    if (form == Form::held) {
        // The converter reads a repeated key as a list: 3, 2, 3 is both 美浦.
        if (mihoku) t.add("P", "3");
        if (minami) t.add("P", "2");
        if (mihoku || minami) {
            t.add("P", "2");
            t.add("P", "3");
        }
        if (set(a.P, 4)) t.add("P", "1");
        if (set(a.P, 8)) t.add("P", "0");
    } else {
        if (mihoku) t.add("P", "2-3");
        if (minami) t.add("P", "2-3");
        if (mihoku || minami) t.add("P", "2-3");
        if (set(a.P, 4)) t.add("P", "1");
        // exec does not query with this blank: with bit 8 set held_only is true, and the held text
        // with "P=0" is run instead.
        if (set(a.P, 8)) t.add("P", " ");
    }
    bit_terms(t, "A", a.A,
              {{16384, "0-30"},
               {32768, "31-35"},
               {65536, "36-40"},
               {131072, "41-45"},
               {262144, "46-50"},
               {524288, "51-55"},
               {1048576, "56-60"},
               {2097152, "61-65"}});
    if (from_bit(a.A, 4194304)) t.add("A", "66+");
    birth_date(t, a.AN, 8);
    person_figures(t, a);
    return t.finish(out);
}

// Tells exec to run the held form: true as soon as one figure compares with code 1. A figure added
// to the arguments must be listed here too, or its code 1 would go out as immediate text.
bool held_only(const HorseArgs& a) {
    return not_equal({a.HH.code, a.HR.code, a.SH.code, a.SR.code, a.H.code, a.R.code, a.rate1.code, a.rate2.code,
                      a.rate3.code});
}

bool held_only(const JockeyArgs& a) {
    return not_equal({a.wins.code, a.HH.code, a.SH.code, a.H.code, a.rate1.code, a.rate2.code, a.rate3.code});
}

bool held_only(const SireArgs& a) { return not_equal({a.rate1.code, a.rate2.code, a.rate3.code}); }

// Bit 8 of P asks for the held form as well, whatever the figures' codes are.
bool held_only(const StableArgs& a) {
    return set(a.P, 8) ||
           not_equal({a.wins.code, a.HH.code, a.SH.code, a.H.code, a.rate1.code, a.rate2.code, a.rate3.code});
}

}  // namespace entitysearch
