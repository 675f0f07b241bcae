#pragma once
// The busy window shown while a link's message is sent, over the page
// window; closed before the message for the kinds that open windows of
// their own.
#include <optional>

#include "tflogic/CBusyWnd.h"
#include "ui/window.h"

namespace tfpagehost {

class LinkBusy {
public:
    explicit LinkBusy(ui::Window& over) { busy_.emplace(&over); }
    void close() { busy_.reset(); }

private:
    std::optional<CBusyWnd> busy_;
};

}  // namespace tfpagehost
