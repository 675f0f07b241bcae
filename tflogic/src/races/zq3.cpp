// The supplementary tables, read through the statement builders with every
// key bound.
#include "tflogic/zq3.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "query/bound.h"
#include "tfbase/fields.h"
#include "tfbase/records.h"
#include "tflogic/denma.h"
#include "tflogic/frame.h"
#include "tflogic/patodds.h"
#include "win/text.h"
#include "zq_db.h"
#include "zq_odbc.h"
#include "zq_query.h"
#include "zq_register.h"

namespace {

// One select of the builders: result columns (texts in buffers of their
// own size) and the key columns, bound.
class Select {
public:
    // A text column read into a buffer of size bytes.
    void column(const char* name, int size) {
        // One extra byte holds the terminating zero. Add all columns before run, which takes the
        // buffers' addresses: a later emplace_back can move the strings and leave such an address
        // dangling.
        bufs_.emplace_back(static_cast<size_t>(size) + 1, '\0');
        names_.push_back(name);
        numbers_.push_back(false);
    }
    void number(const char* name) {
        bufs_.emplace_back(sizeof(int), '\0');
        names_.push_back(name);
        numbers_.push_back(true);
    }
    // The value is copied but the name is kept as a pointer, so the name must outlive the object,
    // as the literals used here do.
    void key(const char* name, const std::string& value) { keys_.emplace_back(name, value); }

    // Prepares and runs; false on failure.
    bool run(const char* table, const char* order = nullptr) {
        cols_.assign(names_.size() + 1, DbColumn{});  // an empty name ends the list
        // The order in which columns were added is the index that text and num take. A number is
        // read with to_number into a buffer the size of an int, so read it back with num and not
        // with text.
        for (size_t i = 0; i < names_.size(); ++i)
            DbMakeSelectData(&cols_[i], names_[i], numbers_[i] ? "to_number" : nullptr, bufs_[i].data(),
                             static_cast<int>(bufs_[i].size()));
        conds_.resize(keys_.size() + 1);
        keybufs_.resize(keys_.size());
        for (size_t i = 0; i < keys_.size(); ++i) {
            // The buffer fits the key and its terminator, 13 bytes for a race code. The copy below
            // must replace the placeholder before DbExec, because ODBC reads bound buffers when
            // the statement is executed.
            keybufs_[i].assign(keys_[i].second.size() + 1, '\0');
            // A plain comparison is chosen with a harmless value; the key is
            // then put in the bound buffer as it stands.
            DbMakeWhereData(&conds_[i], keys_[i].first, nullptr, keybufs_[i].data(),
                            static_cast<int>(keybufs_[i].size()), "0");
            std::memcpy(keybufs_[i].data(), keys_[i].second.c_str(), keys_[i].second.size() + 1);
        }
        // Call run once per object: the handle is overwritten here, and the destructor frees just
        // the one held last.
        st_ = DbSelectFirstB(DbGetHdbc(), table, cols_.data(), conds_.data(), order);
        if (!st_) return false;
        if (!SQL_SUCCEEDED(DbExec(st_))) {
            DbFreeStmt(st_);
            st_ = nullptr;
            return false;
        }
        return true;
    }
    // 0 a row, 100 none left, -1 failure.
    int next() { return DbSelectB(st_, cols_.data()); }
    // The text of column i: empty for NULL.
    std::string text(size_t i) const {
        // ODBC reports a NULL through the indicator and not through the buffer, which may still
        // hold the text of an earlier row, so the indicator is tested first.
        if (cols_[i].col_ind == SQL_NULL_DATA) return {};
        return std::string(bufs_[i].data(), strnlen(bufs_[i].data(), bufs_[i].size()));
    }
    int num(size_t i) const {
        int v = 0;
        if (cols_[i].col_ind != SQL_NULL_DATA) std::memcpy(&v, bufs_[i].data(), sizeof v);
        return v;
    }
    ~Select() {
        if (st_) DbFreeStmt(st_);
    }

private:
    std::vector<std::string> bufs_;
    std::vector<const char*> names_;
    std::vector<DbColumn> cols_;
    std::vector<bool> numbers_;
    std::vector<std::pair<const char*, std::string>> keys_;
    std::vector<std::string> keybufs_;
    std::vector<DbColumn> conds_;
    SQLHSTMT st_ = nullptr;
};

// Exactly n bytes: cut, or padded with spaces (a NULL or short column).
std::string fixed(std::string v, size_t n) {
    v.resize(n, ' ');
    return v;
}
// A value padded with spaces or cut to exactly n bytes, into dest.
void put_fixed(char* dest, const std::string& v, size_t n) {
    std::memset(dest, ' ', n);
    std::memcpy(dest, v.data(), std::min(v.size(), n));
}
// A text left-aligned in n bytes, cut at a character boundary.
void put_text(char* dest, const std::string& v, size_t n) {
    size_t keep = win::whole_chars(v, n);
    std::memset(dest, ' ', n);
    std::memcpy(dest, v.data(), keep);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A value into a wider field: "00" before one that begins with a digit,
// two spaces after any other.
void widen(char* dest, const char* v, int n) {
    // Writes n + 2 bytes and no terminator. With n = 5, "01234" becomes "0001234", while "-----"
    // gets its two spaces behind and keeps its mark in the first byte.
    if (is_digit(v[0])) {
        std::memcpy(dest, "00", 2);
        std::memcpy(dest + 2, v, static_cast<size_t>(n));
    } else {
        std::memcpy(dest, v, static_cast<size_t>(n));
        std::memcpy(dest + n, "  ", 2);
    }
}

void read_win_tables(_tagPATODDS* r, const std::string& racecode, int final) {
    Select q;
    static const char* const uma[17] = {"UMA01", "UMA02", "UMA03", "UMA04", "UMA05", "UMA06",
                                        "UMA07", "UMA08", "UMA09", "UMA10", "UMA11", "UMA12",
                                        "UMA13", "UMA14", "UMA15", "UMA16", "UMA17"};
    q.column("YMFLG", 16);
    q.column("MTIME", 16);
    q.number("TOSU");
    q.column("TAN", 256);
    q.column("WAKU", 256);
    for (const char* u : uma) q.column(u, 256);
    q.key("RACECD", racecode);
    if (!q.run(final ? "ZQKODDS" : "ZQYODDS")) return;
    while (q.next() == 0) {
        char t[16];
        std::snprintf(t, sizeof t, "%02d", q.num(2) % 100);
        std::memcpy(r->TOSU, t, 2);
        std::string flg = q.text(0);
        // A final block stays '9' whatever the row says. Otherwise the first character of YMFLG
        // replaces the '0' set by get_zq3odds, or a blank if the column is empty.
        r->STATE[0] = final ? '9' : flg.empty() ? ' ' : flg[0];
        put_text(r->TIME, q.text(1), 4);
        r->FLAGS[0] = '1';
        std::string tan = fixed(q.text(3), 18 * 5);
        // This fills bytes 0 to 4 of each slot. For final odds read_odds2 adds two values at bytes
        // 5 and 10; otherwise those bytes stay zero.
        for (int h = 0; h < 18; ++h) std::memcpy(r->TANFUKU[h], tan.data() + 5 * h, 5);
        r->FLAGS[2] = '1';
        std::string waku = fixed(q.text(4), 36 * 5);
        for (int s = 0; s < 36; ++s) std::memcpy(r->WAKU[s], waku.data() + 5 * s, 5);
        r->FLAGS[3] = '1';
        // Each column holds the pairs of its first horse; a short one is
        // padded so the next column's pairs stay in their slots.
        std::string pairs;
        // Horse a has 18 - a pairs of seven bytes: UMA01 gives 17 pairs (119 bytes), UMA17 a
        // single one, 153 in total. Five columns come before these, hence index 4 + a.
        for (int a = 1; a <= 17; ++a) pairs += fixed(q.text(static_cast<size_t>(4 + a)), static_cast<size_t>(7 * (18 - a)));
        for (int s = 0; s < 153; ++s) std::memcpy(r->UMAWIDE[s], pairs.data() + 7 * s, 7);
    }
}

void read_odds2(_tagPATODDS* r, const std::string& racecode, int final) {
    Select q;
    q.column("EXACTA", 2270);
    q.column("TRIO", 5714);
    // Indexes 2 and 3 exist for final odds alone, so the row loop has to continue before it reads
    // them in the other case.
    if (final) {
        q.column("SHOW", 256);
        q.column("WIDE", 1532);
    }
    q.key("RACECD", racecode);
    if (!q.run(final ? "ZQ3KODDS2" : "ZQ3YODDS2")) return;
    while (q.next() == 0) {
        r->FLAGS[5] = '1';
        for (auto& slot : r->UMATAN) slot[0] = '-';
        std::string ex = fixed(q.text(0), 306 * 5);
        int i = 0;
        // The text packs 306 pairs without the equal ones, while the array has a slot for each a
        // and b. Pair 1-2 is entry 0 and goes to slot 1; pair 2-1 is entry 17 and goes to slot 18.
        // Equal pairs keep the dash set above.
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                if (a != b) widen(r->UMATAN[(a - 1) * 18 + (b - 1)], ex.data() + 5 * i++, 5);
        r->FLAGS[6] = '1';
        std::string trio = fixed(q.text(1), 816 * 7);
        for (int s = 0; s < 816; ++s) std::memcpy(r->SANFUKU[s], trio.data() + 7 * s, 7);
        if (!final) continue;
        r->FLAGS[1] = '1';
        std::string show = fixed(q.text(2), 18 * 6);
        for (int h = 0; h < 18; ++h) {
            // Six bytes hold two values of three, each widened to five: "012034" puts "00012" at
            // byte 5 and "00034" at byte 10, behind the value from read_win_tables.
            widen(r->TANFUKU[h] + 5, show.data() + 6 * h, 3);
            widen(r->TANFUKU[h] + 10, show.data() + 6 * h + 3, 3);
        }
        r->FLAGS[4] = '1';
        std::string wide = fixed(q.text(3), 153 * 10);
        for (int s = 0; s < 153; ++s) {
            widen(r->UMAWIDE[s] + 7, wide.data() + 10 * s, 5);
            widen(r->UMAWIDE[s] + 14, wide.data() + 10 * s + 5, 5);
        }
    }
}

void read_trifecta(_tagPATODDS* r, const std::string& racecode) {
    Select q;
    q.column("TRIFECTA", 48962);
    q.key("RACECD", racecode);
    if (!q.run("ZQ3KODDS3")) return;
    while (q.next() == 0) {
        r->FLAGS[7] = '1';
        for (auto& slot : r->SANTAN) slot[0] = '-';
        std::string v = fixed(q.text(0), 4896 * 10);
        int i = 0;
        // The 18 * 17 * 16 = 4896 entries follow rising a, b and c, so i may advance only for
        // three different horses. The first entry, 1-2-3, goes to slot 0 * 324 + 1 * 18 + 2 = 20.
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c) {
                    if (a == b || a == c || b == c) continue;
                    const char* e = v.data() + 10 * i++;
                    // An entry has ten bytes and its slot takes nine. A number loses its leading
                    // digit, so "0001234567" becomes "001234567"; any other entry loses its last
                    // byte and keeps its mark in front.
                    std::memcpy(r->SANTAN[(a - 1) * 324 + (b - 1) * 18 + (c - 1)], is_digit(e[0]) ? e + 1 : e, 9);
                }
    }
}

// A race code of twelve characters as a key text.
bool race_key(const char* racecode, std::string& key) {
    if (!is_full_code(racecode)) return false;
    key.assign(racecode, 12);
    return true;
}

}  // namespace

// Sets defaults first, then lets the readers fill in what the tables hold, each turning on its own
// flags. Null means a failed allocation; a refused code or a missing row still gives a block, so
// FLAGS tells which groups were loaded. The caller owns the block.
void* get_zq3odds(const char* racecode, int final) {
    auto* r = static_cast<_tagPATODDS*>(alloc_data(sizeof(_tagPATODDS), 1));
    if (!r) return nullptr;
    std::memset(r, 0, sizeof *r);
    std::string key;
    if (!race_key(racecode, key)) key.assign(12, ' ');
    std::memcpy(r->RACECD, key.data(), 12);
    std::memcpy(r->DATE, key.data() + 2, 8);
    r->STATE[0] = final ? '9' : '0';
    std::memcpy(r->TOSU, "18", 2);
    std::memcpy(r->EXTRA, "00", 2);
    std::memset(r->FLAGS, '0', 10);  // the flags and the two bytes after them
    // The blank first byte marks a refused code: the block goes back with its defaults and no
    // select is run.
    if (key[0] == ' ') return r;
    read_win_tables(r, key, final);
    read_odds2(r, key, final);
    if (final) read_trifecta(r, key);
    return r;
}

char* get_zq3seisai(const char* racecode, char* out) {
    std::string key;
    if (!out || !race_key(racecode, key)) return nullptr;
    Select q;
    q.column("SEISAI", 4096);
    q.key("RACECD", key);
    if (!q.run("ZQ3SEI3")) return nullptr;
    std::string v;
    // No row is not an error: out becomes an empty string. A failed read returns null and leaves
    // out as it was.
    int r = q.next();
    if (r < 0) return nullptr;
    if (r == 0) v = q.text(0);
    // out needs room for 1024 bytes: at most 1023 of text, cut between characters, and the
    // terminator.
    v.resize(win::whole_chars(v, 1023));
    std::memcpy(out, v.c_str(), v.size() + 1);
    return out;
}

void* get_zq3den1add(const char* racecode) {
    std::string key;
    if (!race_key(racecode, key)) return nullptr;
    Select q;
    for (const char* c : {"TANPYO", "TENKAI1", "TENKAI2", "TENKAI3", "TENKAI4", "YOSOU2"}) q.column(c, 256);
    q.key("RACECD", key);
    if (!q.run("ZQ3DEN1")) return nullptr;
    auto* rec = static_cast<_tagRACEDADDREC*>(alloc_data(sizeof(_tagRACEDADDREC), 1));
    if (!rec) return nullptr;
    std::memset(rec, 0, sizeof *rec);
    int r = q.next();
    if (r < 0) {
        release_data(rec);
        return nullptr;
    }
    // Without a row the caller gets a zeroed record and not null; the unfilled RACECD tells this
    // case from a row that was read.
    if (r == 0) {
        std::memcpy(rec->RACECD, key.data(), 12);
        put_text(rec->TANPYO, q.text(0), 8);
        for (size_t k = 0; k < 4; ++k) put_fixed(rec->TENKAI[k], q.text(1 + k), 12);
        put_text(rec->YOSOU2, q.text(5), 12);
    }
    return rec;
}

void* get_zq3den2add(void* runners) {
    auto* recs = static_cast<_tagRACEDHREC*>(runners);
    int n = get_rec_size(recs);
    // The first record's race code stands for the whole array, so the runners must be of one race.
    // They are filled in place and the same pointer comes back, even if the select fails; null
    // means unusable input.
    if (!recs || n <= 0 || !is_full_code(recs[0].RACECD)) return nullptr;
    Select q;
    for (const char* c : {"UMABAN", "YOSOU2", "TANPYO", "HONSU", "SPINDEX", "ROTE", "KYUYO", "BBSEI"}) q.column(c, 256);
    q.key("RACECD", std::string(recs[0].RACECD, 12));
    if (!q.run("ZQ3DEN2", "UMABAN")) return recs;
    // Rows go to the runner of their horse number: a runner without a row
    // keeps its blanks.
    while (q.next() == 0) {
        std::string umaban = fixed(q.text(0), 2);
        for (int i = 0; i < n; ++i) {
            _tagRACEDHREC& h = recs[i];
            if (std::memcmp(h.UMABAN, umaban.data(), 2) != 0) continue;
            // EXTRA takes eight values packed without terminators, here seven adjoining fields
            // after UMABAN is used for matching: 1 + 24 + 9 + 25 + 16 + 60 + 12 = 147 bytes.
            // Changing one width moves the offsets behind it.
            char* x = h.EXTRA;
            put_text(x, q.text(1), 1);
            put_text(x + 1, q.text(2), 24);
            put_fixed(x + 25, q.text(3), 9);
            put_fixed(x + 34, q.text(4), 25);
            put_fixed(x + 59, q.text(5), 16);
            put_text(x + 75, q.text(6), 60);
            put_fixed(x + 135, q.text(7), 12);
        }
    }
    return recs;
}

namespace {

// A stored speed index's 25 characters into out, and the mean of its
// non-zero values of five characters each.
int spindex_mean(const char* text, char* out) {
    std::string v = fixed(text, 25);
    std::memcpy(out, v.data(), 25);
    int sum = 0, count = 0;
    for (int i = 0; i < 5; ++i) {
        // Zeros count as missing: 50, 61 and three zeros give 111 / 2 = 55, with the fraction
        // dropped. The count test below keeps five zeros from dividing by zero.
        int x = mui(v.data() + 5 * i, 5);
        if (x) sum += x, ++count;
    }
    return count ? sum / count : 0;
}

}  // namespace

int get_zq3spindex(const char* racecode, const char* umaban, char* out) {
    std::string key;
    if (!out || !race_key(racecode, key) || !is_full_code(umaban, 2)) return 0;
    // Read per runner of every evaluated race: one kept compiled select.
    bool none = false;
    auto st = static_cast<SQLHSTMT>(tflogic_detail::run_bound(
        "select SPINDEX from ZQ3DEN2 where RACECD=? and UMABAN=?", {key, std::string(umaban, 2)}, &none));
    if (!st) return 0;
    char text[256] = "";
    const int got = zqb_get_text(st, 1, text, sizeof text);
    ZQB_freehstmt(st);
    if (got != 0) return 0;
    return spindex_mean(text, out);
}

bool get_zq3spindexes(const char* racecode, std::map<std::string, int>& out) {
    out.clear();
    std::string key;
    if (!race_key(racecode, key)) return false;
    const char* sql = "select UMABAN, SPINDEX from ZQ3DEN2 where RACECD=?";
    const int direct = tflogic_detail::read_direct_pairs(sql, {key}, 256, [&](const char* umaban, const char* text) {
        char work[25];
        out.emplace(umaban, spindex_mean(text, work));
    });
    // A negative result hands over to the bound select below. Otherwise the direct read is the
    // answer: 1 is success, and after 0 the pairs collected so far are dropped.
    if (direct >= 0) {
        if (direct == 0) out.clear();
        return direct == 1;
    }
    bool none = false;
    auto st = static_cast<SQLHSTMT>(tflogic_detail::run_bound(sql, {key}, &none));
    // Without a statement, none tells a race with no rows (true, nothing to add) from a failure
    // (false).
    if (!st) return none;
    int f = 1;
    // The statement already stands on its first row, so the texts are read before the next fetch.
    // A fetch result of 1 goes on, 0 ends the rows and a negative one is a failure.
    while (f == 1) {
        char umaban[256] = "", text[256] = "", work[25];
        if (zqb_get_text(st, 1, umaban, sizeof umaban) != 0 || zqb_get_text(st, 2, text, sizeof text) != 0) {
            f = -1;
            break;
        }
        // A number's first row, as the one-runner select's.
        out.emplace(umaban, spindex_mean(text, work));
        f = zqb_fetch_checked(st);
    }
    ZQB_freehstmt(st);
    if (f < 0) out.clear();
    return f >= 0;
}

int get_zq3danwa(const char* racecode, const char* umacd, char* out) {
    std::string key;
    if (!out || !race_key(racecode, key) || !is_full_code(umacd, 7)) return 0;
    // From here on a failure or a missing row leaves an empty string and returns 0, while refused
    // arguments leave out alone. On success the result is the length in bytes.
    out[0] = 0;
    Select q;
    q.column("DANWA", 4096);
    q.key("RACECD", key);
    q.key("UMACD", std::string(umacd, 7));
    if (!q.run("ZQ3DANWA") || q.next() != 0) return 0;
    std::string v = q.text(0);
    v.resize(win::whole_chars(v, 1023));
    std::memcpy(out, v.c_str(), v.size() + 1);
    return static_cast<int>(v.size());
}

int is_check_downloaded(const char* name, const char* date) {
    if (!name || !date) return 0;
    Select q;
    q.column("MKDATE", 16);
    q.key("NAME", name);
    if (!q.run("ZQ3DLFILE")) return 0;
    // Dates are compared as text, which orders them when both have the same fixed-width form:
    // "20240105" sorts before "20240110". No row and a failed select both give 0.
    while (q.next() == 0)
        if (q.text(0) < std::string(date)) return 1;
    return 0;
}

int set_downloadfile(const char* name, const char* typecd, const char* date) {
    // Values wider than their columns are refused, not cut.
    if (!name || !typecd || !date || std::strlen(name) > 32 || std::strlen(typecd) > 4 || std::strlen(date) > 8)
        return 0;
    SQLHDBC hdbc = DbGetHdbc();
    // Delete and insert share one transaction, so that a failed insert does not leave the name
    // without its old row.
    tfstore::WriteTxn txn;
    if (!txn.begin(hdbc)) {
        txn.end(false);
        return 0;
    }
    char namebuf[256], typebuf[256], datebuf[256];
    DbColumn where[2] = {}, values[4] = {};
    DbMakeWhereData(&where[0], "NAME", nullptr, namebuf, sizeof namebuf, "0");
    std::snprintf(namebuf, sizeof namebuf, "%s", name);
    int r = DbDeleteData(hdbc, where, "ZQ3DLFILE");
    // SQL_NO_DATA means there was no row to replace, the normal case for a name stored for the
    // first time.
    if (r != 0 && r != SQL_NO_DATA) {
        txn.end(false);
        return 0;
    }
    DbMakeSetData(&values[0], "NAME", nullptr, namebuf, sizeof namebuf, name);
    DbMakeSetData(&values[1], "TYPECD", nullptr, typebuf, sizeof typebuf, typecd);
    DbMakeSetData(&values[2], "MKDATE", nullptr, datebuf, sizeof datebuf, date);
    if (DbInsertData(hdbc, values, "ZQ3DLFILE") != 0) {
        txn.end(false);
        return 0;
    }
    return txn.end(true) ? 1 : 0;
}
