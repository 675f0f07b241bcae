// Theory files: a theory saved as a .utv file and read back, and the theory
// list export read back by the download list's parser.
#include <QTest>

#include "theory_env.h"
#include "tflogic/theoryfile.h"

using namespace theorytest;

namespace {

using TheoryFiles = TheoryTest;

// A theory with parameters of its own, stored whole.
int store_with_params(const std::string& name) {
    TheoryWhole w;
    w.master.CODE = -1;
    std::snprintf(w.master.NAME, sizeof w.master.NAME, "%s", name.c_str());
    std::snprintf(w.master.UID, sizeof w.master.UID, "P1");
    const _tagTHITEMROWREC items[] = {{-1, 0, 7, 50}, {-1, 1, 30, 20}, {-1, 2, 101, 5}};
    // Values the items take: a file holding others is refused when read.
    const _tagTHPARAMROWREC params[] = {{-1, 0, 0, 0}, {-1, 0, 1, 6}, {-1, 1, 0, 0}, {-1, 1, 1, 12},
                                        {-1, 2, 0, 0},   {-1, 2, 1, 3}};
    w.items = items;
    w.item_count = 3;
    w.params = params;
    w.param_count = 6;
    return store_theory_whole(&w);
}

struct Shape {
    std::string name;
    std::vector<std::string> items;  // item:weight:p0:p1
    bool operator==(const Shape&) const = default;
};
Shape shape_of(int code) {
    Shape s;
    s.name = master(code)->NAME;
    for (const auto& r : items_of(code)) {
        std::string t = std::to_string(r.ITEM) + ":" + std::to_string(r.IVALUE);
        for (const auto& p : records<_tagTHPARAMROWREC>(get_zqitemparam(code, r.ITEMNO))) t += ":" + std::to_string(p.PVALUE);
        s.items.push_back(t);
    }
    return s;
}
void PrintTo(const Shape& s, std::ostream* os) {
    *os << u8(s.name);
    for (const auto& i : s.items) *os << " " << i;
}

TEST_F(TheoryFiles, SavedAndReadBackTheSameTheory) {
    ASSERT_TRUE(start());
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {{"O'Neilの理論", "quote.utv"}, {"回収率100%超え", "percent.utv"}, {"全角　空白と＃記号", "wide.utv"}};
    std::vector<int> codes;
    for (const Case& c : cases) codes.push_back(store_with_params(c.name));
    FileAnswers files;
    for (const Case& c : cases) files.queue.push_back(root_ / c.file);
    with_main([&](CTheoryListDlg& d) {
        for (int i = 0; i < d.list().item_count(); ++i) d.list().select_item(i, true);
        d.button(IDC_SAVE)->click();
    });
    for (const Case& c : cases) ASSERT_TRUE(fs::exists(root_ / c.file)) << c.file;
    // Read back through 読み込み: three new theories of the same shape.
    for (const Case& c : cases) files.queue.push_back(root_ / c.file);
    with_main([&](CTheoryListDlg& d) {
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            d.button(IDC_LOAD)->click();
            // The new one is selected.
            auto sel = d.list().selected_items();
            ASSERT_EQ(sel.size(), 1u);
            int code = std::atoi(d.list().item_text(sel[0], COL_CODE).c_str());
            EXPECT_GT(code, codes.back());
            // The list order puts the theory of the same name first (same
            // UID, lower code); compare by the file's order.
            EXPECT_EQ(shape_of(code), shape_of(codes[k])) << cases[k].file;
        }
    });
    EXPECT_TRUE(boxes_.seen.empty());
    EXPECT_EQ(live_codes().size(), 6u);
}

TEST_F(TheoryFiles, TheExportWritesFilesAndAListTheDownloadReadsBack) {
    ASSERT_TRUE(start());
    std::vector<int> codes = {make_theory("逃げ,先行", 2, "E1"), make_theory("差し", 3, "E2"), make_theory("追込", 4, "E3")};
    win::write_profile_int("SUPPORT", "MakeTheoryList", 1);
    FileAnswers files;
    with_main([&](CTheoryListDlg& d) {
        for (int i = 0; i < 3; ++i) d.list().select_item(i, true);
        hold(Qt::ControlModifier | Qt::ShiftModifier, d.list().widget());
        d.button(IDC_SAVE)->click();
        release_keys(d.list().widget());
    });
    EXPECT_TRUE(files.asked.empty());  // no save dialog: the export
    const fs::path folder = user_folder() / "DownloadTheory";
    std::ifstream in(folder / "thlist.txt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<ListRow> want;
    std::string lines;
    for (int code : codes) {
        auto m = master(code);
        ASSERT_TRUE(m);
        std::string time = theory_row_texts(*m, nullptr)[COL_MDATE];
        std::string name = m->NAME;
        lines += replace_text(name, ",", "，") + "," + std::to_string(code) + ".utv," + time + "\r\n";
        want.push_back({replace_text(name, ",", "，"), time.substr(0, 10), std::to_string(code) + ".utv"});
        EXPECT_TRUE(fs::exists(folder / (std::to_string(code) + ".utv"))) << code;
    }
    EXPECT_EQ(bytes, lines);
    ParsedList back = parse_theory_list(bytes);
    EXPECT_EQ(back.rows, want);
    EXPECT_EQ(back.unsafe, 0);
    // The exported files read as the theories.
    int again = read_theory(win::from_fs_path(folder / (std::to_string(codes[1]) + ".utv")).c_str());
    ASSERT_GT(again, 0);
    EXPECT_STREQ(master(again)->NAME, "差し");
    // Without the support value, Ctrl and Shift save as usual.
    win::write_profile_int("SUPPORT", "MakeTheoryList", 2);
    files.queue = {std::nullopt};
    with_main([&](CTheoryListDlg& d) {
        d.list().ClearSelection();
        d.list().select_item(0, true);
        hold(Qt::ControlModifier | Qt::ShiftModifier, d.list().widget());
        d.button(IDC_SAVE)->click();
        release_keys(d.list().widget());
    });
    EXPECT_EQ(files.asked.size(), 1u);
}

}  // namespace
