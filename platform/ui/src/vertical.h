// Vertical forms of characters for "@" faces.
#pragma once
#include <QFont>

namespace ui::detail {

// The glyph index of c in the font's vertical form (the font's 'vert'
// substitution, else its own glyph); 0 when the font has no glyph for c.
quint32 vertical_glyph(const QFont& font, char32_t c);

// How far above the baseline the centre of the font's em box lies, as a
// share of the em (the OS/2 table's typographic ascender and descender;
// 0.38 for the IPA fonts).
double em_box_centre(const QFont& font);

}  // namespace ui::detail
