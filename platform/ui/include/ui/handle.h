#pragma once
// Process-wide table of handles. Windows, bitmaps and fonts cross interfaces
// as 32-bit numbers (in message parameters, as hexadecimal or decimal text in
// captions); each number maps back to its object here, so nothing ever turns
// a truncated pointer back into an object. Numbers are never reused while the
// process lives, so a stale handle finds nothing instead of a newer object.
#include <cstdint>

namespace ui {

using Handle = std::uint32_t;

enum class HandleKind : std::uint8_t { window = 1, bitmap, font, dc };

namespace handles {
// Registers an object and returns its handle (never 0). Thread-safe.
Handle add(HandleKind kind, void* object);
// The object of a handle of that kind, or null for 0, an unknown or released
// handle, or a handle of another kind.
void* find(HandleKind kind, Handle h);
void remove(Handle h);
// Number of live handles (for leak checks in tests).
std::size_t count();
}  // namespace handles

}  // namespace ui
