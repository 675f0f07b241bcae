// Items refused for want of memory leave the page as it was. This program's
// operator new fails on request: armed with N, the (N+1)th allocation of the
// arming thread throws. Each call is tried with N = 0, 1, 2, ... until it goes
// through; every failed try must leave the page exactly as before, and the
// call that succeeds must do what it does without failures.
//
// A program of its own: the replaced operator new would otherwise serve
// every other test of the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "canvas_env.h"

namespace {
// Allocations left before one fails; -1 never fails. Per thread, so that no
// thread of Qt's ever sees a failure meant for the test.
thread_local long t_countdown = -1;
thread_local long t_failures = 0;

void* allocate(std::size_t n) {
    if (t_countdown == 0) {
        t_countdown = -1;
        ++t_failures;
        throw std::bad_alloc();
    }
    if (t_countdown > 0) --t_countdown;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_nothrow(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

std::ostream& operator<<(std::ostream& o, const ui::Rect& r) {
    return o << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
}

// Everything a caller or a drawing can see of a page, links by their place.
std::string describe(const PageObject* page) {
    std::ostringstream o;
    auto link_no = [&](const PageLink* l) -> long {
        if (!l) return -1;
        for (std::size_t i = 0; i < page->links.size(); ++i)
            if (page->links[i].get() == l) return static_cast<long>(i);
        return -2;  // a link the page no longer has
    };
    o << "page " << page->width << 'x' << page->height << " y " << page->current_y << '\n';
    for (const PageLine& line : page->lines) {
        o << "line " << line.width << 'x' << line.height << '\n';
        for (const auto& item : line.items) {
            o << " item " << item->kind;
            if (auto* t = dynamic_cast<const PageTable*>(item.get())) {
                o << ' ' << t->rect << '\n';
                for (const auto& c : t->cells)
                    o << "  cell " << c.used << ' ' << c.text << ' ' << c.rect << ' ' << c.last_column << ' '
                      << c.text_color << ' ' << link_no(c.link) << '\n';
                for (const auto& c : t->pedigree)
                    o << "  ped " << c.text << ' ' << c.back_color << ' ' << link_no(c.link) << '\n';
            } else if (auto* i = dynamic_cast<const ImageItem*>(item.get())) {
                o << ' ' << i->rect << ' ' << link_no(i->link) << '\n';
            } else if (auto* d = dynamic_cast<const DTTable*>(item.get())) {
                o << ' ' << d->rect << ' ' << d->laid_out << '\n';
            } else {
                o << '\n';
            }
        }
    }
    for (const auto& l : page->links) o << "link " << l->rect << ' ' << l->kind << ' ' << l->data << ' ' << l->text << '\n';
    return o.str();
}

class AllocFailure : public testing::Test {
protected:
    void SetUp() override {
        font = canvas_test::gothic().handle();
        bmp = std::make_unique<ui::Bitmap>(30, 12);
        SetLineSpace(0);
        page = NewPageObject(nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(NewLine(page), 1);
    }
    void TearDown() override { DeletePageObject(page); }

    // Fills the page's lines, the newest line's items and the page's links
    // up to what they hold, so that the next of each must grow.
    void fill_to_capacity() {
        while (page->lines.size() < page->lines.capacity()) NewLine(page);
        while (page->links.size() < page->links.capacity()) ASSERT_EQ(image("fill"), 1);
        PageLine& line = page->lines.back();
        while (line.items.size() < line.items.capacity()) ASSERT_EQ(SetLineHorzLine(page), 1);
    }
    int image(const char* link) { return SetImage(page, std::to_string(bmp->handle()).c_str(), link, 0, 1, link); }

    // Tries call with a failure at every allocation it makes in turn; answers
    // the number of tries that failed.
    int until_it_goes_through(const std::function<bool()>& call) {
        for (long n = 0; n < 1000; ++n) {
            SCOPED_TRACE(n);
            const std::string before = describe(page);
            t_failures = 0;
            t_countdown = n;
            const bool ok = call();
            t_countdown = -1;
            if (t_failures == 0) {
                EXPECT_TRUE(ok) << "nothing failed";
                return static_cast<int>(n);
            }
            EXPECT_FALSE(ok) << "answered success although an allocation failed";
            EXPECT_EQ(describe(page), before);
            if (testing::Test::HasFailure()) return -1;
        }
        ADD_FAILURE() << "never went through";
        return -1;
    }

    std::unique_ptr<ui::Bitmap> bmp;
    ui::Handle font = 0;
    PageObject* page = nullptr;
};

TEST_F(AllocFailure, ALineOrAnImageThatCannotBeAddedChangesNothing) {
    fill_to_capacity();
    const auto lines = page->lines.size();
    EXPECT_GT(until_it_goes_through([&] { return NewLine(page) == 1; }), 0);
    EXPECT_EQ(page->lines.size(), lines + 1);

    fill_to_capacity();
    const auto links = page->links.size();
    const int width = page->lines.back().width;
    EXPECT_GT(until_it_goes_through([&] { return image("馬") == 1; }), 0);
    EXPECT_EQ(page->links.size(), links + 1);
    EXPECT_EQ(page->links.back()->text, "馬");
    EXPECT_EQ(page->lines.back().width, width + 30);
}

TEST_F(AllocFailure, ATableCellSetAgainThatCannotBeStoredKeepsItsOldTextAndLink) {
    const int widths[] = {4, 4, 4, 4};
    PageTable* t = MakeTable(page, font, 3, 4, widths);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SetTableItem(page, t, 0, 0, 0xFFFFFF, 1, 1, 2, 2, "12.3", 1, "old-1"), 1);
    ASSERT_EQ(SetTableItem(page, t, 0, 0, 0xFFFFFF, 2, 1, 2, 2, "45.6", 1, "old-2"), 1);
    ASSERT_EQ(NewLine(page), 1);
    fill_to_capacity();
    // A long text, so that its copy is an allocation of its own.
    const std::string text = "サクラホミレダキン産駒の単勝オッズ";
    EXPECT_GT(until_it_goes_through([&] {
                  return SetTableItemEx(page, t, 0, 0xFF, 0xFFFFFF, 3, 1, 1, 2, 2, text.c_str(), 1, "new") == 1;
              }),
              0);
    EXPECT_EQ(canvas_test::cell(t, 1, 1).text, text);
    EXPECT_EQ(canvas_test::cell(t, 1, 1).last_column, 3);
    EXPECT_FALSE(canvas_test::cell(t, 2, 1).used);
    ASSERT_NE(canvas_test::cell(t, 1, 1).link, nullptr);
    EXPECT_STREQ(canvas_test::cell(t, 1, 1).link->data, "new");
    for (const auto& l : page->links) EXPECT_STRNE(l->data, "old-2") << "the covered cell's link went";
}

TEST_F(AllocFailure, APedigreeCellThatCannotBeStoredKeepsItsOldTextAndLink) {
    PageTable* t = MakePedigreeTable(page, font);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(SetPedigreeTableItemEx(page, t, 0, 0, 0xFFFFFF, 3, "エイシンバラギモン", 1, "old"), 1);
    ASSERT_EQ(NewLine(page), 1);
    fill_to_capacity();
    EXPECT_GT(until_it_goes_through([&] {
                  return SetPedigreeTableItemEx(page, t, 0, 0, 0xCCCCCC, 3, "ウルモナリガセテボー", 1, "new") == 1;
              }),
              0);
    EXPECT_EQ(t->pedigree[3].text, "ウルモナリガセテボー");
    ASSERT_NE(t->pedigree[3].link, nullptr);
    EXPECT_STREQ(t->pedigree[3].link->data, "new");
}

TEST_F(AllocFailure, ANestedTableThatCannotCopyItsLinksIsLaidOutLater) {
    DTTable* dt = BeginDTable(page);
    ASSERT_NE(dt, nullptr);
    DTLine* line = BeginNewDTLine(dt);
    for (const char* link : {"L1", "L2"}) {
        DTColumn* col = BeginDTColumn(line, nullptr, 0xFFFFFF, 0xFFFFFF, 0x808080);
        ASSERT_NE(col, nullptr);
        PageObject* p = GetDTColumnPageHandle(col);
        NewLine(p);
        SetImage(p, std::to_string(bmp->handle()).c_str(), link, 0, 1, link);
        NewLine(p);
        EndDTColumn(col);
    }
    EndDTLine(line);
    // The owning page's links are full, so their copies must grow them.
    while (page->links.size() < page->links.capacity()) ASSERT_EQ(image("fill"), 1);
    const auto links = page->links.size();
    EXPECT_GT(until_it_goes_through([&] {
                  EndDTable(dt);
                  return dt->laid_out;
              }),
              0);
    ASSERT_EQ(page->links.size(), links + 2);
    EXPECT_STREQ(page->links[links]->data, "L1");
    EXPECT_EQ(page->links[links + 1]->rect.left, dt->lines[0]->cols[1]->rect.left);
}

}  // namespace
