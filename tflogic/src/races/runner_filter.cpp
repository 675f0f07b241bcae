// Race-card runner filters.
#include "tflogic/runner_filter.h"

#include <cstring>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/wildcard.h"
#include "tflogic/code_table.h"
#include "tflogic/comment.h"
#include "tflogic/denma.h"
#include "tflogic/master.h"
#include "tflogic/people.h"
#include "tflogic/race.h"
#include "tflogic/race_search.h"

namespace {

// A condition word of 0, of -1 or with its full mask set puts no limit on the runner. With mask
// 15, the word 15 skips the test while 7 leaves it to be made.
bool any(std::int32_t word, std::int32_t all) { return word == 0 || word == -1 || word == all; }

// One bit of a word and the codes (2 characters, or 1) it accepts.
struct BitCodes {
    std::int32_t bit;
    // A code may stand under several bits; one set bit that lists it is enough.
    std::vector<std::string> codes;
};

// The field is taken as exactly width bytes, so it needs no terminator. Set bits widen the choice:
// word 5 with region_bits accepts "1" (bit 4) or "3" (bit 1). A code listed under no set bit is
// refused.
bool accepts(std::int32_t word, const std::vector<BitCodes>& table, const char* field, size_t width) {
    std::string v(field, width);
    for (const BitCodes& b : table)
        if (word & b.bit)
            for (const std::string& c : b.codes)
                if (v == c) return true;
    return false;
}

// The bits run against the codes: 4 stands for "1" and 1 for "3". Bit 8 takes a blank field, so
// word 12 accepts "1" or blank.
const std::vector<BitCodes>& region_bits() {
    static const std::vector<BitCodes> t = {{4, {"1"}}, {2, {"2"}}, {1, {"3"}}, {8, {" "}}};
    return t;
}
// Here bits and codes rise together, unlike region_bits. No bit takes a blank, so a blank field
// fails once the word limits anything.
const std::vector<BitCodes>& aptitude_bits() {
    static const std::vector<BitCodes> t = {{1, {"1"}}, {2, {"2"}}, {4, {"3"}}};
    return t;
}
// Groups overlap: code "12" passes under bit 2, 4 or 8. Bit 0x80 takes blanks as well as "00".
const std::vector<BitCodes>& mark_bits() {
    static const std::vector<BitCodes> t = {
        {0x80, {"00", "  "}},
        {1, {"01", "07"}},
        {2, {"03", "07", "08", "09", "12", "17", "19", "20", "23", "25", "40", "41", "27"}},
        {4, {"04", "08", "12", "18", "19", "24", "25"}},
        {8, {"05", "09", "10", "11", "40", "12"}},
        {0x10, {"06", "11", "16", "40", "41", "20"}},
        {0x20, {"21", "22", "23", "24", "41", "25"}},
        {0x40, {"26", "27"}},
    };
    return t;
}

// Coats: bits 1 to 0x40 the codes 01 to 07, 0x80 any code above 08.
bool coat_accepts(std::int32_t word, const char* code) {
    std::string c(code, 2);
    // Step k pairs bit 1 << k with code "01" + k, so k = 2 tests bit 4 against "03".
    for (int k = 0; k < 7; ++k) {
        char want[3] = {'0', static_cast<char>('1' + k), 0};
        if ((word & (1 << k)) && c == want) return true;
    }
    // This is a text comparison. A blank code sorts below the digits and is therefore refused.
    return (word & 0x80) && c > "08";
}

// A condition text (at most n bytes, NUL-terminated) against a field
// without its trailing blanks.
std::string text_of(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }
std::string trimmed(const char* p, size_t n) {
    // Leading blanks stay, and a field of blanks becomes empty.
    std::string s(p, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
// The condition holds a place name but the record a code, so the code is translated first. The
// buffer starts empty, so a lookup that writes nothing cannot match the non-empty names the
// callers pass.
bool birthplace_is(const std::string& want, const char* santicd) {
    char name[128] = "";
    get_ccode2val(6, santicd, name, sizeof name);
    return want == name;
}

const _tagRACEDHREC* runner_of(const void* p) { return static_cast<const _tagRACEDHREC*>(p); }

}  // namespace

// All conditions must hold. Those on the runner record are tested first, because the rest need the
// horse's master record to be loaded.
int get_denh_uma2cmd(const void* runner, const _tagDENHUMACOND* c) {
    const _tagRACEDHREC* r = runner_of(runner);
    if (!r || !c) return 0;
    const std::string sire = text_of(c->SIRE, sizeof c->SIRE), dam = text_of(c->DAM, sizeof c->DAM),
                      owner = text_of(c->OWNER, sizeof c->OWNER), birth = text_of(c->BIRTH, sizeof c->BIRTH);
    // With nothing limited the runner passes here, even if the master has no record of the horse.
    if (any(c->REGION, 15) && any(c->MARK, 255) && any(c->COAT, 255) && sire.empty() && dam.empty() &&
        owner.empty() && birth.empty())
        return 1;
    if (!any(c->REGION, 15) && !accepts(c->REGION, region_bits(), r->RTMKMM, 1)) return 0;
    if (!any(c->MARK, 255) && !accepts(c->MARK, mark_bits(), r->UMAKICD, 2)) return 0;
    auto* m = static_cast<_tagZQBUMAREC*>(get_uma2code(r->UMACD));
    // Once some condition is set, a horse that cannot be found fails, even when just REGION or
    // MARK was limited and already matched.
    if (!m) return 0;
    // The chain stops reading fields at the first failure yet still reaches the single release
    // below.
    bool ok = get_rec_size(m) > 0;
    ok = ok && (any(c->COAT, 255) || coat_accepts(c->COAT, m->KEIROCD));
    ok = ok && (sire.empty() || sire == trimmed(m->FNAME, sizeof m->FNAME));
    ok = ok && (dam.empty() || dam == trimmed(m->MNAME, sizeof m->MNAME));
    ok = ok && (owner.empty() || owner == trimmed(m->BANUSI, sizeof m->BANUSI));
    ok = ok && (birth.empty() || birthplace_is(birth, m->SANTICD));
    release_data(m);
    return ok ? 1 : 0;
}

// Goes from runner to horse by UMACD, then from horse to sire by SYUBOCD, and tests the sire's
// record. A failed lookup at either step gives 0.
int get_denmah_sire2cmd(const void* runner, const _tagDENHSIRECOND* c) {
    const _tagRACEDHREC* r = runner_of(runner);
    if (!r || !c) return 0;
    const std::string ssire = text_of(c->SSIRE, sizeof c->SSIRE), sdam = text_of(c->SDAM, sizeof c->SDAM),
                      birth = text_of(c->BIRTH, sizeof c->BIRTH);
    if (any(c->COAT, 255) && any(c->TKYO, 7) && any(c->TOMO, 7) && any(c->TDAT, 7) && ssire.empty() &&
        sdam.empty() && birth.empty())
        return 1;
    auto* m = static_cast<_tagZQBUMAREC*>(get_uma2code(r->UMACD));
    if (!m) return 0;
    // A result without records is still an allocation and has to be released.
    if (get_rec_size(m) == 0) {
        release_data(m);
        return 0;
    }
    // The sire code lies inside the horse record, so this lookup must come before the release.
    auto* s = static_cast<_tagSIREREC*>(get_sire2code(m->SYUBOCD));
    release_data(m);
    if (!s) return 0;
    bool ok = get_rec_size(s) == 1;
    ok = ok && (any(c->COAT, 255) || coat_accepts(c->COAT, s->KEIROCD));
    ok = ok && (any(c->TKYO, 7) || accepts(c->TKYO, aptitude_bits(), s->TKYO, 1));
    ok = ok && (any(c->TOMO, 7) || accepts(c->TOMO, aptitude_bits(), s->TOMO, 1));
    ok = ok && (any(c->TDAT, 7) || accepts(c->TDAT, aptitude_bits(), s->TDAT, 1));
    ok = ok && (ssire.empty() || ssire == trimmed(s->TTBAMEI, sizeof s->TTBAMEI));
    ok = ok && (sdam.empty() || sdam == trimmed(s->THBAMEI, sizeof s->THBAMEI));
    ok = ok && (birth.empty() || birthplace_is(birth, s->SANTICD));
    release_data(s);
    return ok ? 1 : 0;
}

// Expects two words in c: the first is tested against TOUZAI, the second against MINARAI. Both
// must pass.
int get_denmah_jockey2cmd(const void* runner, const std::int32_t* c) {
    const _tagRACEDHREC* r = runner_of(runner);
    if (!r || !c) return 0;
    if (!any(c[0], 15) && !accepts(c[0], region_bits(), r->TOUZAI, 1)) return 0;
    if (!any(c[1], 7) && !accepts(c[1], aptitude_bits(), r->MINARAI, 1)) return 0;
    return 1;
}

int get_denmah_stable2cmd(const void* runner, const std::int32_t* c) {
    const _tagRACEDHREC* r = runner_of(runner);
    if (!r || !c) return 0;
    // This table has no blank code: word 7 passes a blank field untested, while word 3 refuses it.
    static const std::vector<BitCodes> t = {{4, {"1"}}, {2, {"2"}}, {1, {"3"}}};
    return any(c[0], 7) || accepts(c[0], t, r->RTMKMM, 1) ? 1 : 0;
}

// Builds a search command from the runner's codes and the filter, fetches the matching races and
// judges their finishing places.
int get_denmah_race2cmd(const void* runner, int mode, const char* filter, const _tagDENHRACECOND* c) {
    const _tagRACEDHREC* r = runner_of(runner);
    if (!r || !c || mode < 1 || mode > 4 || !filter || !*filter) return 0;
    const std::string horse = "UMACD=" + std::string(r->UMACD, 7) + "&";
    const std::string jockey = "BKISYCD=" + std::string(r->BKISYCD, 5) + "&";
    const std::string stable = "BKYUSCD=" + std::string(r->BKYUSCD, 5) + "&";
    std::string cmd;
    if (mode <= 2) {
        cmd = horse + (c->PARTNER & 1 ? jockey : "");
    } else if (mode == 3) {
        // Mode 3 always names the jockey. PARTNER 6 puts horse and stable before it.
        cmd = std::string(c->PARTNER & 2 ? horse : "") + (c->PARTNER & 4 ? stable : "") + jockey;
    } else {
        cmd = stable + (c->PARTNER & 1 ? jockey : "");
    }
    cmd += filter;
    if (!cmd.empty() && cmd.back() == '&') cmd.pop_back();
    auto* runs = static_cast<_tagRACERHREC*>(get_race22cmd(cmd.c_str()));
    int n = get_rec_size(runs);
    // No races found means 0, even for TEST 0. It also keeps n from being zero in the division
    // below.
    if (!runs || n == 0) {
        release_data(runs);
        return 0;
    }
    int top = 0, wins = 0;
    const int within = c->TEST == 1 ? c->N1 : c->N2;
    for (int i = 0; i < n; ++i) {
        // A place that reads as 0 counts neither as placed nor as a win.
        int place = mui(runs[i].CYAKJUN, 2);
        if (place > 0 && place <= within) ++top;
        if (place == 1) ++wins;
    }
    release_data(runs);
    auto compare = [&](long long v) {
        switch (c->COMPARE) {
            case 1: return v >= c->THRESHOLD;
            case 2: return v <= c->THRESHOLD;
            case 3: return v > c->THRESHOLD;
            case 4: return v < c->THRESHOLD;
            default: return false;
        }
    };
    switch (c->TEST) {
        case 0: return 1;
        case 1: return top > 0 ? 1 : 0;
        // The share is in thousandths, rounded down: 3 of 8 races gives 375, 1 of 3 gives 333. The
        // wide type keeps the product from overflowing.
        case 2: return compare(static_cast<long long>(top) * 1000 / n) ? 1 : 0;
        case 3: return compare(wins) ? 1 : 0;
        default: return 0;
    }
}

// Returns 1 as soon as one word matches one of the two comments; absent or blank comments are
// passed over.
int is_str2comment(const void* comments1, const void* comments2, const char* words, int mode) {
    std::vector<std::string> texts;
    for (const void* a : {comments1, comments2}) {
        auto* rec = static_cast<const _tagCOMMENTREC*>(a);
        if (!rec || get_rec_size(rec) == 0) continue;
        std::string t = trimmed(rec->COMMENT, sizeof rec->COMMENT);
        if (!t.empty()) texts.push_back(t);
    }
    if (texts.empty() || !words) return 0;
    // Words of any length, split at single-byte blanks.
    std::string copy = words;
    // Words are parted by blanks, so half the length plus one is room enough: "a b c" has 5
    // characters and 3 words, and 5 / 2 + 1 = 3.
    std::vector<char*> list(copy.size() / 2 + 1);
    list.resize(static_cast<size_t>(split_comment_words(copy.data(), list.data())));
    for (char* w : list)
        for (const std::string& t : texts)
            if (mode == 0 ? match_comment_words(t.c_str(), 1, &w) : strcmpw(w, t.c_str())) return 1;
    return 0;
}
