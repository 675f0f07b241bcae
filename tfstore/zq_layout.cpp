// The registry of record layouts: each importer family adds its own at load,
// the record writer and the generator look them up by name.
#include "zq_layout.h"

#include <vector>

#include "zq_register.h"

namespace tfstore {
namespace {

std::vector<const RecordLayout*>& registry() {
    static std::vector<const RecordLayout*> layouts;  // built on first use: safe at load
    return layouts;
}

}  // namespace

const Field* find_field(const RecordLayout& layout, std::string_view name) {
    for (const Field& f : layout.fields)
        if (name == f.name) return &f;
    return nullptr;
}

const Block* find_block(const RecordLayout& layout, std::string_view name) {
    for (const Block& b : layout.blocks)
        if (name == b.name) return &b;
    return nullptr;
}

bool add_layout(const RecordLayout* layout) {
    registry().push_back(layout);
    return true;
}

const RecordLayout* find_layout(std::string_view name) {
    for (const RecordLayout* l : registry())
        if (name == l->name) return l;
    return nullptr;
}

std::span<const RecordLayout* const> all_layouts() { return registry(); }

const RecordLayout* kind_layout(int kind) {
    const KindEntry* e = find_kind(kind);
    return e && e->layout ? find_layout(e->layout) : nullptr;
}

}  // namespace tfstore
