/*
 * Keeps registry-style keys and typed values in one text file, registry.conf in the settings
 * folder, which several processes may share. One Registry object holds the parsed store and reads
 * the file again when its stamp changes. A change is a function run first on a copy, then, under a
 * lock file, on the store read afresh, before the whole file is replaced. If another process holds
 * the lock, the change stays queued, shows in this program's reads, and is tried again with a
 * later change or by write_kept_settings. RegKey, the batch writes and the profile readers and
 * writers go through that object.
 */
#include "win/registry.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "fileutil.h"
#include "win/lock.h"
#include "win/system.h"
#include "win/text.h"

namespace win {
namespace {

namespace fs = std::filesystem;
using detail::fold_case;

// ---- text escaping of the file ----
// Names and texts are CP932; the file is UTF-8 so that a person can read it.
// Characters that do not survive the round trip, controls and the format's
// own marks are written as %XX of their CP932 bytes.

bool plain_ascii(unsigned char b, bool is_name) {
    if (b < 0x20 || b >= 0x7F || b == '%') return false;
    // In a name or key path these marks would be taken for structure: a leading '[' for a key
    // header, a leading '#' for a comment, the first '=' for the end of the name. In a value's
    // text they stay as they are, since the line has been split by then.
    if (is_name && (b == '=' || b == '[' || b == ']' || b == '#')) return false;
    return true;
}

// The byte '=' (0x3D) in a name becomes "%3D": the high half picks '3', the low half 'D'.
void put_hex_byte(std::string& out, unsigned char b) {
    static const char* digits = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
}

// Must stay the inverse of decode_text: what is written here has to come back as the same bytes at
// the next load. Line breaks are below 0x20 and so become %0A or %0D, which keeps every entry on a
// single line.
std::string encode_text(std::string_view s, bool is_name) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (plain_ascii(b, is_name)) out.push_back(static_cast<char>(b));
            else put_hex_byte(out, b);
            ++i;
            continue;
        }
        // Bytes carried from a hand-written value (é, an emoji) go back as
        // the UTF-8 they were.
        if (carried_byte(s.data() + i, s.data() + s.size()) >= 0) {
            size_t j = i;
            std::string bytes;
            // Each carried byte takes two bytes of s, hence the step of 2; the run ends at the
            // first pair that carries nothing.
            for (int c; (c = carried_byte(s.data() + j, s.data() + s.size())) >= 0; j += 2)
                bytes.push_back(static_cast<char>(c));
            // The run goes out as UTF-8 only if the conversion decode_text uses gives exactly the
            // same bytes back. Otherwise the code falls through and handles the character at i by
            // itself.
            if (valid_utf8(bytes) && keep_as_cp932(bytes, Keep::setting) == s.substr(i, j - i)) {
                out += bytes;
                i = j;
                continue;
            }
        }
        int n = char_len(s.data() + i, s.data() + s.size());
        bool single_kana = b >= 0xA1 && b <= 0xDF;
        std::string_view ch = s.substr(i, static_cast<size_t>(n));
        bool ok = (n == 2 || single_kana);
        if (ok) {
            std::string u = cp932_to_utf8(ch);
            // CP932 holds some characters under two codes, so the UTF-8 form is used only when it
            // converts back to these very bytes; otherwise they are written as %XX.
            if (utf8_to_cp932(u) == ch) out += u;
            else ok = false;
        }
        if (!ok)
            for (char c : ch) put_hex_byte(out, static_cast<unsigned char>(c));
        i += static_cast<size_t>(n);
    }
    return out;
}

int hex_val(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Answers false on a broken % mark and may then leave out partly filled, so a caller must drop it.
bool decode_text(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == '%') {
            // Both digits must be there: for "%4", i + 2 equals the size and the text is refused,
            // while "%41" gives 4 * 16 + 1, the letter A.
            if (i + 2 >= s.size()) return false;
            int h = hex_val(s[i + 1]), l = hex_val(s[i + 2]);
            if (h < 0 || l < 0) return false;
            out.push_back(static_cast<char>(h * 16 + l));
            i += 3;
        } else if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
        } else {
            // The whole run of high bytes is converted in one call, so a UTF-8 sequence of several
            // bytes is never cut in the middle.
            size_t j = i;
            while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x80) ++j;
            out += keep_as_cp932(s.substr(i, j - i), Keep::setting);
            i = j;
        }
    }
    return true;
}

// ---- the store in memory ----

struct KeyData {
    std::string path;  // as first written
    std::vector<RegValue> values;

    // Names match without regard to case, by a walk through the list. The pointer goes into
    // values, so it holds only until that vector is changed.
    RegValue* find(std::string_view name) {
        auto f = fold_case(name);
        for (auto& v : values)
            if (fold_case(v.name) == f) return &v;
        return nullptr;
    }
};

// Folded path -> key. Map order puts every parent before its children.
using Store = std::map<std::string, KeyData>;

// Brings a path to the form the store's keys are made from: "\Software\App\" becomes
// "Software\App". A path of backslashes alone becomes empty, which stands for the root.
std::string trim_path(std::string_view p) {
    while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
    // A trailing backslash that is not a trail byte.
    for (;;) {
        if (p.empty()) break;
        size_t last = std::string_view::npos;
        for (size_t i = 0; i < p.size();) {
            // Walks from the start by whole characters, because the second byte of a CP932
            // character can be 0x5C, the code of the backslash. Looking only at the last byte
            // could cut such a character in half.
            int n = char_len(p.data() + i, p.data() + p.size());
            if (n == 1 && p[i] == '\\' && i + 1 == p.size()) last = i;
            i += static_cast<size_t>(n);
        }
        if (last == std::string_view::npos) break;
        p.remove_suffix(1);
    }
    return std::string(p);
}

// Every proper prefix of a path that ends before a separator.
std::vector<std::string> parents_of(const std::string& p) {
    // For "Software\App\View" this gives "Software" and "Software\App". The path itself is not in
    // the list, so ensure_key adds it separately.
    std::vector<std::string> out;
    for (size_t i = 0; i < p.size();) {
        int n = char_len(p.data() + i, p.data() + p.size());
        if (n == 1 && p[i] == '\\') out.push_back(p.substr(0, i));
        i += static_cast<size_t>(n);
    }
    return out;
}

// Makes the missing parents too, so a key is never stored without the keys above it. A key already
// there keeps the spelling it was first written with.
void ensure_key(Store& st, const std::string& path) {
    for (auto& parent : parents_of(path)) {
        auto f = fold_case(parent);
        if (!st.count(f)) st[f].path = parent;
    }
    auto f = fold_case(path);
    if (!st.count(f)) st[f].path = path;
}

// These tags must agree with the ones parse_value reads, or a saved value would be skipped as
// unreadable at the next load.
const char* type_tag(RegType t) {
    switch (t) {
        case RegType::string: return "sz";
        case RegType::dword: return "dword";
        case RegType::binary: return "hex";
        default: return "none";
    }
}

std::string serialize(const Store& st) {
    std::string out =
        "# turfora registry (current user). UTF-8; %XX is a CP932 byte.\n"
        "# [key path] then name=type:data; types sz, dword, hex.\n";
    for (auto& [folded, key] : st) {
        // The root has no header of its own in the file.
        if (key.path.empty()) continue;
        out += "\n[" + encode_text(key.path, true) + "]\n";
        for (auto& v : key.values) {
            out += encode_text(v.name, true);
            out += '=';
            out += type_tag(v.type);
            out += ':';
            if (v.type == RegType::dword) {
                std::uint32_t d = 0;
                // Needs a dword value to hold at least four bytes. parse_value and set_dword store
                // exactly four, and reg_write_batch refuses another size.
                std::memcpy(&d, v.data.data(), 4);
                out += std::to_string(d);
            } else if (v.type == RegType::binary) {
                static const char* digits = "0123456789abcdef";
                for (unsigned char c : v.data) {
                    out.push_back(digits[c >> 4]);
                    out.push_back(digits[c & 15]);
                }
            } else {
                out += encode_text(v.data, false);
            }
            out += '\n';
        }
    }
    return out;
}

bool parse_value(std::string_view line, RegValue& v) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    if (!decode_text(line.substr(0, eq), v.name)) return false;
    auto rest = line.substr(eq + 1);
    // Looked for only after the '=', so a name may hold a ':' unescaped, and so may the data,
    // because the first one ends the tag.
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    auto tag = rest.substr(0, colon);
    auto data = rest.substr(colon + 1);
    if (tag == "sz") {
        v.type = RegType::string;
        return decode_text(data, v.data);
    }
    if (tag == "dword") {
        // With at most ten digits the sum cannot overflow 64 bits, so one range check at the end
        // is enough: 4294967295 passes, 4294967296 is refused.
        if (data.empty() || data.size() > 10) return false;
        unsigned long long n = 0;
        for (char c : data) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > 0xFFFFFFFFull) return false;
        auto d = static_cast<std::uint32_t>(n);
        v.type = RegType::dword;
        v.data.assign(reinterpret_cast<const char*>(&d), 4);
        return true;
    }
    if (tag == "hex") {
        if (data.size() % 2) return false;
        v.type = RegType::binary;
        v.data.clear();
        for (size_t i = 0; i < data.size(); i += 2) {
            int h = hex_val(data[i]), l = hex_val(data[i + 1]);
            if (h < 0 || l < 0) return false;
            v.data.push_back(static_cast<char>(h * 16 + l));
        }
        return true;
    }
    return false;
}

// A damaged line is skipped and reported; the rest of the store stays usable.
Store parse(std::string_view text, const fs::path& file) {
    Store st;
    KeyData* cur = nullptr;
    int lineno = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        auto line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        bool ok = true;
        if (line[0] == '[' && line.back() == ']') {
            std::string path;
            ok = decode_text(line.substr(1, line.size() - 2), path);
            if (ok) {
                path = trim_path(path);
                ensure_key(st, path);
                // The pointer stays good while later headers add keys, since a std::map does not
                // move its elements. A header that appears twice leads to the same key, and the
                // values of both are merged.
                cur = &st[fold_case(path)];
            }
        } else if (cur) {
            RegValue v;
            ok = parse_value(line, v);
            if (ok) {
                // When a name comes twice the later line wins, but it keeps the earlier one's
                // place in the order.
                if (auto* old = cur->find(v.name)) *old = std::move(v);
                else cur->values.push_back(std::move(v));
            }
        } else {
            ok = false;
        }
        if (!ok)
            std::fprintf(stderr, "registry: %s:%d: unreadable line skipped\n", file.c_str(), lineno);
    }
    return st;
}

// ---- the shared file ----

// A change of the store: applied to a store, answers a result code and
// sets changed. Kept changes are applied again on the store as it is when
// they are written, so they hold their values, never references.
using Change = std::function<long(Store&, bool&)>;

// The public calls on the object take mu_, and the private helpers expect it to be held already.
// std::mutex is not recursive, so a function handed to read or modify must not call back into
// Registry.
class Registry {
public:
    static Registry& get() {
        static Registry r;
        return r;
    }

    // Runs f on an up-to-date store, with the changes this program keeps.
    template <class F>
    auto read(F f) {
        // The lock ends when f has returned, so f must give back copies. A pointer into the store
        // could dangle after the next refresh.
        std::lock_guard lock(mu_);
        refresh();
        return f(static_cast<const Store&>(seen()));
    }

    // Runs f on the store as this program sees it; a change is written
    // under the lock between processes, on the store read afresh, or kept
    // when another program holds the lock past the wait (reg_busy).
    long modify(Change f) {
        std::lock_guard lock(mu_);
        refresh();
        // The change is tried on a copy, so one that is refused or alters nothing leaves no trace
        // in store_ or view_.
        Store view = seen();
        bool changed = false;
        const long rc = f(view, changed);
        // Nothing to write: no lock, no wait.
        if (rc != reg_ok || !changed) return rc;
        // While changes are kept, another program has held the lock past a
        // whole wait: a new change asks once, not waiting again (the program
        // would stop that long at every write of a setting).
        const bool holding_on = !kept_.empty();
        // Queued before the write, because write_kept runs everything in kept_, oldest first. That
        // puts this change after the ones already waiting, in the order they were made.
        kept_.push_back(std::move(f));
        // The copy already has the new change on it, so if the lock is busy the next read can use
        // it without running the queue again.
        view_ = std::move(view);
        view_ok_ = true;
        const long wrote = write_kept(holding_on ? std::chrono::milliseconds(0) : lock_wait(LockUse::save));
        if (wrote != reg_ok && wrote != reg_busy) {
            // Not written and not kept: the store stays as it was.
            kept_.pop_back();
            // view_ still holds the change just dropped, so it must be built again from the older
            // kept ones.
            view_ok_ = false;
        }
        return wrote;
    }

    // Writes the changes kept; reg_ok when none is left.
    long write_kept_now() {
        std::lock_guard lock(mu_);
        refresh();
        // Waits the full time for a save even when earlier changes are queued, unlike modify,
        // which then asks only once.
        return kept_.empty() ? reg_ok : write_kept(lock_wait(LockUse::save));
    }

    fs::path file() {
        std::lock_guard lock(mu_);
        return current_dir() / "registry.conf";
    }

private:
    // The settings folder, closed to other users the first time this
    // program meets it (an older version made it as the umask had it).
    fs::path current_dir() {
        // The folder is asked for at each call, so a change of its path is followed; refresh then
        // sees another file name and loads that file.
        detail::SettingsFolder folder = detail::settings_folder();
        if (folder.path != guarded_) {
            detail::close_settings_folder(folder);
            guarded_ = folder.path;
        }
        return folder.path;
    }

    // Under the lock between processes: the store read afresh, every kept
    // change made on it in order, and the whole written at once.
    long write_kept(std::chrono::milliseconds wait) {
        const auto dir = current_dir();
        std::error_code ec;
        // The folder has to exist before the lock, since the lock file is made inside it.
        if (detail::make_settings_folder(dir) != 0) return reg_write_fault;
        FileLock lock(dir / "registry.lock", wait);
        if (lock.busy()) {
            if (!said_)
                std::fprintf(stderr,
                             "registry: %s is held by another program: the settings are kept and written later\n",
                             (dir / "registry.conf").c_str());
            // One message for each stretch of waiting: the flag is cleared once the queue has been
            // written.
            said_ = true;
            return reg_busy;
        }
        if (!lock) return reg_write_fault;
        // Another process may have replaced the file between modify's refresh and getting the
        // lock. Without a new read here, its changes would be overwritten.
        refresh();
        // store_ must go on matching the file if the write fails, so the changes are made on a
        // copy that takes its place only afterwards.
        Store copy = store_;
        bool changed = false;
        for (const Change& k : kept_) {
            bool c = false;
            // The result code is dropped: deleting a value that another process has removed
            // meanwhile finds nothing, leaves c false, and counts as done.
            k(copy, c);
            changed = changed || c;
        }
        if (changed) {
            if (!detail::write_file_atomic(file_, serialize(copy), ec, 0600)) {
                std::fprintf(stderr, "registry: cannot write %s: %s\n", file_.c_str(), ec.message().c_str());
                return reg_write_fault;
            }
            store_ = std::move(copy);
            // Taken while the lock is still held, so that the next refresh knows this program's
            // own write and does not parse the file again.
            stamp_ = detail::stamp_of(file_);
        }
        kept_.clear();
        view_ok_ = false;
        said_ = false;
        return reg_ok;
    }

    // The store with the changes this program keeps.
    const Store& seen() {
        // The reference goes to store_ or view_, so it is good only while mu_ is held and until
        // the next refresh or write.
        if (kept_.empty()) return store_;
        if (!view_ok_) {
            view_ = store_;
            for (const Change& k : kept_) {
                bool c = false;
                k(view_, c);
            }
            view_ok_ = true;
        }
        return view_;
    }

    void refresh() {
        auto file = current_dir() / "registry.conf";
        // The stamp is taken before the read. If the file is replaced in between, the kept stamp
        // is the older one, and the next refresh reads again instead of missing the new version.
        auto st = detail::stamp_of(file);
        if (file == file_ && st == stamp_ && loaded_) return;
        std::string text;
        // The file is only ever replaced whole, so one read is one version.
        if (!st.exists) {
            store_.clear();
        } else if (FileRead got = read_guarded(file, text); got) {
            store_ = parse(text, file);
        } else {
            // A FIFO, a link or a huge file in its place: no values, said.
            std::fprintf(stderr, "registry: %s\n", cp932_to_utf8(got.said(file)).c_str());
            store_.clear();
        }
        file_ = file;
        stamp_ = st;
        loaded_ = true;
        // The kept changes must be run again on top of the newly loaded store.
        view_ok_ = false;
    }

    std::mutex mu_;
    Store store_;
    fs::path file_;
    detail::FileStamp stamp_;
    bool loaded_ = false;
    // Oldest first. They live only in memory, so a program that ends before a write succeeds loses
    // them.
    std::vector<Change> kept_;
    Store view_;  // store_ with kept_ made on it, while view_ok_
    bool view_ok_ = false;
    bool said_ = false;  // stderr has said that changes are kept
    fs::path guarded_;   // the settings folder last checked
};

// The pointer leads into the store, so use it only inside the function given to Registry::read.
const KeyData* find_key(const Store& st, std::string_view path) {
    auto it = st.find(fold_case(trim_path(path)));
    return it == st.end() ? nullptr : &it->second;
}

long set_value(const std::string& path, std::string_view name, RegType type, std::string data) {
    // Everything is captured by value because the change can run several times, perhaps long after
    // this call. For the same reason data is copied into the value and not moved.
    auto change = [path, name = std::string(name), type, data = std::move(data)](Store& st, bool& changed) {
        // On a later run the key may have been deleted by another process; this makes it again.
        ensure_key(st, path);
        auto& key = st[fold_case(path)];
        if (auto* v = key.find(name)) {
            // An equal value leaves changed false, so saving the same setting again needs no lock
            // and no write.
            if (v->type == type && v->data == data) return reg_ok;
            v->type = type;
            v->data = data;
        } else {
            key.values.push_back(RegValue{name, type, data});
        }
        changed = true;
        return reg_ok;
    };
    return Registry::get().modify(change);
}

}  // namespace

// An existing key is simply opened, with nothing written. On a write fault the object keeps the
// path it had before.
long RegKey::create(std::string_view path) {
    auto p = trim_path(path);
    long rc = Registry::get().modify([p](Store& st, bool& changed) {
        if (!st.count(fold_case(p))) {
            ensure_key(st, p);
            changed = true;
        }
        return reg_ok;
    });
    // A key kept to be made is there for this program.
    if (rc == reg_ok || rc == reg_busy) path_ = p, open_ = true;
    return rc;
}

long RegKey::open(std::string_view path) {
    auto p = trim_path(path);
    // The empty path is accepted as the root without a lookup, so that subkeys can list the top
    // level; the set functions refuse it.
    bool found = p.empty() || Registry::get().read([&](const Store& st) { return st.count(fold_case(p)) > 0; });
    if (!found) return reg_not_found;
    path_ = p;
    open_ = true;
    return reg_ok;
}

// A missing key and a missing value give the same answer, and out is then left as it was. The
// typed queries keep to this too, so a caller can put a default in out first.
long RegKey::query(std::string_view name, RegValue& out) const {
    return Registry::get().read([&](const Store& st) {
        auto* key = find_key(st, path_);
        if (!key) return reg_not_found;
        auto* v = const_cast<KeyData*>(key)->find(name);
        if (!v) return reg_not_found;
        out = *v;
        return reg_ok;
    });
}

long RegKey::query_string(std::string_view name, std::string& out) const {
    RegValue v;
    long rc = query(name, v);
    if (rc != reg_ok) return rc;
    if (v.type != RegType::string) return reg_invalid_data;
    out = std::move(v.data);
    return reg_ok;
}

long RegKey::query_dword(std::string_view name, std::uint32_t& out) const {
    RegValue v;
    long rc = query(name, v);
    if (rc != reg_ok) return rc;
    // Four bytes of binary are accepted as a number as well, read in the machine's byte order.
    if ((v.type != RegType::dword && v.type != RegType::binary) || v.data.size() != 4)
        return reg_invalid_data;
    std::memcpy(&out, v.data.data(), 4);
    return reg_ok;
}

long RegKey::query_int(std::string_view name, int& out) const {
    std::uint32_t d = 0;
    long rc = query_dword(name, d);
    // The bits are kept, so a stored 4294967295 comes back as -1.
    if (rc == reg_ok) out = static_cast<int>(d);
    return rc;
}

long RegKey::query_binary(std::string_view name, std::string& out) const {
    RegValue v;
    long rc = query(name, v);
    if (rc != reg_ok) return rc;
    if (v.type != RegType::binary) return reg_invalid_data;
    out = std::move(v.data);
    return reg_ok;
}

long RegKey::set_string(std::string_view name, std::string_view text) {
    if (path_.empty()) return reg_not_found;
    // A string value ends at its first NUL, as the system writes it.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    return set_value(path_, name, RegType::string, std::string(text));
}

long RegKey::set_dword(std::string_view name, std::uint32_t value) {
    if (path_.empty()) return reg_not_found;
    return set_value(path_, name, RegType::dword,
                     std::string(reinterpret_cast<const char*>(&value), 4));
}

long RegKey::set_binary(std::string_view name, const void* data, std::size_t size) {
    if (path_.empty()) return reg_not_found;
    return set_value(path_, name, RegType::binary,
                     std::string(static_cast<const char*>(data), size));
}

long RegKey::delete_value(std::string_view name) {
    return Registry::get().modify([path = path_, f = fold_case(name)](Store& st, bool& changed) {
        auto it = st.find(fold_case(path));
        if (it == st.end()) return reg_not_found;
        auto& vals = it->second.values;
        for (auto v = vals.begin(); v != vals.end(); ++v)
            if (fold_case(v->name) == f) {
                // Erasing makes the iterator invalid, so the loop must be left at once.
                vals.erase(v);
                changed = true;
                return reg_ok;
            }
        return reg_not_found;
    });
}

std::vector<RegValue> RegKey::values() const {
    return Registry::get().read([&](const Store& st) {
        auto* key = find_key(st, path_);
        return key ? key->values : std::vector<RegValue>{};
    });
}

std::vector<std::string> RegKey::subkeys() const {
    return Registry::get().read([&](const Store& st) {
        std::vector<std::string> out;
        // The closing backslash keeps siblings out: the prefix for "Software\App" matches
        // "Software\App\View" but not "Software\App2".
        std::string prefix = path_.empty() ? std::string() : fold_case(path_) + "\\";
        for (auto it = st.lower_bound(prefix); it != st.end(); ++it) {
            const auto& f = it->first;
            if (f.compare(0, prefix.size(), prefix) != 0) break;
            if (f.size() == prefix.size()) continue;
            // Cut from the path as written, so the caller gets the original spelling. This relies
            // on fold_case keeping the number of bytes, since the prefix is folded.
            auto rest = std::string_view(it->second.path).substr(prefix.size());
            // A separator left over means a deeper key: below "Software", "App" is listed and
            // "App\View" is not.
            if (detail::find_char(rest, '\\') == std::string_view::npos) out.emplace_back(rest);
        }
        return out;
    });
}

long reg_delete_key(std::string_view path) {
    auto p = fold_case(trim_path(path));
    // The root cannot be deleted.
    if (p.empty()) return reg_not_found;
    return Registry::get().modify([p](Store& st, bool& changed) {
        auto it = st.find(p);
        if (it == st.end()) return reg_not_found;
        auto prefix = p + "\\";
        st.erase(it);
        // The children need not come right after the erased key: "app2" sorts between "app" and
        // "app\x", because '2' is below the backslash. So the search starts anew at the prefix.
        for (auto c = st.lower_bound(prefix); c != st.end() && c->first.compare(0, prefix.size(), prefix) == 0;)
            c = st.erase(c);
        changed = true;
        return reg_ok;
    });
}

bool reg_key_exists(std::string_view path) {
    return Registry::get().read([&](const Store& st) { return find_key(st, path) != nullptr; });
}

RegWrite reg_set_string(std::string_view path, std::string_view name, std::string_view text) {
    // Without a NUL, find answers npos, the largest size, and min keeps the whole text.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    return RegWrite{std::string(path), std::string(name), RegType::string, std::string(text), false};
}

RegWrite reg_set_dword(std::string_view path, std::string_view name, std::uint32_t value) {
    return RegWrite{std::string(path), std::string(name), RegType::dword,
                    std::string(reinterpret_cast<const char*>(&value), 4), false};
}

RegWrite reg_set_binary(std::string_view path, std::string_view name, std::string_view bytes) {
    return RegWrite{std::string(path), std::string(name), RegType::binary, std::string(bytes), false};
}

RegWrite reg_erase(std::string_view path, std::string_view name) {
    return RegWrite{std::string(path), std::string(name), RegType::none, {}, true};
}

// All entries are checked before any is applied, so a bad one means that nothing is written. The
// rest is a single change: the entries reach the file together in one replacement, or are kept
// together, and for the same name the last one wins.
long reg_write_batch(const std::vector<RegWrite>& writes) {
    for (const RegWrite& w : writes) {
        if (trim_path(w.path).empty()) return reg_invalid_data;
        if (!w.erase && (w.type == RegType::none || (w.type == RegType::dword && w.data.size() != 4)))
            return reg_invalid_data;
    }
    return Registry::get().modify([writes](Store& st, bool& changed) {
        for (const RegWrite& w : writes) {
            std::string path = trim_path(w.path);
            if (w.erase) {
                auto it = st.find(fold_case(path));
                // Erasing what is not there is no error in a batch, unlike RegKey::delete_value,
                // which answers reg_not_found.
                if (it == st.end()) continue;
                auto& vals = it->second.values;
                auto f = fold_case(w.name);
                for (auto v = vals.begin(); v != vals.end(); ++v)
                    if (fold_case(v->name) == f) {
                        vals.erase(v);
                        changed = true;
                        break;
                    }
                continue;
            }
            std::string data = w.data;
            if (w.type == RegType::string) data.resize(std::min(data.size(), data.find('\0')));
            if (!st.count(fold_case(path))) changed = true;
            ensure_key(st, path);
            auto& key = st[fold_case(path)];
            if (auto* v = key.find(w.name)) {
                if (v->type == w.type && v->data == data) continue;
                v->type = w.type;
                v->data = std::move(data);
            } else {
                key.values.push_back(RegValue{w.name, w.type, std::move(data)});
            }
            changed = true;
        }
        return reg_ok;
    });
}

// ---- class-library profile ----

namespace {
// Guards the two names below. They are read anew for every profile call, so changing them later
// leads to another key and leaves the values already written where they are.
std::mutex g_prof_mu;
std::string g_company;
std::string g_app;
}  // namespace

void set_registry_key(std::string_view company) {
    std::lock_guard lock(g_prof_mu);
    g_company = trim_path(company);
}

void set_profile_name(std::string_view app) {
    std::lock_guard lock(g_prof_mu);
    g_app = app;
}

// With company "Maker", app "Tool" and section "View" this gives "Software\Maker\Tool\View". An
// empty company or section is left out with its backslash, and an empty app name is replaced by
// module_name().
std::string profile_section_path(std::string_view section) {
    std::lock_guard lock(g_prof_mu);
    std::string p = "Software\\";
    if (!g_company.empty()) p += g_company + "\\";
    p += g_app.empty() ? module_name() : g_app;
    if (!section.empty()) p += "\\" + trim_path(section);
    return p;
}

std::string get_profile_string(std::string_view section, std::string_view entry, std::string_view def) {
    RegKey k;
    std::string out(def);
    // query_string leaves out alone when it fails, so the default stands for a missing key, a
    // missing entry or another type.
    if (k.open(profile_section_path(section)) == reg_ok) k.query_string(entry, out);
    return out;
}

int get_profile_int(std::string_view section, std::string_view entry, int def) {
    RegKey k;
    RegValue v;
    if (k.open(profile_section_path(section)) != reg_ok || k.query(entry, v) != reg_ok ||
        v.type != RegType::dword)
        return def;
    std::uint32_t d = 0;
    std::memcpy(&d, v.data.data(), 4);
    return static_cast<int>(d);
}

namespace {

// Made when missing, as create makes it: a key kept to be made (the store
// held by another program) is there for this program, and so is what is
// written to it next.
bool made(RegKey& k, std::string_view path) {
    const long rc = k.create(path);
    return rc == reg_ok || rc == reg_busy;
}

}  // namespace

// A null entry deletes the whole section with its subkeys, and a null value deletes just the
// entry. In both cases something already missing counts as success.
bool write_profile_string(std::string_view section, const char* entry, const char* value) {
    auto path = profile_section_path(section);
    if (!entry) {
        long rc = reg_delete_key(path);
        return rc == reg_ok || rc == reg_not_found;
    }
    RegKey k;
    if (!value) {
        if (k.open(path) != reg_ok) return true;
        long rc = k.delete_value(entry);
        return rc == reg_ok || rc == reg_not_found;
    }
    // Two changes, the key and then the value. A reg_busy for the key is let through, but for the
    // value it answers false, although the value is kept and this program already reads it back.
    return made(k, path) && k.set_string(entry, value) == reg_ok;
}

bool write_profile_int(std::string_view section, std::string_view entry, int value) {
    RegKey k;
    return made(k, profile_section_path(section)) && k.set_dword(entry, static_cast<std::uint32_t>(value)) == reg_ok;
}

bool get_profile_binary(std::string_view section, std::string_view entry, std::string& out) {
    RegKey k;
    return k.open(profile_section_path(section)) == reg_ok && k.query_binary(entry, out) == reg_ok;
}

bool write_profile_binary(std::string_view section, std::string_view entry, const void* data,
                          std::size_t size) {
    RegKey k;
    return made(k, profile_section_path(section)) && k.set_binary(entry, data, size) == reg_ok;
}

// ---- what is kept ----

fs::path registry_file() { return Registry::get().file(); }

// Tries the registry first and then the profiles, even if the registry failed, and returns what is
// still unsaved. An empty list means nothing is left to write.
std::vector<UnsavedSettings> write_kept_settings() {
    std::vector<UnsavedSettings> left;
    const long rc = Registry::get().write_kept_now();
    // registry_file takes the Registry's mutex again, which works because write_kept_now has
    // already released it.
    if (rc != reg_ok) left.push_back({registry_file(), rc == reg_busy ? EWOULDBLOCK : EIO});
    for (UnsavedSettings& u : detail::write_kept_profiles()) left.push_back(std::move(u));
    return left;
}

}  // namespace win
