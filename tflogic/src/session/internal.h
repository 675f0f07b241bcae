#pragma once
// What the sources of the library share.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {
class Bitmap;
class DC;
class Font;
class Window;
}  // namespace ui

namespace tflogic_detail {

// The progress window's look, one for the busy window and a server wait's:
// the picture of the program folder (null when it does not load: the plain
// window), the band's font, the window's size, painting, and the gates on
// the texts' drawing (true when this text is drawn now).
std::unique_ptr<ui::Bitmap> load_progress_picture(int picture);
std::unique_ptr<ui::Font> make_progress_font();
ui::Size progress_size(const ui::Bitmap* picture);
void paint_progress(ui::DC& dc, const ui::Rect& client, const ui::Bitmap* picture, const ui::Font* font,
                    const std::string& text);
void paint_progress_band(ui::DC& dc, const ui::Rect& client, const ui::Bitmap* picture, const ui::Font* font,
                         const std::string& text);
ui::Rect progress_band(const ui::Rect& client);
bool progress_draw_gate(bool counted, std::uint32_t& last_label, std::uint32_t& last_draw);
const char* progress_caption();

// The sink on the worker of a server wait (server_wait.h): whether this
// thread is one, and the relay of a text (null: none) to that wait's
// window on the window's thread; answers 1 once the wait is stopped.
bool server_wait_worker();
int server_wait_relay(const char* text, bool counted);

// Takes what is queued for the thread: paint messages and the requests of
// other programs are handled; with `only`, that window's clicks too; other
// clicks are dropped, and keys and posted messages wait for the event loop
// (the keys reach the window with the keyboard then). With `escape_to`, Esc
// goes to that window at once (a progress window whose job stops on it).
void drain_queue(ui::Window* only = nullptr, ui::Window* escape_to = nullptr);
// True while one of the library's pumps or operations runs.
bool in_operation();
struct Operation {
    Operation();
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
};

// The absolute, normalised form of a CP932 path (slashes); a folder keeps
// (and gets) its trailing separator when `folder` is set.
std::string full_path(const char* path, bool folder);

// Coordination of the data folder's programs.
enum PeerKind { session = 0, registration = 1 };
struct Peer {
    std::filesystem::path socket;
    int kind;
};
// Sets the folder whose programs are looked at (the key is the data
// folder's normalised path).
void coord_set_folder(const std::string& key);
// The other processes' endpoints of the folder that answer.
std::vector<Peer> coord_peers();
bool coord_has_own();
void coord_make_own(int kind);
void coord_drop_own();
void coord_send(const std::vector<Peer>& peers, unsigned message);
void coord_set_first(bool first);
bool coord_released();
// Answers the requests waiting now (also without a window layer).
void coord_serve();
// Ends the modules of a release that arrived during an operation.
void coord_run_pending();
// Runs the program's hook for data another program registered, when that
// news is waiting.
void coord_run_registered();
// 1 when a registration may start beside these programs: none, or one
// session when the starter text begins with '1'.
int coord_run_possible(const std::vector<Peer>& peers, const char* starter);
// 1 when this process or one of the peers runs a result total.
int coord_any_total(const std::vector<Peer>& peers);

}  // namespace tflogic_detail
