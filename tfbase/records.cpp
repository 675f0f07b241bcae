// Counted record arrays.
#include "tfbase/records.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int32_t kMark = 256;
constexpr int kHeader = 16;

// Sits directly in front of record 0. The block's size is not stored: resizing, freeing and
// copying work it out as 16 + width * capacity, so these two fields must match what was allocated.
struct Header {
    int32_t mark;
    int32_t width;
    int32_t capacity;
    int32_t used;
};
static_assert(sizeof(Header) == kHeader);

// Statistics only, but kept by every thread that allocates (the main
// program's photo loader among them, beside the window's thread): atomic
// counters, no order asked of them.
std::atomic<int32_t> g_current{0};
std::atomic<int32_t> g_peak{0};

// fetch_add returns the value before the addition, so delta is added again to get the new total.
// When the exchange fails, peak is reloaded with the current value, and the loop ends as soon as
// another thread has stored one at least as high.
void account(int64_t delta) {
    const int32_t now = g_current.fetch_add(static_cast<int32_t>(delta), std::memory_order_relaxed) +
                        static_cast<int32_t>(delta);
    int32_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Reads the 16 bytes in front of the handle, so even a pointer without the mark must have readable
// memory there.
Header* header_of(const void* handle) {
    if (!handle) return nullptr;
    auto* h = reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(handle)) - kHeader);
    return h->mark == kMark ? h : nullptr;
}

void* handle_of(Header* h) { return reinterpret_cast<char*>(h) + kHeader; }

// Block size for width x count, or -1 when it leaves the signed 32-bit range
// that the header and the counters hold.
int64_t block_size(int width, int count) {
    if (width < 0 || count < 0) return -1;
    // Calculated in 64 bits, where two ints cannot overflow: 65536 x 32768 gives 2147483664 and is
    // refused, instead of wrapping to a small size.
    int64_t size = int64_t{kHeader} + int64_t{width} * count;
    return size > std::numeric_limits<int32_t>::max() ? -1 : size;
}

}  // namespace

// A count or width of 0 is valid and gives a block of just the header, with a handle that is not
// null.
void* alloc_data(int width, int count) {
    int64_t size = block_size(width, count);
    if (size < 0) return nullptr;
    auto* h = static_cast<Header*>(std::calloc(1, static_cast<size_t>(size)));
    if (!h) return nullptr;
    *h = {kMark, width, count, 0};
    account(size);
    return handle_of(h);
}

void* alloc_data_m(int size) { return alloc_data(1, size); }

// The width may change too, but the bytes stay where they are: records are not rearranged to the
// new width.
void* realloc_data(void* handle, int width, int count) {
    if (!handle) return alloc_data(width, count);
    Header* old = header_of(handle);
    if (!old) return nullptr;
    int64_t size = block_size(width, count);
    if (size < 0) return nullptr;
    // Copied before the call, because realloc may move the block and old must not be read
    // afterwards.
    const Header was = *old;
    const int64_t old_size = int64_t{kHeader} + int64_t{was.width} * was.capacity;
    auto* h = static_cast<Header*>(std::realloc(old, static_cast<size_t>(size)));
    if (!h) return nullptr;
    // Growth is cleared so that no stale heap bytes end up in records.
    if (size > old_size)
        std::memset(reinterpret_cast<char*>(h) + old_size, 0, static_cast<size_t>(size - old_size));
    // Negative when the block shrinks, which lowers the total and leaves the peak alone.
    account(size - old_size);
    *h = {kMark, width, count, was.used > count ? count : was.used};
    return handle_of(h);
}

void* realloc_data_m(void* handle, int size) { return realloc_data(handle, 1, size); }

void release_data(void* handle) {
    Header* h = header_of(handle);
    if (!h) return;
    // Must come before the free, as the size is taken from the header.
    account(-(int64_t{kHeader} + int64_t{h->width} * h->capacity));
    h->mark = 0;  // a stale handle is no longer taken for a live block
    std::free(h);
}

int get_rec_size(const void* handle) {
    Header* h = header_of(handle);
    return h ? h->capacity : 0;
}

int get_rec_datasize(const void* handle) {
    Header* h = header_of(handle);
    return h ? h->used : -1;
}

void* get_recat(void* handle, int index) {
    if (!handle) return nullptr;
    Header* h = header_of(handle);
    if (!h) return handle;
    // The offset is widened before multiplying; width 8 and index 3 give 24 bytes from record 0.
    return static_cast<char*>(handle) + static_cast<std::ptrdiff_t>(h->width) * index;
}

// Appends behind the used records, calling realloc_data only when the capacity is too small. The
// caller's handle changes only after that has succeeded. A count of 0 may come with a null source.
int set_recat(void** handle, const void* source, int count) {
    if (!handle || !*handle) return -1;
    Header* h = header_of(*handle);
    if (!h || count < -1 || (count != 0 && !source)) return -1;
    size_t text_bytes = 0;
    bool from_text = count == -1;
    if (from_text) {
        text_bytes = std::strlen(static_cast<const char*>(source));
        if (text_bytes > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
        // One record per text byte, whatever the width: "abc" in an array of width 4 appends 3
        // records, 12 bytes, of which 3 are copied and 9 cleared.
        count = static_cast<int>(text_bytes);
    }
    const int used = h->used;
    const int width = h->width;
    // Checked in 64 bits first, so that the int sums used + count below cannot overflow.
    if (int64_t{used} + count > std::numeric_limits<int32_t>::max()) return -1;
    if (used + count > h->capacity) {
        void* grown = realloc_data(*handle, width, used + count);
        if (!grown) return -1;
        *handle = grown;
        // The block may have moved, so the old header pointer is no longer valid.
        h = header_of(grown);
    }
    char* dest = static_cast<char*>(*handle) + static_cast<std::ptrdiff_t>(width) * used;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(count);
    // A text is copied only as far as it goes: never read past its terminator.
    const size_t copy = from_text && text_bytes < bytes ? text_bytes : bytes;
    if (copy) std::memcpy(dest, source, copy);
    if (copy < bytes) std::memset(dest + copy, 0, bytes - copy);
    h->used = used + count;
    return h->used;
}

// The copy keeps capacity and used count, is counted in the totals and needs its own release_data.
// malloc is enough because the memcpy fills the whole block.
void* dup_data(const void* handle) {
    Header* h = header_of(handle);
    if (!h) return nullptr;
    const int64_t size = int64_t{kHeader} + int64_t{h->width} * h->capacity;
    void* copy = std::malloc(static_cast<size_t>(size));
    if (!copy) return nullptr;
    std::memcpy(copy, h, static_cast<size_t>(size));
    account(size);
    return handle_of(static_cast<Header*>(copy));
}

int get_alloc_memory_size() { return g_current.load(std::memory_order_relaxed); }
int get_max_allocated_memory_size() { return g_peak.load(std::memory_order_relaxed); }
