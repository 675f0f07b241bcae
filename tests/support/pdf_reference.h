// A printed PDF against one the same drawing printed before (kept beside
// the tests as a reference): the same pages, the same words read back in
// the same order (pdftotext -bbox, in the order the pages write them) in
// nearly the same boxes, and pages that look the same (pdftoppm).
//
// The earlier files lost the characters written in their vertical forms
// (the upright brackets and long-vowel marks of a vertical column read
// back as nothing; so did the small kana), so those characters are left
// out of the comparison of words, and the new file must read back at least
// as many of them.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gui_support.h"

namespace pdfref {

struct Word {
    int page = 0;
    std::string text;  // UTF-8
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The words of every page, in the order the pages write them.
inline std::vector<Word> words(const std::filesystem::path& pdf) {
    std::istringstream in(guitest::run("pdftotext -raw -bbox '" + pdf.string() + "' - 2>/dev/null"));
    std::vector<Word> out;
    int page = 0;
    auto number = [](const std::string& line, const char* key) {
        const std::string k = std::string(key) + "=\"";
        const std::size_t at = line.find(k);
        return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + k.size());
    };
    for (std::string line; std::getline(in, line);) {
        if (line.find("<page ") != std::string::npos) ++page;
        const std::size_t open = line.find("<word ");
        if (open == std::string::npos) continue;
        const std::size_t from = line.find('>', open), to = line.find("</word>");
        if (from == std::string::npos || to == std::string::npos) continue;
        Word w;
        w.page = page;
        w.text = line.substr(from + 1, to - from - 1);
        for (auto [entity, c] : {std::pair<const char*, const char*>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                                 {"&quot;", "\""}, {"&apos;", "'"}}) {
            for (std::size_t p = 0; (p = w.text.find(entity, p)) != std::string::npos; ++p)
                w.text.replace(p, std::strlen(entity), c);
        }
        w.x0 = number(line, "xMin");
        w.y0 = number(line, "yMin");
        w.x1 = number(line, "xMax");
        w.y1 = number(line, "yMax");
        out.push_back(w);
    }
    return out;
}

inline int pages(const std::filesystem::path& pdf) {
    const std::string info = guitest::run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

inline QImage picture(const std::filesystem::path& pdf, int page, int dpi, const std::filesystem::path& png) {
    std::filesystem::remove(png.string() + ".png");
    guitest::run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                 std::to_string(page) + " -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
    return QImage(QString::fromStdString(png.string() + ".png"));
}

// Characters that a vertical column draws in their vertical forms.
inline bool vertical_form(char32_t c) {
    static const std::u32string forms =
        U"、。，．（）「」『』［］｛｝〈〉《》【】〔〕ー－～…‥：；＝｜＿￣ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
    return forms.find(c) != std::u32string::npos;
}

inline std::u32string utf32(const std::string& s) {
    return QString::fromStdString(s).toStdU32String();
}

// A page's words as one run of characters (the vertical forms left out)
// with where each word begins and ends in it.
struct Page {
    std::u32string text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<const Word*> words;
};
inline std::vector<Page> by_page(const std::vector<Word>& all, int pages, int& forms) {
    std::vector<Page> out(static_cast<std::size_t>(pages));
    for (const Word& w : all) {
        if (w.page < 1 || w.page > pages) continue;
        Page& p = out[static_cast<std::size_t>(w.page - 1)];
        const std::size_t from = p.text.size();
        for (char32_t c : utf32(w.text)) {
            if (vertical_form(c)) ++forms;
            else p.text.push_back(c);
        }
        if (p.text.size() == from) continue;
        p.spans.emplace_back(from, p.text.size());
        p.words.push_back(&w);
    }
    return out;
}

// How many pixels of `x` have no pixel of about their shade in `y` at
// their place or one pixel from it (a line or a baseline that falls
// between two pixels may be drawn on either).
inline int unmatched(const QImage& x, const QImage& y) {
    auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 96 && std::abs(qGreen(p) - qGreen(q)) <= 96 &&
               std::abs(qBlue(p) - qBlue(q)) <= 96;
    };
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            bool found = false;
            for (int dr = -1; dr <= 1 && !found; ++dr)
                for (int dc = -1; dc <= 1 && !found; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    found = rr >= 0 && cc >= 0 && rr < y.height() && cc < y.width() && near(p, y.pixel(cc, rr));
                }
            if (!found) ++n;
        }
    return n;
}

// `pdf` against `reference`; the pictures of the pages go beside `pdf`.
//
// Each page must read back the same characters in the same order. Where
// two words of a line stand a tenth of their size apart (where pdftotext
// parts words) the rounding of a place may join or part them: there alone
// the files may part words otherwise; the words both part alike keep their
// boxes within half a point.
inline void expect_like(const std::filesystem::path& pdf, const std::filesystem::path& reference) {
    SCOPED_TRACE(pdf.filename().string() + " against " + reference.filename().string());
    ASSERT_TRUE(std::filesystem::exists(reference)) << reference;
    const int n = pages(reference);
    ASSERT_GT(n, 0);
    ASSERT_EQ(pages(pdf), n);
    int forms_now = 0, forms_before = 0;
    const std::vector<Word> all_now = words(pdf), all_before = words(reference);
    const std::vector<Page> now = by_page(all_now, n, forms_now), before = by_page(all_before, n, forms_before);
    std::size_t total = 0;
    for (int page = 0; page < n; ++page) {
        const Page &a = now[static_cast<std::size_t>(page)], &b = before[static_cast<std::size_t>(page)];
        total += b.words.size();
        if (a.text != b.text) {
            std::size_t at = 0;
            while (at < a.text.size() && at < b.text.size() && a.text[at] == b.text[at]) ++at;
            auto around = [at](const std::u32string& t) {
                const std::size_t from = at < 10 ? 0 : at - 10;
                return QString::fromStdU32String(t.substr(from, 30)).toStdString();
            };
            ADD_FAILURE() << "page " << page + 1 << " reads back \"" << around(a.text) << "\", was \""
                          << around(b.text) << "\"";
            continue;
        }
        // A word begins where the other file's does not: only where this
        // one parts two words of a line that stand about a tenth of their
        // height apart.
        auto narrowly_parted = [](const Page& p, std::size_t at) {
            for (std::size_t i = 1; i < p.spans.size(); ++i) {
                if (p.spans[i].first != at) continue;
                const Word &l = *p.words[i - 1], &r = *p.words[i];
                const double height = r.y1 - r.y0, gap = r.x0 - l.x1;
                return std::abs(l.y0 - r.y0) < 0.5 && gap >= 0 && gap <= 0.15 * height;
            }
            return false;
        };
        std::vector<std::size_t> starts_a, starts_b;
        for (const auto& s : a.spans) starts_a.push_back(s.first);
        for (const auto& s : b.spans) starts_b.push_back(s.first);
        for (std::size_t at : starts_a) {
            if (std::binary_search(starts_b.begin(), starts_b.end(), at)) continue;
            EXPECT_TRUE(narrowly_parted(a, at))
                << "page " << page + 1 << ": a word parted at character " << at << " of \""
                << QString::fromStdU32String(a.text.substr(at, 12)).toStdString() << "\"";
        }
        for (std::size_t at : starts_b) {
            if (std::binary_search(starts_a.begin(), starts_a.end(), at)) continue;
            EXPECT_TRUE(narrowly_parted(b, at))
                << "page " << page + 1 << ": no longer a word at character " << at << " of \""
                << QString::fromStdU32String(b.text.substr(at, 12)).toStdString() << "\"";
        }
        // The words both part alike keep their boxes.
        std::size_t j = 0;
        for (std::size_t i = 0; i < a.spans.size(); ++i) {
            while (j < b.spans.size() && b.spans[j].first < a.spans[i].first) ++j;
            if (j == b.spans.size() || b.spans[j] != a.spans[i]) continue;
            const Word &x = *a.words[i], &y = *b.words[j];
            EXPECT_NEAR(x.x0, y.x0, 0.5) << x.text;
            EXPECT_NEAR(x.x1, y.x1, 0.5) << x.text;
            EXPECT_NEAR(x.y0, y.y0, 0.5) << x.text;
            EXPECT_NEAR(x.y1, y.y1, 0.5) << x.text;
        }
    }
    EXPECT_GT(total, 0u);
    EXPECT_GE(forms_now, forms_before) << "characters in vertical forms read back";
    // The pages' pixels: antialiased edges may differ by a shade.
    for (int page = 1; page <= n; ++page) {
        const std::filesystem::path base = pdf.parent_path() / (pdf.stem().string() + "_" + std::to_string(page));
        const QImage x = picture(pdf, page, 100, base);
        const QImage y = picture(reference, page, 100, base.string() + "_reference");
        ASSERT_FALSE(x.isNull());
        ASSERT_EQ(x.size(), y.size()) << "page " << page;
        int inked = 0;
        for (int r = 0; r < y.height(); ++r)
            for (int c = 0; c < y.width(); ++c) inked += qGray(y.pixel(c, r)) < 250;
        const int differ = unmatched(x, y) + unmatched(y, x);
        EXPECT_GT(inked, 100) << "page " << page;
        EXPECT_LT(differ, inked / 100 + 10) << "page " << page << ": " << differ << " of " << inked;
    }
}

}  // namespace pdfref
