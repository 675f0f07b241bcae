/*
 * Turns horse records into text and numbers, both for a list row and for a full profile.
 * KHorseList reads its record at each call and caches only the career ratios. KHorse copies its
 * record into the numbered text slots when constructed, and also builds the pedigree and reads the
 * check mark. Runs come later through searchrace, and loadcomments must follow it because it
 * writes into the runs already loaded.
 */
#include "tfcore/KHorse.h"

#include <cstdio>
#include <map>
#include <new>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfcore/KBlood.h"
#include "tfcore/KRaceHorse.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/comment.h"
#include "tflogic/uma.h"

using kentity::field;
using kentity::trimmed;

namespace {

// Wins, seconds, thirds, unplaced summed over the six result groups.
kentity::Places career(const _tagZQBUMAREC& r) {
    // Groups lie 8 bytes apart, room for four counts of two characters, so g = 5 starts at byte
    // 40. The counts are added across groups before a ratio is taken; averaging six percentages
    // would give a different result.
    kentity::Places p;
    for (int g = 0; g < 6; ++g) p = p + kentity::Places::read(r.SRTOTAL + 8 * g, 2);
    return p;
}

std::string yen(const char* f) { return KUtil::getyen(field(f), 10, 1); }

// The stable's location in brackets, empty when there is none.
std::string location(const _tagZQBUMAREC& r) { return kentity::stable_place(r.RTMKMM[0], r.KYSYOZOK); }

}  // namespace

KHorseList::~KHorseList() = default;

// The cached ratios belong to the record held before, so they are dropped with it. Without this a
// reassigned row would show its new name beside the old horse's percentages. Self-assignment keeps
// the cache, as the record does not change.
KHorseList& KHorseList::operator=(const KHorseList& other) {
    if (this == &other) return *this;
    KRecordRow::operator=(other);
    ready_ = false;
    return *this;
}

// Opens a getter: a row without a record returns the given default, otherwise r names the record.
// Some getters only need the null test, hence maybe_unused.
#define REC(default_value) \
    if (!record) return default_value; \
    [[maybe_unused]] const _tagZQBUMAREC& r = *record

std::string KHorseList::getname() { REC(""); return trimmed(r.KBAMEI, 30); }
// -1 means no record and 0 a blank field; otherwise the digit itself is the value.
int KHorseList::getseibetu() { REC(-1); return r.SEIBET[0] == ' ' ? 0 : r.SEIBET[0] - '0'; }
std::string KHorseList::getseibetustring() { REC(""); return KUtil::getseibetu(static_cast<unsigned char>(r.SEIBET[0])); }
int KHorseList::getage() { REC(-1); return KUtil::getnum(field(r.NENREI), 2); }
std::string KHorseList::getcode() { REC(""); return std::string(r.UMACD, 7); }
std::string KHorseList::getcolor() { REC(""); return KUtil::getcolor(field(r.KEIROCD)); }
std::string KHorseList::getumakigou() { REC(""); return KUtil::getmark(field(r.UMAKICD)); }
std::string KHorseList::getfather() { REC(""); return trimmed(r.FNAME, 34); }
std::string KHorseList::getmother() { REC(""); return trimmed(r.MNAME, 34); }
std::string KHorseList::getmothers_father() { REC(""); return trimmed(r.MFNAME, 34); }
std::string KHorseList::getmothers_mother() { REC(""); return trimmed(r.MMNAME, 34); }
std::string KHorseList::getstable() { REC(""); return location(r) + trimmed(r.BKYUSYA, 8); }
std::string KHorseList::getowner() { REC(""); return trimmed(r.BBANUSI, 20); }
std::string KHorseList::getseisansya() { REC(""); return trimmed(r.BSEISAN, 20); }
std::string KHorseList::getsanchi() { REC(""); return KUtil::getbornplace(field(r.SANTICD)); }
std::string KHorseList::getaplize() { REC(""); return yen(r.SSYOKIN); }
int KHorseList::getaplizenum() { REC(0); return KUtil::getnum(field(r.SSYOKIN), 6); }
std::string KHorseList::getaddplize() { REC(""); return yen(r.HUKASYO); }
std::string KHorseList::getbirthday() { REC(""); return KUtil::getdate(field(r.SEINEN)); }
std::string KHorseList::getrplize() { REC(""); return yen(r.SYOKIN); }
int KHorseList::getrplizenum() { REC(0); return KUtil::getnum(field(r.SYOKIN), 6); }
std::string KHorseList::getsrplize() { REC(""); return yen(r.HSYOKIN); }
int KHorseList::getsrplizenum() { REC(0); return KUtil::getnum(field(r.HSYOKIN), 6); }
std::string KHorseList::getsaplize() { REC(""); return yen(r.HSSYOKIN); }
int KHorseList::getsaplizenum() { REC(0); return KUtil::getnum(field(r.HSSYOKIN), 6); }
int KHorseList::getaddplizenum() { REC(0); return KUtil::getnum(field(r.HUKASYO), 6); }
std::string KHorseList::getskill_ho() { REC(""); return KUtil::getskill(static_cast<unsigned char>(r.OMOKOU[0])); }
std::string KHorseList::getskill_hd() { REC(""); return KUtil::getskill(static_cast<unsigned char>(r.DAKOU[0])); }
std::string KHorseList::getskill_so() { REC(""); return KUtil::getskill(static_cast<unsigned char>(r.HOMOKOU[0])); }
std::string KHorseList::getskill_sd() { REC(""); return KUtil::getskill(static_cast<unsigned char>(r.HDKOU[0])); }

// Fills the cache for all five career getters at once; the others call it for that effect and then
// read their own member. Places 3-2-1-4 sum to 10, so win2_ is 500, shown as 50.0, and win3_ is
// 600, shown as 60.0.
std::string KHorseList::getwin2p() {
    REC("");
    if (!ready_) {
        kentity::Places c = career(r);
        win2_ = kentity::tenths(c.n[0] + c.n[1], c.sum());
        win3_ = kentity::tenths(c.n[0] + c.n[1] + c.n[2], c.sum());
        win2text_ = kentity::tenths_text(win2_);
        win3text_ = kentity::tenths_text(win3_);
        countstext_ = kentity::places_text("%3d-%3d-%3d-%3d/%4d", c);
        ready_ = true;
    }
    return win2text_;
}
// The null test has to stand here too: getwin2p returns early without a record, and win2_ would
// then be read without having been computed.
int KHorseList::getwin2pnum() { REC(0); getwin2p(); return win2_; }
std::string KHorseList::getwin3p() { REC(""); getwin2p(); return win3text_; }
int KHorseList::getwin3pnum() { REC(0); getwin2p(); return win3_; }
std::string KHorseList::getchakudosu() { REC(""); getwin2p(); return countstext_; }
void KHorseList::print(std::ostream&) {}
int KHorseList::getupdate() { REC(0); return KUtil::getnum(field(r.MKDATE), 8); }

#undef REC

// A row without a record leaves every text empty, so notfound() returns false, its answer for no
// horse held.
KHorse::KHorse(ZOrivuDI* context, KHorseList& row) : KEntity(context, 1) {
    if (row.record) setmember(row.record);
}

KHorse::KHorse(ZOrivuDI* context, std::string& code) : KEntity(context, 1) {
    kentity::fetch_one<_tagZQBUMAREC>(context, code, 7, get_uma2code, [this](const _tagZQBUMAREC* r) { setmember(r); });
}

// The pedigree is owned here and was made in setmember; deleting it is a no-op when it is null.
KHorse::~KHorse() {
    KHorse::deletevector();
    delete blood;
}

// Earlier runs are deleted before the code is tested, so a profile without a horse ends with an
// empty list and returns 0. Otherwise the result is the number of runs, or -1 when the fetch gave
// no record set.
int KHorse::searchrace() {
    deletevector();
    if (text[0].size() != 7) return 0;
    return loadruns(get_uma_race2code(text[0].c_str()));
}

// Reads both kinds of comment for the horse into maps keyed by the 12-character race code, then
// matches them to the loaded runs. Kind 0 becomes rcomment and kind 1 rmemo. Returns how many runs
// have at least one of the two, so a run with both counts once.
int KHorse::loadcomments() {
    std::map<std::string, std::string> texts[2];
    if (text[0].size() == 7) {
        for (int kind = 0; kind < 2; ++kind) {
            void* rows = get_comment2hcode(text[0].c_str(), kind);
            const auto* recs = static_cast<const _tagCOMMENTREC*>(rows);
            // A null result counts as no rows, so one kind failing does not keep the other from
            // loading.
            for (int i = 0, n = rows ? get_rec_size(rows) : 0; i < n; ++i)
                texts[kind][std::string(recs[i].RACECD, 12)] = trimmed(recs[i].COMMENT, sizeof recs[i].COMMENT);
            release_data(rows);
        }
    }
    int with = 0;
    for (KRaceHorse* h : runs) {
        if (!h) continue;
        auto c = texts[0].find(h->racecode), m = texts[1].find(h->racecode);
        // A run without an entry is set to empty, not skipped, so a repeated call also removes
        // texts that have since been deleted.
        h->rcomment = c == texts[0].end() ? std::string() : c->second;
        h->rmemo = m == texts[1].end() ? std::string() : m->second;
        // Set even when both texts are empty: it says the lookup was done, not that something was
        // found.
        h->commentloaded = true;
        if (!h->rcomment.empty() || !h->rmemo.empty()) ++with;
    }
    return with;
}

// Named for what its callers test: true when a horse is held.
bool KHorse::notfound() { return !text[0].empty(); }

// The object stays owned by the horse, and is null when no record was loaded or its allocation
// failed.
KBlood* KHorse::pedigree() { return blood; }

std::string KHorse::checkcode() { return text[0]; }

// Meant to run once per object, from a constructor: a second call would overwrite blood and leak
// the earlier pedigree. Callers read the texts by slot number, so a slot must keep its meaning.
void KHorse::setmember(const _tagZQBUMAREC* rec) {
    const _tagZQBUMAREC& r = *rec;
    text[0].assign(r.UMACD, 7);
    text[1] = trimmed(r.KBAMEI, 30);
    text[2] = KUtil::getseibetu(static_cast<unsigned char>(r.SEIBET[0]));
    text[3] = KUtil::getage(KUtil::getnum(field(r.NENREI), 2)) + "歳";
    text[4].assign(r.BKYUSCD, 5);
    text[5] = trimmed(r.KYUSYA, 32);
    text[6] = KUtil::getdate(field(r.SEINEN)) + "生";
    text[7] = trimmed(r.BANUSI, 40);
    text[8] = KUtil::getcolor(field(r.KEIROCD));
    text[9] = KUtil::getblood(field(r.BKESYCD));
    text[10] = KUtil::getmark(field(r.UMAKICD));
    text[11] = trimmed(r.SEISAN, 40);
    text[12] = KUtil::getbornplace(field(r.SANTICD));
    text[13].assign(r.SYUBOCD, 7);
    text[14] = trimmed(r.FNAME, 34);
    text[15] = trimmed(r.MNAME, 34);
    text[16] = trimmed(r.MFNAME, 34);
    text[17] = trimmed(r.MMNAME, 34);
    text[18] = yen(r.SYOKIN);
    text[19] = yen(r.SSYOKIN);
    text[20] = yen(r.HUKASYO);
    text[21] = yen(r.HSYOKIN);
    text[22] = yen(r.HSSYOKIN);
    kentity::Places c = career(r);
    // Writes three slots, 23 to 25, which is why the next one is 26.
    kentity::profile_ratios(c, text + 23);
    text[26] = kentity::places_text("%2d-%2d-%2d-%2d/%3d", c);
    text[27] = trimmed(r.BBANUSI, 20);
    text[28] = trimmed(r.BSEISAN, 20);
    text[29] = location(r);
    // Shown after the sire's name: nothing without an aptitude.
    const std::string distance = KUtil::getdistprop(static_cast<unsigned char>(r.TKYO[0]));
    text[30] = distance.empty() ? distance : "(" + distance + ")";
    text[31] = KUtil::getskill(static_cast<unsigned char>(r.OMOKOU[0]));
    text[32] = KUtil::getskill(static_cast<unsigned char>(r.DAKOU[0]));
    text[33] = KUtil::getskill(static_cast<unsigned char>(r.HOMOKOU[0]));
    text[34] = KUtil::getskill(static_cast<unsigned char>(r.HDKOU[0]));
    text[35].assign(r.MCODE, 7);
    // Needs text[0] already set. The KBlood constructor clears the context's error and may put
    // 1002 there, so after a horse has loaded well the error state can still speak of its
    // pedigree.
    blood = new (std::nothrow) KBlood(getdb(), text[0]);
    check = is_code2checkhj(text[0].c_str(), 1) != 0;
    update = kentity::update_text(KUtil::getnum(field(r.MKDATE), 8));
}
