// One step of a cloth: its iterations of force reset (with gravity in modes 2 and 4), springs and
// drag, velocity integration and position update over the grid, then its geometry's vertices
// taken from the points and the bounding sphere refreshed. Every sum and product is the x87's at
// its working precision, rounded where a named value is stored as a float; the square root and
// the absolute value are the run-time's, of doubles.
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/held_calls.h"
#include "title/console/crt/crt_math_steps.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/match/cloth/cloth_names.h"
#include "title/common/held_frame_words.h"

namespace guest {
namespace {
using namespace cloth;
constexpr GuestVa kIdZero = 0x271674, kNoSuchCloth = 0x27169C, kNoGravityMode = 0x2716DC, kMissingPoint = 0x2716F0,
                  kNoIntegration = 0x27171C;
constexpr GuestVa kDrag = 0x232140, kInverseMassNumerator = 0x2311C8, kSmallestFactor = 0x232138;
constexpr uint32_t kModelGeometry = 24, kGeoFrame = 104, kFrameSphere = 4, kFramePositions = 20;
constexpr uint32_t kLockFlags = 2;

// The working values of one spring: both points' positions and velocities, the separation, the
// relative velocity, the length, the dot product, the constants, the factor and the force.
struct Spring {
    GuestVa p_pos, p_vel, q_pos, q_vel, d, w, length, dot, ks, kd, rest, e, v, f, force, sphere;
};
constexpr uint32_t kLocals = 160;
Spring spring_locals() {
    const GuestVa b = cpu.ebp;
    return {b - 12, b - 24, b - 36, b - 48, b - 60, b - 72, b - 76, b - 80, b - 84, b - 88,
            b - 92, b - 96, b - 100, b - 104, b - 116, b - 132};
}

void print(Routine& rt, GuestVa text, GuestVa self) { call_cdecl(rt, gva::CrtPrintf, self, {text}); }

// The fields of the cloth being stepped.
struct Cloth {
    GuestVa table, params;
    int32_t columns() const { return static_cast<int32_t>(load32(params + kColumns)); }
    int32_t rows() const { return static_cast<int32_t>(load32(params + kRows)); }
    uint32_t mode() const { return load32(params + kMode); }
    GuestVa point(int32_t c, int32_t r) const {
        return load32(table + 4 * static_cast<uint32_t>(r * columns() + c));
    }
};

// st(0) passed to a run-time routine of one double, whose steps run in place while the table
// holds it; its double result left in st(0).
template <GuestFn Fn, void (*Steps)(Routine&), bool Held>
void call_on_double(std::bool_constant<Held> held, Routine& rt, GuestVa fn, GuestVa self) {
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    call_held<Fn, 1, Steps>(held, rt, fn, self);
    pop_args(8);
}

void copy3(GuestVa to, GuestVa from) {
#pragma GCC unroll 4
    for (uint32_t c = 0; c < 12; c += 4) store32(to + c, load32(from + c));
}

// The force from zero; in modes 2 and 4 a movable point's is its weight, other modes say so.
void reset_forces(Routine& rt, const Cloth& k, GuestVa self) {
    for (int32_t c = 0; c < k.columns(); ++c) {
        for (int32_t r = 0; r < k.rows(); ++r) {
            const GuestVa p = k.point(c, r);
            if (p != 0) {
#pragma GCC unroll 4
                for (uint32_t i = 0; i < 12; i += 4) store32(p + kForce + i, 0);
            }
            if (k.mode() == 2 || k.mode() == 4) {
                if (p != 0 && load32(p + kMovable) == 1) {
#pragma GCC unroll 4
                    for (uint32_t i = 0; i < 12; i += 4) {
                        rt.fld_f32(k.params + kGravity + i);
                        rt.fmul(loadf32(k.params + kMass));
                        rt.fstp_f32(p + kForce + i);
                    }
                }
            } else {
                print(rt, kNoGravityMode, self);
            }
        }
    }
}

// The spring of template t between P and Q: P's constants, a factor too small dropped, the same
// force added to P and taken from Q. Up to the force, the held form reads the locals it stored
// from host copies (title/common/held_frame_words.h): only the run-time's steps run in
// place there, and they write their own frames below this one. The sums into the points' forces
// read the force from the frame: they store through the points' addresses, which could reach it.
template <bool Held>
void spring_force(std::bool_constant<Held> held, Routine& rt, const Spring& l, GuestVa p, GuestVa q, uint32_t t,
                  GuestVa self) {
    using W = FrameWord<Held>;
    struct Vec {
        W c[3];
        explicit Vec(GuestVa va) : c{W(va), W(va + 4), W(va + 8)} {}
        // The three words of a point's vector copied in, word by word.
        void copy_from(GuestVa from) {
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 3; ++i) c[i].store(load32(from + 4 * i));
        }
    };
    Vec p_pos(l.p_pos), p_vel(l.p_vel), q_pos(l.q_pos), q_vel(l.q_vel), d(l.d), w(l.w), force(l.force);
    W length(l.length), dot(l.dot), ks(l.ks), kd(l.kd), rest(l.rest), e(l.e), v(l.v), f(l.f);
    p_pos.copy_from(p + kPosition);
    p_vel.copy_from(p + kVelocity);
    q_pos.copy_from(q + kPosition);
    q_vel.copy_from(q + kVelocity);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) {
        p_pos.c[i].fld(rt);
        rt.fsub(q_pos.c[i].f32());
        d.c[i].fstp(rt);
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) {
        p_vel.c[i].fld(rt);
        rt.fsub(q_vel.c[i].f32());
        w.c[i].fstp(rt);
    }
    const auto push_dot = [&](const Vec& a, const Vec& b) {
        a.c[0].fld(rt);
        rt.fmul(b.c[0].f32());
        a.c[1].fld(rt);
        rt.fmul(b.c[1].f32());
        rt.faddp(1);
        a.c[2].fld(rt);
        rt.fmul(b.c[2].f32());
        rt.faddp(1);
    };
    push_dot(d, d);
    call_on_double<guest::CrtSqrt, crt_sqrt_steps>(held, rt, gva::CrtSqrt, self);
    length.fstp(rt);
    push_dot(d, w);
    dot.fstp(rt);
    ks.store(load32(load32(p + kStiffness) + 4 * t));
    kd.store(load32(load32(p + kDamping) + 4 * t));
    rest.store(load32(load32(p + kRestLength) + 4 * t));
    length.fld(rt);
    rt.fsub(rest.f32());
    rt.fmul(ks.f32());
    e.fstp(rt);
    kd.fld(rt);
    rt.fmul(dot.f32());
    rt.fdiv(length.f32());
    v.fstp(rt);
    e.fld(rt);
    rt.fadd(v.f32());
    rt.fchs();
    rt.fdiv(length.f32());
    f.fstp(rt);
    f.fld(rt);
    call_on_double<guest::CrtFabs, crt_fabs_steps>(held, rt, gva::CrtFabs, self);
    if (rt.fcomp(KD(kSmallestFactor)) == kBelow) f.store(0);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 3; ++i) {
        f.fld(rt);
        rt.fmul(d.c[i].f32());
        force.c[i].fstp(rt);
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(p + kForce + i);
        rt.fadd(loadf32(l.force + i));
        rt.fstp_f32(p + kForce + i);
    }
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 12; i += 4) {
        rt.fld_f32(q + kForce + i);
        rt.fsub(loadf32(l.force + i));
        rt.fstp_f32(q + kForce + i);
    }
}

// Every template from every point but those of the last row: the drag once per template, then
// the spring when the neighbour lies in the grid.
void spring_pass(Routine& rt, const Cloth& k, const Spring& l, GuestVa self) {
    const GuestVa templates = load32(k.params + kTemplates);
    for (int32_t t = 0; t < static_cast<int32_t>(load32(k.params + kTemplateCount)); ++t) {
        const GuestVa tmpl = templates + kTemplateBytes * static_cast<uint32_t>(t);
        for (int32_t c = 0; c < k.columns(); ++c) {
            // A column's springs make no call through the table (a missing point's print ends
            // the column), so one test of it serves them all.
            const bool held = held_in_table<guest::CrtSqrt>(gva::CrtSqrt) && held_in_table<guest::CrtFabs>(gva::CrtFabs);
            for (int32_t r = 0; r < k.rows() - 1; ++r) {
                const int32_t nc = static_cast<int32_t>(load32(tmpl + kTemplateColumn)) + c;
                const int32_t nr = static_cast<int32_t>(load32(tmpl + kTemplateRow)) + r;
                const GuestVa p = k.point(c, r);
                if (p == 0) {
                    print(rt, kMissingPoint, self);
                    break;
                }
#pragma GCC unroll 4
                for (uint32_t i = 0; i < 12; i += 4) {
                    rt.fld_f32(kDrag);
                    rt.fmul(loadf32(p + kVelocity + i));
                    rt.fadd(loadf32(p + kForce + i));
                    rt.fstp_f32(p + kForce + i);
                }
                if (nc >= 0 && nc < k.columns() && nr >= 0 && nr < k.rows()) {
                    const GuestVa q = k.point(nc, nr);
                    if (q != 0)
                        run_held(held, [&](auto held) { spring_force(held, rt, l, p, q, static_cast<uint32_t>(t), self); });
                }
            }
        }
    }
}

// A movable point's velocity from its force ((K / m) F h + velocity) and its displacement from
// the velocity; selector 1 leaves every point as it is.
void integrate(Routine& rt, const Cloth& k, const Spring& l, GuestVa self) {
    for (int32_t c = 0; c < k.columns(); ++c) {
        for (int32_t r = 0; r < k.rows(); ++r) {
            if (load32(k.params + kIntegration) == 1) {
                print(rt, kNoIntegration, self);
                continue;
            }
            const GuestVa p = k.point(c, r);
            if (p == 0 || load32(p + kMovable) != 1) continue;
            copy3(l.force, p + kForce);
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 12; i += 4) {
                rt.fld_f32(kInverseMassNumerator);
                rt.fdiv(loadf32(k.params + kMass));
                rt.fmul(loadf32(l.force + i));
                rt.fmul(loadf32(k.params + kTimeStep));
                rt.fadd(loadf32(p + kVelocity + i));
                rt.fstp_f32(p + kVelocity + i);
            }
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 12; i += 4) {
                rt.fld_f32(p + kVelocity + i);
                rt.fmul(loadf32(k.params + kTimeStep));
                rt.fstp_f32(p + kStep + i);
            }
        }
    }
}

// Every point moves by its displacement, movable or not.
void move_points(Routine& rt, const Cloth& k) {
    for (int32_t c = 0; c < k.columns(); ++c) {
        for (int32_t r = 0; r < k.rows(); ++r) {
            const GuestVa p = k.point(c, r);
            if (p == 0) continue;
#pragma GCC unroll 4
            for (uint32_t i = 0; i < 12; i += 4) {
                rt.fld_f32(p + kPosition + i);
                rt.fadd(loadf32(p + kStep + i));
                rt.fstp_f32(p + kPosition + i);
            }
        }
    }
}

// The geometry's vertices from the points (a missing point leaves its vertex) and its frame's
// bounding sphere, between the lock and the unlock.
void refresh_mesh(Routine& rt, const Cloth& k, const Spring& l, GuestVa self) {
    const uint32_t n = static_cast<uint32_t>(k.columns() * k.rows());
    const GuestVa geometry = load32(load32(k.params + kModel) + kModelGeometry);
    const GuestVa frame = load32(geometry + kGeoFrame), vertices = load32(frame + kFramePositions);
    const GuestVa locked = call_cdecl(rt, gva::EngGeometryLock, self, {geometry, kLockFlags});
    for (uint32_t v = 1; v <= n; ++v) {
        const GuestVa p = load32(k.table + 4 * (v - 1));
        if (p != 0) copy3(vertices + 12 * (v - 1), p + kPosition);
    }
    call_cdecl(rt, gva::EngGeometryCalcBoundingSphere, self, {frame, l.sphere});
#pragma GCC unroll 4
    for (uint32_t i = 0; i < 16; i += 4) store32(frame + kFrameSphere + i, load32(l.sphere + i));
    call_cdecl(rt, gva::EngGeometryUnlock, self, {locked});
}
}  // namespace
}  // namespace guest

// (id) -> 0 when a cloth has the id (whatever its mode), 1 for id 0 or an id no cloth has. Mode 0
// leaves the cloth as it is; any other runs its iterations and refreshes its mesh.
GUEST_FUNCTION(ClothSimulate, 0x0A7D60) {
    using namespace guest;
    using namespace guest::cloth;
    constexpr GuestVa self = gva::ClothSimulate;
    frame_enter(kLocals);
    const Spring l = spring_locals();
    const uint32_t id = arg32(0);
    GuestVa node = 0;
    if (id == 0) {
        print(*this, kIdZero, self);
    } else {
        node = find_node(id);
        if (node == 0) print(*this, kNoSuchCloth, self);
    }
    if (node == 0) {
        cpu.eax = 1;
        frame_leave();
        return ret();
    }
    const Cloth k{load32(node + kNodePoints), load32(node + kNodeParams)};
    if (k.mode() != 0) {
        for (int32_t i = 0; i < static_cast<int32_t>(load32(k.params + kIterations)); ++i) {
            reset_forces(*this, k, self);
            spring_pass(*this, k, l, self);
            integrate(*this, k, l, self);
            move_points(*this, k);
        }
        refresh_mesh(*this, k, l, self);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}
