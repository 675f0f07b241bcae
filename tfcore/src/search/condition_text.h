#pragma once
// What a typed text must not hold to go into a condition text as a value.
#include <string>

#include "win/text.h"

namespace searchrows {

// A name goes into the condition text as it stands, where "&" starts a
// term, ":" splits values and a single-byte "|" becomes OR. The walk is by
// CP932 character: the second byte of a double-byte one may be '|'.
inline bool safe_name(const std::string& s) {
    const char* end = s.data() + s.size();
    for (const char* p = s.data(); p < end;) {
        int len = win::char_len(p, end);
        if (len == 1 && (*p == '&' || *p == ':' || *p == '|')) return false;
        p += len;
    }
    return true;
}

}  // namespace searchrows
