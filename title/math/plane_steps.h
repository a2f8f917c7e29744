#pragma once
// The steps of PlaneProjectPoint, which hot callers of other files run in place of its call
// (call_cdecl_inline, title/common/guest_inline_calls.h) while no hook or fake sits at the
// address; its GUEST_FUNCTION runs the same helper, so the steps exist once.
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/math/geom_held_words.h"
#include "title/math/geometry.h"
#include "title/common/held_calls.h"
#include "title/math/leaf_steps.h"

namespace guest {
void PlaneProjectPoint();

namespace planesteps {
// The routine's entry, which its calls push as their return address, and its callees.
inline constexpr GuestVa kPlaneProjectPoint = 0x06B032;
inline constexpr GuestVa kVec3Sub = 0x06E794, kVec3Dot = 0x06E4AE, kVec3Scale = 0x06E672, kVec3Add = 0x06E1C0,
                         kAbsF = 0x068A54;
}  // namespace planesteps

// PlaneProjectPoint(out, point, plane): d = (point - p) . n as stored; out = n d + p and |d|
// left in st(0). The leaves' steps run in place of their calls: alone while the table holds them
// all (held_calls.h, Held true), else as written, a hook or fake at a leaf's address called as
// before.
inline constexpr HeldCallee kPlaneProjectPointCallees[] = {{guest::Vec3Sub, planesteps::kVec3Sub},
                                                           {guest::Vec3Dot, planesteps::kVec3Dot},
                                                           {guest::Vec3Scale, planesteps::kVec3Scale},
                                                           {guest::Vec3Add, planesteps::kVec3Add},
                                                           {guest::AbsF, planesteps::kAbsF}};
// Whether out's twelve bytes lie clear of the frame of Vec3Add's call (its saved ebp, return
// address and three argument slots, just below this routine's locals), at the entry (esp at the
// return address, out above it): the held form then runs Vec3Add's steps unchecked against it.
inline bool plane_project_out_clear() {
    const GuestVa add_frame = cpu.esp - 60;
    return load32(cpu.esp + 4) - add_frame + 11 >= 20 + 11;
}

// Held: the table holds every callee and out lies clear of Vec3Add's frame (both tested before).
template <bool Held>
inline void plane_project_point_form(Routine& rt, std::bool_constant<Held> held) {
    using namespace planesteps;
    constexpr GuestVa self = kPlaneProjectPoint;
    rt.known_frame.enter(36);
    const GuestVa w = cpu.ebp - 16, s = cpu.ebp - 32, d = cpu.ebp - 36;
    KnownFrame& f = rt.known_frame;
    // Held, only the leaves' steps run here, and they write the two local vectors (the
    // _into_local steps), out and their own frames below this one, never an argument slot or d:
    // the plane's word (read for the last time before out is written) is taken as loaded and d
    // as stored, where the guest reads them.
    const GuestVa plane0 = f.arg32(2);
    auto plane = [&] { return Held ? plane0 : f.arg32(2); };
    call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(held, rt, kVec3Sub, self, {w, plane0 + kPlanePoint, f.arg32(1)});
    call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, rt, kVec3Dot, self, {w, plane() + kPlaneNormal});
    const uint32_t dv = std::bit_cast<uint32_t>(static_cast<float>(rt.st(0)));
    rt.fstp_f32(d);
    auto dword = [&] { return Held ? dv : load32(d); };
    call_cdecl_held<guest::Vec3Scale, 0, vec3_scale_steps_into_local>(held, rt, kVec3Scale, self,
                                                                      {s, plane() + kPlaneNormal, dword()});
    if constexpr (Held)
        call_cdecl_held<guest::Vec3Add, 0, vec3_add_steps_clear_of_frame>(held, rt, kVec3Add, self,
                                                                          {f.arg32(0), s, f.arg32(1)});
    else
        call_cdecl_held<guest::Vec3Add, 0, vec3_add_steps>(held, rt, kVec3Add, self, {f.arg32(0), s, f.arg32(1)});
    call_cdecl_held<guest::AbsF, 1, abs_f_steps>(held, rt, kAbsF, self, {dword()});
    rt.known_frame.leave();
    ret();
}

// The held form with every word of the frames (this routine's and its leaves', all within
// [esp - 60, esp + 16) at the entry) at its fixed distance from the entry's esp, and each float of
// point, plane and out at its offset from the record's address, for a stack and records that do
// not wrap (span_is_flat) and an out whose twelve bytes lie clear of [esp - 60, esp): the only
// store through a pointer handed in (Vec3Add's to out) then misses every word of the frames, so
// each word the guest reads back (the arguments its leaves take, the difference w, the distance
// d, the scaled normal s, AbsF's local, the saved ebp) is the value just stored there, taken from
// its register. Each store still goes to the guest stack, in the guest's order (a call's return
// address and its leaf's saved ebp, pushed one after the other, in one move); the records handed
// in (point, plane, out) are read and written through guest memory at every access, as they may
// overlap.
//
// The test reads the three argument words, and the form takes them as read: nothing is stored
// between (push ebp writes the word below the return address). They are read whole into 64-bit
// registers (load32_near_wide), so each serves as its own index into the window.
struct PlaneProjectArgs {
    GuestVa e;  // the entry's esp, at the return address
    GuestVa out, point, plane;
};
inline bool plane_project_frame_flat(PlaneProjectArgs& a) {
    const GuestVa esp = one_register_va(cpu.esp);
    if (!span_is_flat<-60, 16>(esp)) return false;
    a.e = esp;
    const uint64_t out = load32_near_wide<4>(esp);
    // out's twelve bytes clear of [esp - 60, esp): out - esp is not within [-71, -1].
    if (static_cast<GuestVa>(out) - esp >= 0u - 71) return false;
    const uint64_t point = load32_near_wide<8>(esp);
    const uint64_t plane = load32_near_wide<12>(esp);
    // The three records' spans in one test, on a word no less than each address: the plane's 28
    // bytes from it not wrapping, neither do those of any of them. (Addresses whose bits together
    // reach the last 28 bytes take the form as written: the same results.)
    if (!span_is_flat<0, 28>(static_cast<GuestVa>(out | point | plane))) return false;
    a.out = wide_va(out);
    a.point = wide_va(point);
    a.plane = wide_va(plane);
    return true;
}
//
// Each two words stored one after the other with no access between go in one 64-bit move: fewer
// stores for the caller to wait on (about 1 ns of 11.6 a call).
inline void plane_project_point_flat(Routine& rt, const PlaneProjectArgs& a) {
    using namespace planesteps;
    constexpr GuestVa self = kPlaneProjectPoint;
    const GuestVa e = a.e, out = a.out, point = a.point, plane = a.plane;
    // push ebp / mov ebp, esp / sub esp, 36: w at ebp-16 (e-20), s at ebp-32 (e-36), d at ebp-36.
    // ebp comes back as it was (pop ebp), so its second copy takes that value now.
    const uint32_t saved = cpu.ebp;
    cpu.ebp_frame = saved;
    store32_near<-4>(e, saved);
    // (w and s, where a pair holds them, as their offsets from e)
    const GuestVa ebp = e - 4, w = ebp - 16;
    // Each leaf's call pushes its return address and the leaf's push ebp this frame's ebp: the two
    // words below its arguments, stored as one pair. So is each other pair of words pushed or
    // stored one after the other with no access between (the higher, written first, as hi).
    const uint64_t call_frame = word_pair(ebp, self);
    // Vec3Sub(w, plane + kPlanePoint, point)
    store_words_near<-48>(e, plane + kPlanePoint, point);
    store_pushed_near_wide<-52>(e, w);
    store_pair_near<-60>(e, call_frame);
    // Its differences and Vec3Add's sums each go from st(0) to memory at once, and the next push
    // (the dot's first load, AbsF's load) lands on that register before anything reads the file:
    // each is taken as the single the fstp stores (subf32_row, addf32_row).
    float wv[3];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        wv[i] = subf32_row<0>(loadf32_row<kPlanePoint>(plane, i), point, i);
        storef32_row<-20>(e, i, wv[i]);
    }
    // Vec3Dot(w, plane + kPlaneNormal), then fstp dword [d]
    store_words_near_at<-48, -20, kPlaneNormal>(e, plane);
    store_pair_near<-56>(e, call_frame);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld(wv[i]);
        rt.fmul(GuestF32(loadf32_row<kPlaneNormal>(plane, i)));
        if (i > 0) rt.faddp(1);
    }
    const float d = static_cast<float>(rt.st(0));
    rt.fpop();
    const uint32_t dw = std::bit_cast<uint32_t>(d);
    // fstp dword [d], then Vec3Scale(s, plane + kPlaneNormal, d): d's word pushed just below it
    store_words_near<-44>(e, dw, dw);
    store_words_near_at<-52, -36, kPlaneNormal>(e, plane);
    store_pair_near<-60>(e, call_frame);
    float sv[3];
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld(d);
        rt.fmul(loadf32_row<kPlaneNormal>(plane, i));
        sv[i] = static_cast<float>(rt.st(0));
        rt.fpop();
        storef32_row<-36>(e, i, sv[i]);
    }
    // Vec3Add(out, s, point)
    store_words_near_at<-48, -36>(e, point);
    store_pushed_near_wide<-52>(e, out);
    store_pair_near<-60>(e, call_frame);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) storef32_row<0>(out, i, addf32_row<0>(sv[i], point, i));
    // AbsF(d): push ebp / mov ebp, esp / push ecx; its local at ebp-4 takes d, then d's bits with
    // the sign cleared, loaded as a single: |d|, which the register takes as the double of d's
    // magnitude (its float and the bits in ecx, the same value).
    // (the pushed d and the return address, the saved ebp and the local's d: two pairs)
    store_words_near<-48>(e, self, dw);
    store_words_near<-56>(e, dw, call_frame);
    cpu.eax = dw;
    cpu.ecx = std::bit_cast<uint32_t>(std::fabs(d));
    store32_near<-56>(e, cpu.ecx);
    rt.fld(std::fabs(static_cast<double>(d)));
    // mov esp, ebp / pop ebp / ret: ebp as it was (its second copy set at the entry)
    cpu.esp = e + 4;
}

// Both forms behind the one test, the held one once for each kind of precision control (as
// run_held_steps compiles it).
inline void plane_project_point_steps(Routine& rt) {
    if (!all_held(kPlaneProjectPointCallees) || !plane_project_out_clear()) {
        plane_project_point_form(rt, std::false_type{});
    } else {
        assume_all_held(kPlaneProjectPointCallees);
        if ((cpu.x87_control & 0x300) == 0)
            plane_project_point_form(rt, std::true_type{});
        else
            plane_project_point_form(rt, std::true_type{});
    }
}
}  // namespace guest
