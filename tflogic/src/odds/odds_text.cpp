// Numbers and odds as the odds files and odds columns write them.
#include "odds_text.h"

namespace tflogic_detail {

namespace {

// Digits from p[i] to p[n - 1] onto v; false when another byte stands there.
bool digits(const char* p, int i, int n, long long& v) {
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    return true;
}

int skip_blanks(const char* p, int n) {
    int i = 0;
    while (i < n && p[i] == ' ') ++i;
    return i;
}

}  // namespace

int entry_number(const char* p, int n) {
    int i = skip_blanks(p, n);
    long long v = 0;
    if (i == n || !digits(p, i, n, v)) return -1;
    return static_cast<int>(v);
}

long long odds_text_tenths(const char* p, int n) {
    if (n > 16) return -1;
    int i = skip_blanks(p, n);
    int point = i;
    while (point < n && p[point] != '.') ++point;
    long long v = 0;
    if (point == i || !digits(p, i, point, v)) return -1;
    if (point == n) return v * 10;
    // One digit of tenths closes the text.
    if (point + 2 != n || p[point + 1] < '0' || p[point + 1] > '9') return -1;
    return v * 10 + (p[point + 1] - '0');
}

}  // namespace tflogic_detail
