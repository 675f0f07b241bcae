// A printed PDF against one the same drawing printed before (kept beside
// the tests as a reference): the same pages, the same words read back in
// the same order (pdftotext -bbox, in the order the pages write them) in
// nearly the same boxes, and pages that look the same (pdftoppm).
//
// The earlier files lost the characters written in their vertical forms
// (the upright brackets and long-vowel marks of a vertical column read
// back as nothing), so those characters are left out of the comparison of
// words, and the new file must read back at least as many of them.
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
    static const std::u32string forms = U"、。，．（）「」『』［］｛｝〈〉《》【】〔〕ー－～…‥：；＝｜＿￣";
    return forms.find(c) != std::u32string::npos;
}

inline std::u32string utf32(const std::string& s) {
    return QString::fromStdString(s).toStdU32String();
}

// A word without those characters, and how many it had.
inline std::string without_vertical_forms(const std::string& text, int& forms) {
    std::u32string kept;
    for (char32_t c : utf32(text)) {
        if (vertical_form(c)) ++forms;
        else kept.push_back(c);
    }
    return QString::fromStdU32String(kept).toStdString();
}

// `pdf` against `reference`; the pictures of the pages go beside `pdf`.
inline void expect_like(const std::filesystem::path& pdf, const std::filesystem::path& reference) {
    SCOPED_TRACE(pdf.filename().string() + " against " + reference.filename().string());
    ASSERT_TRUE(std::filesystem::exists(reference)) << reference;
    const int n = pages(reference);
    ASSERT_GT(n, 0);
    ASSERT_EQ(pages(pdf), n);
    // The words and their order, their boxes within half a point.
    auto comparable = [](const std::vector<Word>& all, int& forms) {
        std::vector<Word> out;
        for (Word w : all) {
            w.text = without_vertical_forms(w.text, forms);
            if (!w.text.empty()) out.push_back(w);
        }
        return out;
    };
    int forms_now = 0, forms_before = 0;
    const std::vector<Word> now = comparable(words(pdf), forms_now), before = comparable(words(reference), forms_before);
    EXPECT_GT(before.size(), 0u);
    EXPECT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
        const Word &a = now[i], &b = before[i];
        if (a.page != b.page || a.text != b.text) {
            ADD_FAILURE() << "word " << i << ": \"" << a.text << "\" on page " << a.page << ", was \"" << b.text
                          << "\" on page " << b.page;
            break;
        }
        EXPECT_NEAR(a.x0, b.x0, 0.5) << a.text;
        EXPECT_NEAR(a.x1, b.x1, 0.5) << a.text;
        EXPECT_NEAR(a.y0, b.y0, 0.5) << a.text;
        EXPECT_NEAR(a.y1, b.y1, 0.5) << a.text;
    }
    EXPECT_GE(forms_now, forms_before) << "characters in vertical forms read back";
    // The pages' pixels: antialiased edges may differ by a shade.
    for (int page = 1; page <= n; ++page) {
        const std::filesystem::path base = pdf.parent_path() / (pdf.stem().string() + "_" + std::to_string(page));
        const QImage x = picture(pdf, page, 100, base);
        const QImage y = picture(reference, page, 100, base.string() + "_reference");
        ASSERT_FALSE(x.isNull());
        ASSERT_EQ(x.size(), y.size()) << "page " << page;
        int differ = 0, inked = 0;
        for (int r = 0; r < x.height(); ++r)
            for (int c = 0; c < x.width(); ++c) {
                const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
                if (qGray(q) < 250) ++inked;
                if (std::abs(qRed(p) - qRed(q)) > 96 || std::abs(qGreen(p) - qGreen(q)) > 96 ||
                    std::abs(qBlue(p) - qBlue(q)) > 96)
                    ++differ;
            }
        EXPECT_GT(inked, 100) << "page " << page;
        EXPECT_LT(differ, inked / 100 + 10) << "page " << page << ": " << differ << " of " << inked;
    }
}

}  // namespace pdfref
