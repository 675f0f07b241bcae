/*
 * Holds the places that race on one day, three at most, with their codes and optional race names.
 * One constructor parses a record the caller supplies; the other searches one of two day lists and
 * sends the matching row through the same parser, without names. Filled blocks are packed to the
 * front of the arrays, and the place count bounds what the indexed getters return: an index
 * outside it gives an empty string.
 */
#include "tfcore/KMainraceList.h"

#include <cstring>

#include "tfbase/records.h"
#include "tfcore/KUtil.h"
#include "tflogic/calendar.h"
#include "tflogic/denma.h"
#include "title.h"
#include "win/text.h"

namespace {

constexpr int kRecordSize = 161;
constexpr int kBlockSize = 51;

}  // namespace

std::string tfcore_detail::fit(const std::string& s, std::size_t n) {
    std::string t = s.substr(0, win::whole_chars(s, n));
    t.resize(n, ' ');
    return t;
}

KMainraceList::KMainraceList(ZOrivuDI* context, _tagRACELISTREC* rec, bool withoutnames)
    : KList(context), date(0), placecount(0) {
    setmember(rec, withoutnames);
}

KMainraceList::KMainraceList(ZOrivuDI* context, int day, int kind) : KList(context), date(0), placecount(0) {
    setmember2(day, kind);
}

KMainraceList::~KMainraceList() = default;

int KMainraceList::getdate() { return date; }

int KMainraceList::getplacecount() { return placecount; }

std::string KMainraceList::at(const std::string (&texts)[3], int index) {
    return index >= 0 && index < getplacecount() && index < 3 ? texts[index] : "";
}

std::string KMainraceList::getplace(int index) { return at(place, index); }
std::string KMainraceList::getname(int index) { return at(name, index); }
std::string KMainraceList::getcode(int index) { return at(code, index); }
std::string KMainraceList::getoldcode(int index) { return at(oldcode, index); }

void KMainraceList::print(std::ostream&) {}

void KMainraceList::setmember(_tagRACELISTREC* rec, bool withoutnames) {
    auto* r = reinterpret_cast<unsigned char*>(rec);
    date = KUtil::getnum(r, 8);
    // Resetting the count is enough to drop earlier places, since at() reads nothing beyond it.
    placecount = 0;
    for (int b = 0; b < 3; ++b) {
        // Blocks start at 8, 59 and 110, so the third ends at 161, the record size.
        unsigned char* block = r + 8 + b * kBlockSize;
        if (block[0] == 0) continue;
        // Empty blocks leave no gap: with blocks 0 and 2 filled, the places get indexes 0 and 1.
        int k = placecount;
        place[k] = KUtil::getplace(block, false);
        name[k].clear();
        if (!withoutnames) {
            std::string title = KUtil::getracename(r, 0, block + 14, 30, true, nullptr);
            if (!title.empty()) {
                std::string cls, grade;
                KUtil::setclass(cls, grade, block[44], block[45], block + 46, 5, false);
                name[k] = tfcore_detail::ten_bytes(title) + cls + grade;
            }
        }
        code[k].assign(reinterpret_cast<char*>(block), 10);
        // The old code is bytes 0-5 and 10-13, so bytes 6-9 of the block are left out.
        oldcode[k].assign(reinterpret_cast<char*>(block), 6);
        oldcode[k].append(reinterpret_cast<char*>(block) + 10, 4);
        placecount = k + 1;
    }
}

void KMainraceList::setmember2(int day, int kind) {
    placecount = 0;
    // Without a race day the list still reports the date asked for.
    date = day;
    std::string text = KUtil::getnumstr(day);
    void* rows = kind ? get_racelist2date_ex(text.c_str()) : get_denmalist2date_ex(text.c_str());
    if (!rows) return;
    // The row lies inside rows, which is released before parsing, so it is copied out first. The
    // first row with the day wins.
    unsigned char found[kRecordSize];
    bool have = false;
    auto* recs = static_cast<unsigned char*>(rows);
    for (int i = 0, n = get_rec_size(rows); i < n && !have; ++i) {
        unsigned char* rec = recs + i * kRecordSize;
        if (KUtil::getnum(rec, 8) == day) {
            std::memcpy(found, rec, kRecordSize);
            have = true;
        }
    }
    release_data(rows);
    if (have) setmember(reinterpret_cast<_tagRACELISTREC*>(found), true);
}
