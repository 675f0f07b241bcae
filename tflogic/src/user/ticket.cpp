// The bought-ticket book: kbet.dat of the user's folder as one table per
// process. Programs share the book through the file alone: a program that
// finds the file changed reloads it and lays its own changes since its last
// load or write over it again, and writes happen under a lock file, so no
// program's tickets are lost.
#include "tflogic/ticket.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tfbase/records.h"
#include "tfbase/system.h"
#include "tflogic/coord.h"
#include "tflogic/db.h"
#include "tflogic/userfile.h"
#include "userdata.h"
#include "win/file.h"
#include "win/lock.h"
#include "win/path.h"
#include "zq_storage.h"

using namespace tflogic_detail;

namespace {

using Rec = _tagBUYTICKETREC;
constexpr size_t line_len = 31;

const char* line_of(const Rec& r) { return r.NEGAHI; }

// What identifies the file's current contents: a replacement changes the
// inode, a change in place the time or the size.
struct Stamp {
    unsigned long long ino = 0, size = 0;
    long long mtime_ns = 0;
    bool exists = false;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    Stamp s;
    struct stat st {};
    if (path.empty() || ::stat(win::to_fs_path(path).c_str(), &st) != 0) return s;
    s.exists = true;
    s.ino = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return s;
}

enum class Order { race, date };

struct Book {
    std::string folder;
    bool has_table = false;
    std::vector<Rec> table;
    Order order = Order::race;
    // Tickets added since the last sort wait past this count, in the order
    // they came; the table is put in order before it is read.
    std::size_t sorted = 0;
    std::int32_t top = 0;             // above every number in the table
    Stamp seen;                       // the file at the last load or write
    std::vector<Rec> added;           // this process's changes since then
    std::vector<std::string> deleted;  // (lines of deleted tickets)
    Stamp kept_bad;                   // a failed book already kept aside
    std::int32_t issued = 0;          // numbers below this were handed out
};
Book& book() {
    static Book b;
    return b;
}

// The book's files in the user's folder of the folder the module was given.
std::string book_file(const char* name) { return user_file(name, book().folder.c_str()); }
std::string book_path() { return book_file("kbet.dat"); }
std::string seed_path() {
    const std::string& f = book().folder;
    return make_dataname(f.empty() ? get_data_path() : f.c_str(), "kbet.dat");
}

bool by_race(const Rec& a, const Rec& b) { return std::memcmp(a.RACECD, b.RACECD, 23) < 0; }
bool by_date(const Rec& a, const Rec& b) { return std::memcmp(a.RACECD + 2, b.RACECD + 2, 8) < 0; }

void sort_table(Order order) {
    Book& b = book();
    std::stable_sort(b.table.begin(), b.table.end(), order == Order::race ? by_race : by_date);
    b.order = order;
    b.sorted = b.table.size();
}

// The table in order by race as if each added ticket had been sorted in when
// it came: the added ones sorted among themselves, then merged in after the
// tickets of the same race already there. Adding stays linear in the
// tickets added, not in the book.
void settle() {
    Book& b = book();
    if (b.sorted >= b.table.size()) return;
    if (b.order != Order::race) {
        sort_table(Order::race);
        return;
    }
    auto mid = b.table.begin() + static_cast<std::ptrdiff_t>(b.sorted);
    std::stable_sort(mid, b.table.end(), by_race);
    std::inplace_merge(b.table.begin(), mid, b.table.end(), by_race);
    b.sorted = b.table.size();
}

std::int32_t top_no(const std::vector<Rec>& t) {
    std::int32_t n = 0;
    for (const Rec& r : t) n = std::max(n, r.NO + 1);
    return n;
}

// The lines of a book or of the older book; false on a line of a wrong length.
bool parse_lines(const std::string& bytes, std::vector<Rec>& out) {
    out.clear();
    for (std::string line : text_lines(bytes)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.size() == 29) line = line.substr(0, 25) + "00" + line.substr(25);
        if (line.size() != line_len) return false;
        Rec r{};
        r.NO = static_cast<std::int32_t>(out.size());
        std::memcpy(r.NEGAHI, line.data(), line_len);
        out.push_back(r);
    }
    return true;
}

// Keeps a book that failed to load under the first free name kbet.bad,
// kbet.bad1, ... before anything can be written over it.
void keep_bad(const std::string& path, const Stamp& st) {
    Book& b = book();
    if (st == b.kept_bad) return;
    for (int i = 0; i < 1000; ++i) {
        std::string name = book_file(("kbet.bad" + (i ? std::to_string(i) : std::string())).c_str());
        if (is_fileexist(name.c_str())) continue;
        if (copy_file(path.c_str(), name.c_str())) b.kept_bad = st;
        return;
    }
}

enum class Load { ok, bad };

// The book as the file holds it (no file and no seed: an empty book).
Load read_book(std::vector<Rec>& out, Stamp& st) {
    out.clear();
    std::string path = book_path();
    if (path.empty()) return Load::bad;
    // A commit killed mid-write left its temporary beside the book.
    win::remove_stale_temporaries(win::to_fs_path(path));
    std::string seed = seed_path();
    if (!is_fileexist(path.c_str()) && is_fileexist(seed.c_str()) && !copy_file(seed.c_str(), path.c_str()))
        return Load::bad;
    st = stamp_of(path);
    std::string bytes;
    ReadResult r = read_user_file(path, bytes);
    if (r == ReadResult::missing) return Load::ok;
    if (r != ReadResult::ok) return Load::bad;
    if (!parse_lines(bytes, out)) {
        keep_bad(path, st);
        return Load::bad;
    }
    return Load::ok;
}

// A number never handed out before in this process, so that a caller holding
// a deleted ticket's number cannot reach the ticket added after it.
// `top` is above every number of the table it goes into.
std::int32_t next_no(std::int32_t top) {
    Book& b = book();
    std::int32_t n = std::max(b.issued, top);
    b.issued = n + 1;
    return n;
}

// Lays this process's pending changes over a freshly read table.
void apply_pending(std::vector<Rec>& t) {
    Book& b = book();
    for (const std::string& line : b.deleted) {
        auto it = std::find_if(t.begin(), t.end(),
                               [&](const Rec& r) { return std::memcmp(line_of(r), line.data(), line_len) == 0; });
        if (it != t.end()) t.erase(it);
    }
    std::int32_t top = top_no(t);
    for (Rec& a : b.added) {
        a.NO = next_no(top);
        top = a.NO + 1;
        t.push_back(a);
    }
}

// Loads the book; keep_pending lays this process's changes over it.
int load(bool keep_pending) {
    Book& b = book();
    notify_init_progress("Loading ... BET data.");
    std::vector<Rec> t;
    Stamp st;
    if (read_book(t, st) != Load::ok) {
        b.seen = st;
        if (keep_pending && b.has_table) return -1;  // a changed book that is bad: ours stays
        b.has_table = false;
        b.table.clear();
        b.sorted = 0;
        b.top = 0;
        return -1;
    }
    if (keep_pending) apply_pending(t);
    notify_init_progress("Sorting ... BET data.");
    b.top = top_no(t);
    b.table = std::move(t);
    b.has_table = true;
    sort_table(Order::race);
    b.seen = st;
    return 0;
}

void reload_if_changed() {
    Book& b = book();
    if (!(stamp_of(book_path()) == b.seen)) load(true);
}

void* copy_run(std::vector<Rec>::const_iterator from, std::vector<Rec>::const_iterator to) {
    auto n = static_cast<int>(to - from);
    auto* out = static_cast<Rec*>(alloc_data(sizeof(Rec), n));
    if (out && n) std::memcpy(out, &*from, static_cast<size_t>(n) * sizeof(Rec));
    return out;
}

// The run of tickets whose key (len bytes at offset) equals the text.
void* query(const char* text, size_t offset, size_t len, Order order) {
    Book& b = book();
    if (!b.has_table || !text || strnlen(text, len) < len) return nullptr;
    settle();
    if (b.order != order) sort_table(order);
    auto key = [&](const Rec& r) { return std::string_view(reinterpret_cast<const char*>(&r) + offset, len); };
    std::string_view want(text, len);
    auto lo = std::partition_point(b.table.begin(), b.table.end(), [&](const Rec& r) { return key(r) < want; });
    auto hi = std::partition_point(lo, b.table.end(), [&](const Rec& r) { return key(r) == want; });
    return copy_run(lo, hi);
}

// The programs' shared lock of the user's book (kbet.lck), held while the
// object lives; it waits as a save does.
class BookLock {
public:
    BookLock() {
        std::string path = book_file("kbet.lck");
        if (path.empty() || make_parent_folder(path.c_str()) != 0) return;
        lock_.emplace(win::to_fs_path(path), win::LockUse::save);
        // The book cannot be written either (another program holds it, or
        // the lock file cannot be made): the caller tells why.
        if (!lock_->held())
            zqb_note_file_failure(lock_->error(), win::from_fs_path(win::to_fs_path(book_file("kbet.dat"))),
                                  lock_->busy() ? "lock kbet.lck" : "open kbet.lck");
    }
    explicit operator bool() const { return lock_ && lock_->held(); }

private:
    std::optional<win::FileLock> lock_;
};

}  // namespace

int init_buy_ticket(const char* folder) {
    // A start after an end (or a second start) opens a book of its own:
    // nothing of the earlier one's numbers or kept files carries over.
    term_buy_ticket();
    book().folder = folder ? folder : "";
    reinit_buy_ticket();
    return 0;
}

void term_buy_ticket() {
    Book& b = book();
    b.has_table = false;
    b.table.clear();
    b.sorted = 0;
    b.top = 0;
    b.added.clear();
    b.deleted.clear();
    b.seen = {};
    b.kept_bad = {};
    b.issued = 0;
}

int reinit_buy_ticket() {
    Book& b = book();
    b.added.clear();
    b.deleted.clear();
    b.has_table = false;
    b.table.clear();
    b.sorted = 0;
    b.top = 0;
    return load(false);
}

int is_buy_data() { return book().has_table && !book().table.empty() ? 1 : 0; }

void* get_buy_ticket2year(const char* year) { return query(year, 14, 4, Order::date); }

void* get_buy_ticket2date(const char* date) {
    reload_if_changed();
    auto* out = static_cast<Rec*>(query(date, 14, 8, Order::date));
    if (out) std::stable_sort(out, out + get_rec_size(out), by_race);
    return out;
}

void* get_buy_ticket2code(const char* racecode) { return query(racecode, 12, 12, Order::race); }

int add_buy_ticket(_tagBUYTICKETREC* rec) {
    if (!rec) return -1;
    Book& b = book();
    reload_if_changed();
    b.has_table = true;
    Rec r = *rec;
    r.NO = next_no(b.top);
    b.top = r.NO + 1;
    b.table.push_back(r);  // sorted in when the table is next read
    b.added.push_back(r);
    rec->NO = r.NO;
    return 0;
}

int del_buy_ticket(const void* rec) {
    Book& b = book();
    if (!rec || !is_1stinstance() || !b.has_table) return -1;
    settle();
    std::int32_t no;
    std::memcpy(&no, rec, sizeof no);
    auto it = std::find_if(b.table.begin(), b.table.end(), [&](const Rec& r) { return r.NO == no; });
    if (it == b.table.end()) return 0;
    auto mine = std::find_if(b.added.begin(), b.added.end(), [&](const Rec& r) { return r.NO == no; });
    if (mine != b.added.end())
        b.added.erase(mine);
    else
        b.deleted.emplace_back(line_of(*it), line_len);
    b.table.erase(it);
    b.sorted = b.table.size();
    if (no + 1 == b.top) b.top = top_no(b.table);
    return 0;
}

int wf_buy_ticket() {
    Book& b = book();
    if (!b.has_table) return 0;
    BookLock lock;
    if (!lock) return -1;
    std::string path = book_path();
    // Another program wrote since: its tickets stay, ours go over them.
    if (!(stamp_of(path) == b.seen)) load(true);
    settle();
    std::string text;
    text.reserve(b.table.size() * (line_len + 2));
    for (const Rec& r : b.table) text.append(line_of(r), line_len).append("\r\n");
    if (!replace_user_file(path, text)) return -1;
    b.seen = stamp_of(path);
    b.added.clear();
    b.deleted.clear();
    return 0;
}

void* get_old_buyticket(const char* folder) {
    if (!folder) return nullptr;
    std::string bytes;
    ReadResult r = read_user_file(make_dataname(folder, "zqb_btr.dat"), bytes);
    if (r == ReadResult::missing) return alloc_data(sizeof(Rec), 0);
    std::vector<Rec> t;
    if (r != ReadResult::ok || !parse_lines(bytes, t)) return nullptr;
    for (Rec& x : t) x.NO = 0;
    std::stable_sort(t.begin(), t.end(), [](const Rec& a, const Rec& b) {
        if (int c = std::memcmp(a.RACECD + 2, b.RACECD + 2, 8)) return c < 0;
        return std::memcmp(a.RACECD, b.RACECD, 13) < 0;
    });
    return copy_run(t.begin(), t.end());
}

void delete_bet_file() {
    Book& b = book();
    if (!is_1stinstance() || !b.has_table) return;
    std::error_code ec;
    std::filesystem::remove(win::to_fs_path(seed_path()), ec);
    term_buy_ticket();
}

int is_bet_file() { return is_fileexist(seed_path().c_str()); }

void sortno_bet(void* tickets) {
    auto* t = static_cast<Rec*>(tickets);
    int n = get_rec_size(t);
    std::stable_sort(t, t + n, [](const Rec& a, const Rec& b) { return a.NO < b.NO; });
}

int get_buy_ticket_mtime() {
    std::string path = book_path();
    struct stat st {};
    if (path.empty() || ::stat(win::to_fs_path(path).c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mtime);
}
