/*
 * Holds one name entry, a text with an optional code and a kind number, cut from a fixed-width
 * record or taken from two strings, then read through the getters. Copies share the context
 * pointer.
 */
#include "tfcore/KEtcNamesList.h"

#include <cstring>

#include "tfcore/ZOrivuDI.h"

namespace {

std::string trimmed(const char* p, size_t n) {
    n = strnlen(p, n);
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string(p, n);
}

}  // namespace

KEtcNamesList::KEtcNamesList() : hascode(false), kind(0) {}

KEtcNamesList::KEtcNamesList(ZOrivuDI* context, const void* record, int k) : KList(context), hascode(false), kind(k) {
    const char* r = static_cast<const char*>(record);
    if (!r) return;
    // Kinds 1 to 4 carry a 7-byte code and then a name field of up to 34 bytes, so the record
    // spans 41 bytes; kinds 5 and 6 are a 40-byte name alone. Other kinds leave both texts empty.
    if (k >= 1 && k <= 4) {
        code.assign(r, 7);
        name = trimmed(r + 7, 34);
        hascode = true;
    } else if (k == 5 || k == 6) {
        name = trimmed(r, 40);
    }
}

KEtcNamesList::KEtcNamesList(ZOrivuDI* context, char* n, char* c, int k)
    : KList(context), name(n ? n : ""), code(c ? c : ""), hascode(c && *c), kind(k) {}

KEtcNamesList::KEtcNamesList(const KEtcNamesList& other)
    : KList(other), name(other.name), code(other.code), hascode(other.hascode), kind(other.kind) {
    if (db) db->clearerror();
}

KEtcNamesList::~KEtcNamesList() = default;

KEtcNamesList& KEtcNamesList::operator=(const KEtcNamesList& other) {
    db = other.db;
    name = other.name;
    code = other.code;
    hascode = other.hascode;
    kind = other.kind;
    return *this;
}

bool KEtcNamesList::iscode() { return hascode; }

std::string KEtcNamesList::getname() { return name; }

std::string KEtcNamesList::getcode() { return code; }

int KEtcNamesList::gettype() { return kind; }
