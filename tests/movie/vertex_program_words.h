#pragma once
// Builds the four words of a movie-device vertex-program instruction from its fields, bit n of
// the instruction being bit n mod 32 of word n div 32. Fields that share bits are ORed together,
// so a test gives them agreeing values.
#include <array>
#include <cstdint>
#include <vector>

namespace vsh_words {

struct Operand {
    uint32_t kind = 0, reg = 0;  // kind: 0 temporary, 1 input, 2 constant, 3 temporary 0
    bool negate = false;
    uint32_t swizzle[4] = {0, 1, 2, 3};
};

struct Instruction {
    uint32_t ilu = 0, mac = 0, constant = 0, input = 0;
    Operand a, b, c;
    uint32_t mac_out = 0, mac_mask = 0, mac_temp = 0;
    uint32_t ilu_out = 0, ilu_mask = 0, ilu_temp = 0;
    bool relative = false, final = false;
};

using Words = std::array<uint32_t, 4>;

inline void put(Words& w, uint32_t pos, uint32_t len, uint32_t value) {
    for (uint32_t i = 0; i < len; ++i)
        if (value >> i & 1) w[(pos + i) / 32] |= 1u << ((pos + i) % 32);
}

inline void put_operand(Words& w, const Operand& o, uint32_t negate, uint32_t kind, uint32_t reg,
                        const uint32_t (&swizzle)[4]) {
    put(w, negate, 1, o.negate);
    put(w, kind, 2, o.kind);
    put(w, reg, 4, o.reg);
    for (int i = 0; i < 4; ++i) put(w, swizzle[i], 2, o.swizzle[i]);
}

inline Words encode(const Instruction& in) {
    Words w{};
    put(w, 25, 4, in.ilu);
    put(w, 21, 4, in.mac);
    put(w, 13, 8, in.constant);
    put(w, 9, 4, in.input);
    // Only a temporary operand carries its own register number.
    Operand a = in.a, b = in.b, c = in.c;
    for (Operand* o : {&a, &b, &c})
        if (o->kind != 0) o->reg = 0;
    put_operand(w, a, 8, 6, 2, {38, 36, 34, 32});
    put_operand(w, b, 55, 53, 49, {47, 45, 43, 41});
    put_operand(w, c, 40, 66, 62, {60, 58, 56, 68});
    put(w, 70, 4, in.mac_out);
    put(w, 72, 4, in.mac_mask);
    put(w, 76, 4, in.mac_temp);
    put(w, 96, 4, in.ilu_out);
    put(w, 104, 4, in.ilu_mask);
    put(w, 108, 4, in.ilu_temp);
    put(w, 109, 1, in.relative);
    put(w, 96, 1, in.final);
    return w;
}

// Every operation, every operand kind, relative constants and many inputs in one program.
inline std::vector<Instruction> every_feature_program() {
    std::vector<Instruction> list;
    for (uint32_t op = 1; op <= 13; ++op) {
        Instruction in;
        in.mac = op;
        in.ilu = op <= 7 ? op : 0;
        in.input = op;
        in.constant = op * 3;
        in.a = op % 2 ? Operand{1, 0, false, {0, 1, 2, 3}} : Operand{0, op % 12, false, {0, 1, 2, 3}};
        in.b = op % 3 ? Operand{2, 0, false, {0, 1, 2, 3}} : Operand{3, 0, true, {3, 2, 1, 0}};
        in.c = op % 4 ? Operand{0, 12, false, {0, 1, 2, 3}} : Operand{2, 0, false, {0, 1, 2, 3}};
        in.relative = op == 5;
        in.mac_temp = op % 13, in.mac_mask = op == 6 ? 12 : 15, in.mac_out = op == 6 ? 0 : 12 + op % 4;
        in.ilu_temp = op % 13 | (op == 5 ? 2 : 0), in.ilu_mask = 15 - op, in.ilu_out = op == 7 ? 10 : 14;
        list.push_back(in);
    }
    list.back().final = true;
    return list;
}

}  // namespace vsh_words
