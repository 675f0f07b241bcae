// The registry-key wrapper over the settings store.
#include "tfbase/CRegistryKey.h"

#include <cstring>

CRegistryKey::CRegistryKey() = default;

CRegistryKey::~CRegistryKey() { close(); }

// Closes the key held before, whatever follows. The path is recorded even when the root is
// refused, and the key then stays closed.
long CRegistryKey::create(RegRoot root, std::string_view path) {
    close();
    path_ = std::string(path);
    if (root != RegRoot::current_user) return win::reg_not_found;
    return key_.create(path);
}

void CRegistryKey::close() { key_.close(); }

long CRegistryKey::write_dword(std::string_view name, std::uint32_t value) {
    if (!key_.is_open()) return win::reg_not_found;
    return key_.set_dword(name, value);
}

long CRegistryKey::read_dword(std::string_view name, std::uint32_t& value) const {
    if (!key_.is_open()) return win::reg_not_found;
    win::RegValue v;
    long rc = key_.query(name, v);
    if (rc != win::reg_ok) return rc;
    // Both type and size must fit before four bytes are copied; on every failure value keeps what
    // it held.
    if (v.type != win::RegType::dword || v.data.size() != 4) return win::reg_invalid_data;
    std::memcpy(&value, v.data.data(), 4);
    return win::reg_ok;
}

// Reads the unsigned value and reinterprets it, so 0xFFFFFFFF arrives as -1. The caller's default
// survives a failure.
long CRegistryKey::read_dword(std::string_view name, int& value) const {
    std::uint32_t d = 0;
    long rc = read_dword(name, d);
    if (rc == win::reg_ok) value = static_cast<int>(d);
    return rc;
}

long CRegistryKey::read_string(std::string_view name, std::string& text) const {
    if (!key_.is_open()) return win::reg_not_found;
    win::RegValue v;
    long rc = key_.query(name, v);
    if (rc != win::reg_ok) return rc;
    if (v.type != win::RegType::string) return win::reg_invalid_data;
    // The room includes a terminating NUL: string_room - 1 bytes still fit, one more gives
    // reg_more_data and leaves text alone.
    if (v.data.size() + 1 > string_room) return win::reg_more_data;
    text = std::move(v.data);
    return win::reg_ok;
}

long CRegistryKey::write_string(std::string_view name, std::string_view text) {
    if (!key_.is_open()) return win::reg_not_found;
    return key_.set_string(name, text);
}
