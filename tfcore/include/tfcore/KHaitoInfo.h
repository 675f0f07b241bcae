#pragma once
// The payouts of one race for every bet kind, with room for dead heats.
// Combinations: bracket pairs smaller x 10 + larger, horse pairs smaller x
// 100 + larger (exacta first x 100 + second), trios ascending a x 10000 +
// b x 100 + c, trifectas in finishing order; a list ends at its first zero
// combination. Payouts are yen per 100-yen ticket.
#include <cstdint>
#include <cstdio>

class KHaitoInfo {
public:
    // The file record: 234 bytes, packed little-endian; the old one is its
    // first 126 bytes (bracket quinella to place).
    static constexpr int recsize = 234;
    static constexpr int oldrecsize = 126;

    KHaitoInfo() = default;
    KHaitoInfo(const KHaitoInfo&) = default;
    KHaitoInfo& operator=(const KHaitoInfo&) = default;
    // For standard containers only.
    bool operator==(const KHaitoInfo&) const { return true; }
    bool operator<(const KHaitoInfo&) const { return false; }

    // recsize when the whole record went through, else 0 (a short read
    // leaves every block as it was). Reading derives the wide pairs of the
    // second and third finishers.
    virtual int write(FILE* f);
    virtual int read(FILE* f);
    virtual int readold(FILE* f);

    // Fills wide23 from wide and the win list.
    void derivewide23();
    void clear();

    std::int16_t wakuren[3]{};
    std::int32_t wakuren_pay[3]{};
    std::int16_t umaren[3]{};
    std::int32_t umaren_pay[3]{};
    std::int16_t wide[7]{};
    std::int32_t wide_pay[7]{};
    // The wide pairs without the winner; on a dead heat for first, the
    // whole wide list. Never stored in a file.
    std::int16_t wide23[7]{};
    std::int32_t wide23_pay[7]{};
    std::int16_t tansho[3]{};
    std::int32_t tansho_pay[3]{};
    std::int16_t fukusho[5]{};
    std::int32_t fukusho_pay[5]{};
    std::int16_t umatan[6]{};
    std::int32_t umatan_pay[6]{};
    std::int32_t sanrenpuku[3]{};
    std::int32_t sanrenpuku_pay[3]{};
    std::int32_t sanrentan[6]{};
    std::int32_t sanrentan_pay[6]{};
};
