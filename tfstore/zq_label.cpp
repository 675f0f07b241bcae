// Race labels: the text that names a race in registration progress texts.
#include <cstring>

#include "tfbase.h"
#include "zq_register.h"

namespace {

void append_number(char* buf, const char* field) {
    char digits[12];
    n2zn(digits, mui(field, 2));
    std::strcat(buf, digits);
}

// " - " and n bytes of a name, trimmed or as they stand.
char* append_name(char* buf, const char* name, int n, bool trim) {
    char tmp[64];
    buf2str(tmp, name, n);
    if (trim) del_tspace(tmp);
    std::strcat(buf, " - ");
    std::strcat(buf, tmp);
    return buf;
}

}  // namespace

// Builds the label by appending, so a caller's buf needs room for the whole text. With "2024" at
// 12, "03" at 6, "08" at 8 and "11" at 10 the parts come out as year 2024, 回 3, the place name, 日
// 8 and race 11.
char* race_label(const char* head, char* buf) {
    // The year is copied and terminated first: every later strcat needs a string to append to.
    std::memcpy(buf, head + 12, 4);
    buf[4] = '\0';
    std::strcat(buf, "年");
    append_number(buf, head + 6);
    std::strcat(buf, "回");
    std::strcat(buf, zqb_place_name(head, 2));
    append_number(buf, head + 8);
    std::strcat(buf, "日");
    append_number(buf, head + 10);
    std::strcat(buf, "Ｒ");
    return buf;
}

char* race_label_pastrun(const char* horse_record, int block, char* buf) {
    // Past-run blocks are 590 bytes apart from offset 1064, so block 2 starts at 2244.
    race_label(horse_record + 1064 + 590 * block, buf);
    return append_name(buf, horse_record + 7, 30, false);
}

char* race_label_results2(const char* record, char* buf) {
    race_label(record, buf);
    return append_name(buf, record + 34, 30, true);
}

char* race_label_odds(const char* record, char* buf) { return race_label(record, buf); }
