#pragma once
// The desktop's keyring (the Secret Service, through QtKeychain): entries of
// the service "turfora" by name, texts in CP932. Nothing falls back to a
// file. A call that gets no answer within ten seconds counts as unusable.
#include <string>

namespace tfprefs::keyring {

enum class Status {
    ok,
    not_found,  // the keyring answered: no such entry
    unusable,   // no bus, no keyring service, a refused unlock, any other error, no answer
};

inline constexpr const char* service = "turfora";
inline constexpr int answer_ms = 10000;

Status read(const std::string& entry, std::string& secret);
Status write(const std::string& entry, const std::string& secret);
Status remove(const std::string& entry);

}  // namespace tfprefs::keyring
