// Unpacking ahead of the caller on one thread. The thread only lists and
// unpacks into folders the caller named; it never touches what the caller
// holds, so each archive is the same whether unpacked here or in a loop.
#include "lha/ahead.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "win/path.h"

namespace lha {

UnpackAhead::UnpackAhead(std::vector<std::string> archives, std::vector<std::string> folders, int ahead, bool fresh)
    : archives_(std::move(archives)),
      folders_(std::move(folders)),
      ahead_(ahead > 0 ? static_cast<size_t>(ahead) : 0),
      fresh_(fresh) {
    folders_.resize(archives_.size());
    if (ahead_ > 0 && !archives_.empty()) thread_ = std::thread([this] { work(); });
}

UnpackAhead::~UnpackAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

Unpacked UnpackAhead::unpack_one(size_t i) const {
    auto start = std::chrono::steady_clock::now();
    Unpacked u;
    u.archive = archives_[i];
    u.folder = folders_[i];
    if (fresh_) {
        std::error_code ec;
        std::filesystem::remove_all(win::to_fs_path(u.folder), ec);
    }
    u.listed = list(u.archive);
    // The folders are scratch: read at once, removed after registration.
    static const std::string all = "*.*";
    if (!u.listed) u.unpacked = u.listed;
    else u.unpacked = unpack(u.archive, u.folder, std::span<const std::string>(&all, 1), UnpackOptions{false});
    u.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return u;
}

void UnpackAhead::work() {
    for (size_t i = 0; i < archives_.size(); ++i) {
        {
            // The archive being used plus `ahead` ready ones at most.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || i < taken_ + ahead_; });
            if (stop_) return;
        }
        Unpacked u = unpack_one(i);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(std::move(u));
        }
        changed_.notify_all();
    }
}

bool UnpackAhead::next(Unpacked& out) {
    if (taken_ >= archives_.size()) return false;
    if (ahead_ == 0) {
        out = unpack_one(taken_++);
        return true;
    }
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !ready_.empty(); });
    out = std::move(ready_.front());
    ready_.pop_front();
    ++taken_;
    waited_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lock.unlock();
    changed_.notify_all();
    return true;
}

}  // namespace lha
