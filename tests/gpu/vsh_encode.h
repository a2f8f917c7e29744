/*
 * Packs plain field values into the four instruction words that the tests upload or decode. A test
 * fills an Ins with its three operands and passes it to encode, which shifts each field into
 * place.
 */
#pragma once
// Builds 128-bit NV2A vertex-program instructions from their fields, for tests.
#include <array>
#include <cstdint>

namespace vsh_test {
struct Op {
    uint32_t src = 2, temp = 0, neg = 0;
    std::array<uint32_t, 4> sw{0, 1, 2, 3};
};
struct Ins {
    uint32_t mac = 0, ilu = 0, constant = 0, input = 0;
    Op a, b, c;
    uint32_t mac_mask = 0, dest = 0, ilu_mask = 0, out_mask = 0, out_reg = 0, out_addr = 0, out_ilu = 0, rel = 0,
             final = 0;
};

// Values are not masked, so one too wide for its field spills into its neighbours. Word 0 stays
// zero, and C's temporary is split: its upper bits end w2 and its lower two start w3.
inline std::array<uint32_t, 4> encode(const Ins& i) {
    std::array<uint32_t, 4> w{};
    w[1] = i.ilu << 25 | i.mac << 21 | i.constant << 13 | i.input << 9 | i.a.neg << 8 | i.a.sw[0] << 6 |
           i.a.sw[1] << 4 | i.a.sw[2] << 2 | i.a.sw[3];
    w[2] = i.a.temp << 28 | i.a.src << 26 | i.b.neg << 25 | i.b.sw[0] << 23 | i.b.sw[1] << 21 | i.b.sw[2] << 19 |
           i.b.sw[3] << 17 | i.b.temp << 13 | i.b.src << 11 | i.c.neg << 10 | i.c.sw[0] << 8 | i.c.sw[1] << 6 |
           i.c.sw[2] << 4 | i.c.sw[3] << 2 | (i.c.temp >> 2);
    w[3] = (i.c.temp & 3) << 30 | i.c.src << 28 | i.mac_mask << 24 | i.dest << 20 | i.ilu_mask << 16 |
           i.out_mask << 12 | i.out_reg << 11 | i.out_addr << 3 | i.out_ilu << 2 | i.rel << 1 | i.final;
    return w;
}

// One final instruction moving input 0 to the position.
inline Ins mov_to_position() {
    Ins i;
    i.mac = 1;
    i.a.src = 2;
    i.out_mask = 0xF;
    i.out_reg = 1;
    i.final = 1;
    return i;
}
}  // namespace vsh_test
