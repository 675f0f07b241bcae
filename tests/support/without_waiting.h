#pragma once
// A call that may wait at a FIFO (an open without a writer or a reader):
// what it answered, or nothing when it still waited after a minute. The
// FIFO then gets both ends for a moment, which ends the wait, so that the
// test can end and fail instead of hanging.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>

namespace testsupport {

template <class T>
std::optional<T> without_waiting(const std::function<T()>& f, const std::filesystem::path& fifo) {
    auto answer = std::async(std::launch::async, f);
    if (answer.wait_for(std::chrono::minutes(1)) == std::future_status::ready) return answer.get();
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    answer.wait();
    if (w >= 0) ::close(w);
    if (r >= 0) ::close(r);
    return std::nullopt;
}

}  // namespace testsupport
