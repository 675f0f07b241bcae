/*
 * Turns jockey records into text for a list row and for a full profile. KJockeyList reads the
 * record at each call, while KJockey copies it into numbered text slots at construction and
 * fetches runs on request through the period search of KEntity. The two word some fields
 * differently, so a change to the text of one does not reach the other.
 */
#include "tfcore/KJockey.h"

#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/checklist.h"
#include "tflogic/uma.h"

using kentity::field;
using kentity::trimmed;

namespace {

// Compares exactly five characters, as the field need not end in a zero byte. A stable code of all
// zeros marks a jockey without a stable.
bool freelance(const _tagJOCKEYREC& r) { return std::memcmp(r.BKKYUSCD, "00000", 5) == 0; }

}  // namespace

KJockeyList::~KJockeyList() = default;

KJockeyList& KJockeyList::operator=(const KJockeyList& other) {
    KPersonRow::operator=(other);
    return *this;
}

std::string KJockeyList::getname() { return record ? trimmed(record->KISYU, 32) : std::string(); }

// -1 means no record and 0 a blank field, so the two stay distinct; getshozokustring turns both
// into an empty text.
int KJockeyList::getshozoku() {
    if (!record) return -1;
    return record->TOUZAI[0] == ' ' ? 0 : record->TOUZAI[0] - '0';
}

std::string KJockeyList::getshozokustring() {
    if (!record) return "";
    switch (getshozoku()) {
    case 1: return "栗東";
    case 2: return "美浦";
    case 3: return "招待";
    default: return "";
    }
}

// Any nonblank grade gives the same short mark; only the profile tells grades 1 to 3 apart.
std::string KJockeyList::getminarai() {
    if (!record) return "";
    return record->MINARAI[0] == ' ' ? std::string() : std::string("(見)");
}

std::string KJockeyList::getcode() { return record ? std::string(record->BKISYCD, 5) : std::string(); }

std::string KJockeyList::getstable_s() {
    if (!record) return "";
    return freelance(*record) ? std::string("フリー") : trimmed(record->BKYUSYA, 8);
}

std::string KJockeyList::getstable_l() {
    if (!record) return "";
    return freelance(*record) ? std::string("フリー") : trimmed(record->KYUSYA, 32);
}

std::string KJockeyList::getqualify() {
    if (!record) return "";
    switch (record->SHIKAKU[0]) {
    case '0': return "なし";
    case '1': return "平障";
    case '2': return "平地";
    case '3': return "障害";
    default: return "????";
    }
}

KJockey::KJockey(ZOrivuDI* context, KJockeyList& row) : KEntity(context, 2) {
    if (row.record) setmember(row.record);
}

KJockey::KJockey(ZOrivuDI* context, std::string& code) : KEntity(context, 2) {
    kentity::fetch_one<_tagJOCKEYREC>(context, code, 5, get_jockey2code,
                                [this](const _tagJOCKEYREC* r) { setmember(r); });
}

KJockey::~KJockey() = default;

// Mode 2 reads n as a year, any other mode as months back from today. The code in text[2] must
// have five characters, or the list is emptied and 0 returned.
int KJockey::searchrace(int mode, int n) {
    return loadperiod(get_jockey_race2code, text[2], 5, mode, n);
}

// The jockey's totals also fill the previous-jockey table.
void KJockey::tally() { totals.calctotal(runs, true); }

std::string KJockey::checkcode() { return text[2]; }

void KJockey::setmember(const _tagJOCKEYREC* rec) {
    const _tagJOCKEYREC& r = *rec;
    static const char* const qualify[4] = {"資格なし", "平・障", "平地", "障害"};
    char q = r.SHIKAKU[0];
    // The range test comes before the index, so a blank or unknown character gives an empty text.
    // This table starts at '0'; the two below start at '1', so there '1' picks entry 0.
    text[0] = q >= '0' && q <= '3' ? qualify[q - '0'] : "";
    text[1] = trimmed(r.KANA, 48);
    text[2].assign(r.BKISYCD, 5);
    text[3] = trimmed(r.KISYU, 32);
    kentity::PersonTexts p(r);
    text[4] = p.age;
    static const char* const touzai[3] = {"西", "東", "招"};
    char t = r.TOUZAI[0];
    text[5] = t >= '1' && t <= '3' ? touzai[t - '1'] : "";
    text[6].assign(r.BKKYUSCD, 5);
    text[7] = freelance(r) ? std::string("フリー") : trimmed(r.KYUSYA, 32);
    text[8] = p.birthday;
    static const char* const minarai[3] = {"見習1kg減", "見習2kg減", "見習3kg減"};
    char m = r.MINARAI[0];
    text[9] = m >= '1' && m <= '3' ? minarai[m - '1'] : "";
    // Prizes take slots 10 to 13, and the ratios further down 18 to 23; the loop bounds keep them
    // clear of the slots between.
    for (int i = 0; i < 4; ++i) text[10 + i] = p.prize[i];
    text[14] = p.yearcount[0];
    text[15] = p.yearcount[1];
    text[16] = p.careercount[0];
    text[17] = p.careercount[1];
    for (int i = 0; i < 6; ++i) text[18 + i] = p.ratio[i];
    text[24] = p.firstyear;
    text[25] = freelance(r) ? std::string() : kentity::stable_place(r.RTMKMM[0], r.KYSYOZOK);
    // Uses the code stored in text[2] above, so it must come after that assignment.
    check = is_code2checkhj(text[2].c_str(), 2) != 0;
    update = kentity::update_text(KUtil::getnum(field(r.MKDATE), 8));
}
