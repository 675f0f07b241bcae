// The race-card suites: the main program on a copy of the race-card world
// (card_world.h; the betting service's cache of its last day too), with
// helpers that open cards through the router and find their windows.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The object model before Qt's headers, whose "slots" would clash with it.
#include "tfcore/KDenma.h"
#include "tfcore/KOdds.h"
#include "tfcore/KRaceHorse.h"
// clang-format off
#include "card_world.h"
#include "desk_fixture.h"
// clang-format on
#include "page_impl.h"
#include "tfbase/frame_messages.h"
#include "tfbase/records.h"
#include "tfdesk/card/CDenmaFrame.h"
#include "tfdesk/card/CDenmaView.h"
#include "tflogic/spdenma.h"
#include "tflogic/tok.h"
#include "ui/command.h"

namespace cardtest {

namespace fs = std::filesystem;
using namespace desktest;
using tfdesk::CDenmaFrame;
using tfdesk::CDenmaView;

// A hypothetical card of n runners (at most 99), the race named name.
inline _tagSPDENMA hypothetical_card(int n, const char* name) {
    _tagSPDENMA c;
    std::memset(&c, ' ', sizeof c);
    std::memcpy(c.head.BASYOCD, "05", 2);
    std::memcpy(c.head.KAI, "01", 2);
    std::memcpy(c.head.KAISAI, "01", 2);
    c.head.HIRSYO[0] = '0';
    std::memcpy(c.head.TOKU15, name, std::min<std::size_t>(std::strlen(name), 30));
    c.head.SHIBADA[0] = '1';
    c.head.USA[0] = '0';
    std::memcpy(c.head.KYORI, "1600", 4);
    char tosu[3];
    std::snprintf(tosu, sizeof tosu, "%02d", n);
    std::memcpy(c.head.TOSU, tosu, 2);
    for (int i = 0; i < n; ++i) {
        SpdenmaRunner& r = c.runner[i];
        char code[16], horse[32];
        std::snprintf(code, sizeof code, "98%05d", i + 1);
        std::snprintf(horse, sizeof horse, "ソウテイ%02d", i + 1);
        std::memcpy(r.UMACD, code, 7);
        std::memcpy(r.KBAMEI, horse, std::strlen(horse));
        r.SEIBET[0] = '0';
        std::memcpy(r.NENREI, "04", 2);
        std::memcpy(r.KINRYO, "560", 3);
        std::memcpy(r.BKISYCD, "01001", 5);
        std::memcpy(r.BKISYU, "騎手", std::strlen("騎手"));
    }
    return c;
}

// A picture of a window in artefacts/desk-card/.
inline bool card_shot(ui::Window& w, const std::string& name) {
    guitest::app().process_events();
    return w.widget()->grab().save(QString::fromStdString((guitest::artefact_dir("desk-card") / name).string()));
}

// The texts of a page's lines: each line's text items and table cells in
// order, joined by "|"; a table of nested pages gives each column page's
// lines, "[" and "]" around a column.
inline void page_texts(const PageObject* page, std::vector<std::string>& out) {
    if (!page) return;
    for (const PageLine& line : page->lines) {
        std::string t;
        for (const auto& item : line.items) {
            if (auto* text = dynamic_cast<const TextItem*>(item.get())) {
                t += text->text;
            } else if (auto* table = dynamic_cast<const PageTable*>(item.get())) {
                for (const tfcanvas::TableCell& c : table->cells)
                    if (c.used) t += c.text + "|";
            } else if (auto* dt = dynamic_cast<const DTTable*>(item.get())) {
                for (int l = 0; l < dt->lines_used; ++l) {
                    const DTLine& dl = *dt->lines[static_cast<std::size_t>(l)];
                    out.push_back("<line " + std::to_string(dl.columns) + ">");
                    for (int c = 0; c < dl.columns; ++c) {
                        out.push_back("[");
                        page_texts(dl.cols[static_cast<std::size_t>(c)]->page.get(), out);
                        out.push_back("]");
                    }
                }
            }
        }
        if (!t.empty()) out.push_back(t);
    }
}
inline std::vector<std::string> page_texts(const PageObject* page) {
    std::vector<std::string> out;
    page_texts(page, out);
    return out;
}
inline bool contains(const std::vector<std::string>& lines, const std::string& cp932) {
    for (const std::string& l : lines)
        if (l.find(cp932) != std::string::npos) return true;
    return false;
}

class CardTest : public DeskTest {
protected:
    // The program on the world, its betting cache beside the program folder.
    void start_card(const std::string& name, const std::function<void(const fs::path&)>& prepare = {}) {
        start(name, [&](const fs::path& root) {
            fs::path cache = fs::path(TFDESK_WORLD) / "patdata";
            if (fs::exists(cache)) fs::copy(cache, root / "patdata", fs::copy_options::recursive);
            if (prepare) prepare(root);
        });
    }
    // Sends an open message with a code; the answer.
    long send(unsigned m, const std::string& code, ui::LParam l = 0) {
        return static_cast<long>(frame().send(m, reinterpret_cast<ui::WParam>(code.c_str()), l));
    }
    // The race card of a code through WM_OPEN_DENMA; null when none opened.
    CDenmaFrame* open(const std::string& code) {
        send(WM_OPEN_DENMA, code);
        guitest::app().process_events();
        return card(5, code);
    }
    CDenmaFrame* card(int kind, const std::string& key) {
        return dynamic_cast<CDenmaFrame*>(frame().child_of(kind, key));
    }
    // A hypothetical card saved and opened (WM_OPEN_SPDENMA).
    CDenmaFrame* open_hypothetical(int n, const char* name) {
        _tagSPDENMA c = hypothetical_card(n, name);
        if (set_spdenma(&c) < 0) return nullptr;
        void* a = get_spdenma(reinterpret_cast<const char*>(&c));
        if (!a || get_rec_size(a) != 1) {
            release_data(a);
            return nullptr;
        }
        std::size_t before = frame().zq_children().size();
        frame().send(WM_OPEN_SPDENMA, reinterpret_cast<ui::WParam>(a), 0);
        guitest::app().process_events();
        auto kids = frame().zq_children();
        if (kids.size() == before) return nullptr;
        return dynamic_cast<CDenmaFrame*>(frame().active_zq());
    }
    // A special-registration card through WM_OPEN_DENMA_REC.
    CDenmaFrame* open_special(const std::string& code) {
        void* recs = get_tok2code(code.c_str());
        if (!recs || get_rec_size(recs) < 1) {
            release_data(recs);
            return nullptr;
        }
        frame().send(WM_OPEN_DENMA_REC, reinterpret_cast<ui::WParam>(recs), 0);
        release_data(recs);
        guitest::app().process_events();
        return card(22, code);
    }
    // A command's state on a frame: enabled and checked.
    static bool enabled_on(ui::FrameWnd& f, int id) {
        ui::CmdUI ui(id);
        ui::route_update(f, ui);
        return ui.enabled().value_or(false);
    }
    static int checked_on(ui::FrameWnd& f, int id) {
        ui::CmdUI ui(id);
        ui::route_update(f, ui);
        return ui.check().value_or(0);
    }
    // The INET-ID of the account in use (empty: none); the frame reads it
    // again.
    void set_inet_id(const std::string& id) {
        win::RegKey k;
        k.create("Software\\turfora\\Q19a\\VORUV\\option");
        k.set_string("INETID1", id);
        k.set_dword("USEPATINFONO", 0);
        frame().read_inet_id();
    }
    // Activates the child so commands reach it.
    void activate(CDenmaFrame* f) {
        frame().mdi_activate(f);
        guitest::app().process_events();
    }
    void run(CDenmaFrame* f, int id) {
        activate(f);
        frame().run_command(id);
        guitest::app().process_events();
    }
    std::vector<std::string> box_texts() const { return folder->texts(); }
};

}  // namespace cardtest
