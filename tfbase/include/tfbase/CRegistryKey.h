#pragma once
// A registry key outside the program's profile ("Software\turfora\ZQB\OPTION"
// and the options' shared keys), over the settings store of win/registry.h.
// Every call answers the platform's code: 0, 2 not found, 13 a value of
// another type, 234 a text longer than the reader takes, 29 a failed write.
// Readers change the caller's value only when they answer 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "win/registry.h"

// Only the current user's keys are kept; another root finds nothing.
enum class RegRoot : std::uint32_t {
    classes_root = 0x80000000,
    current_user = 0x80000001,
    local_machine = 0x80000002,
    users = 0x80000003,
};

class CRegistryKey {
public:
    // A text value is read into 1024 bytes with its terminator.
    static constexpr std::size_t string_room = 1024;

    CRegistryKey();
    virtual ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens the key, making it and its parents when missing.
    long create(RegRoot root, std::string_view path);
    void close();
    bool is_open() const { return key_.is_open(); }
    const std::string& path() const { return path_; }

    long write_dword(std::string_view name, std::uint32_t value);
    // A REG_DWORD value only.
    long read_dword(std::string_view name, int& value) const;
    long read_dword(std::string_view name, std::uint32_t& value) const;
    // A REG_SZ value of at most string_room bytes with its terminator.
    long read_string(std::string_view name, std::string& text) const;
    long write_string(std::string_view name, std::string_view text);

private:
    std::string path_;
    win::RegKey key_;
};
