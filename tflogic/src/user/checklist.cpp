// Watch lists: kcheckdt.dat and the cjk condition files of the user's
// folder, and the check of a race-card runner against them.
#include "tflogic/checklist.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/denma.h"
#include "tflogic/horse_search.h"
#include "tflogic/master.h"
#include "tflogic/scp.h"
#include "tflogic/userfile.h"
#include "userdata.h"
#include "win/lock.h"
#include "win/path.h"
#include "zq_storage.h"

using namespace tflogic_detail;

namespace {

// Keeps the user's watched codes in kcheckdt.dat and one condition file per code in the cjk
// folder, and reports as bits how a runner matches them. A change to the list holds ListLock while
// it reads all records, edits them in memory and replaces the file; readers take no lock. Kinds 1
// to 4 decide both the code's length and the runner field compared: UMACD, BKISYCD, the sire, or
// BKYUSCD. is_checkdh brings the parts together: list, memo, then the condition file's two
// conditions against race and runner.
constexpr int list_rec = sizeof(_tagCHECKHJREC);
constexpr int old_rec = 14;

// Zero means an unknown kind, and callers use it as their validity test.
int code_len(int kind) { return kind == 1 || kind == 3 ? 7 : kind == 2 || kind == 4 ? 5 : 0; }
// Kinds 1, 2, 3, 4 become memo kinds '0', '2', '1', '3'. The middle two swap because memo kinds
// '0' and '1' take 7-digit codes and '2' and '3' take 5-digit ones. kind must be 1 to 4.
char memo_kind(int kind) { return "0213"[kind - 1]; }

int prepare() { return prepare_user_subfolder("cjk", "kcheckdt.dat"); }

// The lock of the user's list (kcheckdt.lck), held (waiting for another
// holder as a save does) around a read-modify-write of the list.
class ListLock {
public:
    // Each early return leaves lock_ empty, so a caller must test the object before it touches the
    // list. The lock lasts as long as the object.
    ListLock() {
        if (prepare() != 0) return;
        std::string path = user_file("kcheckdt.lck");
        if (path.empty()) return;
        lock_.emplace(win::to_fs_path(path), win::LockUse::save);
        // The list cannot be written either: the caller tells why.
        if (!lock_->held())
            zqb_note_file_failure(lock_->error(), win::from_fs_path(win::to_fs_path(user_file("kcheckdt.dat"))),
                                  lock_->busy() ? "lock kcheckdt.lck" : "open kcheckdt.lck");
    }
    explicit operator bool() const { return lock_ && lock_->held(); }

private:
    std::optional<win::FileLock> lock_;
};

// Codes with room for the kind's length, all digits: the only ones that
// can be listed or name a condition file.
bool valid_code(const char* code, int kind) {
    // A longer string passes too; only its first len characters count.
    int len = code_len(kind);
    return len && code && strnlen(code, len) == static_cast<size_t>(len) && is_digit_code(code, len);
}

// "%c%s.cjk" in the user's cjk folder; empty for a kind or code that cannot
// name a file.
std::string cjk_path(const char* code, char kind) {
    // Kind '2' with code "12345" gives cjk/212345.cjk.
    int k = kind - '0';
    if (!valid_code(code, k)) return {};
    return user_file(std::string("cjk/") + kind + std::string(code, static_cast<size_t>(code_len(k))) + ".cjk");
}

// The list as it is stored; false when it cannot be read.
bool read_list(std::vector<_tagCHECKHJREC>& out) {
    out.clear();
    if (prepare() != 0) return false;
    std::string bytes;
    ReadResult r = read_user_file(user_file("kcheckdt.dat"), bytes);
    // No file yet is an empty list, not a failure.
    if (r == ReadResult::missing) return true;
    if (r != ReadResult::ok) return false;
    // The division drops an incomplete record at the end of the file.
    out.resize(bytes.size() / list_rec);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * list_rec);
    return true;
}

// Listed records only, the file replaced whole.
int write_list(const std::vector<_tagCHECKHJREC>& recs) {
    // Deletion works through this filter: callers set STATE to '1' and the record is left out
    // here. The append copies the whole record starting from STATE, which therefore has to stay
    // its first member.
    std::string bytes;
    for (const auto& r : recs)
        if (r.STATE == ' ') bytes.append(&r.STATE, list_rec);
    return replace_user_file(user_file("kcheckdt.dat"), bytes) ? 0 : -1;
}

// Returns the index of the first match, or -1. Only the kind's own length is compared, since CODE
// is padded with spaces after a shorter code.
long find(const std::vector<_tagCHECKHJREC>& recs, const char* code, int kind) {
    int len = code_len(kind);
    if (!len || !code || strnlen(code, len) < static_cast<size_t>(len)) return -1;
    for (size_t i = 0; i < recs.size(); ++i)
        if (recs[i].KIND == '0' + kind && std::memcmp(recs[i].CODE, code, static_cast<size_t>(len)) == 0)
            return static_cast<long>(i);
    return -1;
}

// The sire of a horse from the horse master ("" when not exactly one horse).
// Only the sire's column is read: a card asks this of every runner.
std::string sire_of(const char* horse) {
    if (!is_digit_code(horse, 7)) return {};
    std::string code(horse, 7);
    if (code == "0000000") return {};  // no horse, as the master fetch answers
    auto* recs = static_cast<_tagZQBUMAREC*>(get_sirecode_uma2code(code.c_str()));
    std::string sire;
    if (get_rec_size(recs) == 1) sire.assign(recs[0].SYUBOCD, sizeof recs[0].SYUBOCD);
    release_data(recs);
    return sire;
}

bool listed_in(const std::vector<_tagCHECKHJREC>& recs, const char* code, int kind) {
    if (find(recs, code, kind) >= 0) return true;
    // For kind 3 a code not listed itself is tried as a horse whose sire may be listed. An eighth
    // character '0' says the code already is the sire and stops that. A plain 7-character string
    // has its terminator at code[7], so it goes on to the lookup.
    if (kind != 3 || !code || strnlen(code, 8) < 7 || code[7] == '0') return false;
    std::string sire = sire_of(code);
    return !sire.empty() && find(recs, sire.c_str(), 3) >= 0;
}

}  // namespace

// Null means the list could not be read or allocated; an empty list comes back as an array of zero
// records.
void* get_checkhj_all() {
    std::vector<_tagCHECKHJREC> recs;
    if (!read_list(recs)) return nullptr;
    void* out = alloc_data(list_rec, static_cast<int>(recs.size()));
    if (out && !recs.empty()) std::memcpy(out, recs.data(), recs.size() * list_rec);
    return out;
}

void* get_checkhj_old_all(const char* folder) {
    if (!folder) return nullptr;
    std::string bytes;
    // folder is joined as it stands, so it must already end in its separator.
    ReadResult r = read_user_file(std::string(folder) + "zqb_chj.dat", bytes);
    if (r == ReadResult::missing) return alloc_data(list_rec, 0);
    if (r != ReadResult::ok) return nullptr;
    int n = static_cast<int>(bytes.size() / old_rec);
    auto* out = static_cast<_tagCHECKHJREC*>(alloc_data(list_rec, n));
    for (int i = 0; out && i < n; ++i) {
        // Of the 14 old bytes, byte 1 is the kind and bytes 2 to 13 the code; byte 0 is not
        // carried over.
        const char* o = bytes.data() + i * old_rec;
        _tagCHECKHJREC& rec = out[i];
        std::memset(&rec, ' ', list_rec);
        rec.STATE = '0';
        rec.KIND = o[1];
        rec.ONE = '1';
        std::memcpy(rec.CODE, o + 2, 12);
        rec.CRLF[0] = '\r', rec.CRLF[1] = '\n';
    }
    return out;
}

void* get_checkhj2code(const char* code, int kind) {
    if (!code_len(kind) || !code) return nullptr;
    std::vector<_tagCHECKHJREC> recs;
    if (!read_list(recs)) return nullptr;
    long i = find(recs, code, kind);
    if (i < 0) return nullptr;
    void* out = alloc_data(list_rec, 1);
    if (out) std::memcpy(out, &recs[static_cast<size_t>(i)], list_rec);
    return out;
}

// An unreadable list answers 0, the same as a code that is not listed.
int is_code2checkhj(const char* code, int kind) {
    if (!code_len(kind) || !code) return 0;
    std::vector<_tagCHECKHJREC> recs;
    return read_list(recs) && listed_in(recs, code, kind) ? 1 : 0;
}

int is_checkhj(const char* racecode, const char* unused) {
    std::vector<_tagCHECKHJREC> recs;
    // An empty list ends here and saves fetching the runners and their sires.
    if (!read_list(recs) || recs.empty()) return 0;
    auto* runners = static_cast<_tagRACEDHREC*>(get_denmah2code(racecode, unused));
    if (!runners) return 0;
    // The bits gather over all runners: 1 for UMACD, 2 for BKISYCD, 4 for the sire, 8 for BKYUSCD.
    // One runner listed itself and another with a listed sire give 5, without telling which runner
    // matched.
    int bits = 0;
    for (int i = 0, n = get_rec_size(runners); i < n; ++i) {
        const _tagRACEDHREC& r = runners[i];
        if (find(recs, r.UMACD, 1) >= 0) bits |= 1;
        if (find(recs, r.BKISYCD, 2) >= 0) bits |= 2;
        if (std::string sire = sire_of(r.UMACD); !sire.empty() && find(recs, sire.c_str(), 3) >= 0) bits |= 4;
        if (find(recs, r.BKYUSCD, 4) >= 0) bits |= 8;
    }
    release_data(runners);
    return bits;
}

int set_checkhj(const char* code, int kind) {
    if (!valid_code(code, kind)) return -1;
    // Taken before the read, so that an entry saved by another holder between this read and the
    // write is not lost.
    ListLock lock;
    if (!lock) return -1;
    std::vector<_tagCHECKHJREC> recs;
    if (!read_list(recs)) {
        // An unreadable list counts as empty, but only once the folders exist.
        if (prepare() != 0) return -1;
        recs.clear();
    }
    // A code already listed counts as success and the file is left alone.
    if (find(recs, code, kind) >= 0) return 0;
    _tagCHECKHJREC rec;
    // The spaces also set STATE to ' ', the value write_list keeps, and pad a 5-digit code to the
    // field's width.
    std::memset(&rec, ' ', list_rec);
    rec.KIND = static_cast<char>('0' + kind);
    rec.ONE = '1';
    std::memcpy(rec.CODE, code, static_cast<size_t>(code_len(kind)));
    rec.CRLF[0] = '\r', rec.CRLF[1] = '\n';
    recs.push_back(rec);
    return write_list(recs);
}

int del_checkhj(const char* code, int kind) {
    if (!code_len(kind)) return -1;
    ListLock lock;
    if (!lock) return -1;
    std::vector<_tagCHECKHJREC> recs;
    if (!read_list(recs)) return -1;
    long i = find(recs, code, kind);
    // Deleting a code that is not listed is a success.
    if (i < 0) return 0;
    recs[static_cast<size_t>(i)].STATE = '1';
    return write_list(recs);
}

int del_checkhj_all(const _tagCHECKHJREC* entries, int n) {
    if (n < 0 || (n > 0 && !entries)) return -1;
    // Every kind is checked before the lock and the first edit, so one bad entry changes nothing.
    for (int k = 0; k < n; ++k)
        if (!code_len(entries[k].KIND - '0')) return -1;
    ListLock lock;
    if (!lock) return -1;
    std::vector<_tagCHECKHJREC> recs;
    if (!read_list(recs)) return -1;
    bool changed = false;
    // Marks each matching record, whereas del_checkhj marks the first one only.
    for (int k = 0; k < n; ++k) {
        // The code's own length of the space-padded field.
        const size_t len = static_cast<size_t>(code_len(entries[k].KIND - '0'));
        for (_tagCHECKHJREC& r : recs)
            if (r.STATE != '1' && r.KIND == entries[k].KIND && std::memcmp(r.CODE, entries[k].CODE, len) == 0) {
                r.STATE = '1';
                changed = true;
            }
    }
    // Without a match the file is not rewritten and the result is still 0.
    return changed ? write_list(recs) : 0;
}

void* get_checkjk2code(const char* code, char kind) {
    if (prepare() != 0) return nullptr;
    std::string path = cjk_path(code, kind);
    if (path.empty()) return nullptr;
    std::string bytes;
    ReadResult r = read_user_file(path, bytes);
    // A missing file gives zero records, while null stands for a bad code or a failed read.
    // is_checkdh needs exactly one record before it looks at conditions.
    if (r == ReadResult::missing) return alloc_data(sizeof(_tagCHECKJKREC), 0);
    if (r != ReadResult::ok) return nullptr;
    auto* rec = static_cast<_tagCHECKJKREC*>(alloc_data(sizeof(_tagCHECKJKREC), 1));
    if (!rec) return nullptr;
    // A file of too few lines still names what was asked, at level 0.
    size_t len = static_cast<size_t>(code_len(kind - '0'));
    // A condition left at '0' starts with '0', which condition_met takes as switched off.
    std::memset(rec, '0', sizeof *rec);
    rec->KIND = kind;
    std::memcpy(rec->CODE, code, len);
    int taken = 0;
    for (const std::string& line : text_lines(bytes)) {
        if (taken == 5) break;
        // Blank lines and lines starting with '#' do not count towards the five values, which must
        // come in the order kind, level, code, COND1, COND2.
        if (line.empty() || line[0] == '#') continue;
        switch (taken++) {
        case 0: rec->KIND = line[0]; break;
        case 1: rec->LEVEL = line[0]; break;
        case 2:
            std::memset(rec->CODE, '0', sizeof rec->CODE);
            // A code line that is too short leaves the zeros.
            if (line.size() >= len) std::memcpy(rec->CODE, line.data(), len);
            break;
        default: {
            // taken has already been raised by the switch, so 4 here means the fourth line, COND1,
            // and 5 means COND2.
            char* cond = taken == 4 ? rec->COND1 : rec->COND2;
            // A shorter line keeps '0' in the rest of the field; a longer one is ignored as a
            // whole.
            if (line.size() <= sizeof rec->COND1) std::memcpy(cond, line.data(), line.size());
        }
        }
    }
    return rec;
}

// Returns 1 for success and 0 for failure, unlike the list's writers. The lines go out in the
// order get_checkjk2code reads them.
int write_checkjk(const _tagCHECKJKREC* rec) {
    if (!rec || prepare() != 0) return 0;
    std::string path = cjk_path(rec->CODE, rec->KIND);
    if (path.empty()) return 0;
    std::string text;
    text += rec->KIND, text += "\r\n";
    text += rec->LEVEL, text += "\r\n";
    text.append(rec->CODE, static_cast<size_t>(code_len(rec->KIND - '0'))), text += "\r\n";
    text.append(rec->COND1, sizeof rec->COND1), text += "\r\n";
    text.append(rec->COND2, sizeof rec->COND2), text += "\r\n";
    return replace_user_file(path, text) ? 1 : 0;
}

int del_checkjk2code(const char* code, char kind) {
    if (!code_len(kind - '0')) return 0;
    if (prepare() != 0) return -1;
    std::string path = cjk_path(code, kind);
    std::error_code ec;
    // remove answers false when there is no such file, so deleting a missing condition gives -1,
    // while an unknown kind gave 0 above.
    return !path.empty() && std::filesystem::remove(win::to_fs_path(path), ec) ? 0 : -1;
}

std::string get_checkjk_path(const char* code, char kind) {
    if (prepare() != 0) return {};
    return cjk_path(code, kind);
}

int del_checkjk(const _tagCHECKJKREC* rec) { return rec ? del_checkjk2code(rec->CODE, rec->KIND) : -1; }

// ---------------------------------------------------------------------------
// The check of one runner.

namespace {

bool any_flag(const char* f, int n) {
    for (int i = 0; i < n; ++i)
        if (f[i] == '1') return true;
    return false;
}

// A code criterion: "00000" and five spaces are unset.
bool code_set(const char* f) { return std::memcmp(f, "00000", 5) != 0 && std::memcmp(f, "     ", 5) != 0; }

// from <= v <= to with both set, v == from with only from, v <= to with only to.
bool in_range(int v, int from, int to) {
    // Callers test that at least one bound is set; with both 0 this would ask for v <= 0. A lone
    // from of 1600 matches 1600 only.
    if (from && to) return from <= v && v <= to;
    return from ? v == from : v <= to;
}

// -1 for a race of none of the listed classes.
int race_class(const _tagRACEDREC& race) {
    // The grade decides first, and JYOKEN1 counts only for other grades. The result is an index
    // into the eight class flags at c[49].
    switch (race.GRADE[0]) {
    case '0': case '3': return 7;
    case '1': case '4': return 6;
    case '2': case '5': return 5;
    default: break;
    }
    int j = mui(race.JYOKEN1, 5);
    if (j >= 1 && j <= 3) return 0;
    if (j == 4) return 4;
    // The bands meet without a gap: 5000 is class 1 and 5001 is class 2.
    if (j >= 1000 && j <= 5000) return 1;
    if (j >= 5001 && j <= 10000) return 2;
    if (j >= 10001 && j <= 16000) return 3;
    return -1;
}

// Every group that is set must hold, and the result is false when none is set, so an empty group
// of race terms does not match every race.
bool race_terms(const char* c, const _tagRACEDREC& race) {
    bool set = false;
    if (any_flag(c + 1, 10)) {
        set = true;
        // The first two digits of the race code pick the flag: place 5 needs c[6]. With any place
        // flag set, a place above 9 fails.
        int place = mui(race.RACECD, 2);
        if (place < 0 || place > 9 || c[1 + place] != '1') return false;
    }
    if (any_flag(c + 11, 3)) {
        set = true;
        // HIRSYO '1' is tested first, so such a race answers to c[13] whatever its SHIBADA says.
        bool ok = race.HIRSYO[0] == '1'    ? c[13] == '1'
                  : race.SHIBADA[0] == '0' ? c[12] == '1'
                  : race.SHIBADA[0] == '1' ? c[11] == '1'
                                           : false;
        if (!ok) return false;
    }
    // The lower bound is at 14 but the upper one at 65, behind the sex flags. Both zero means no
    // distance is asked for.
    int from = mui(c + 14, 4), to = mui(c + 65, 4);
    if (from || to) {
        set = true;
        if (!in_range(mui(race.KYORI, 4), from, to)) return false;
    }
    if (any_flag(c + 18, 3)) {
        set = true;
        int usa = race.USA[0] - '0';
        if (usa < 0 || usa > 2 || c[18 + usa] != '1') return false;
    }
    return set;
}

bool weight_carried(const char* c, const _tagRACEDHREC& r) {
    int from = mui(c + 22, 3), to = mui(c + 25, 3), w = mui(r.KINRYO, 3);
    // Both ends are included, so 540 to 560 matches 560. With both zero the criterion is unset and
    // cannot match.
    return (from || to) && from <= w && w <= to;
}

bool bracket(const char* c, const _tagRACEDHREC& r) {
    int w = r.WAKBAN[0] - '0';
    // Flags for brackets 1 to 8 lie at c[28] to c[35]; bracket 5 reads c[32].
    return w >= 1 && w <= 8 && c[27 + w] == '1';
}

bool body_weight(const char* c, const char* weight) {
    if (!weight) return false;
    int from = mui(c + 41, 3), to = mui(c + 44, 3), change = mui(c + 47, 2);
    // With nothing set the answer is false, because condition_met joins the criteria with "or" and
    // a true here would meet every condition.
    if (!from && !to && !change) return false;
    // Every criterion that is set must hold.
    if ((from || to) && !in_range(mui(weight + 22, 3), from, to)) return false;
    // The change is compared as two characters, not as a number. "00" reads as unset.
    return !change || std::memcmp(c + 47, weight + 26, 2) == 0;
}

bool class_flag(const char* c, const _tagRACEDREC& race) {
    int cls = race_class(race);
    // Class 4 reads c[53]; a race without a class, -1, matches nothing.
    return cls >= 0 && c[49 + cls] == '1';
}

bool sex(const char* c, const _tagRACEDHREC& r) {
    int s = r.SEIBET[0] - '0';
    return s >= 0 && s <= 2 && c[62 + s] == '1';
}

bool condition_met(int kind, const char* c, const _tagRACEDREC& race, const _tagRACEDHREC& r, const char* weight) {
    // The first character switches the whole condition off.
    if (c[0] == '0') return false;
    // Race terms that hold are enough by themselves. If they fail or are unset, any one criterion
    // of the kind still meets the condition.
    if (race_terms(c, race)) return true;
    switch (kind) {
    case 1:
        return weight_carried(c, r) || bracket(c, r) || (code_set(c + 36) && std::memcmp(c + 36, r.BKISYCD, 5) == 0) ||
               body_weight(c, weight);
    case 2:
        return class_flag(c, race) || weight_carried(c, r) ||
               (code_set(c + 57) && std::memcmp(c + 57, r.BKYUSCD, 5) == 0) || sex(c, r);
    case 3: return class_flag(c, race);
    default: return class_flag(c, race) || sex(c, r);
    }
}

}  // namespace

// Bit 1 is listed, 2 and 4 are COND1 and COND2 met, 8 is a memo, and the level starts at bit 4. A
// listed runner at level 3 with COND1 met and a memo gives 1 + 2 + 8 + 48 = 59.
int is_checkdh(int kind, const void* race_rec, const void* runner_rec, const void* weight) {
    if (!code_len(kind) || !race_rec || !runner_rec) return 0;
    cb_SCP_wnd("チェックデータ確認中", 0, 0);
    const auto& race = *static_cast<const _tagRACEDREC*>(race_rec);
    const auto& r = *static_cast<const _tagRACEDHREC*>(runner_rec);
    std::string code;
    switch (kind) {
    case 1: code.assign(r.UMACD, 7); break;
    case 2: code.assign(r.BKISYCD, 5); break;
    case 3:
        code = sire_of(r.UMACD);
        // Without a single known sire there is no code to ask about, so not even a memo is looked
        // for.
        if (code.empty()) return 0;
        // The added '0' is the mark listed_in tests. The memo and condition lookups use the first
        // seven characters, so it does not reach a file name.
        code += '0';  // already the sire: no second lookup
        break;
    default: code.assign(r.BKYUSCD, 5); break;
    }
    bool listed = is_code2checkhj(code.c_str(), kind) == 1;
    // Looked up before the listed test, so an unlisted runner can still return 8.
    void* memo = get_memo2code(code.c_str(), memo_kind(kind));
    int bits = get_rec_size(memo) == 1 ? 8 : 0;
    release_data(memo);
    if (!listed) return bits;
    auto* jk = static_cast<_tagCHECKJKREC*>(get_checkjk2code(code.c_str(), static_cast<char>('0' + kind)));
    // A listed code without a condition file reports as listed at level 0.
    if (get_rec_size(jk) != 1) {
        release_data(jk);
        return 1 | bits;
    }
    int level = jk->LEVEL >= '0' && jk->LEVEL <= '9' ? jk->LEVEL - '0' : 0;
    bits |= 1 | level << 4;
    const char* w = static_cast<const char*>(weight);
    if (condition_met(kind, jk->COND1, race, r, w)) bits |= 2;
    if (condition_met(kind, jk->COND2, race, r, w)) bits |= 4;
    release_data(jk);
    return bits;
}
