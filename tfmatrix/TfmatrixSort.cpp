// Sorting: the sort index is rearranged, the cells never move.
#include <climits>
#include <cstdint>

#include "tfmatrix.h"
#include "win/text.h"

namespace {

// Code of the character at p: a double-byte character counts as one, its
// lead byte high.
unsigned CharCode(const char* p, const char* end, int& len) {
    len = win::char_len(p, end);
    auto b0 = static_cast<unsigned char>(p[0]);
    if (len == 1) return b0;
    return (static_cast<unsigned>(b0) << 8) | static_cast<unsigned char>(p[1]);
}

// Multibyte comparison of two CP932 texts; a prefix sorts first.
int MbCompare(std::string_view a, std::string_view b) {
    const char *pa = a.data(), *ea = pa + a.size();
    const char *pb = b.data(), *eb = pb + b.size();
    while (pa < ea && pb < eb) {
        int la = 0, lb = 0;
        unsigned ca = CharCode(pa, ea, la), cb = CharCode(pb, eb, lb);
        if (ca != cb) return ca < cb ? -1 : 1;
        pa += la;
        pb += lb;
    }
    if (pa < ea) return 1;
    if (pb < eb) return -1;
    return 0;
}

// A text read as a whole number the way the C library's text-to-long
// conversion reads it: blanks, a sign, digits up to the first other
// character; 0 when there is none.
std::int64_t ToNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int d = s[i] - '0';
        if (v > (INT64_MAX - d) / 10) return neg ? INT64_MIN : INT64_MAX;
        v = v * 10 + d;
    }
    return neg ? -v : v;
}

bool IsNumberType(int type) { return (type / 2) % 2 == 1; }
bool IsDataType(int type) { return type >= 4; }
bool IsDescending(int type) { return type % 2 == 1; }

}  // namespace

int CTfmatrix::StrCmpI(std::string_view a, std::string_view b) {
    std::int64_t x = ToNumber(a), y = ToNumber(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int CTfmatrix::Sort(int col, int kind) {
    if (m_rowCount < 3 || col < 0 || col >= m_colCount || kind < 0 || kind > 3) return 0;
    if (m_virtual) qSortCacheStart();
    if (m_sortDir == 0 || col != m_sortCol) {
        qSort(col, 1, m_rowCount - 1, kind * 2);
        m_sortCol = col;
        m_sortDir = 1;
    } else if (m_sortDir == 1) {
        qSort(col, 1, m_rowCount - 1, kind * 2 + 1);
        m_sortDir = 2;
    } else {
        UnSort();
    }
    if (m_virtual) qSortCacheEnd();
    SetScrollVal(true);
    return 1;
}

void CTfmatrix::UnSort() {
    for (std::size_t i = 0; i < m_sortIndex.size(); ++i) m_sortIndex[i] = static_cast<std::int32_t>(i);
    m_sortDir = 0;
    invalidate(true);
    SetScrollVal(false);
}

void CTfmatrix::qSortCacheStart() {
    m_cacheText.assign(static_cast<std::size_t>(m_rowCount), std::string());
    m_cacheFlag.assign(static_cast<std::size_t>(m_rowCount), 0);
}

void CTfmatrix::qSortCacheEnd() {
    m_cacheText.clear();
    m_cacheText.shrink_to_fit();
    m_cacheFlag.clear();
    m_cacheFlag.shrink_to_fit();
}

const std::string& CTfmatrix::qSortGetCachedData(int type, int row, int col) {
    auto r = static_cast<std::size_t>(row);
    if (!m_cacheFlag[r]) {
        CTfmCellData cell;
        RequestCell(row, col, cell);
        m_cacheText[r] = IsDataType(type) ? std::move(cell.data) : std::move(cell.caption);
        m_cacheFlag[r] = 1;
    }
    return m_cacheText[r];
}

void CTfmatrix::qSort(int col, int first, int last, int type) {
    // Keys are read in place (the stored cell or the cache), never copied
    // for a comparison; rows stay where they are while the index moves.
    auto key = [&](int pos) -> const std::string& {
        int row = m_sortIndex[static_cast<std::size_t>(pos)];
        if (m_virtual) return qSortGetCachedData(type, row, col);
        const CTfmCellData& c = m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
        return IsDataType(type) ? c.data : c.caption;
    };
    auto compare = [&](const std::string& a, const std::string& b) {
        return IsNumberType(type) ? StrCmpI(a, b) : MbCompare(a, b);
    };
    auto before = [&](const std::string& a, const std::string& b) {
        int c = compare(a, b);
        return IsDescending(type) ? c > 0 : c < 0;
    };
    // The smaller part recurses, the larger one loops: the stack stays
    // logarithmic whatever the keys, and the order is the same.
    while (first < last) {
        const std::string pivot = key((first + last) / 2);
        int i = first, j = last;
        for (;;) {
            while (before(key(i), pivot)) ++i;
            while (before(pivot, key(j))) --j;
            if (i >= j) break;
            std::swap(m_sortIndex[static_cast<std::size_t>(i)], m_sortIndex[static_cast<std::size_t>(j)]);
            --j;
            ++i;
        }
        int lf = first, ll = i - 1, rf = j + 1, rl = last;
        if (ll - lf < rl - rf) {
            if (lf < ll) qSort(col, lf, ll, type);
            first = rf;
            last = rl;
        } else {
            if (rf < rl) qSort(col, rf, rl, type);
            first = lf;
            last = ll;
        }
    }
}
