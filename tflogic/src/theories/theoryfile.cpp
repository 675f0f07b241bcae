// Theory files: the ini form of one theory (.utv) read into the store and
// written from it, and the older fixed-record file of many theories.
#include "tflogic/theoryfile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/db.h"
#include "tflogic/theory.h"
#include "tflogic/theoryitems.h"
#include "tflogic/userfile.h"
#include "theorydb.h"
#include "user/userdata.h"
#include "win/profile.h"

using namespace tflogic_detail;

namespace {

std::string profile_text(const char* section, const char* key, const char* def, size_t size,
                         const win::ProfileText& file) {
    std::string buf(size, '\0');
    size_t n = file.get_string(section, key, def, buf.data(), size);
    buf.resize(n);
    return buf;
}

void put(char* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// The names of a CATEGORY or TAG section, up to the first empty one.
std::vector<std::string> names(const char* section, const win::ProfileText& file) {
    std::vector<std::string> out;
    int n = file.get_int(section, "CNT", 0);
    for (int k = 1; k <= n; ++k) {
        std::string name = profile_text(section, ("NAME" + std::to_string(k)).c_str(), "", 1024, file);
        if (name.empty()) break;
        out.push_back(name);
    }
    return out;
}

}  // namespace

bool theory_item_read(_tagTHITEM& item) {
    for (int k = 0; k < 2; ++k) {
        const int kind = item.ITEM >= theory_builtin_items ? 0 : theory_param_kind(item.ITEM, k);
        if (kind == 0) item.PARAM[k] = 0;
        else if (!theory_param_allowed(kind, item.ITEM, item.PARAM[k])) return false;
    }
    item.PARAM[2] = 0;
    return true;
}

int read_theory(const char* path) {
    if (!path || !*path || !is_fileexist(path)) return -1;
    // One read of the file: a save replacing it meanwhile cannot mix two
    // versions of the theory.
    const win::ProfileText file = win::ProfileText::of_file(path);
    TheoryParts t;
    put(t.master.UID, sizeof t.master.UID, profile_text("MAIN", "UID", "********", 9, file));
    std::string name = profile_text("MAIN", "NAME", "", 128, file);
    put(t.master.NAME, sizeof t.master.NAME, name.empty() ? "理論読み込み" : name);
    char now[15] = {};
    time_t clock = time(nullptr);
    tm lt{};
    localtime_r(&clock, &lt);
    std::strftime(now, sizeof now, "%Y%m%d%H%M%S", &lt);
    put(t.master.CDATE, sizeof t.master.CDATE, profile_text("MAIN", "CDATE", now, 15, file));
    int items = file.get_int("MAIN", "ITEMS", 0);
    // A theory holds 20 items of 3 parameters; a file of more is refused
    // whole rather than stored in part.
    if (items <= 0 || items > theory_max_items) return -1;
    for (int k = 1; k <= items; ++k) {
        std::string section = "ITEM" + std::to_string(k);
        int no = file.get_int(section.c_str(), "NO", 0);
        if (no <= 0) break;
        _tagTHITEM item{no, file.get_int(section.c_str(), "VALUE", 0), {0, 0, 0}};
        int pcnt = file.get_int(section.c_str(), "PCNT", 3);
        if (pcnt > theory_max_params) return -1;
        for (int j = 1; j <= pcnt; ++j)
            item.PARAM[j - 1] = file.get_int(section.c_str(), ("PARAM" + std::to_string(j)).c_str(), 0);
        // A value outside its item's range refuses the whole file: every
        // evaluation of the theory would read it.
        if (!theory_item_read(item)) return -1;
        t.items.push_back({0, k - 1, item.ITEM, item.VALUE});
        for (int j = 1; j <= pcnt; ++j) t.params.push_back({0, k - 1, j - 1, item.PARAM[j - 1]});
    }
    t.categories = names("CATEGORY", file);
    t.tags = names("TAG", file);
    return store_new_theory(t);
}

namespace {

// The ini text of one theory, made in memory.
bool write_profile(win::ProfileText& file, const _tagTHEORYMREC& m, int code) {
    auto w = [&](const char* section, const std::string& key, const std::string& value) {
        return file.write_string(section, key.c_str(), value.c_str());
    };
    bool ok = w("MAIN", "UID", m.UID) && w("MAIN", "NAME", m.NAME) && w("MAIN", "CDATE", m.CDATE) &&
              w("MAIN", "MDATE", m.MDATE);
    auto* items = static_cast<_tagTHITEMROWREC*>(get_zqitems(code));
    int n = get_rec_size(items);
    ok = ok && w("MAIN", "ITEMS", std::to_string(n));
    for (int i = 0; ok && i < n; ++i) {
        std::string section = "ITEM" + std::to_string(i + 1);
        auto* params = static_cast<_tagTHPARAMROWREC*>(get_zqitemparam(code, items[i].ITEMNO));
        int pn = get_rec_size(params);
        ok = w(section.c_str(), "NO", std::to_string(items[i].ITEM)) &&
             w(section.c_str(), "VALUE", std::to_string(items[i].IVALUE)) &&
             w(section.c_str(), "PCNT", std::to_string(pn));
        for (int j = 0; ok && j < pn; ++j)
            ok = w(section.c_str(), "PARAM" + std::to_string(params[j].PARAMNO + 1), std::to_string(params[j].PVALUE));
        release_data(params);
    }
    release_data(items);
    for (auto [section, list] : {std::pair{"CATEGORY", get_zqthcategory(code)}, std::pair{"TAG", get_zqthtag(code)}}) {
        auto* recs = static_cast<_tagTHNAMEREC*>(list);
        int cnt = get_rec_size(recs);
        ok = ok && w(section, "CNT", std::to_string(cnt));
        for (int k = 0; ok && k < cnt; ++k) ok = w(section, "NAME" + std::to_string(k + 1), recs[k].TEXT);
        release_data(recs);
    }
    return ok;
}

}  // namespace

int write_theory(const char* path, int code) {
    if (!path || !*path) return 0;
    auto* m = static_cast<_tagTHEORYMREC*>(get_zqtheory_m(code, 0));
    if (get_rec_size(m) != 1) {
        release_data(m);
        return 0;
    }
    // Made whole in memory and put in the file's place at once: a save
    // takes what it writes from the store alone, so it waits for no other
    // program (two saves at once each leave a whole theory).
    win::ProfileText text;
    bool ok = write_profile(text, *m, code) && replace_user_file(path, text.text());
    release_data(m);
    return ok ? 1 : 0;
}

int theoryfile2zqtheory(const char* path) {
    std::string bytes;
    ReadResult r = ReadResult::missing;
    if (path) {
        r = read_user_file(path, bytes, -1, true);
    } else {
        r = read_user_file(user_file("utheoryg.dat"), bytes);
        if (r != ReadResult::ok) r = read_user_file(make_dataname(get_data_path(), "utheoryg.dat"), bytes);
    }
    if (r != ReadResult::ok) return -1;
    constexpr size_t line = 375;
    int stored = 0;
    for (size_t pos = 0; pos + line <= bytes.size(); pos += line) {
        const char* l = bytes.data() + pos;
        if (l[373] != '\r' || l[374] != '\n') break;
        int n = mui(l + 71, 2);
        if (n < 0 || n > theory_max_items) continue;  // no slots for more
        _tagTHEORYREC t{};
        t.CODE = -1;
        std::string name(l + 9, 62);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::memcpy(t.NAME, name.data(), name.size());
        t.COUNT = n;
        for (int i = 0; i < n; ++i) {
            const char* s = l + 73 + 15 * i;
            t.ITEMS[i] = {mui(s, 3), mui(s + 3, 3), {mui(s + 6, 3), mui(s + 9, 3), mui(s + 12, 3)}};
        }
        if (set_theory_oldtype(&t, 1) > 0) ++stored;
    }
    return stored;
}
