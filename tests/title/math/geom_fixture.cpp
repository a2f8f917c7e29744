#include "tests/title/math/geom_fixture.h"

#include <cmath>

#include "title/math/geometry.h"

GUEST_EXTERN(Mat4LookDirRows, 0x052E1F)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)

CallRecorder::CallRecorder(GuestVa va, unsigned arg_words) {
    // The fake looks itself up through this when called, so the recorder must stay at one address
    // while the fake is installed.
    fake_ = std::make_unique<ScopedFake>(va, [this, arg_words] {
        Call c{load32(cpu.esp), {}};
        for (unsigned i = 0; i < arg_words; ++i) c.args.push_back(load32(cpu.esp + 4 + 4 * i));
        calls_.push_back(std::move(c));
        // Arguments are copied first, then the earlier routine runs on the untouched frame and
        // does its own return. Only the branch without one has to return here.
        if (GuestFn next = fake_->previous()) {
            next();
        } else {
            answer_eax(0);
            ret();
        }
    });
}

ScriptedCalls::ScriptedCalls(GuestVa va, unsigned arg_words, int block_arg, unsigned block_words,
                             std::vector<uint32_t> script, std::function<void(const Call&, size_t)> then)
    : script_(std::move(script)), then_(std::move(then)) {
    fake_ = std::make_unique<ScopedFake>(va, [this, arg_words, block_arg, block_words] {
        Call c;
        for (unsigned i = 0; i < arg_words; ++i) c.args.push_back(load32(cpu.esp + 4 + 4 * i));
        // A negative block_arg means no block is captured; otherwise it must be below arg_words,
        // as the index is not checked. The copy keeps the block as it was on entry, whatever is
        // written there later.
        if (block_arg >= 0)
            for (unsigned w = 0; w < block_words; ++w) c.block.push_back(load32(c.args[block_arg] + 4 * w));
        // Taken before the push, so the first call has index 0. With a script of {1, 4}, the third
        // call has n = 2 and answers 0.
        const size_t n = calls_.size();
        calls_.push_back(c);
        // Forwarding skips both the scripted answer and then_; with an empty script and no earlier
        // routine, the call answers 0 and then_ still runs.
        if (script_.empty() && fake_->previous()) return fake_->previous()();
        answer_eax(n < script_.size() ? script_[n] : 0);
        // Runs after the answer is set, so it can replace eax, and before the return, while esp
        // still points at this call's frame.
        if (then_) then_(calls_.back(), n);
        ret();
    });
}

namespace {
// out[i] = row i . v + row i's fourth float, rows 0 to 2; v read whole before out is written.
void mat_mul_vec() {
    const GuestVa out = load32(cpu.esp + 4), m = load32(cpu.esp + 8), v = load32(cpu.esp + 12);
    const uint32_t vx = load32(v), vy = load32(v + 4), vz = load32(v + 8);
    float r[3];
    for (unsigned i = 0; i < 3; ++i) {
        // The additions run as ((m0 x + m1 y) + m2 z) + m3; another order could round differently.
        fld_f32(m + 16 * i);
        fmul(f32_from_bits(vx));
        fld_f32(m + 16 * i + 4);
        fmul(f32_from_bits(vy));
        faddp(1);
        fld_f32(m + 16 * i + 8);
        fmul(f32_from_bits(vz));
        faddp(1);
        fadd(loadf32(m + 16 * i + 12));
        r[i] = static_cast<float>(st(0));
        fpop();
    }
    // Storing waits until all three rows are done, so out may overlap m as well as v.
    for (unsigned i = 0; i < 3; ++i) storef32(out + 4 * i, r[i]);
    ret();
}

// Rows of m: row 2 = dir normalised, row 0 = up x row 2 normalised, row 1 = row 2 x row 0
// normalised; fourth floats 0, row 3 = (0, 0, 0, 1).
void mat4_look_dir_rows() {
    const GuestVa m = load32(cpu.esp + 4), dir = load32(cpu.esp + 8), up = load32(cpu.esp + 12);
    guest::HostRoutine rt;
    // The direction is copied into row 2 and normalised there, which leaves a separate dir
    // unchanged.
    for (unsigned i = 0; i < 3; ++i) store32(m + 32 + 4 * i, load32(dir + 4 * i));
    call_cdecl(rt, gva::Vec3Normalize, gva::Mat4LookDirRows, {m + 32});
    // Row 0 needs the normalised row 2, and row 1 needs both, so the order is fixed. For dir (0,
    // 0, 1) and up (0, 1, 0), row 0 is (1, 0, 0) and row 1 is (0, 1, 0).
    call_cdecl(rt, gva::Vec3CrossNormalize, gva::Mat4LookDirRows, {m + 0, up, m + 32});
    call_cdecl(rt, gva::Vec3CrossNormalize, gva::Mat4LookDirRows, {m + 16, m + 32, m + 0});
    for (unsigned i = 0; i < 3; ++i) storef32(m + 16 * i + 12, 0.0f);
    for (unsigned i = 0; i < 3; ++i) storef32(m + 48 + 4 * i, 0.0f);
    storef32(m + 60, 1.0f);
    answer_eax(m);
    ret();
}
}  // namespace

MatrixStandIns::MatrixStandIns() {
    const struct {
        GuestVa va;
        GuestFn fn;
    } stand_ins[] = {{gva::MatMulVec, mat_mul_vec}, {gva::Mat4LookDirRows, mat4_look_dir_rows}};
    for (const auto& s : stand_ins) {
        // The fake has to be installed before previous() can tell whether a routine was there;
        // skipping the push drops it again.
        auto fake = std::make_unique<ScopedFake>(s.va, s.fn);
        if (fake->previous()) continue;  // the routine is built: let it answer
        fakes_.push_back(std::move(fake));
    }
}

void GeomTest::SetUp() {
    MathTest::SetUp();
    stand_ins_ = std::make_unique<MatrixStandIns>();
}

uint32_t GeomTest::answer(GuestVa va, std::initializer_list<uint32_t> args) {
    call_guest_v(va, args);
    return cpu.eax;
}

void GeomTest::put_sphere(GuestVa va, const Vec3f& c, float r) {
    put_point(va + kSphereCentre, c);
    storef32(va + kSphereRadius, r);
}

void GeomTest::put_segment(GuestVa va, const Vec3f& a, const Vec3f& b) {
    put_point(va + kSegmentStart, a);
    put_point(va + kSegmentEnd, b);
}

void GeomTest::put_capsule(GuestVa va, const Vec3f& a, const Vec3f& b, float r) {
    put_segment(va, a, b);
    storef32(va + kCapsuleRadius, r);
}

void GeomTest::put_plane(GuestVa va, const Vec3f& point, const Vec3f& normal) {
    put_point(va + kPlanePoint, point);
    put_point(va + kPlaneNormal, normal);
}

// Vertices lie 16 bytes apart, so the third is at va + 32. Slots past the list are not written: a
// triangle put over a quad leaves the old fourth vertex.
void GeomTest::put_polygon(GuestVa va, std::initializer_list<Vec3f> vertices) {
    GuestVa slot = va;
    for (const Vec3f& v : vertices) {
        put_point(slot, v);
        slot += 16;
    }
}

void GeomTest::put_ellipsoid(GuestVa va, const Vec3f& centre, const Vec3f& ref, const Vec3f& axis, float a,
                             float b, float c) {
    put_point(va + kEllipsoidCentre, centre);
    put_point(va + kEllipsoidRef, ref);
    put_point(va + kEllipsoidAxis, axis);
    storef32(va + kEllipsoidA, a);
    storef32(va + kEllipsoidB, b);
    storef32(va + kEllipsoidC, c);
}

void GeomTest::put_hexahedron(GuestVa va, const std::array<Vec3f, 8>& corners) {
    for (unsigned i = 0; i < 8; ++i) put_point(va + kHexCornerStride * i, corners[i]);
    // Only corners 0, 1 and 3 of a face shape its normal. With them at (0, 0, 0), (1, 0, 0) and
    // (0, 1, 0), a = (0, -1, 0), b = (1, 0, 0) and the normal is (0, 0, 1), so the corner order
    // decides its sign.
    for (const HexFace& face : kHexFaces) {
        // (first - last) x (second - first), normalised.
        const Vec3f& p0 = corners[face.corners[0]];
        const Vec3f& p1 = corners[face.corners[1]];
        const Vec3f& p3 = corners[face.corners[3]];
        const double a[3] = {p0[0] - p3[0], p0[1] - p3[1], p0[2] - p3[2]};
        const double b[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate face gets a zero normal instead of a division by zero.
        const double s = len > 0 ? 1.0 / len : 0.0;
        put_point(va + face.normal,
                  {static_cast<float>(n[0] * s), static_cast<float>(n[1] * s), static_cast<float>(n[2] * s)});
    }
}
