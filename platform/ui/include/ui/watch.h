#pragma once
// Readiness of a file descriptor (a socket the program serves, a pipe) as
// work of the user-interface thread: the callback runs from the event loop
// and from MessagePump pumps, never from another thread.
#include <functional>
#include <memory>

namespace ui {

class FdWatch {
public:
    // Watches fd for reading while the object lives. Without an Application
    // it watches nothing (active() is false); the owner then polls itself.
    FdWatch(int fd, std::function<void()> on_readable);
    ~FdWatch();
    FdWatch(const FdWatch&) = delete;
    FdWatch& operator=(const FdWatch&) = delete;
    bool active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
