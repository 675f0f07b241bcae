#pragma once
// Plain geometry and colour values of the window layer. Rectangles keep the
// system's convention: right and bottom lie outside.
#include <cstdint>

namespace ui {

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int cx = 0, cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const Rect& o) const {
        return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    Rect inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
    Rect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A colour value: red in the low byte, then green, then blue.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int red_of(Color c) { return static_cast<int>(c & 0xFF); }
constexpr int green_of(Color c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int blue_of(Color c) { return static_cast<int>((c >> 16) & 0xFF); }

// The two halves of a 32-bit message parameter.
constexpr std::uint16_t lo_word(std::uintptr_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
constexpr std::uint16_t hi_word(std::uintptr_t v) { return static_cast<std::uint16_t>((v >> 16) & 0xFFFF); }
constexpr std::intptr_t make_long(int lo, int hi) {
    return static_cast<std::intptr_t>(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(lo & 0xFFFF) | (static_cast<std::uint32_t>(hi & 0xFFFF) << 16)));
}
// Signed coordinates packed in a parameter (mouse positions can be negative).
constexpr int x_of(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int y_of(std::intptr_t v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

}  // namespace ui
