#include "ui/handle.h"

#include <mutex>
#include <unordered_map>

namespace ui::handles {
namespace {
struct Entry {
    HandleKind kind;
    void* object;
};
struct Table {
    std::mutex mutex;
    std::unordered_map<Handle, Entry> entries;
    // Start clear of small numbers so that a handle is never mistaken for an
    // id or a count in a message parameter.
    Handle next = 0x100;
};
Table& table() {
    static Table* t = new Table;  // never destroyed: handles may be released during exit
    return *t;
}
}  // namespace

Handle add(HandleKind kind, void* object) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Handle h = t.next++;
    if (t.next == 0) t.next = 0x100;
    t.entries[h] = {kind, object};
    return h;
}

void* find(HandleKind kind, Handle h) {
    if (h == 0) return nullptr;
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(h);
    if (it == t.entries.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

void remove(Handle h) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.entries.erase(h);
}

std::size_t count() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return t.entries.size();
}

}  // namespace ui::handles
