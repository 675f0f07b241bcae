// The makers and the fill of the race card's subject tabs, for the view's
// table of tabs.
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tfdesk/card/denma_tabs.h"

namespace tfdesk {

namespace {

// The grid is made as its own type and handed back as the base window, so makers of different
// grids share one signature; the caller owns the result.
template <class G, class... A>
std::unique_ptr<ui::Window> make(A... a) {
    return std::make_unique<G>(a...);
}

}  // namespace

// The view is taken only to fit the shared signature: a grid gets its card later, in
// fill_subject_tab.
std::unique_ptr<ui::Window> make_pedigree_tab(CDenmaView&) { return make<CDenmaPedigreeGrid>(); }
std::unique_ptr<ui::Window> make_style_tab(CDenmaView&) { return make<CDenmaStyleGrid>(); }
std::unique_ptr<ui::Window> make_darkhorse_tab(CDenmaView&) { return make<CDenmaDarkHorseGrid>(); }
std::unique_ptr<ui::Window> make_index_tab(CDenmaView&) { return make<CDenmaIndexGrid>(); }
std::unique_ptr<ui::Window> make_finish_tab(CDenmaView&) { return make<CDenmaFinishGrid>(); }
// The five past-run tabs share one grid class and differ just in the number given to its
// constructor, 1 to 5.
std::unique_ptr<ui::Window> make_past1_tab(CDenmaView&) { return make<CDenmaPastRunGrid>(1); }
std::unique_ptr<ui::Window> make_past2_tab(CDenmaView&) { return make<CDenmaPastRunGrid>(2); }
std::unique_ptr<ui::Window> make_past3_tab(CDenmaView&) { return make<CDenmaPastRunGrid>(3); }
std::unique_ptr<ui::Window> make_past4_tab(CDenmaView&) { return make<CDenmaPastRunGrid>(4); }
std::unique_ptr<ui::Window> make_past5_tab(CDenmaView&) { return make<CDenmaPastRunGrid>(5); }
std::unique_ptr<ui::Window> make_versus_tab(CDenmaView&) { return make<CDenmaVsGrid>(); }
std::unique_ptr<ui::Window> make_comment_tab(CDenmaView&) { return make<CDenmaCommentGrid>(); }
std::unique_ptr<ui::Window> make_memo_tab(CDenmaView&) { return make<CDenmaMemoGrid>(); }
std::unique_ptr<ui::Window> make_past_results_tab(CDenmaView&) { return make<CDenmaPastResultGrid>(); }

// False means that the window is not a card grid or that no more than one row stands in it after
// the fill.
bool fill_subject_tab(CDenmaView& view, ui::Window& window) {
    auto* g = dynamic_cast<CDenmaGrid*>(&window);
    if (!g) return false;
    if (auto* vs = dynamic_cast<CDenmaVsGrid*>(g)) {
        if (CDenmaFrame* f = view.frame()) {
            // These settings go in before fill() so that this fill can use them; without a frame
            // the grid keeps its own values.
            vs->m_course = f->m_vsCourse;
            vs->m_hideAlone = f->m_vsHideAlone;
        }
    }
    g->fill(view.card());
    return g->GetRowCount() > 1;
}

}  // namespace tfdesk
