#pragma once
// The x87 steps the geometric tests share, written as plain arithmetic for the models the tests
// check whole routines against: every operation rounded to single under single precision
// control (round_to_single), every named value stored as a float.
#include <array>

#include "host/core/x87.h"

struct X87Model {
    bool single_pc;
    float zero;  // the title's zero constant, as the test writes it

    using V = std::array<float, 3>;
    struct P2 {
        float x, y;
    };

    double r(double v) const { return single_pc ? round_to_single(v) : v; }
    static float s(double v) { return static_cast<float>(v); }

    V sub(const V& a, const V& b) const {
        return {s(r(double(a[0]) - b[0])), s(r(double(a[1]) - b[1])), s(r(double(a[2]) - b[2]))};
    }
    V cross(const V& a, const V& b) const {
        return {s(r(r(a[1] * double(b[2])) - r(a[2] * double(b[1])))), s(r(r(a[2] * double(b[0])) - r(b[2] * double(a[0])))),
                s(r(r(b[1] * double(a[0])) - r(a[1] * double(b[0]))))};
    }
    // Left unstored, as Vec3Dot leaves it on the x87 stack.
    double dot(const V& a, const V& b) const {
        return r(r(r(a[0] * double(b[0])) + r(a[1] * double(b[1]))) + r(a[2] * double(b[2])));
    }

    // Does the edge a -> b cross the edge c -> d (both ends of both included)?
    bool crosses(P2 a, P2 b, P2 c, P2 d) const {
        const float ax = s(r(double(b.x) - a.x)), ay = s(r(double(b.y) - a.y));
        const float bx = s(r(double(c.x) - d.x)), by = s(r(double(c.y) - d.y));
        const float cx = s(r(double(a.x) - c.x)), cy = s(r(double(a.y) - c.y));
        const float f = s(r(r(ay * double(bx)) - r(ax * double(by))));
        const float dd = s(r(r(by * double(cx)) - r(bx * double(cy))));
        if (!((f > zero && dd >= zero && dd <= f) || (f < zero && dd <= zero && dd >= f))) return false;
        const float e = s(r(r(ax * double(cy)) - r(ay * double(cx))));
        return f > zero ? (e >= zero && e <= f) : (e <= zero && e >= f);
    }
    // The side value of q for the directed edge a -> b.
    float side(P2 a, P2 b, P2 q) const {
        const float p = s(r(double(b.y) - a.y)), qq = s(-r(double(b.x) - a.x));
        const float c = s(r(r(-p * double(a.x)) - r(qq * double(a.y))));
        return s(r(r(r(p * double(q.x)) + r(qq * double(q.y))) + c));
    }
};
