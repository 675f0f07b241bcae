#pragma once
// The option values in the settings store: where they live, what this
// object found there when it loaded, and the writes of one save, which land
// in one replace of the store. A value is written only when it differs from
// what was loaded, so a save never puts back an old value over one another
// program wrote meanwhile; a value that was missing is not written while it
// equals its default.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "win/registry.h"

namespace tfprefs {

// The fixed keys (the profile section is the calling program's "OPTION").
inline constexpr const char* desk_key = "Software\\turfora\\Q19a\\tfdesk\\option";
inline constexpr const char* account_key = "Software\\turfora\\Q19a\\VORUV\\option";
inline constexpr const char* sheet_key = "Software\\turfora\\Q19\\tfsheet\\option";
inline constexpr const char* profile_section = "OPTION";
std::string profile_key();

// Every value of the option keys as the store held them.
class Snapshot {
public:
    void take();
    // Null when the value was missing.
    const win::RegValue* find(std::string_view path, std::string_view name) const;
    // What a committed save wrote becomes what was loaded.
    void apply(const std::vector<win::RegWrite>& writes);

private:
    std::map<std::string, win::RegValue> values_;
};

class Writes {
public:
    explicit Writes(const Snapshot& loaded) : loaded_(loaded) {}
    void dword(std::string_view path, std::string_view name, std::int32_t value, std::int32_t def);
    void string(std::string_view path, std::string_view name, std::string_view text, std::string_view def);
    void binary(std::string_view path, std::string_view name, std::string_view bytes, std::string_view def);
    // The value leaves the store (when the store had it at load).
    void erase(std::string_view path, std::string_view name);
    // The value is written whatever was loaded (a secret's new reference).
    void force_string(std::string_view path, std::string_view name, std::string_view text);
    bool empty() const { return list_.empty(); }
    // reg_ok, also when there is nothing to write.
    long commit() const;
    const std::vector<win::RegWrite>& list() const { return list_; }

private:
    void put(win::RegWrite w, std::string_view def);
    const Snapshot& loaded_;
    std::vector<win::RegWrite> list_;
};

// Case-blind key of a value, as the store compares names.
std::string fold_key(std::string_view path, std::string_view name);

}  // namespace tfprefs
