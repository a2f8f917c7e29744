/*
 * Builds the guest memory and the scripted neighbours that the camera tests run title routines
 * against. CameraTest lays down memory, constants and engine fakes; the records, shot steps, shots
 * and chooser fixtures stack on it in that order, while the director, path and positioned-effect
 * fixtures extend it directly. A derived SetUp runs its base first and then overwrites words or
 * puts new fakes in front of the base's. Fakes take their arguments from the guest stack, answer
 * from fixture members that a test may change between calls, and record what they were asked in
 * the log or in a fixture's own list.
 */
#include "tests/title/camera/camera_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/effects/effect_trigger_names.h"
#include "title/engine/view/eng_view.h"

// The neighbours of other families that the fixture fakes.
GUEST_EXTERN(GetTitleWorld, 0x1629B0)
GUEST_EXTERN(GetTitleWorldPart68, 0x1629BA)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(InitCameraViewDefs, 0x1E7E50)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
// The camera records' builders' neighbours.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(PlayerVec348Addr, 0x0DD162)
GUEST_EXTERN(GetOpposingLastPlayer, 0x0F05B6)
// The shot handlers' neighbours.
GUEST_EXTERN(ObjTestFlags, 0x0167C0)
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetBallVec6, 0x097C49)
GUEST_EXTERN(GetBallFC8, 0x097DE9)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetRestartSpotPlayer, 0x0E9E4F)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)
// The shot chooser's, the self-driven shot's and the pad-steered cameras' neighbours.
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)
GUEST_EXTERN(AxisRampA, 0x072FD0)
GUEST_EXTERN(AxisRampB, 0x073092)
GUEST_EXTERN(PadZeroControl8Held, 0x073154)
GUEST_EXTERN(PadZeroControl9Held, 0x07316D)
GUEST_EXTERN(PadZeroPressAmount, 0x073186)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(GetBallVec5, 0x097C3F)
GUEST_EXTERN(GetPrevMatchPhase, 0x097DBA)
GUEST_EXTERN(GetMatchSlot6Player, 0x0DCA7D)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(StateBGetMode, 0x132796)
// The positioned effects' neighbours.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)
GUEST_EXTERN(EngMatrixRotate, 0x1A5093)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeOrthoNormalize, 0x1AF1EA)

namespace camera_test {

// Works on the bit pattern, so 1.0f gives 0x3F800000, and values that float comparison blurs stay
// apart: -0.0f differs from 0.0f, and a NaN equals itself.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
float from_bits(uint32_t w) { return std::bit_cast<float>(w); }
float load_float(GuestVa va) { return from_bits(load32(va)); }

namespace {
// Three different values, so a routine that swaps two of these registers is caught as well as one
// that clobbers them.
constexpr uint32_t kCallerEbx = 0xB0B0B0B0, kCallerEsi = 0x51515151, kCallerEdi = 0xD1D1D1D1;
}  // namespace

// Overwrites the live registers and does not put the old values back. Build it right before the
// guest call under test, since whatever runs in between could change them too.
CallerRegisters::CallerRegisters() {
    cpu.ebx = kCallerEbx;
    cpu.esi = kCallerEsi;
    cpu.edi = kCallerEdi;
}

// Compares against the constants loaded by the constructor; the routine's address serves only the
// failure text.
void CallerRegisters::expect_kept(GuestVa routine) const {
    EXPECT_EQ(cpu.ebx, kCallerEbx) << "ebx changed by 0x" << std::hex << routine;
    EXPECT_EQ(cpu.esi, kCallerEsi) << "esi changed by 0x" << std::hex << routine;
    EXPECT_EQ(cpu.edi, kCallerEdi) << "edi changed by 0x" << std::hex << routine;
}

Vec3f load_vec(GuestVa va) { return {load_float(va), load_float(va + 4), load_float(va + 8)}; }
void store_vec(GuestVa va, const Vec3f& v) {
    storef32(va, v.x);
    storef32(va + 4, v.y);
    storef32(va + 8, v.z);
}
// Keeps the raw words, which lets a test compare a vector holding a NaN for equality; load_vec's
// floats would compare unequal there.
Vec3w load_words(GuestVa va) { return {load32(va), load32(va + 4), load32(va + 8)}; }
Vec3w words(const Vec3f& v) { return {bits(v.x), bits(v.y), bits(v.z)}; }

// Sums the squares in double and rounds to float once at the end, so a large component such as
// 1e30 does not overflow when squared. {3, 4, 0} gives 5.
float exact_length(const Vec3f& v) {
    const double x = v.x, y = v.y, z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}
// Divides in double and rounds each component once: {0, 3, 4} becomes {0, 0.6, 0.8}. A zero vector
// has to be caught before the division, which would make it NaN, and comes back as zero.
Vec3f exact_normalise(const Vec3f& v) {
    const double x = v.x, y = v.y, z = v.z;
    const double l = std::sqrt(x * x + y * y + z * z);
    if (l == 0) return {0, 0, 0};
    return {static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

// Hands out addresses upwards and does not take any back, so a destroyed object's address cannot
// return as a new live one. That is what lets the destroy fakes recognise a second destroy of the
// same object.
GuestVa EngineModel::make(uint32_t bytes) {
    const GuestVa va = next;
    next += bytes;
    test_guest_clear(va, bytes);
    return va;
}
GuestVa EngineModel::make_view() {
    const GuestVa v = make(0x200);
    // A view starts with an identity view matrix.
    for (uint32_t r = 0; r < 4; ++r) storef32(v + 32 + 16 * r + 4 * r, 1.0f);
    // The set holds the views that are alive. A view made here directly counts as much as one made
    // through the create fake, so a routine under test may destroy either.
    views.insert(v);
    return v;
}
GuestVa EngineModel::make_node() {
    const GuestVa n = make(0x100);
    // A node starts with identity matrices.
    for (uint32_t r = 0; r < 4; ++r) storef32(n + kNodeMatrix + 16 * r + 4 * r, 1.0f);
    nodes.insert(n);
    return n;
}
// Writes just the two size words; the rest of the 0x40 bytes stays zero from make().
GuestVa EngineModel::make_surface(uint32_t width, uint32_t height) {
    const GuestVa s = make(0x40);
    store32(s + kSurfaceWidth, width);
    store32(s + kSurfaceHeight, height);
    surfaces.insert(s);
    return s;
}

// The order matters: memory is cleared first, then constants and the view table are written, then
// the table's initialiser runs, and the fakes go in last. A clear moved below the writes could
// wipe them.
void CameraTest::SetUp() {
    FlowTest::SetUp();
    // At single precision the x87 rounds arithmetic results to 24 significant bits. Tests that
    // compare floats exactly depend on this, as a wider setting can change the last bit.
    cpu.x87_control = kPcSingle;  // as the title runs
    test_guest_clear(0x33F000, 0xA20);  // the shot step ring, the camera block and the path
    // Masking off the low twelve bits clears the whole 4 KB page around the count, so it has to
    // come before the count is stored.
    test_guest_clear(kViewDefCount & ~0xFFFu, 0x1000);
    test_guest_clear(kViewDefs, kViewDefSize * kViews);
    test_guest_clear(kEngineRecords, kEngineBytes);
    test_guest_clear(kHeap, kHeapBytes);
    test_guest_clear(kWorld, 0x2000);
    test_guest_clear(0x00440000, 0x4000);
    test_guest_clear(0x294258, 0x1C8);
    store32(kDisplayWidth, 640);
    store32(kDisplayHeight, 480);
    store32(kViewChoice, 0);

    // These constants live in guest memory and are read there by the routines. A test can
    // therefore store another value after SetUp to show that the routine really reads the word.
    storef32(kZero, 0.0f);
    storef32(kOne, 1.0f);
    storef32(kFrameStepScale, kFrameStepScaleValue);
    storef32(kFactorAScale, kFactorAScaleValue);
    storef32(kFactorBScale, kFactorBScaleValue);
    storef32(kFlowFrameStep, kFrameStepValue);

    // The view table: entry 0 up to +132 is data of the title image (here the free camera's
    // plain values), the rest the title's own initialiser writes.
    store32(kViewDefCount, kViews);
    store32(def(0) + kDefId, 0);
    store_vec(def(0) + kDefUp, {0, 1, 0});
    store_vec(def(0) + 44, {0, 0, 1});
    store32(def(0) + kDefLength, 15);
    storef32(def(0) + kDefFactorA, -1.0f);
    storef32(def(0) + kDefFactorB, -1.0f);
    const float box[4] = {0.48f, 0.52f, 0.48f, 0.52f};
    for (uint32_t k = 0; k < 4; ++k) storef32(def(0) + kDefScreenBox + 4 * k, box[k]);
    // Runs the initialiser itself, not a fake. make_view_states later copies the view ids out of
    // the entries, so it depends on this call having filled them.
    call_guest_v(gva::InitCameraViewDefs, {});

    // The engine.
    log.fake(gva::EngViewCreate, [this](const CallLog::Call&) { return engine.views_fail ? 0u : engine.make_view(); });
    // erase returns 0 for an address that is not in the set, so destroying a view twice, or
    // passing something that was no view, fails the test at that call.
    log.fake(gva::EngViewDestroy, [this](const CallLog::Call& c) {
        EXPECT_TRUE(engine.views.erase(c.arg[0])) << "a view destroyed that is not alive";
        return 1u;
    });
    log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) { return engine.nodes_fail ? 0u : engine.make_node(); });
    log.fake(gva::EngNodeDestroy, [this](const CallLog::Call& c) {
        EXPECT_TRUE(engine.nodes.erase(c.arg[0])) << "a node destroyed that is not alive";
        return 1u;
    });
    // Has a real effect: the node is stored in the object, so code that later reads the view's
    // node word finds it.
    log.fake(gva::EngObjectSetNode, [](const CallLog::Call& c) {
        store32(c.arg[0] + kViewNode, c.arg[1]);
        return c.arg[0];
    });
    // An empty surface_ok accepts all requests. When a test sets it, it sees the first, second and
    // fourth arguments and can refuse chosen ones; a refusal returns 0 and makes no surface.
    log.fake(gva::EngSurfaceCreate, [this](const CallLog::Call& c) {
        if (engine.surface_ok && !engine.surface_ok(c.arg[0], c.arg[1], c.arg[3])) return 0u;
        return engine.make_surface(c.arg[0], c.arg[1]);
    });
    log.fake(gva::EngSurfaceDestroy, [this](const CallLog::Call& c) {
        EXPECT_TRUE(engine.surfaces.erase(c.arg[0])) << "a surface destroyed that is not alive";
        return 1u;
    });
    log.fake(gva::EngViewSetFarPlane, [](const CallLog::Call& c) { return c.arg[0]; });
    log.fake(gva::EngViewSetNearPlane, [](const CallLog::Call& c) { return c.arg[0]; });
    // Copies the two floats out at the time of the call, because the pointer may lead to a
    // caller's temporary that is gone when the test looks.
    log.fake(gva::EngViewSetWindow, [this](const CallLog::Call& c) {
        windows.push_back({c.arg[0], load_float(c.arg[1]), load_float(c.arg[1] + 4)});
        return c.arg[0];
    });
    log.fake(gva::EngMatrixMarkChanged, [](const CallLog::Call& c) { return c.arg[0]; });
    log.fake(gva::EngNodeMarkDirty, [](const CallLog::Call& c) { return c.arg[0]; });
    // A float result travels on the x87 stack, not in eax, so the length is pushed with fld and
    // the 0 returned here is only what eax gets.
    log.fake(gva::EngVec3Length, [](const CallLog::Call& c) {
        fld(exact_length(load_vec(c.arg[0])));
        return 0u;
    });
    // The input is read whole before the output is written, so source and destination may be the
    // same vector. The value pushed is the length from before normalising.
    log.fake(gva::EngVec3Normalize, [](const CallLog::Call& c) {
        const Vec3f in = load_vec(c.arg[1]);
        store_vec(c.arg[0], exact_normalise(in));
        fld(exact_length(in));
        return c.arg[0];
    });
    log.fake(gva::EngGetCurrentVideoMode, [this](const CallLog::Call&) { return static_cast<uint32_t>(video.index); });
    // A refusal returns 0 and leaves the caller's structure unwritten, so what the caller had
    // there stays visible to it.
    log.fake(gva::EngGetVideoModeInfo, [this](const CallLog::Call& c) {
        if (video.refuse) return 0u;
        store32(c.arg[0] + 0, video.width);
        store32(c.arg[0] + 4, video.height);
        store32(c.arg[0] + 8, 0);
        store32(c.arg[0] + 12, video.flags);
        return c.arg[0];
    });
    log.fake(gva::EngObjectSetExtWord, [](const CallLog::Call& c) { return c.arg[0]; });
    log.fake(gva::EngWorldRemoveView, [](const CallLog::Call& c) { return c.arg[0]; });

    // The title world, the heap, the task list and the game flags.
    log.fake(gva::GetTitleWorld, [this](const CallLog::Call&) { return world; });
    // Without a world the answer must remain 0; adding the offset to a null world would give a
    // small address that looks valid.
    log.fake(gva::GetTitleWorldPart68, [this](const CallLog::Call&) { return world != 0 ? world + kWorldOffset : 0u; });
    // At entry esp points at the return address, so argument n lies at esp + 4 + 4 * n. All six
    // arguments are taken from there and kept for the test.
    log.fake(gva::TitleAlloc, [this](const CallLog::Call& c) {
        TitleAllocCall a{};
        for (unsigned n = 0; n < 6; ++n) a.arg[n] = load32(cpu.esp + 4 + 4 * n);
        allocs.push_back(a);
        // Comes after the request is recorded, so a failing allocation still shows in allocs, but
        // before heap_next moves, so it uses no heap.
        if (alloc_fails) return 0u;
        const GuestVa block = heap_next;
        // Rounds the size up to a multiple of 16: a request for 20 bytes advances the heap by 32,
        // one for 32 by exactly 32. The next block keeps the alignment heap_next started with.
        heap_next += (c.arg[1] + 15) & ~15u;
        return block;
    });
    log.fake(gva::TaskCreate, [this](const CallLog::Call&) {
        TaskCreateCall t{};
        for (unsigned n = 0; n < 5; ++n) t.arg[n] = load32(cpu.esp + 4 + 4 * n);
        tasks.push_back(t);
        return task;
    });
    log.fake(gva::SetGameFlags);

    // The match's getters, with answers the tests script, and the shot step ring's resets,
    // recorded (the shot steps section puts the built ones back).
    log.fake(gva::GetMatchPhase, [this](const CallLog::Call&) { return match_phase; });
    log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return match_situation; });
    log.fake(gva::ResetCameraShotSteps);
    log.fake(gva::ResetCameraShots);
}

// Builds the parts straight from the engine model, bypassing the create fakes. No create calls
// appear in the log, yet the parts count as alive and can be destroyed. Frame and depth buffer get
// the same size.
GuestVa CameraTest::make_camera(uint32_t width, uint32_t height) {
    const GuestVa view = engine.make_view();
    store32(view + kViewNode, engine.make_node());
    store32(view + kViewFrameBuffer, engine.make_surface(width, height));
    store32(view + kViewDepthBuffer, engine.make_surface(width, height));
    return view;
}

GuestVa CameraTest::make_title_camera(uint32_t width, uint32_t height) {
    const GuestVa camera = make_camera(width, height);
    store32(kTitleCamera, camera);
    return camera;
}

// Fills one state per table entry, with the count read from guest memory at the time of the call.
// At least kViews states are cleared even for a smaller count: with a count of 3, three states get
// ids and the others stay zero. A test that lowers the count afterwards keeps the states already
// filled.
GuestVa CameraTest::make_view_states(bool with_cameras, GuestVa at) {
    const uint32_t count = load32(kViewDefCount);
    test_guest_clear(at, kViewStateSize * (count > kViews ? count : kViews));
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa s = at + kViewStateSize * i;
        store32(s + kStateId, load32(def(i) + kDefId));
        if (with_cameras) store32(s + kStateCamera, make_camera(640, 480));
    }
    // state() works from this pointer, so make_view_states has to run before anything uses
    // state().
    store32(kViewStates, at);
    return at;
}

GuestVa CameraTest::state(uint32_t i) { return load32(kViewStates) + kViewStateSize * i; }

// Keeps the log's order and its repeats, dropping calls to other addresses. List an address once
// only: given twice, it would be pushed twice for the same call.
std::vector<GuestVa> CameraTest::order_of(std::initializer_list<GuestVa> vas) const {
    std::vector<GuestVa> v;
    for (const CallLog::Call& c : log.calls())
        for (GuestVa va : vas)
            if (c.va == va) v.push_back(c.va);
    return v;
}

// The camera records.

std::ostream& operator<<(std::ostream& os, const SetterCall& c) {
    os << std::hex << "{0x" << c.va;
    for (uint32_t a : c.arg) os << ", 0x" << a;
    // std::hex sticks to the stream, so decimal is restored for whatever the test prints next.
    return os << "}" << std::dec;
}

void CameraRecordsTest::SetUp() {
    CameraTest::SetUp();
    using namespace camera_record;
    // One clear covers the span from the record words to the end of the pool, the same span
    // pool_words reads back.
    test_guest_clear(kRecordWords, kPool - kRecordWords + kPoolBytes);
    // Has to follow the clear, which leaves 0 in this word, and 0 is itself the number of a
    // record.
    for (uint32_t i = 0; i < kRecords; ++i) store32(record(i) + kOwnIndex, 0xFFFFFFFF);

    // The basis matrices: Catmull-Rom, B-spline and Bezier, weighed by the one curve factor.
    const float basis[3][16] = {{-1, 3, -3, 1, 2, -5, 4, -1, -1, 0, 1, 0, 0, 2, 0, 0},
                                {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0},
                                {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0}};
    // basis_of counts from 1, so matrix k goes to k + 1. In all three the first three rows sum to
    // 0 and the last to 2, 6 and 1 in turn, so with one shared factor the curves come out at
    // different scales. An expected point must be worked out with the same matrix and factor.
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t n = 0; n < 16; ++n) storef32(basis_of(k + 1) + 4 * n, basis[k][n]);
    storef32(kCurveFactor, kCurveFactorValue);
    // The builders' constants, each distinct (the math core's zero stays 0).
    storef32(kBallBack, 400.0f);
    storef32(kOwnerReach, 0.75f);
    storef32(kShift1, 12.5f);
    storef32(kShift2, -30.25f);
    // Starts with addresses that already hold a value the loop must leave alone. Inserting an
    // address a second time fails, so a constant shared by several pairs is written once.
    std::set<GuestVa> written = {kZero, kBallBack, kOwnerReach};
    // The step is added before the store, so the first constant is 118.375 and the second 135.75.
    // 17.375 is a whole number of eighths, which keeps these sums exact in float.
    float v = 101.0f;
    for (const auto& set : kRingOffsets)
        for (const auto& pair : set)
            for (GuestVa c : pair)
                if (written.insert(c).second) storef32(c, v += 17.375f);

    // 22 players, sides 0 and 1; the ball.
    test_guest_clear(kPlayers, kPlayerBytes * 22);
    // Players 0 to 10 are on side 0 and 11 to 21 on side 1. The fake of GetOpposingLastPlayer
    // relies on this split.
    for (uint32_t p = 0; p < 22; ++p) store32(player(p) + kPlayerSide, p < 11 ? 0 : 1);
    test_guest_clear(kBall, 16);

    log.fake(gva::GetBallState, kBall);
    log.fake(gva::GetPrevBallOwner, [this](const CallLog::Call&) { return static_cast<uint32_t>(prev_owner); });
    // The comparison is unsigned, so an index of -1 arrives as 0xFFFFFFFF and gives a null player
    // like any other index from 22 up.
    log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return c.arg[0] < 22 ? player(c.arg[0]) : 0u; });
    log.fake(gva::PlayerPositionAddr, [](const CallLog::Call& c) { return c.arg[0] + kPlayerPosition; });
    log.fake(gva::PlayerVec348Addr, [](const CallLog::Call& c) { return c.arg[0] + kPlayerVec348; });
    log.fake(gva::GetPlayerSide, [](const CallLog::Call& c) { return load32(c.arg[0] + kPlayerSide); });
    // A nonzero side gets player 10, the last of side 0; side 0 gets player 21, the last of side
    // 1.
    log.fake(gva::GetOpposingLastPlayer, [](const CallLog::Call& c) { return c.arg[0] != 0 ? player(10) : player(21); });
    // The output is written even for a key the test did not set, as the origin, so the caller does
    // not go on with stale memory.
    log.fake(gva::GetModelPartPos, [this](const CallLog::Call& c) {
        const auto it = model_part.find(c.arg[0]);
        store_vec(c.arg[2], it != model_part.end() ? it->second : Vec3f{0, 0, 0});
        return 0u;
    });
}

// Starts at offset 4, so the first word survives. The value mixes seed and offset: seed 2 at
// offset 8 gives 0x0002000A. Words within a record differ, so one that is lost or moved shows.
void CameraRecordsTest::scribble_record(uint32_t i, uint32_t seed) {
    for (uint32_t w = 4; w < camera_record::kRecordBytes; w += 4) store32(record(i) + w, seed * 0x10001u + w);
}

std::vector<uint32_t> CameraRecordsTest::record_words(uint32_t i) {
    std::vector<uint32_t> v;
    for (uint32_t w = 0; w < camera_record::kRecordBytes; w += 4) v.push_back(load32(record(i) + w));
    return v;
}

// A copy taken before and one after a call show any word changed between the record words and the
// end of the pool, including in records the call had no business with.
std::vector<uint32_t> CameraRecordsTest::pool_words() {
    std::vector<uint32_t> v;
    for (uint32_t w = 0; w < camera_record::kPool - kRecordWords + camera_record::kPoolBytes; w += 4)
        v.push_back(load32(kRecordWords + w));
    return v;
}

void CameraRecordsTest::record_setter_calls() {
    const struct {
        GuestVa va;
        unsigned args;
    } setters[] = {{gva::SetCameraRecordPointCount, 2},
                   {gva::SetCameraRecordStepFrames, 2},
                   {gva::SetCameraRecordKind, 2},
                   {gva::SetCameraRecordPoint, 6}};
    for (const auto& s : setters) {
        // A fake that records the call and then runs the setter it stands in front of.
        auto previous = std::make_shared<GuestFn>(nullptr);
        // The fake's body needs the routine it replaces, which is known only once the fake exists.
        // The shared cell solves this: captured empty here, filled right after construction,
        // before any guest call can run. The body only reads the stack, so the setter finds its
        // arguments where the caller put them.
        auto fake = std::make_unique<ScopedFake>(s.va, [this, s, previous] {
            SetterCall c{s.va, {}};
            for (unsigned n = 0; n < s.args; ++n) c.arg[n] = load32(cpu.esp + 4 + 4 * n);
            setter_calls.push_back(c);
            (*previous)();
        });
        *previous = fake->previous();
        // Moved into a member because a local unique_ptr would destroy the fake at the end of the
        // loop pass.
        setter_fakes_.push_back(std::move(fake));
    }
}

// The camera's frame and its shot steps.

BuiltRoutine::BuiltRoutine(GuestVa va) : va_(va), previous_(dispatch_replace(va, dispatch_lookup_rows(va))) {}
// Restores whatever entry was there when the object was built, a fake included. Objects for the
// same address therefore have to be destroyed in the reverse of their building order.
BuiltRoutine::~BuiltRoutine() { dispatch_replace(va_, previous_); }

void ShotStep::set_vec(uint32_t offset, const Vec3f& v) {
    at(offset) = bits(v.x);
    at(offset + 4) = bits(v.y);
    at(offset + 8) = bits(v.z);
}

void CameraShotStepsTest::SetUp() {
    CameraRecordsTest::SetUp();
    // The base put fakes over these two resets. The built routines go back on top and are held in
    // a member for the length of the test; the ResetCameraShotSteps call at the end of this SetUp
    // needs them.
    for (GuestVa va : {gva::ResetCameraShotSteps, gva::ResetCameraShots}) built_.push_back(std::make_unique<BuiltRoutine>(va));
    storef32(kFlowFrameRateScale, 1.0f);
    // Must come before the loop below, since state(i) is computed from the pointer this stores.
    make_view_states(false);
    for (uint32_t i = 0; i < kViews; ++i) {
        store_vec(state(i) + kStateEye, eye_of(i));
        store_vec(state(i) + kStateLookAt, look_at_of(i));
        store_vec(state(i) + kStateUp, up_of(i));
    }
    store32(kView, kStartView);
    // The current view number and the current state pointer are separate words, so both have to
    // name the same view.
    store32(kCurrentViewState, state(kStartView));
    call_guest_v(gva::ResetCameraShotSteps, {});
}

std::vector<uint32_t> CameraShotStepsTest::slot_words(uint32_t s) {
    std::vector<uint32_t> v;
    for (uint32_t k = 0; k < kStepSize; k += 4) v.push_back(load32(slot(s) + k));
    return v;
}

// The view id is read from the state the step points to, so the two agree even after a test
// changes that id. Negative arguments are stored as two's complement: a record of -1 becomes
// 0xFFFFFFFF.
ShotStep CameraShotStepsTest::step(uint32_t i, int32_t kind, int32_t length, int32_t source, int32_t record) {
    ShotStep s;
    s.at(kStepView) = load32(state(i) + kStateId);
    s.at(kStepViewState) = state(i);
    s.at(kStepKind) = static_cast<uint32_t>(kind);
    s.at(kStepSource) = static_cast<uint32_t>(source);
    s.at(kStepRecord) = static_cast<uint32_t>(record);
    s.at(kStepLength) = static_cast<uint32_t>(length);
    return s;
}

// The step goes by value, as 25 words in a row, followed by the step number: 26 arguments in all.
// The shots fixture's fake of the same routine reads that same count.
void CameraShotStepsTest::queue(const ShotStep& s, uint32_t n) {
    const uint32_t* w = s.w;
    call_guest_v(gva::QueueCameraShotStep, {w[0],  w[1],  w[2],  w[3],  w[4],  w[5],  w[6],  w[7],  w[8],
                                            w[9],  w[10], w[11], w[12], w[13], w[14], w[15], w[16], w[17],
                                            w[18], w[19], w[20], w[21], w[22], w[23], w[24], n});
}

// The camera shot handlers.

float shot_float(GuestVa va) {
    for (const auto& f : kShotFloats)
        if (f.va == va) return f.value;
    // A non-fatal failure: the test is marked failed but runs on with the 0 returned below.
    ADD_FAILURE() << std::hex << "no shot float at 0x" << va;
    return 0.0f;
}

// Stands a recording fake in front of a routine. The words count says how many stack arguments to
// copy; too small a count leaves the answer function indexing past the end of its vector. An empty
// answer puts 0 in eax.
void CameraShotsTest::fake(GuestVa va, unsigned words, std::function<uint32_t(const std::vector<uint32_t>&)> answer) {
    shot_fakes_.push_back(std::make_unique<ScopedFake>(va, [this, va, words, answer] {
        ShotCall c{va, {}};
        // The arguments are read first, while esp still points at the return address; ret() comes
        // last.
        for (unsigned n = 0; n < words; ++n) c.w.push_back(load32(cpu.esp + 4 + 4 * n));
        calls.push_back(c);
        answer_eax(answer ? answer(c.w) : 0u);
        ret();
    }));
}

// Turns the record and step routines built up by the base into recorders, so that a shot handler
// is judged by the arguments it passes on and not by their effect on the pool.
void CameraShotsTest::SetUp() {
    CameraShotStepsTest::SetUp();
    for (const auto& f : kShotFloats) storef32(f.va, f.value);
    test_guest_clear(kBall, 0xD0);
    test_guest_clear(kExtraRecord, kPlayerBytes);
    store_vec(kPointA, point_a());
    store_vec(kPointB, point_b());
    store_vec(kPointC, point_c());
    store32(kRingRead, kShotReadSlot);
    store32(kShotPlayingWord, kShotPlayingRecord);

    using W = std::vector<uint32_t>;
    // Takes a signed index, so the -1 of an absent player gives a null address instead of one
    // before the table.
    const auto player_or_0 = [](int32_t i) { return i >= 0 && i < 22 ? player(static_cast<uint32_t>(i)) : 0u; };
    fake(gva::FreeCameraRecord, 1, [](const W& w) {
        store32(w[0], 0xFFFFFFFF);
        return 0u;
    });
    // The result goes through the pointer argument, not eax. A test sets take_answer to choose
    // which record the handler believes it was given.
    fake(gva::TakeCameraRecord, 1, [this](const W& w) {
        store32(w[0], static_cast<uint32_t>(take_answer));
        return 0u;
    });
    fake(gva::SetActiveCameraRecord, 1, nullptr);
    fake(gva::SetCameraWord924, 1, nullptr);
    // The first state with a matching id wins, and no match gives 0. run() can swap the built
    // routine in for this fake.
    fake(gva::FindCameraViewState, 1, [this](const W& w) {
        for (uint32_t i = 0; i < load32(kViewDefCount); ++i)
            if (load32(state(i) + kStateId) == w[0]) return state(i);
        return 0u;
    });
    fake(gva::SetCameraRecordPath4, 20, nullptr);
    fake(gva::QueueCameraShotStep, 26, nullptr);
    for (GuestVa va : {gva::SetCameraRecordFollow, gva::SetCameraRecordEyeStartSource, gva::SetCameraRecordEyeEndSource,
                       gva::SetCameraRecordLookStartSource, gva::SetCameraRecordLookEndSource})
        fake(va, 2, nullptr);
    // True only for the exact start of one of the 22 player records; an address inside a record,
    // or just past the last one, gives 0.
    fake(gva::IsPlayer, 1, [](const W& w) {
        return w[0] >= kPlayers && w[0] < kPlayers + 22 * kPlayerBytes && (w[0] - kPlayers) % kPlayerBytes == 0 ? 1u
                                                                                                                 : 0u;
    });
    fake(gva::GetBallOwnerPlayer, 0, [this, player_or_0](const W&) { return player_or_0(owner); });
    fake(gva::GetMatchSlot7, 0, [this](const W&) { return static_cast<uint32_t>(slot7); });
    fake(gva::GetMatchSlot7Player, 0, [this, player_or_0](const W&) { return player_or_0(slot7); });
    fake(gva::GetLastBallOwner, 0, [this](const W&) { return static_cast<uint32_t>(last_owner); });
    // Answers with the masked bits themselves, not with 1: flags 6 tested with 4 give 4.
    fake(gva::ObjTestFlags, 2, [](const W& w) { return load32(w[0] + kPlayerFlags) & w[1]; });
    fake(gva::GetBallVec6, 0, [](const W&) { return kShotBallVec6; });
    fake(gva::GetBallFC8, 0, [](const W&) {
        fld(loadf32(kShotBallFC8));
        return 0u;
    });
    fake(gva::GetBallZ, 0, [](const W&) {
        fld(loadf32(kBall + 8));
        return 0u;
    });
    fake(gva::PeriodSwapsEnds, 0, [this](const W&) { return swaps; });
    fake(gva::GetRefreshRate, 0, [this](const W&) { return refresh; });
    // Ignores the limit it is passed, so the test must choose an answer that makes sense below it.
    fake(gva::RandomBelow, 1, [this](const W&) { return random_answer; });
    fake(gva::GetExtraPlayer, 1, [](const W& w) { return w[0] == 0 ? kExtraRecord : 0u; });
    fake(gva::GetRestartSpotPlayer, 0, [this](const W&) { return spot; });
    fake(gva::GetRestartCountedPlayer, 0, [this](const W&) { return counted; });
    fake(gva::GetFlowPosAddr, 0, [](const W&) { return kFlowPos; });
    // Drops the calls logged during set-up, so tests count only their own.
    log.clear();
}

std::vector<GuestVa> CameraShotsTest::order() const {
    std::vector<GuestVa> v;
    for (const ShotCall& c : calls) v.push_back(c.va);
    return v;
}

std::vector<ShotCall> CameraShotsTest::calls_of(GuestVa va) const {
    std::vector<ShotCall> v;
    for (const ShotCall& c : calls)
        if (c.va == va) v.push_back(c);
    return v;
}

// With find_real set, the built finder is in place for this one call and the fake returns when the
// scope ends. The finder's own call is then missing from calls, which matters to a test that
// checks the full order.
void CameraShotsTest::run(GuestVa handler, std::initializer_list<uint32_t> args) {
    if (find_real) {
        BuiltRoutine built(gva::FindCameraViewState);
        call_guest_v(handler, args);
    } else {
        call_guest_v(handler, args);
    }
}

// Expects exactly one queued step, with step number 0, the word after the 25 step words. The
// failures are not fatal, so on a wrong count a zero vector of full length is returned and callers
// can still index it.
std::vector<uint32_t> CameraShotsTest::queued() const {
    const std::vector<ShotCall> q = calls_of(gva::QueueCameraShotStep);
    EXPECT_EQ(q.size(), 1u);
    if (q.size() != 1) return std::vector<uint32_t>(kStepWords, 0);
    EXPECT_EQ(q[0].w[kStepWords], 0u) << "the step number";
    return {q[0].w.begin(), q[0].w.begin() + kStepWords};
}

std::vector<uint32_t> CameraShotsTest::path() const {
    const std::vector<ShotCall> p = calls_of(gva::SetCameraRecordPath4);
    EXPECT_EQ(p.size(), 1u);
    return p.size() == 1 ? p[0].w : std::vector<uint32_t>(20, 0);
}

void CameraChooserTest::SetUp() {
    CameraShotsTest::SetUp();
    for (const auto& [va, v] : {std::pair{kZ1, kZ1Value}, {kZ2, kZ2Value}, {kZ3, kZ3Value}, {kZ4, kZ4Value},
                                {kZ5, kZ5Value}, {kOrbitA, kOrbitAValue}, {kOrbitB, kOrbitBValue},
                                {kOrbitC, kOrbitCValue}, {kOrbitD, kOrbitDValue}, {kOrbitE, kOrbitEValue},
                                {kDollyNear, kDollyNearValue}, {kDollyFar, kDollyFarValue}, {kYawStep, kYawStepValue},
                                {kPitchStep, kPitchStepValue}, {kFlyYaw, kFlyYawValue}, {kFlyPitch, kFlyPitchValue}})
        storef32(va, v);
    test_guest_clear(kBallVec5, 12);
    using W = std::vector<uint32_t>;
    const auto player_or_0 = [](int32_t i) { return i >= 0 && i < 22 ? player(static_cast<uint32_t>(i)) : 0u; };
    // Takes and captures a reference, so the fake reads the member anew on each call. Pass it only
    // int32_t members: another type would bind to a temporary that is gone before the first call.
    const auto answer = [](const int32_t& v) { return [&v](const W&) { return static_cast<uint32_t>(v); }; };
    for (GuestVa va : {gva::SetCameraShotDelay, gva::SetPendingCameraShot, gva::SetCameraMode}) fake(va, 1, nullptr);
    fake(gva::ResetCameraShots, 0, nullptr);
    // Some getters here were already faked through log. Faking them again with fake() records them
    // in calls, in one sequence with the other neighbours.
    fake(gva::GetMatchPhase, 0, [this](const W&) { return match_phase; });
    fake(gva::GetPrevMatchPhase, 0, answer(prev_phase));
    fake(gva::GetBallMode, 0, answer(ball_mode_answer));
    fake(gva::GetBallState, 0, [](const W&) { return kBall; });
    fake(gva::GetBallVec5, 0, [](const W&) { return kBallVec5; });
    fake(gva::GetBallOwner, 0, [this](const W&) { return static_cast<uint32_t>(owner); });
    fake(gva::GetPlayer, 1, [player_or_0](const W& w) { return player_or_0(static_cast<int32_t>(w[0])); });
    fake(gva::GetMatchSlot6Player, 0, [this, player_or_0](const W&) { return player_or_0(slot6); });
    fake(gva::GetPlayerSide, 1, [](const W& w) { return load32(w[0] + kPlayerSide); });
    fake(gva::StateBGetMode, 0, answer(state_b_mode));
    fake(gva::GetModelPartPos, 3, [this](const W& w) {
        const auto it = model_part.find(w[0]);
        store_vec(w[2], it != model_part.end() ? it->second : Vec3f{0, 0, 0});
        return 0u;
    });
    for (GuestVa va : {gva::SetCameraRecordPointCount, gva::SetCameraRecordStepFrames, gva::SetCameraRecordKind})
        fake(va, 2, nullptr);
    fake(gva::SetCameraRecordPoint, 6, nullptr);
    fake(gva::CameraUpdate, 1, answer(update_result));
    fake(gva::GetMatchPeriod, 0, [this](const W&) { return period; });

    // Models the two ways of moving a node that camera code depends on. A third argument of 0
    // replaces the matrix with a plain translation; any other value adds to the position. A node
    // at (1, 2, 3) moved by (1, 0, 0) ends at (1, 0, 0) in the first case and at (2, 2, 3) in the
    // second.
    fake(gva::EngNodeTranslate, 3, [this](const W& w) {
        const GuestVa m = w[0] + kNodeMatrix;
        const Vec3f v = load_vec(w[1]);
        moves.push_back({v, w[2]});
        if (w[2] == 0) {
            test_guest_clear(m, 64);
            // A step of 20 bytes, one row plus one column, walks the diagonal: offsets 0, 20, 40
            // and 60.
            for (uint32_t r = 0; r < 4; ++r) storef32(m + 20 * r, 1.0f);
            store_vec(m + 48, v);
        } else {
            const Vec3f p = load_vec(m + 48);
            store_vec(m + 48, {p.x + v.x, p.y + v.y, p.z + v.z});
        }
        return w[0];
    });
    // Leaves the matrix as it is, so rotations are seen through their recorded arguments and not
    // in the node.
    fake(gva::EngMatrixRotate, 4, [](const W& w) { return w[0]; });
    fake(gva::EngNodeOrthoNormalize, 1, nullptr);
    fake(gva::EngMatrixMarkChanged, 1, [](const W& w) { return w[0]; });
    fake(gva::EngVec3Normalize, 2, [](const W& w) {
        const Vec3f in = load_vec(w[1]);
        store_vec(w[0], exact_normalise(in));
        fld(exact_length(in));
        return 0u;
    });
    fake(gva::PadZeroControl8Held, 0, [this](const W&) { return left_held; });
    fake(gva::PadZeroControl9Held, 0, [this](const W&) { return right_held; });
    fake(gva::PadZeroPressAmount, 0, [this](const W&) { return press_amount; });
    // Plays the scripted values in turn and then repeats the last: {3, 7} answers 3, 7, 7. The
    // list must hold at least one value, because size() - 1 wraps around on an empty one.
    fake(gva::AxisRampA, 0, [this](const W&) {
        const int32_t v = ramp_x[std::min(ramp_x_read_++, ramp_x.size() - 1)];
        return static_cast<uint32_t>(v);
    });
    fake(gva::AxisRampB, 0, [this](const W&) {
        const int32_t v = ramp_y[std::min(ramp_y_read_++, ramp_y.size() - 1)];
        return static_cast<uint32_t>(v);
    });
    // Controls 26 to 29 map to sticks[0] to sticks[3]; any other control reads as 0.
    fake(gva::PadGetCalibratedControl, 2, [this](const W& w) {
        return w[1] >= 26 && w[1] <= 29 ? uint32_t{sticks[w[1] - 26]} : 0u;
    });
    fake(gva::PadGetButtonMask, 1, [this](const W&) { return button_mask; });
    calls.clear();
    log.clear();
}

// Writes the first three words of the node matrix's four rows. The fourth column keeps the 0, 0,
// 0, 1 it got from make_node. The lists are cleared at the end, so a test sees only what happens
// after the camera is placed.
GuestVa CameraChooserTest::camera_at(const Vec3f& side, const Vec3f& up, const Vec3f& view, const Vec3f& position) {
    const GuestVa camera = make_title_camera();
    const GuestVa m = load32(camera + kViewNode) + kNodeMatrix;
    store_vec(m + 0, side);
    store_vec(m + 16, up);
    store_vec(m + 32, view);
    store_vec(m + 48, position);
    log.clear();
    calls.clear();
    moves.clear();
    return camera;
}

// The view director of play.

void CameraDirectorTest::SetUp() {
    CameraTest::SetUp();
    // Both page clears have to come before the factor and the case tables are written, as these
    // may lie on the same pages.
    test_guest_clear(kSituationCases & ~0xFFFu, 0x1000);
    test_guest_clear(kPlacementCases & ~0xFFFu, 0x1000);
    test_guest_clear(kSceneNode, 0x100);
    storef32(kDistanceFactor, kDistanceFactorValue);
    write_situation_cases({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    write_placement_cases({0, 1, 2, 3, 4, 5});
    // The entry is passed by value on the stack. esp + 4 holds the state pointer, so the entry's
    // words begin at esp + 8. They are copied at once, since the stack is reused after the call.
    log.fake(gva::ResetCameraViewState, [this](const CallLog::Call&) {
        std::vector<uint32_t> w(kViewDefWords);
        for (uint32_t k = 0; k < kViewDefWords; ++k) w[k] = load32(cpu.esp + 8 + 4 * k);
        resets.push_back(w);
        return 0u;
    });
    for (GuestVa va : {gva::DirectCameraView, gva::PlaceSceneNodeView, gva::AimCameraView}) log.fake(va);
    log.fake(gva::GetMatchSceneNode, [this](const CallLog::Call&) { return scene_node; });
    log.fake(gva::StateBGetMode, [this](const CallLog::Call&) { return state_b_mode; });
}

// Slot k gets the handler numbered order[k], and the order is remembered for route_situation.
// Routing bytes already written are not updated, so after a new order the situations must be
// routed again.
void CameraDirectorTest::write_situation_cases(const std::vector<uint32_t>& order) {
    situation_order_ = order;
    for (uint32_t k = 0; k < order.size(); ++k) store32(kSituationCases + 4 * k, kSituationCaseVas[order[k]]);
}

// The switch has two levels: a byte per situation picks a slot, and the slot holds the handler's
// address. This finds the slot that now holds the address and stores its number. In an order
// starting {16, 9, ...}, handler 9 sits in slot 1, so the byte becomes 1.
void CameraDirectorTest::route_situation(uint32_t situation, GuestVa va) {
    for (uint32_t k = 0; k < situation_order_.size(); ++k)
        if (kSituationCaseVas[situation_order_[k]] == va) return store8(kSituationBytes + situation, k);
    ADD_FAILURE() << "no case " << std::hex << va;
}

// There is no byte level here: the placement index selects the slot directly. With {5, 3, 0, 4, 2,
// 1}, index 0 runs handler 5.
void CameraDirectorTest::write_placement_cases(const std::vector<uint32_t>& order) {
    for (uint32_t k = 0; k < order.size(); ++k) store32(kPlacementCases + 4 * k, kPlacementCaseVas[order[k]]);
}

void CameraPathTest::SetUp() {
    CameraTest::SetUp();
    store32(kPathState, 0xFFFFFFFF);
    store32(kPathKeyA, 0);
    store32(kPathKeyB, 0);
    store32(kPathStepLength, 1);
    store32(kPathFrame, 1);
    store32(kPathNumber, 0xFFFFFFFF);
    store_vec(kPathScaleA, {1, 1, 1});
    store_vec(kPathScaleB, {1, 1, 1});
    for (GuestVa setter : {gva::SetCameraPointA, gva::SetCameraPointB, gva::SetCameraPointC}) {
        // The real routine can be looked up before the fake is made, so it is captured by value
        // and needs no shared cell.
        const GuestFn real = dispatch_lookup_rows(setter);
        point_fakes_.push_back(std::make_unique<ScopedFake>(setter, [this, setter, real] {
            points_set.push_back({setter, {load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)}});
            // Control goes on to the real setter after the three raw words are recorded, so the
            // point is both noted for the test and actually set.
            pass_on(real);
        }));
    }
}

// Keys are packed 12 bytes apart, with no padding between them.
void CameraPathTest::write_keys(GuestVa at, const std::vector<Vec3f>& keys) {
    for (size_t k = 0; k < keys.size(); ++k) store_vec(at + 12 * static_cast<uint32_t>(k), keys[k]);
}

// The counts are written as given and not checked against the keys, so a test may describe an
// empty or odd path. The fifth word gets a filler that stands out from the counts and zeros around
// it.
void CameraPathTest::write_path_def(uint32_t i, GuestVa keys_a, GuestVa keys_b, int32_t count_a, int32_t count_b) {
    const GuestVa d = kPathTable + kPathDefSize * i;
    store32(d + 0, keys_a);
    store32(d + 4, keys_b);
    store32(d + 8, static_cast<uint32_t>(count_a));
    store32(d + 12, static_cast<uint32_t>(count_b));
    store32(d + 16, 0xDEADBEEF);
}

void PositionedEffectsTest::SetUp() {
    CameraTest::SetUp();
    // Thirteen words, the same range effect_words reads back; the two have to change together.
    test_guest_clear(kEffectWords, 13 * 4);
    storef32(kEffectThreshold, 0.0f);
    storef32(kEffectFactor, kEffectFactorValue);
    storef32(kEffectZStep, kEffectZStepValue);
    log.fake(gva::GetGameState, [this](const CallLog::Call&) { return static_cast<uint32_t>(game_state); });
    log.fake(gva::GetSetupId, [this](const CallLog::Call&) { return static_cast<uint32_t>(setup_id); });
    log.fake(gva::GetBallState, [](const CallLog::Call&) { return kBall; });
    log.fake(gva::GetCurrentCamera, [this](const CallLog::Call&) { return camera; });
    // Answers from the script and repeats its last value once it runs out, so the script must not
    // be empty. rand_calls counts the draws for the test, apart from the read position.
    log.fake(gva::CrtRand, [this](const CallLog::Call&) {
        ++rand_calls;
        const uint32_t r = rand_answers[std::min(rand_read_, rand_answers.size() - 1)];
        ++rand_read_;
        return r;
    });
    // Copies the four floats when called and lets code_of decide the answer from them, so a test
    // can give different spheres different results.
    log.fake(gva::EngViewTestSphere, [this](const CallLog::Call& c) {
        const Sphere s{c.arg[0], load_float(c.arg[1]), load_float(c.arg[1] + 4), load_float(c.arg[1] + 8),
                       load_float(c.arg[1] + 12)};
        spheres.push_back(s);
        return code_of(s);
    });
    // Start and halt routines get recording fakes without an answer, so a test reads from the log
    // which effects were triggered and in what order.
    for (GuestVa trigger :
         {gva::StartCornerEffects41, gva::StartCornerEffects42, gva::StartCornerEffects43, gva::StartCornerEffects44,
          gva::HaltCornerEffects41, gva::HaltCornerEffects42, gva::HaltCornerEffects43, gva::HaltCornerEffects44,
          gva::StartEffect80, gva::HaltEffect80, gva::StartEffects81To84, gva::HaltEffects81To84, gva::StartEffect35,
          gva::HaltEffect35, gva::StartEffect32Placed, gva::HaltEffect32, gva::StartEffect33Placed, gva::HaltEffect33,
          gva::StartEffect25At, gva::StartEffect26At, gva::StartEffect27At, gva::StartEffect28At, gva::StartEffect29At})
        log.fake(trigger);
    // The periodic switch's table, its entry 1 (the one read) at StartEffect27At's branch.
    for (uint32_t k = 0; k < 5; ++k) store32(kPeriodicCases + 4 * k, kPeriodicCaseVas[(k + 4) % 5]);
}

std::vector<uint32_t> PositionedEffectsTest::effect_words() {
    std::vector<uint32_t> w;
    for (uint32_t k = 0; k < 13; ++k) w.push_back(load32(kEffectWords + 4 * k));
    return w;
}
}  // namespace camera_test
