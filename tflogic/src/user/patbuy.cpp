// The outside betting program's bet files, read byte for byte: never past
// what the file holds, never more than its 50 entries.
#include "tflogic/patbuy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/ticket.h"
#include "tflogic/userfile.h"
#include "userdata.h"

using namespace tflogic_detail;

namespace {

// Reads two kinds of bet file into record blocks: the folder's list of 26-byte entries, sorted,
// and a single batch. A batch comes either as ready 19-byte lines, copied as they stand, or as
// 54-byte entries that are first expanded into lines. Both end as one record of digit text: a
// 24-byte head with the line count, the lines, then the trailer. conv_buy_pat2kv takes that record
// and makes one ticket from the line at a given index. A missing file gives a block of zero
// records, while null means failure.
constexpr int entry_max = 50;
constexpr int trailer_at = 24 + patbuy_max_lines * patbuy_line_size;

int num2(const char* p) { return mui(p, 2); }

// Writes lines one after another into a record it does not own. next_entry must be called before
// add, since each line copies fields from the current entry.
class Lines {
public:
    Lines(char* rec, const char* entry) : rec_(rec), e_(entry) {}
    void add(int first, int second, int third = 0) {
        // Lines past the record's room are dropped uncounted, so count() matches what was written
        // and the trailer behind the lines is not overwritten.
        if (n_ >= patbuy_max_lines) return;
        char* l = rec_ + 24 + n_ * patbuy_line_size;
        char nums[32];
        std::snprintf(nums, sizeof nums, "%02d%02d", first, second);
        std::memcpy(l, e_, 8);
        l[8] = e_[9];
        std::memcpy(l + 9, nums, 4);
        std::memcpy(l + 13, e_ + 16, 4);
        std::memcpy(l + 17, e_ + 40, 2);
        std::snprintf(nums, sizeof nums, "%02d", third);
        std::memcpy(l + 19, nums, 2);
        ++n_;
    }
    // For kinds where order does not matter: the smaller number goes first, so 5-2 and 2-5 give
    // the same line.
    void pair(int a, int b) { add(std::min(a, b), std::max(a, b)); }
    void trio(int a, int b, int c) {
        int v[3] = {a, b, c};
        std::sort(v, v + 3);
        add(v[0], v[1], v[2]);
    }
    int count() const { return n_; }
    void next_entry(const char* e) { e_ = e; }

private:
    char* rec_;
    const char* e_;
    int n_ = 0;
};

void expand(Lines& out, const char* e) {
    out.next_entry(e);
    char kind = e[9];
    if (kind < '1' || kind > '7') return;
    int a = num2(e + 10), b = num2(e + 12), c = num2(e + 14);
    switch (e[8]) {
    case '0':
        // Kinds 1 and 2 bet on one number, kept in the second place with 00 before it;
        // conv_buy_pat2kv reads it from there.
        if (kind <= '2') out.add(0, c);
        else if (kind == '7') out.add(a, b, c);
        else out.add(b, c);
        return;
    case '1': {
        if (kind == '3') {
            int bits = mui(e + 20, 3);
            for (int n = 1; n <= 8; ++n)
                if (bits & (1 << (8 - n))) out.pair(c, n);
            return;
        }
        int bits = mui(e + 20, 6);
        for (int n = 1; n <= 18; ++n) {
            if (!(bits & (1 << (18 - n)))) continue;
            // Order counts for kind 6: a '2' here puts the fixed number c second, anything else
            // puts it first.
            if (kind == '6') e[26] == '2' ? out.add(n, c) : out.add(c, n);
            else if (kind == '7') out.trio(b, c, n);
            else out.pair(c, n);
        }
        return;
    }
    case '2': {
        std::vector<int> box;
        // Up to ten numbers in two runs, because bytes 16 to 19 hold the field that add copies to
        // each line. The first 00 ends the list.
        for (int off : {10, 12, 14, 20, 22, 24, 26, 28, 30, 32}) {
            int v = num2(e + off);
            if (v == 0) break;
            box.push_back(v);
        }
        size_t n = box.size();
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                // Three numbers give one line for kind 7, six for kind 6 (both orders of each
                // pair) and three for kinds 3 to 5. Kinds 1 and 2 give none.
                if (kind == '7') {
                    for (size_t k = j + 1; k < n; ++k) out.trio(box[i], box[j], box[k]);
                } else if (kind == '6') {
                    out.add(box[i], box[j]);
                    out.add(box[j], box[i]);
                } else if (kind >= '3') {
                    out.pair(box[i], box[j]);
                }
            }
        return;
    }
    default: return;
    }
}

bool batch_name(const char* name, std::string& out) {
    if (!name) return false;
    // Looks at no more than 8 characters, so a fixed-width name padded with spaces and without a
    // terminator works too. Allowing only letters and digits keeps separators and dots out of the
    // file name.
    out.assign(name, strnlen(name, 8));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return !out.empty() && std::all_of(out.begin(), out.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    });
}

}  // namespace

void* get_pat_betinfo(const char* folder) {
    if (!folder) return nullptr;
    std::string bytes;
    ReadResult r = read_user_file(make_dataname(folder, "lg-file.jra"), bytes);
    if (r == ReadResult::missing) return alloc_data(26, 0);
    if (r != ReadResult::ok || bytes.size() < 23) return nullptr;
    size_t n = static_cast<size_t>(std::max(mui(bytes.data() + 16, 3), mui(bytes.data() + 19, 2)));
    // The stated count is cut to the whole entries present: 111 bytes hold (111 - 23) / 26 = 3.
    // The size check above keeps the subtraction from wrapping.
    n = std::min(n, (bytes.size() - 23) / 26);
    std::vector<std::string> entries;
    for (size_t i = 0; i < n; ++i) entries.push_back(bytes.substr(23 + i * 26, 26));
    // Orders by bytes 8 to 15, then by bytes 0 to 7; equal entries keep their file order.
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& x, const std::string& y) {
        int c = x.compare(8, 8, y, 8, 8);
        return c != 0 ? c < 0 : x.compare(0, 8, y, 0, 8) < 0;
    });
    auto* out = static_cast<char*>(alloc_data(26, static_cast<int>(n)));
    for (size_t i = 0; out && i < n; ++i) std::memcpy(out + i * 26, entries[i].data(), 26);
    return out;
}

void* get_pat_buy(const char* folder, const char* name) {
    std::string base;
    if (!folder || !batch_name(name, base)) return nullptr;
    std::string bytes;
    // The limit lies above the longest accepted size, so an oversized file still shows a wrong
    // size instead of being cut to a valid one.
    ReadResult r = read_user_file(make_dataname(folder, (base + ".jra").c_str()), bytes, 2784);
    if (r == ReadResult::missing) return alloc_data(patbuy_record_size, 0);
    if (r != ReadResult::ok) return nullptr;
    size_t size = bytes.size();
    // Both forms have room for 50 entries whatever the count says: 22 + 50 * 19 + 38 = 1010 and 22
    // + 50 * 54 + 38 = 2760. The other two sizes have a trailer 6 bytes shorter.
    bool shortform = size == 1010 || size == 1004, longform = size == 2760 || size == 2754;
    if (!shortform && !longform) return nullptr;
    int count = mui(bytes.data() + 20, 2);
    if (count < 0 || count > entry_max) return nullptr;
    auto* rec = static_cast<char*>(alloc_data(patbuy_record_size, 1));
    if (!rec) return nullptr;
    // Filled with the digit '0', not zero bytes, so whatever the file does not supply, such as the
    // third number of a short-form line or the end of a short trailer, reads as zeros.
    std::memset(rec, '0', patbuy_record_size);
    // The trailer as far as the file holds it.
    size_t trailer = shortform ? 972 : 2722;
    std::memcpy(rec + trailer_at, bytes.data() + trailer, std::min<size_t>(38, size - trailer));
    int lines = 0;
    if (shortform) {
        std::memcpy(rec, bytes.data(), 20);
        for (int i = 0; i < count; ++i) std::memcpy(rec + 24 + i * patbuy_line_size, bytes.data() + 22 + i * 19, 19);
        lines = count;
    } else {
        std::memcpy(rec, bytes.data(), 22);
        Lines out(rec, bytes.data());
        for (int i = 0; i < count; ++i) expand(out, bytes.data() + 22 + i * 54);
        lines = out.count();
    }
    char n[8];
    std::snprintf(n, sizeof n, "%04d", lines);
    // Written last, over the file's two-digit entry count that the long form's head copy brought
    // along: one entry can become many lines.
    std::memcpy(rec + 20, n, 4);
    return rec;
}

void* conv_buy_pat2kv(const void* patbuy, int index) {
    if (!patbuy) return nullptr;
    const char* rec = static_cast<const char*>(patbuy);
    int lines = std::min(mui(rec + 20, 4), patbuy_max_lines);
    if (index < 0 || index >= lines) return alloc_data(sizeof(_tagBUYTICKETREC), 0);
    auto* out = static_cast<char*>(alloc_data(sizeof(_tagBUYTICKETREC), 1));
    if (!out) return nullptr;
    const char* l = rec + 24 + index * patbuy_line_size;
    static const char* const places[] = {"08", "09", "06", "07", "04", "05", "02", "00", "01", "03"};
    int course = num2(l + 4), date = mui(rec, 8);
    char kind = l[8];
    // The date range also guarantees eight digits below, so the place and date fill exactly the
    // ten bytes copied from code.
    if (mui(l + 17, 2) != 1 || course < 1 || course > 10 || date < 10000101 || date > 99991231 || kind < '1' ||
        kind > '7')
        return out;  // a zero record: the line does not convert
    // The next day is reached through a conversion, as adding one to the number itself would turn
    // 20240131 into 20240132.
    if (l[3] == '2') date = jd2ut(ut2jd(date) + 1);
    char code[16];
    std::snprintf(code, sizeof code, "%s%08d", places[course - 1], date);
    // This also fills the leading ticket number with spaces; add_buy_ticket assigns the real one.
    std::memset(out, ' ', sizeof(_tagBUYTICKETREC));
    std::memcpy(out + 4, rec + trailer_at + 24, 8);
    std::memcpy(out + 12, code, 10);
    std::memcpy(out + 22, l + 6, 2);
    out[24] = static_cast<char>(kind - 1);
    std::memcpy(out + 25, "000000", 6);
    // The ticket has three two-digit places. A single number moves from the line's second place to
    // the ticket's first, and unused places stay 00.
    if (kind <= '2') {
        std::memcpy(out + 25, l + 11, 2);
    } else {
        std::memcpy(out + 25, l + 9, 2);
        std::memcpy(out + 27, l + 11, 2);
        if (kind == '7') std::memcpy(out + 29, l + 19, 2);
    }
    std::memcpy(out + 31, l + 13, 4);
    return out;
}
