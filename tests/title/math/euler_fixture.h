#pragma once
// The Euler-angle rotations of the matrix library described for their tests: for each of the
// 21 axis orders its coefficient matrix as text (tests/title/math/formula_reader.h), the
// references that evaluate it as the x87 steps would, and the rotation the order stands for
// (E(last) ... E(first) of the elementary rotations, in doubles) for the cases with the real
// CosSinFast. Names in the formulas: c0 s0 c1 s1 c2 s2 the cosines and sines as CosSinFast
// wrote them, cc sc cs ss the corner products of angles 0 and 2, in0-in2 the element of in's
// row in the current column, k0-k2 a three-axis row's stored coefficients; {x} is x stored as a
// float.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/support/guest_calls.h"
#include "tests/title/math/cos_sin_script.h"
#include "tests/title/math/formula_reader.h"

// The cosine and sine words CosSinFast answers for each angle.
struct EulerAngles {
    uint32_t cos[3], sin[3];
};

// One, two or three axes: the letters first applied first.
inline unsigned euler_axes(const char* axes) { return static_cast<unsigned>(std::string(axes).size()); }
// The return address of CosSinFast call n: listed for one and two axes, entry + 0x19, + 0x30,
// + 0x47 for three.
inline GuestVa euler_call_return(const char* axes, GuestVa entry, const GuestVa* listed, unsigned n) {
    return euler_axes(axes) == 3 ? entry + 0x19 + 0x17 * n : listed[n];
}

// The three-axis coefficient tables: R[i][0..2] for each row, the same for both kinds.
struct EulerTable {
    const char* axes;
    const char* r[3][3];
};
inline const EulerTable kEulerThreeAxisTables[12] = {
    {"XYX", {{"c1", "s1*s0", "s1*c0"}, {"s1*s2", "cc - c1*ss", "-sc - c1*cs"}, {"s1*(-c2)", "cs + c1*sc", "c1*cc - ss"}}},
    {"XYZ", {{"c2*c1", "s1*sc - cs", "ss + s1*cc"}, {"s2*c1", "cc + s1*ss", "s1*cs - sc"}, {"-s1", "c1*s0", "c1*c0"}}},
    {"XZX", {{"c1", "s1*(-c0)", "s1*s0"}, {"s1*c2", "c1*cc - ss", "c1*(-sc) - cs"}, {"s1*s2", "sc + c1*cs", "cc - c1*ss"}}},
    {"XZY", {{"c1*c2", "ss - s1*cc", "cs + s1*sc"}, {"s1", "c1*c0", "c1*(-s0)"}, {"c1*(-s2)", "sc + s1*cs", "cc - s1*ss"}}},
    {"YXY", {{"cc - ss*c1", "s2*s1", "sc + cs*c1"}, {"s0*s1", "c1", "c0*(-s1)"}, {"-cs - sc*c1", "c2*s1", "cc*c1 - ss"}}},
    {"YXZ", {{"cc - ss*s1", "s2*(-c1)", "sc + cs*s1"}, {"cs + sc*s1", "c2*c1", "ss - cc*s1"}, {"s0*(-c1)", "s1", "c0*c1"}}},
    {"YZX", {{"c1*c0", "-s1", "c1*s0"}, {"ss + s1*cc", "c1*c2", "s1*sc - cs"}, {"s1*cs - sc", "c1*s2", "cc + s1*ss"}}},
    {"YZY", {{"c1*cc - ss", "s1*(-c2)", "cs + c1*sc"}, {"s1*c0", "c1", "s1*s0"}, {"c1*(-cs) - sc", "s1*s2", "cc - c1*ss"}}},
    {"ZXY", {{"cc + ss*s1", "cs*s1 - sc", "s2*c1"}, {"s0*c1", "c0*c1", "-s1"}, {"sc*s1 - cs", "ss + cc*s1", "c2*c1"}}},
    {"ZXZ", {{"cc - ss*c1", "-sc - cs*c1", "s2*s1"}, {"cs + sc*c1", "cc*c1 - ss", "c2*(-s1)"}, {"s0*s1", "c0*s1", "c1"}}},
    {"ZYX", {{"c0*c1", "s0*(-c1)", "s1"}, {"sc + s1*cs", "cc - s1*ss", "c1*(-s2)"}, {"ss - s1*cc", "cs + s1*sc", "c1*c2"}}},
    {"ZYZ", {{"cc*c1 - ss", "sc*(-c1) - cs", "c2*s1"}, {"sc + cs*c1", "cc - ss*c1", "s2*s1"}, {"c0*(-s1)", "s0*s1", "c1"}}},
};
inline const EulerTable& euler_three_axis_table(const char* axes) {
    for (const EulerTable& t : kEulerThreeAxisTables)
        if (std::string(t.axes) == axes) return t;
    ADD_FAILURE() << "no table for " << axes;
    return kEulerThreeAxisTables[0];
}

// The frame values of one call: cosines, sines and, for three axes, the corner products.
inline std::map<std::string, double> euler_frame_vars(unsigned angles, const EulerAngles& a, bool single) {
    std::map<std::string, double> v;
    for (unsigned n = 0; n < angles; ++n) {
        v["c" + std::to_string(n)] = f32_from_bits(a.cos[n]);
        v["s" + std::to_string(n)] = f32_from_bits(a.sin[n]);
    }
    if (angles == 3) {
        auto at = [&v](const std::string& name) { return v.at(name); };
        FormulaReader f(at, single);
        const double cc = f.eval("{c0*c2}"), sc = f.eval("{s0*c2}"), cs = f.eval("{c0*s2}"), ss = f.eval("{s0*s2}");
        v["cc"] = cc, v["sc"] = sc, v["cs"] = cs, v["ss"] = ss;
    }
    return v;
}

// Evaluates formulas over the frame values and the current column of in.
class EulerFormula {
public:
    EulerFormula(std::map<std::string, double>& vars, bool single)
        : reader_(
              [&vars](const std::string& name) {
                  EXPECT_TRUE(vars.count(name)) << name;
                  return vars[name];
              },
              single) {}
    double eval(const std::string& text) { return reader_.eval(text.c_str()); }
    uint32_t store(const std::string& text) { return f32_bits(static_cast<float>(eval(text))); }

private:
    FormulaReader reader_;
};

// A three-axis row's coefficients as the routine stores them.
inline void euler_row_coefficients(const EulerTable& t, unsigned i, std::map<std::string, double>& v, bool single) {
    EulerFormula f(v, single);
    double k[3];
    for (unsigned c = 0; c < 3; ++c) k[c] = f.eval("{" + std::string(t.r[i][c]) + "}");
    for (unsigned c = 0; c < 3; ++c) v["k" + std::to_string(c)] = k[c];
}
inline constexpr const char* kEulerThreeTerms = "(in0*k0 + in1*k1) + in2*k2";

// The rotation the axis order stands for, from the cosines and sines of its angles: rows 0-2
// of out = E(last) ... E(first) rows 0-2 of in, in doubles.
inline void euler_rotation(const char* axes, const double* cos, const double* sin, double r[3][3]) {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (unsigned n = 0; axes[n]; ++n) {
        const double c = cos[n], s = sin[n];
        double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const unsigned a = axes[n] == 'X' ? 1 : 0, b = axes[n] == 'Z' ? 1 : 2;  // the rows it turns
        e[a][a] = c, e[b][b] = c;
        // X and Z: row a' = c a - s b; Y: row 0' = c row 0 + s row 2.
        const double sign = axes[n] == 'Y' ? -1 : 1;
        e[a][b] = -sign * s, e[b][a] = sign * s;
        double p[3][3];
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) p[i][j] = e[i][0] * m[0][j] + e[i][1] * m[1][j] + e[i][2] * m[2][j];
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) m[i][j] = p[i][j];
    }
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) r[i][j] = m[i][j];
}

// The same rotation from the cosines and sines the landed CosSinFast gives for the angles
// (scratch: two floats at `scratch`).
inline void euler_rotation_of(const char* axes, const float* angles, GuestVa scratch, double r[3][3]) {
    double cos[3], sin[3];
    for (unsigned n = 0; axes[n]; ++n) {
        call_guest_v(gva::CosSinFast, {f32_bits(angles[n]), scratch, scratch + 4});
        cos[n] = guest_load<float>(scratch), sin[n] = guest_load<float>(scratch + 4);
    }
    euler_rotation(axes, cos, sin, r);
}
