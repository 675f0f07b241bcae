// The vertical forms of a font's characters for "@" faces. Qt 6.4 cannot
// ask for an OpenType feature, so HarfBuzz shapes each character with the
// font's 'vert' feature over the font's own tables.
#include "vertical.h"

#include <QByteArray>
#include <QRawFont>

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace ui::detail {

namespace {

// One shaping face per font family and weight; its tables are read from the
// raw font it keeps.
struct Shaper {
    QRawFont raw;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    std::map<char32_t, quint32> glyphs;
    // Runs before raw is destroyed, so the face is released while the font its tables come from
    // still exists.
    ~Shaper() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
    }
};

hb_blob_t* table_of(hb_face_t*, hb_tag_t tag, void* user) {
    const auto* raw = static_cast<const QRawFont*>(user);
    // The tag holds its first letter in the top byte: 0x68656164 gives 'h', 'e', 'a', 'd'.
    // fontTable reads four characters, so no terminator is needed.
    const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag)};
    // The blob points into these bytes without copying them, so they live on the heap until
    // HarfBuzz calls the deleter below.
    auto* bytes = new QByteArray(raw->fontTable(name));
    if (bytes->isEmpty()) {
        delete bytes;
        return nullptr;
    }
    return hb_blob_create(bytes->constData(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
}

Shaper* shaper_for(const QFont& font) {
    static std::map<std::pair<QString, int>, std::unique_ptr<Shaper>> shapers;
    // Size is no part of the key: glyph indexes and shares of the em do not depend on it.
    auto key = std::make_pair(font.family(), font.weight());
    auto it = shapers.find(key);
    if (it != shapers.end()) return it->second.get();
    auto s = std::make_unique<Shaper>();
    QFont plain = font;
    plain.setStretch(100);
    plain.setPixelSize(64);
    s->raw = QRawFont::fromFont(plain);
    // An invalid raw font is stored as well, with face and font null; later calls find that entry
    // and do not try again.
    if (s->raw.isValid()) {
        // The face keeps the address of raw, so a Shaper must not move; the map holds it by
        // pointer for that reason.
        s->face = hb_face_create_for_tables(table_of, &s->raw, nullptr);
        s->font = hb_font_create(s->face);
    }
    return shapers.emplace(key, std::move(s)).first->second.get();
}

}  // namespace

quint32 vertical_glyph(const QFont& font, char32_t c) {
    Shaper* s = shaper_for(font);
    if (!s->font) return 0;
    auto it = s->glyphs.find(c);
    if (it != s->glyphs.end()) return it->second;
    hb_buffer_t* buf = hb_buffer_create();
    const std::uint32_t text[1] = {static_cast<std::uint32_t>(c)};
    hb_buffer_add_utf32(buf, text, 1, 0, 1);
    // Top to bottom turns the vertical features on; 'vert' named as well.
    hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
    // Fills in only what is unset, here script and language; the direction set above stays.
    hb_buffer_guess_segment_properties(buf);
    hb_feature_t vert{HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
    hb_shape(s->font, buf, &vert, 1);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    // After shaping, codepoint holds a glyph index, no longer a character. A character that shapes
    // to several glyphs gives 0, like a missing one, and that result is cached too.
    quint32 glyph = n == 1 ? info[0].codepoint : 0;
    hb_buffer_destroy(buf);
    s->glyphs.emplace(c, glyph);
    return glyph;
}

double em_box_centre(const QFont& font) {
    static std::map<std::pair<QString, int>, double> centres;
    auto key = std::make_pair(font.family(), font.weight());
    auto it = centres.find(key);
    if (it != centres.end()) return it->second;
    Shaper* s = shaper_for(font);
    double centre = 0.38;
    if (s->raw.isValid()) {
        QByteArray os2 = s->raw.fontTable("OS/2");
        QByteArray head = s->raw.fontTable("head");
        // The last reads take bytes 70 and 71 of OS/2 and 18 and 19 of head, hence these least
        // sizes.
        if (os2.size() >= 72 && head.size() >= 20) {
            auto i16 = [](const QByteArray& b, int at) {
                return static_cast<std::int16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                                 static_cast<unsigned char>(b[at + 1]));
            };
            int units = static_cast<std::uint16_t>(i16(head, 18));
            int ascender = i16(os2, 68), descender = i16(os2, 70);
            // The descender is normally negative: 880 and -120 in 1000 units give 760 / 2.0 / 1000
            // = 0.38. Values that fail the test leave the default.
            if (units > 0 && ascender > descender) centre = (ascender + descender) / 2.0 / units;
        }
    }
    centres.emplace(key, centre);
    return centre;
}

}  // namespace ui::detail
