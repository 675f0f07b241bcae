#pragma once
// A test's hold on a record array of the query layer (freed with
// release_data), and a fixed-width field as a text.
#include <cstddef>
#include <string>

#include "tfbase/records.h"

namespace testsupport {

template <class T>
struct Records {
    explicit Records(void* p = nullptr) : p(static_cast<T*>(p)) {}
    ~Records() { release_data(p); }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    int size() const { return get_rec_size(p); }
    T& operator[](int i) const { return p[i]; }
    explicit operator bool() const { return p != nullptr; }
    T* p;
};

inline std::string field(const char* f, std::size_t n) { return std::string(f, n); }

}  // namespace testsupport
