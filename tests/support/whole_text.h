#pragma once
// Whether the texts of a page object's tables show whole: a table cell's
// text is drawn clipped to the cell, so a text wider in its own font than
// the cell's rectangle is cut. For suites that read the page library's
// records (page_impl.h on their include path).
#include <string>
#include <vector>

#include "page_impl.h"
#include "ui/dc.h"
#include "ui/gdi.h"
#include "win/text.h"

namespace testsupport {

struct CutText {
    std::string text;  // CP932
    int width = 0;     // in its font
    int room = 0;      // the cell's
};

// Every table cell of the page (and of the pages of its DT columns) whose
// text does not fit its cell. Bars ("##n") are no text.
inline std::vector<CutText> cut_page_texts(PageObject* page) {
    std::vector<CutText> out;
    if (!page) return out;
    ui::Bitmap scratch(8, 8);
    ui::ImageDC dc(scratch);
    for (const PageLine& line : page->lines)
        for (const auto& item : line.items) {
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                for (const auto& c : t->cells) {
                    if (!c.used || c.text.empty() || c.text.rfind("##", 0) == 0) continue;
                    const ui::Font* f = ui::Font::from_handle(c.font ? c.font : t->font);
                    if (!f) continue;
                    dc.select_font(f);
                    int w = dc.text_extent(c.text).cx;
                    if (w > c.rect.width()) out.push_back({c.text, w, c.rect.width()});
                }
            } else if (auto* d = dynamic_cast<const DTTable*>(item.get())) {
                for (const auto& l : d->lines)
                    if (l)
                        for (const auto& col : l->cols)
                            if (col && col->page) {
                                auto inner = cut_page_texts(col->page.get());
                                out.insert(out.end(), inner.begin(), inner.end());
                            }
            }
        }
    return out;
}

// The cut texts as a message: each in UTF-8 with its width and its room.
inline std::string describe(const std::vector<CutText>& cut) {
    std::string s;
    for (const CutText& c : cut)
        s += win::cp932_to_utf8(c.text) + " (" + std::to_string(c.width) + " in " + std::to_string(c.room) + ")\n";
    return s;
}

}  // namespace testsupport
