/*
 * Keeps one theory record by value and gives access to its code, its name and its items. The
 * constructor copies a given record, so the caller's may be released afterwards. The item getters
 * and additem go through held, which clamps the stored COUNT to the size of ITEMS and so keeps
 * their indexes within the array.
 */
#include "tfcore/KTheory.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "win/text.h"

KTheory::KTheory() : KTheory(nullptr) {}

KTheory::KTheory(_tagTHEORYREC* record) {
    if (record) {
        std::memcpy(&theory, record, sizeof theory);
    } else {
        std::memset(&theory, 0, sizeof theory);
        // A theory made from nothing has code -1, whereas clear leaves it at 0.
        theory.CODE = -1;
    }
}

KTheory::~KTheory() = default;

int KTheory::held() const { return std::clamp<int>(theory.COUNT, 0, theory_max_items); }

int KTheory::getcode() { return theory.CODE; }

std::string KTheory::getname() {
    std::string name(theory.NAME, strnlen(theory.NAME, title_size));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

int KTheory::getitemcount() { return held(); }

int KTheory::getitemno(int i) { return i < 0 || i >= held() ? -1 : theory.ITEMS[i].ITEM; }

int KTheory::getitemvalue(int i) { return i < 0 || i >= held() ? -1 : theory.ITEMS[i].VALUE; }

int KTheory::getitemparam(int i, int k) {
    if (i < 0 || i >= held() || k < 0 || k >= theory_max_params) return -1;
    return theory.ITEMS[i].PARAM[k];
}

void KTheory::setcode(int code) { theory.CODE = code; }

void KTheory::settitle(char* text) {
    // The name field is padded with blanks and has no terminator when full, so it must be read
    // with a length limit as getname does. A null text leaves it blank.
    std::memset(theory.NAME, ' ', title_size);
    if (!text) return;
    std::string_view s(text);
    std::memcpy(theory.NAME, s.data(), win::whole_chars(s, title_size));
}

void KTheory::additem(int no, int value, int param0, int param1) {
    int n = held();
    // A full theory stays as it is and the caller is not told; comparing getitemcount before and
    // after shows it.
    if (n >= theory_max_items) return;
    theory.ITEMS[n] = _tagTHITEM{no, value, {param0, param1, 0}};
    theory.COUNT = n + 1;
}

void KTheory::clear() { std::memset(&theory, 0, sizeof theory); }

void KTheory::print(std::ostream&) {}
