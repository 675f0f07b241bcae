/*
 * Turns stable records into texts. A list row reads its record on request and gives blanks or -1
 * without one. The full entity is filled by setmember, from a row's record or from a lookup by
 * code, and searchrace then uses the code kept in text[1].
 */
#include "tfcore/KStable.h"

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/uma.h"

using kentity::field;
using kentity::trimmed;

KStableList::~KStableList() = default;

std::string KStableList::getname() { return record ? trimmed(record->KYUSYA, 32) : std::string(); }

int KStableList::getshozoku() {
    if (!record) return -1;
    // A blank gives 0, which keeps a record without a value apart from a missing record at -1.
    return record->RTMKMM[0] == ' ' ? 0 : record->RTMKMM[0] - '0';
}

std::string KStableList::getshozokustring() {
    if (!record) return "";
    switch (getshozoku()) {
    case 1: return "栗東";
    case 2: return "美浦南";
    case 3: return "美浦北";
    default: return "";
    }
}

std::string KStableList::getcode() { return record ? std::string(record->BKYUSCD, 5) : std::string(); }

KStable::KStable(ZOrivuDI* context, KStableList& row) : KEntity(context, 4) {
    // setmember dereferences its argument untested, so an empty row has to stop here.
    if (row.record) setmember(row.record);
}

KStable::KStable(ZOrivuDI* context, std::string& code) : KEntity(context, 4) {
    kentity::fetch_one<_tagSTABLEREC>(context, code, 5, get_stable2code,
                                [this](const _tagSTABLEREC* r) { setmember(r); });
}

KStable::~KStable() = default;

int KStable::searchrace(int mode, int n) {
    return loadperiod(get_stable_race2code, text[1], 5, mode, n);
}

void KStable::tally() {
    totals.calctotal(runs, false);
    totals.calctotalrote(runs, rote);
}

std::string KStable::checkcode() { return text[1]; }

void KStable::setmember(const _tagSTABLEREC* rec) {
    const _tagSTABLEREC& r = *rec;
    kentity::PersonTexts p(r);
    text[0] = trimmed(r.KANA, 48);
    text[1].assign(r.BKYUSCD, 5);
    text[2] = trimmed(r.KYUSYA, 32);
    text[3] = p.age;
    text[4] = KUtil::getstableplace(static_cast<unsigned char>(r.RTMKMM[0]), field(r.KYSYOZOK), true);
    text[5] = p.birthday;
    // Slots go by position: prizes 6 to 9, counts 10 to 13, ratios 14 to 19; an inserted text
    // would shift the later ones.
    for (int i = 0; i < 4; ++i) text[6 + i] = p.prize[i];
    text[10] = p.yearcount[0];
    text[11] = p.yearcount[1];
    text[12] = p.careercount[0];
    text[13] = p.careercount[1];
    for (int i = 0; i < 6; ++i) text[14 + i] = p.ratio[i];
    text[20] = p.firstyear;
    check = is_code2checkhj(text[1].c_str(), 4) != 0;
    update = kentity::update_text(KUtil::getnum(field(r.MKDATE), 8));
}
