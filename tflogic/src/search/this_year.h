#pragma once
// A master row's figures of this year hold only when the row was made this
// year; older rows read them as zero.
#include <cstdio>
#include <cstring>

#include "win/clock.h"

namespace tflogic_detail {

inline bool this_year(const char* mkdate) {
    char y[16];
    std::snprintf(y, sizeof y, "%04d", win::local_time().year);
    return std::memcmp(y, mkdate, 4) == 0;
}

template <class Rec>
void clear_old_year(char* rec) {
    auto* r = reinterpret_cast<Rec*>(rec);
    if (this_year(r->MKDATE)) return;
    std::memset(r->HONSHOU, '0', sizeof r->HONSHOU);
    std::memset(r->HHONSHOU, '0', sizeof r->HHONSHOU);
    std::memset(r->TOTAL, '0', sizeof r->TOTAL);
    std::memset(r->HTOTAL, '0', sizeof r->HTOTAL);
}

}  // namespace tflogic_detail
