#pragma once
// -lh5- compression (LZSS over an 8 KiB window, static Huffman blocks) and
// the CRC-16 that LHA headers and members carry.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lha::detail {

std::uint16_t crc16(std::uint16_t crc, const void* data, std::size_t size);

// Huffman code lengths of at most 16 bits for n symbols. Symbols of
// frequency 0 get none; with two or more used symbols the code is complete
// (the Kraft sum is exactly 1), as decoders require.
std::vector<std::uint8_t> code_lengths(const std::uint32_t* freq, int n);

class Lh5Encoder {
public:
    // The sink receives the compressed stream in pieces.
    using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
    // window_bits 13 writes -lh5-; 15 and 16 write the -lh6- and -lh7-
    // streams of 32 and 64 KiB windows.
    explicit Lh5Encoder(Sink sink, int window_bits = 13);
    ~Lh5Encoder();
    Lh5Encoder(const Lh5Encoder&) = delete;
    Lh5Encoder& operator=(const Lh5Encoder&) = delete;

    void write(const void* data, std::size_t size);
    // Compresses what is left and flushes the last bits; call once.
    void finish();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace lha::detail
