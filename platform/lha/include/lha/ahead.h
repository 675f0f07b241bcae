#pragma once
// Unpacking one archive after another while the caller works on the one
// before: a thread of its own unpacks each archive, in the order given, into
// a folder of its own, and keeps at most `ahead` archives ready beyond the
// one being used. The caller receives them in the same order as a serial
// loop of list and unpack would give them, with the same results.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lha/archive.h"

namespace lha {

struct Unpacked {
    std::string archive;  // as given
    std::string folder;   // where its members are
    Result listed;        // lha::list of the archive
    Result unpacked;      // lha::unpack into the folder; the listing's failure when it failed
    double seconds = 0;   // spent listing and unpacking
};

class UnpackAhead {
public:
    // archives: CP932 paths; folders[i] receives archive i (created, files
    // of the same name replaced). ahead 0 unpacks on the caller's thread
    // when it asks (the serial order of work, for comparison). fresh: a
    // folder's earlier contents are removed before its archive is unpacked.
    // The folders are scratch (unpacked without sync, UnpackOptions).
    UnpackAhead(std::vector<std::string> archives, std::vector<std::string> folders, int ahead = 1,
                bool fresh = false);
    // Waits for the archive being unpacked (the rest are left alone).
    ~UnpackAhead();
    UnpackAhead(const UnpackAhead&) = delete;
    UnpackAhead& operator=(const UnpackAhead&) = delete;

    // The next archive in order, waiting until it is unpacked; false after
    // the last. Each call lets the thread start one more.
    bool next(Unpacked& out);
    // Seconds the caller spent waiting in next() for an archive not yet
    // ready.
    double waited() const { return waited_; }

private:
    void work();
    Unpacked unpack_one(size_t i) const;

    std::vector<std::string> archives_, folders_;
    size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Unpacked> ready_;
    bool fresh_;
    size_t taken_ = 0;  // archives handed to the caller
    bool stop_ = false;
    double waited_ = 0;
    std::thread thread_;
};

}  // namespace lha
