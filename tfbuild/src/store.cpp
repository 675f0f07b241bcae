// The builder's saves, each one whole theory in one transaction.
#include "store.h"

#include <cstring>
#include <vector>

#include "tfbase/records.h"
#include "tfcore/KTheory.h"
#include "tflogic/theory.h"

namespace tfbuild {

namespace {

// The theory's items with their three parameters each, as rows.
struct Rows {
    // These vectors own the data that TheoryWhole only points to.
    std::vector<_tagTHITEMROWREC> items;
    std::vector<_tagTHPARAMROWREC> params;
    std::vector<_tagTHNAMEREC> categories;
    std::vector<std::string> tag_texts;
    // Pointers into tag_texts. They go stale when tag_texts grows, so fill makes them afresh.
    std::vector<const char*> tags;

    explicit Rows(KTheory& t) {
        const _tagTHEORYREC& r = t.theory;
        const int n = t.held();
        for (int i = 0; i < n; ++i) {
            // The first member stays -1, even when a known code is being replaced. The index i is
            // repeated in the parameter rows to tie them to their item.
            items.push_back({-1, i, r.ITEMS[i].ITEM, r.ITEMS[i].VALUE});
            for (int p = 0; p < theory_max_params; ++p) params.push_back({-1, i, p, r.ITEMS[i].PARAM[p]});
        }
    }
    // Lends w the vectors' memory without copying. Call it after the last push_back, and keep this
    // object alive until the store call has returned.
    void fill(TheoryWhole& w) {
        tags.clear();
        for (const std::string& s : tag_texts) tags.push_back(s.c_str());
        w.items = items.data();
        w.item_count = static_cast<int>(items.size());
        w.params = params.data();
        w.param_count = static_cast<int>(params.size());
        w.categories = categories.data();
        w.category_count = static_cast<int>(categories.size());
        w.tags = tags.data();
        w.tag_count = static_cast<int>(tags.size());
    }
};

// Clearing the field first and copying at most size - 1 bytes leaves it terminated. The size must
// be at least 1.
void put(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The theory's title as the store keeps names: KTheory pads it with blanks.
std::string title_of(const std::string& title) {
    std::string s = title;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The theory object takes its code and title only after the store has succeeded, so a failure
// leaves it as it was. Any negative code becomes -1. The title goes back untrimmed, through a copy
// because settitle is given a writable buffer.
int finish_store(KTheory& theory, TheoryWhole& w, const std::string& title) {
    int code = store_theory_whole(&w);
    if (code < 0) return -1;
    theory.setcode(code);
    std::string t = title;
    theory.settitle(t.data());
    return code;
}

}  // namespace

int store_builder_theory(KTheory& theory, const std::string& title) {
    Rows rows(theory);
    _tagTHNAMEREC category{};
    // The zeroed record and the size - 1 limit keep the text terminated.
    std::strncpy(category.TEXT, builder_category, sizeof category.TEXT - 1);
    rows.categories.push_back(category);
    TheoryWhole w;
    w.master.CODE = -1;
    put(w.master.UID, sizeof w.master.UID, builder_uid);
    put(w.master.NAME, sizeof w.master.NAME, title_of(title));
    rows.fill(w);
    return finish_store(theory, w, title);
}

int store_replacing(KTheory& theory, int code, const std::string& title) {
    auto* old = static_cast<_tagTHEORYMREC*>(get_zqtheory_m(code, 0));
    // A result without records is still handed to release_data.
    if (get_rec_size(old) < 1) {
        release_data(old);
        return -1;
    }
    TheoryWhole w;
    // The row is copied before its buffer is released, so columns not set below keep their old
    // values.
    w.master = *old;
    release_data(old);
    w.master.CODE = code;
    put(w.master.NAME, sizeof w.master.NAME, title_of(title));
    // Rows brings no categories or tags here; this flag asks for the stored ones to stay.
    w.keep_links = 1;
    Rows rows(theory);
    rows.fill(w);
    return finish_store(theory, w, title);
}

int store_remade_as_new(KTheory& theory, int old_code, const std::string& title) {
    Rows rows(theory);
    TheoryWhole w;
    auto* old = static_cast<_tagTHEORYMREC*>(get_zqtheory_m(old_code, 0));
    // Without the old row, w keeps its initial values and no categories or tags are gathered, yet
    // the store goes ahead.
    if (get_rec_size(old) >= 1) {
        w.master = *old;
        auto* cats = static_cast<_tagTHNAMEREC*>(get_zqthcategory(old_code));
        for (int i = 0; i < get_rec_size(cats); ++i) {
            _tagTHNAMEREC c = cats[i];
            rows.categories.push_back(c);
        }
        release_data(cats);
        auto* tags = static_cast<_tagTHNAMEREC*>(get_zqthtag(old_code));
        // A stored text may fill its field without a terminator, so the length is bounded by the
        // field.
        for (int i = 0; i < get_rec_size(tags); ++i)
            rows.tag_texts.emplace_back(tags[i].TEXT, strnlen(tags[i].TEXT, sizeof tags[i].TEXT));
        release_data(tags);
    }
    release_data(old);
    // A new row: no code, and the creation date of now.
    w.master.CODE = -1;
    std::memset(w.master.CDATE, 0, sizeof w.master.CDATE);
    put(w.master.NAME, sizeof w.master.NAME, title_of(title));
    rows.fill(w);
    return finish_store(theory, w, title);
}

}  // namespace tfbuild
