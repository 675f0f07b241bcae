// Snapshots of the option keys and the writes of one save.
#include "store.h"

#include "win/text.h"

namespace tfprefs {

namespace {

// ASCII letters upper-cased at character starts only: a trail byte may be a
// letter ("ャ" is 83 61).
std::string fold(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Stepping by whole characters is what protects trail bytes: 83 61 61 becomes 83 61 41, as
        // the first 61 belongs to the two-byte character and only the second is a letter of its
        // own.
        int n = win::char_len(s.data() + i, s.data() + s.size());
        char c = s[i];
        if (n == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
        if (n == 2) out.push_back(s[i + 1]);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace

std::string profile_key() { return win::profile_section_path(profile_section); }

std::string fold_key(std::string_view path, std::string_view name) {
    // Trailing backslashes are dropped so that "A\" and "A" give one key. The newline keeps path
    // and name apart: without it "AB" with "C" and "A" with "BC" would collide.
    std::string_view p = path;
    while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
    return fold(p) + '\n' + fold(name);
}

void Snapshot::take() {
    values_.clear();
    for (const std::string& path : {profile_key(), std::string(desk_key), std::string(account_key),
                                    std::string(sheet_key)}) {
        win::RegKey k;
        // A key that can't be opened adds nothing, so its values count as missing and are later
        // compared with their defaults.
        if (k.open(path) != win::reg_ok) continue;
        for (win::RegValue& v : k.values()) values_[fold_key(path, v.name)] = std::move(v);
    }
}

// The pointer goes into the map: it lasts until take() or until apply() erases that value.
const win::RegValue* Snapshot::find(std::string_view path, std::string_view name) const {
    auto it = values_.find(fold_key(path, name));
    return it == values_.end() ? nullptr : &it->second;
}

// Writes are replayed in list order, so the last one for a key wins.
void Snapshot::apply(const std::vector<win::RegWrite>& writes) {
    for (const win::RegWrite& w : writes) {
        std::string key = fold_key(w.path, w.name);
        if (w.erase)
            values_.erase(key);
        else
            values_[key] = win::RegValue{w.name, w.type, w.data};
    }
}

// The default matters only for a missing value. With default 0, a loaded 5 set to 0 is written,
// while a missing value set to 0 is not. A change of type alone is also written.
void Writes::put(win::RegWrite w, std::string_view def) {
    const win::RegValue* was = loaded_.find(w.path, w.name);
    if (was && was->type == w.type && was->data == w.data) return;
    if (!was && w.data == def) return;
    list_.push_back(std::move(w));
}

void Writes::dword(std::string_view path, std::string_view name, std::int32_t value, std::int32_t def) {
    // put() compares raw data, so the default is passed as the four bytes of d, which outlives the
    // call.
    auto d = static_cast<std::uint32_t>(def);
    put(win::reg_set_dword(path, name, static_cast<std::uint32_t>(value)),
        std::string_view(reinterpret_cast<const char*>(&d), 4));
}

void Writes::string(std::string_view path, std::string_view name, std::string_view text, std::string_view def) {
    put(win::reg_set_string(path, name, text), def);
}

void Writes::binary(std::string_view path, std::string_view name, std::string_view bytes, std::string_view def) {
    put(win::reg_set_binary(path, name, bytes), def);
}

void Writes::erase(std::string_view path, std::string_view name) {
    if (loaded_.find(path, name)) list_.push_back(win::reg_erase(path, name));
}

void Writes::force_string(std::string_view path, std::string_view name, std::string_view text) {
    list_.push_back(win::reg_set_string(path, name, text));
}

// Neither clears the list nor updates the snapshot: passing list() to Snapshot::apply() after
// reg_ok is the caller's step.
long Writes::commit() const { return list_.empty() ? win::reg_ok : win::reg_write_batch(list_); }

}  // namespace tfprefs
