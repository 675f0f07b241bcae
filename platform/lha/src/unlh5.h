#pragma once
// Decoding of -lh5-, -lh6- and -lh7- members (LZSS over an 8, 32 or 64 KiB
// window, static Huffman blocks). Hostile input ends in `damaged`, never in
// a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace lha::detail {

// Window bits of a method this decoder handles (13, 15, 16), else 0.
int lzh_window_bits(std::string_view method);

// Fills at most `size` bytes; returns how many, 0 at the end or on an error.
using PackedSource = std::function<std::size_t(std::uint8_t*, std::size_t)>;
// Takes a piece of output; false stops decoding.
using OutputSink = std::function<bool(const std::uint8_t*, std::size_t)>;

enum class Decoded { ok, damaged, sink_failed };

// Decodes one member of `packed_size` bytes into exactly `original_size`
// bytes. The source is asked for no more than packed_size bytes. Anything
// that is not a valid stream of that size is `damaged`: a tree that is not a
// complete prefix code, a position before the start of the output, a stream
// that ends early, output beyond original_size. The sink may already have
// been handed output when that is found.
Decoded decode_lzh(int window_bits, std::uint64_t packed_size, std::uint64_t original_size, const PackedSource& in,
                   const OutputSink& out);

}  // namespace lha::detail
