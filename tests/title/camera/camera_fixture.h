#pragma once
// Fixture of the camera tests: a plain guest window (the flow tests' stack and scratch area) with
// the camera block and the shot step ring cleared, the static camera view table written by the
// title's own start-up initialiser, the title-image floats the camera reads, and recording fakes
// (the flow tests' CallLog) at the camera's neighbours: a small model of the engine's views,
// nodes and surfaces, the engine's vector length and normalisation, the video mode, the title
// world, the title heap and the task list, the match's getters and the shot step ring. Helpers
// make a view-state array with one camera per view and a title camera. Tests replace any answer by
// faking the address again (the later fake wins for the test's scope).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"
#include "title/camera/shots/shots_names.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/world_tree_names.h"

// The camera's neighbours that no header names (the engine's view object, its vector length and
// matrix mark, the math family's Vec3Set), named as the camera's files name them. The flow's,
// the match's and the state objects' routines the fixture fakes are named in the fixture's own
// file: a test that names them includes their families' headers.
GUEST_EXTERN(EngViewCreate, 0x1ACC40)
GUEST_EXTERN(EngViewDestroy, 0x1ACC00)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngViewSetWindow, 0x1ACB4D)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)
GUEST_EXTERN(Vec3Set, 0x06E2CF)

namespace camera_test {
using namespace camera_block;

// Where the fixture keeps its records.
inline constexpr GuestVa kEngineRecords = 0x00500000;  // views, nodes and surfaces of the model
inline constexpr uint32_t kEngineBytes = 0x80000;
inline constexpr GuestVa kHeap = 0x00580000;           // the title heap's blocks
inline constexpr uint32_t kHeapBytes = 0x40000;
inline constexpr GuestVa kWorld = 0x005C0000;          // the title world (its offset vector at +68)
inline constexpr uint32_t kWorldOffset = 68;
inline constexpr GuestVa kTaskRecord = 0x005C1000;     // what TaskCreate answers

// The game's flow words the landed getters read.
inline constexpr GuestVa kFlowFrameStep = 0x29425C, kFlowGameState = 0x294268, kFlowMatchPeriod = 0x294274,
                         kFlowWordH = 0x294410;

// The title-image floats the fixture writes (the tests may write others).
inline constexpr float kFrameStepValue = 1.0f / 60.0f, kFrameStepScaleValue = 3.0f, kFactorAScaleValue = 1080.0f,
                       kFactorBScaleValue = -1080.0f;

// A float's bits, and the float of bits.
uint32_t bits(float v);
float from_bits(uint32_t w);
// The float at va as it stands.
float load_float(GuestVa va);

struct Vec3f {
    float x, y, z;
    bool operator==(const Vec3f&) const = default;
};
Vec3f load_vec(GuestVa va);
void store_vec(GuestVa va, const Vec3f& v);
// The three words of a vector, for comparisons that must hold bit for bit (NaN, -0).
struct Vec3w {
    uint32_t x, y, z;
    bool operator==(const Vec3w&) const = default;
};
Vec3w load_words(GuestVa va);
Vec3w words(const Vec3f& v);

// The engine's length and normalisation as the fakes give them: the exact length (taken in
// double, rounded once to a float) and each component divided by it in double, rounded once.
float exact_length(const Vec3f& v);
Vec3f exact_normalise(const Vec3f& v);

// A model of the engine's records: views (their node at +4, view matrix at +32, frame and depth
// surfaces at +96 and +100), nodes (modelling matrix at +16) and surfaces (width +12, height +16),
// taken from one bump area and remembered while alive. What may be made is asked of switches.
struct EngineModel {
    bool views_fail = false, nodes_fail = false;
    // Whether a surface of (width, height, format) can be made; format 2 is a frame buffer, 1 a
    // depth buffer. Every surface by default.
    std::function<bool(uint32_t width, uint32_t height, uint32_t format)> surface_ok;

    std::set<GuestVa> views, nodes, surfaces;  // alive
    GuestVa next = kEngineRecords;

    GuestVa make(uint32_t bytes);
    GuestVa make_view();
    GuestVa make_node();
    GuestVa make_surface(uint32_t width, uint32_t height);
    size_t alive() const { return views.size() + nodes.size() + surfaces.size(); }
};

// The video mode the engine describes: EngGetCurrentVideoMode answers `index`; the mode's
// record is (width, height, 0, flags), or the query is refused when `refuse` is set.
struct VideoMode {
    int32_t index = 2;
    uint32_t width = 640, height = 480, flags = 0;
    bool refuse = false;
};

// Arguments of the calls whose arguments lie beyond the CallLog's four words, or behind a
// pointer that is a local of the caller.
struct TitleAllocCall {
    uint32_t arg[6];
};
struct TaskCreateCall {
    uint32_t arg[5];
};
struct WindowCall {
    GuestVa view;
    float x, y;
};

// The registers the title's convention keeps for the caller (ebx, esi, edi) set to patterns of
// their own; expect_kept() checks that the routine called since gave them back.
struct CallerRegisters {
    CallerRegisters();
    void expect_kept(GuestVa routine) const;
};

class CameraTest : public FlowTest {
protected:
    void SetUp() override;

    CallLog log;
    EngineModel engine;
    VideoMode video;
    // The title world GetTitleWorld answers (0 for none); GetTitleWorldPart68 answers its +68.
    GuestVa world = kWorld;
    // What TitleAlloc answers: the next block of the fixture's heap, or 0 while `alloc_fails`.
    bool alloc_fails = false;
    GuestVa heap_next = kHeap;
    // What TaskCreate answers.
    uint32_t task = kTaskRecord;
    // What the match's getters answer: GetMatchPhase, GetMatchSituation.
    uint32_t match_phase = 0, match_situation = 0;
    std::vector<TitleAllocCall> allocs;
    std::vector<TaskCreateCall> tasks;
    std::vector<WindowCall> windows;

    // A camera as CreateCamera makes it: a view with a node, a frame buffer and a depth buffer of
    // the size (made through the model, not logged).
    GuestVa make_camera(uint32_t width, uint32_t height);
    // The title camera (0x33F860) of that size.
    GuestVa make_title_camera(uint32_t width = 640, uint32_t height = 480);
    // A view-state array of the table's count of states at `at`, each with the id of its table
    // entry and, when asked, a camera of its own; stored as the block's array. Answers it.
    GuestVa make_view_states(bool with_cameras = true, GuestVa at = 0x00440000);
    static GuestVa state(uint32_t i);
    static GuestVa def(uint32_t i) { return kViewDefs + kViewDefSize * i; }
    // The node matrix of a view's node, row r, column c.
    static GuestVa node_cell(GuestVa view, uint32_t r, uint32_t c) {
        return load32(view + kViewNode) + kNodeMatrix + 16 * r + 4 * c;
    }
    // The calls of the addresses in `vas`, in order, as the addresses.
    std::vector<GuestVa> order_of(std::initializer_list<GuestVa> vas) const;
};

// The camera records: the pool and the words in front of it cleared and every record free, the
// title-image data the records read (three basis matrices, the curve factor and the builders'
// constants, each a distinct value), and recording fakes of the builders' match neighbours over
// 22 player records and the ball. The setters stay the real ones; a test may record their calls.
inline constexpr GuestVa kRecordWords = 0x3B4390;  // the words in front of the pool
inline constexpr GuestVa kBall = 0x33EF10;         // the ball record, its position at +0
inline constexpr GuestVa kPlayers = 0x34E350;      // 22 player records of 800 bytes
inline constexpr uint32_t kPlayerBytes = 800, kPlayerPosition = 236, kPlayerVec348 = 348, kPlayerSide = 688;
inline constexpr float kCurveFactorValue = 0.5f;
// The builders' title-image constants: the ball path's D, the previous owner's factor and shifts,
// and the 17 offsets of the ten-point paths (0x2311D8 among them, the math core's zero).
inline constexpr GuestVa kBallBack = 0x232028, kOwnerReach = 0x23122C, kShift1 = 0x231210, kShift2 = 0x231AD4;
inline constexpr GuestVa kRingOffsets[2][10][2] = {
    {{0x23EFB0, 0x232028}, {0x23EFB0, 0x232028}, {0x23F064, 0x231FD8}, {0x23F060, 0x23122C}, {0x231FD4, 0x231F4C},
     {0x232578, 0x2311D8}, {0x23F05C, 0x23F05C}, {0x2311D8, 0x23F058}, {0x231F4C, 0x23F054}, {0x231F4C, 0x23F054}},
    {{0x232024, 0x23F060}, {0x232024, 0x23F060}, {0x232100, 0x231FD4}, {0x232028, 0x232578}, {0x231FD8, 0x23F05C},
     {0x23122C, 0x2311D8}, {0x231F4C, 0x231F4C}, {0x2311D8, 0x2313D0}, {0x23F05C, 0x2322BC}, {0x23F05C, 0x2322BC}},
};

inline GuestVa record(uint32_t i) { return camera_record::record_at(i); }
inline GuestVa point1(uint32_t i, uint32_t j) { return camera_record::point_at(i, camera_record::kList1, j); }
inline GuestVa point2(uint32_t i, uint32_t j) { return camera_record::point_at(i, camera_record::kList2, j); }
inline GuestVa player(uint32_t index) { return kPlayers + kPlayerBytes * index; }

// A call of one of the four setters, with its six argument words (the unused ones 0).
struct SetterCall {
    GuestVa va;
    uint32_t arg[6];
    bool operator==(const SetterCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SetterCall& c);

class CameraRecordsTest : public CameraTest {
protected:
    void SetUp() override;

    // Every word of record i after its own index written with a pattern of its own (seeded), so a
    // test can tell which words a routine changed.
    static void scribble_record(uint32_t i, uint32_t seed);
    // The 868 bytes of record i, and of the whole pool.
    static std::vector<uint32_t> record_words(uint32_t i);
    static std::vector<uint32_t> pool_words();
    // The basis matrix the title image holds for spline kind 1, 2 or 3.
    static GuestVa basis_of(uint32_t kind) { return camera_record::kBasisKind1 + 64 * (kind - 1); }

    // From here on the calls of the four setters are recorded (and passed on to the real ones).
    void record_setter_calls();
    std::vector<SetterCall> setter_calls;

    // The builders' neighbours: what GetPrevBallOwner answers, and the model-part position
    // GetModelPartPos gives for a player record (0 for others).
    int32_t prev_owner = -1;
    std::map<GuestVa, Vec3f> model_part;

private:
    std::vector<std::unique_ptr<ScopedFake>> setter_fakes_;
};

// The camera's frame and its shot steps: the ring's resets, which the fixture records, are the
// built ones again; the frame-rate scale is 1; a view-state array without cameras whose vectors
// differ from state to state, with view 7 current; the ring empty. A step is built as its 25
// words and queued through QueueCameraShotStep.
inline constexpr GuestVa kFlowFrameRateScale = 0x294260;
inline constexpr uint32_t kStepWords = kStepSize / 4;

// The routine built at a guest address put back over a fake for as long as it lives.
class BuiltRoutine {
public:
    explicit BuiltRoutine(GuestVa va);
    ~BuiltRoutine();
    BuiltRoutine(const BuiltRoutine&) = delete;
    BuiltRoutine& operator=(const BuiltRoutine&) = delete;

private:
    GuestVa va_;
    GuestFn previous_;
};

struct ShotStep {
    uint32_t w[kStepWords] = {};
    uint32_t& at(uint32_t offset) { return w[offset / 4]; }
    void set_vec(uint32_t offset, const Vec3f& v);
};

class CameraShotStepsTest : public CameraRecordsTest {
protected:
    void SetUp() override;

    static GuestVa slot(uint32_t s) { return kRingSlots + kStepSize * s; }
    // The 25 words of slot s.
    static std::vector<uint32_t> slot_words(uint32_t s);
    // The eye, look-at point and up vector view state i was given.
    static Vec3f eye_of(uint32_t i) { return {100.0f + i, 20.0f + 0.5f * i, -300.0f - i}; }
    static Vec3f look_at_of(uint32_t i) { return {-40.0f * i, 1.0f + i, 12.5f * i}; }
    static Vec3f up_of(uint32_t i) { return {0.25f * i, 1.0f, -0.125f * i}; }
    // A step from view state i of the kind, length (a count, before the frame-rate scale), linear
    // source and camera record; its vectors (0, 0, 0).
    static ShotStep step(uint32_t i, int32_t kind, int32_t length, int32_t source = kSourceView, int32_t record = -1);
    // QueueCameraShotStep(the step's words, n).
    static void queue(const ShotStep& s, uint32_t n);

private:
    std::vector<std::unique_ptr<BuiltRoutine>> built_;
};
// The camera shot handlers: over the shot steps' view states (view 7 current), the ring's read
// slot 3 holding record 5, distinct camera points A, B and C, the ball record cleared up to its
// +0xC8 float, 22 players and an extra record, the title-image floats the handlers read, and
// recording fakes of the skeleton's calls (the record pool, the active record, the marked-player
// word, the view-state search, the path, the follow setters and the ring) and of the match, flow
// and set-up getters the handlers ask, in one ordered list of calls with their argument words.
inline constexpr GuestVa kShotBallVec6 = kBall + 0x60, kShotBallFC8 = kBall + 0xC8;
inline constexpr GuestVa kExtraRecord = 0x3B32A0, kFlowPos = 0x2943D4;
inline constexpr uint32_t kShotReadSlot = 3, kShotPlayingRecord = 5, kPlayerFlags = 680;
inline constexpr GuestVa kShotPlayingWord = kRingSlots + kStepSize * kShotReadSlot + kStepRecord;
// The title-image floats the handlers read, with the values the fixture gives them.
inline constexpr struct {
    GuestVa va;
    float value;
} kShotFloats[] = {{0x231228, -1.0f}, {0x2320F0, 120.0f}, {0x231F98, 90.0f},  {0x2320FC, 1200.0f},
                   {0x2320F8, 300.0f}, {0x2320F4, 600.0f}, {0x232100, 150.0f}, {0x232104, -1300.0f},
                   {0x232108, 1300.0f}, {0x232090, 0.5f},  {0x23210C, 2.5f},   {0x231FBC, 1.5f},
                   {0x23122C, 0.75f}};
float shot_float(GuestVa va);

struct ShotCall {
    GuestVa va;
    std::vector<uint32_t> w;  // the argument words
    bool operator==(const ShotCall&) const = default;
};

class CameraShotsTest : public CameraShotStepsTest {
protected:
    void SetUp() override;

    // What the fakes answer.
    int32_t take_answer = 0;                   // TakeCameraRecord's index (-1 for none free)
    int32_t owner = -1, slot7 = -1, last_owner = -1;  // player indexes, -1 for none
    uint32_t swaps = 0, refresh = 60, random_answer = 7;
    uint32_t spot = 0, counted = 1;            // the restart's players
    bool find_real = false;                    // FindCameraViewState runs the built search

    std::vector<ShotCall> calls;
    // The addresses called, in order, and the calls of one address.
    std::vector<GuestVa> order() const;
    std::vector<ShotCall> calls_of(GuestVa va) const;
    // The handler run as a guest caller runs it (with arguments for CameraShotCutToView).
    void run(GuestVa handler, std::initializer_list<uint32_t> args = {});
    // The 25 step words of the one queued step (its number checked to be 0), and the 20 words of
    // the one path laid.
    std::vector<uint32_t> queued() const;
    std::vector<uint32_t> path() const;
    static Vec3f queued_vec(const std::vector<uint32_t>& step, uint32_t offset) {
        return {from_bits(step[offset / 4]), from_bits(step[offset / 4 + 1]), from_bits(step[offset / 4 + 2])};
    }
    // The match situation pair changed (or not) in this camera frame; the same for the ball mode.
    static void situation_changed(bool changed) {
        store32(kMatchSituation, 4);
        store32(kPrevMatchSituation, changed ? 3 : 4);
    }
    static void ball_mode_changed(bool changed) {
        store32(kBallMode, 2);
        store32(kPrevBallMode, changed ? 1 : 2);
    }
    // The handler run, expecting one queued step of the view and length; answers the step.
    std::vector<uint32_t> expect_shot(GuestVa handler, int32_t view, int32_t length) {
        run(handler);
        const std::vector<uint32_t> s = queued();
        EXPECT_EQ(static_cast<int32_t>(s[kStepView / 4]), view) << std::hex << handler;
        EXPECT_EQ(static_cast<int32_t>(s[kStepLength / 4]), length) << std::hex << handler;
        EXPECT_EQ(load32(kShotView), static_cast<uint32_t>(view)) << std::hex << handler;
        return s;
    }
    bool acted() const { return !calls_of(gva::FreeCameraRecord).empty(); }
    static void ball(float x, float z) {
        storef32(kBall, x);
        storef32(kBall + 8, z);
    }
    static void place_player(uint32_t i, const Vec3f& pos, const Vec3f& vec348 = {0, 0, 0}) {
        store_vec(player(i) + kPlayerPosition, pos);
        store_vec(player(i) + kPlayerVec348, vec348);
    }
    static constexpr Vec3f kUpVec{0.0f, 1.0f, 0.0f};
    static Vec3f point_a() { return {11.0f, 12.0f, 13.0f}; }
    static Vec3f point_b() { return {21.0f, 22.0f, 23.0f}; }
    static Vec3f point_c() { return {0.5f, 1.0f, 0.25f}; }

    // A recording fake at va: its first `words` argument words go to `calls`, eax = the answer.
    void fake(GuestVa va, unsigned words, std::function<uint32_t(const std::vector<uint32_t>&)> answer);

private:
    std::vector<std::unique_ptr<ScopedFake>> shot_fakes_;
};

// The shot chooser, the self-driven shot and the pad-steered cameras: over the shot handlers'
// fixture, the chooser's limits Z1 to Z5 and the orbit's offsets a to e (distinct values), and
// recording fakes, in the handlers' list of calls, of the shot scheduling, the camera mode, the
// ring's reset, the record setters and update, the match's and state object B's getters, the
// engine's node moves (the translation applied to the node matrix, the rotations only recorded,
// the normalisation exact) and pad 0's and the pads' readers.
inline constexpr GuestVa kBallVec5 = kBall + 0x50;
inline constexpr GuestVa kZ1 = 0x2320FC, kZ2 = 0x2320F8, kZ3 = 0x232118, kZ4 = 0x232114, kZ5 = 0x232110;
inline constexpr float kZ1Value = 1200.0f, kZ2Value = 300.0f, kZ3Value = -500.0f, kZ4Value = 400.0f,
                       kZ5Value = 700.0f;
inline constexpr GuestVa kOrbitA = 0x23122C, kOrbitB = 0x2313D0, kOrbitC = 0x231AD4, kOrbitD = 0x232120,
                         kOrbitE = 0x23211C;
inline constexpr float kOrbitAValue = 0.75f, kOrbitBValue = 40.0f, kOrbitCValue = 25.0f, kOrbitDValue = -60.0f,
                       kOrbitEValue = 90.0f;
// The pad-steered cameras' title-image floats.
inline constexpr GuestVa kMoveAway = 0x231228, kDollyNear = 0x231210, kDollyFar = 0x231260, kYawStep = 0x2320E4,
                         kPitchStep = 0x2320E8, kFlyYaw = 0x2311F4, kFlyPitch = 0x2320EC;
inline constexpr float kDollyNearValue = 128.0f, kDollyFarValue = -64.0f, kYawStepValue = 0.01f,
                       kPitchStepValue = 0.02f, kFlyYawValue = 8.0f, kFlyPitchValue = 16.0f;
inline constexpr GuestVa kSelfDrivenIdle = 0x0A16E5;

class CameraChooserTest : public CameraShotsTest {
protected:
    void SetUp() override;

    // What the fakes answer.
    int32_t prev_phase = 0, ball_mode_answer = 0, slot6 = -1;
    int32_t state_b_mode = 3, update_result = 1;
    uint32_t period = 0;
    // Pad 0: the triggers held, the amount, the two accumulators' answers read in turn (the last
    // one repeated); the pads' calibrated controls 26 to 29 and button mask.
    uint32_t left_held = 0, right_held = 0, press_amount = 0;
    std::vector<int32_t> ramp_x{0}, ramp_y{0};
    uint8_t sticks[4] = {128, 128, 128, 128};
    uint32_t button_mask = 0;

    // A title camera whose node matrix has the rows side, up, view and position.
    GuestVa camera_at(const Vec3f& side, const Vec3f& up, const Vec3f& view, const Vec3f& position);
    static Vec3f row(GuestVa camera, uint32_t r) { return load_vec(load32(camera + kViewNode) + kNodeMatrix + 16 * r); }
    // The node translations made, in order: the vector as it stood at the call and the mode.
    struct Move {
        Vec3f v;
        uint32_t mode;
    };
    std::vector<Move> moves;

private:
    size_t ramp_x_read_ = 0, ramp_y_read_ = 0;
};
// The view director of play: the situation switch's and the placement switch's tables written
// into the title image (their case addresses in an order a test chooses), a match scene node,
// the distance factor, and recording fakes (in `log`) of the director's per-view routines, the
// reset (which also keeps the 37 words of each entry it was passed), the aiming, the scene node's
// getter and state object B's mode. The match period is the flow's word.
inline constexpr GuestVa kSituationBytes = 0x0A2B0B, kSituationCases = 0x0A2AC7, kPlacementCases = 0x0A2F96;
inline constexpr GuestVa kSceneNode = 0x005C3000, kDistanceFactor = 0x2313E4;
inline constexpr float kDistanceFactorValue = 0.75f;
// The situation switch's 17 cases and the placement switch's 6, in the order of their handlers.
inline constexpr GuestVa kSituationCaseVas[17] = {0x0A2869, 0x0A28B6, 0x0A2903, 0x0A2922, 0x0A2941, 0x0A295F,
                                                  0x0A297E, 0x0A299D, 0x0A29BA, 0x0A29F8, 0x0A2A15, 0x0A29DC,
                                                  0x0A29B8, 0x0A29D6, 0x0A29D8, 0x0A29DA, 0x0A2A13};
inline constexpr GuestVa kPlacementCaseVas[6] = {0x0A2C1E, 0x0A2C99, 0x0A2D14, 0x0A2DB0, 0x0A2E4C, 0x0A2EE8};

class CameraDirectorTest : public CameraTest {
protected:
    void SetUp() override;

    // What the fakes answer.
    uint32_t scene_node = kSceneNode, state_b_mode = 1;
    // The 37 words each reset was passed, in order.
    std::vector<std::vector<uint32_t>> resets;

    // The situation table's case addresses written in `order` (indexes into kSituationCaseVas);
    // each situation 0..26 then routed to the case `va`.
    void write_situation_cases(const std::vector<uint32_t>& order);
    void route_situation(uint32_t situation, GuestVa va);
    // The placement table's six entries written in `order` (indexes into kPlacementCaseVas).
    static void write_placement_cases(const std::vector<uint32_t>& order);
    // The scene node's position (row 3 of its local matrix).
    static void node_at(const Vec3f& p) { store_vec(kSceneNode + 64, p); }

private:
    std::vector<uint32_t> situation_order_;
};

// The key-point camera path: the path block at its reset state (counter 1, indexes 0, step
// length 1, scales (1, 1, 1), idle, no path number), and the three camera point setters' calls
// recorded in order with their points (passed on to the real setters).
inline constexpr GuestVa kPathTable = 0x2712B4;
inline constexpr uint32_t kPathDefSize = 20;

class CameraPathTest : public CameraTest {
protected:
    void SetUp() override;

    struct PointSet {
        GuestVa setter;
        Vec3w point;
        bool operator==(const PointSet&) const = default;
    };
    std::vector<PointSet> points_set;

    // The key points written at `at`, 12 bytes each.
    static void write_keys(GuestVa at, const std::vector<Vec3f>& keys);
    // Entry i of the title's path table.
    static void write_path_def(uint32_t i, GuestVa keys_a, GuestVa keys_b, int32_t count_a, int32_t count_b);

private:
    std::vector<std::unique_ptr<ScopedFake>> point_fakes_;
};

// The positioned effects: their thirteen words cleared, the title-image constants of the
// periodic effect written, and recording fakes (in `log`) of the gate's getters, the set-up id,
// the ball state, the run-time's rand (scripted), the title camera's getter, the sphere test
// (each sphere kept, answered by a test's function) and every start and stop trigger.
inline constexpr GuestVa kEffectWords = 0x33FA1C, kEffectCounter = 0x33FA4C;
inline constexpr GuestVa kSetupBytes = 0x0A5D24, kSetupCases = 0x0A5D08, kPeriodicCases = 0x0A6554;
inline constexpr GuestVa kEffectThreshold = 0x2311D8, kEffectFactor = 0x231228, kEffectZStep = 0x232130;
inline constexpr float kEffectFactorValue = -1.0f, kEffectZStepValue = 37.5f;
// The set-up switch's seven branch addresses, and the periodic switch's five.
inline constexpr GuestVa kSetupCaseVas[7] = {0x0A5CC3, 0x0A5CCA, 0x0A5CD1, 0x0A5CD8, 0x0A5CDF, 0x0A5CE6, 0x0A5CEB};
inline constexpr GuestVa kPeriodicCaseVas[5] = {0x0A6485, 0x0A64A8, 0x0A64C8, 0x0A64E8, 0x0A6508};

struct Sphere {
    GuestVa view;
    float x, y, z, radius;
};

class PositionedEffectsTest : public CameraTest {
protected:
    void SetUp() override;

    // What the fakes answer.
    int32_t game_state = 8, setup_id = 9;
    GuestVa camera = 0x00520000;  // GetCurrentCamera's answer (0 for none)
    std::vector<uint32_t> rand_answers{0};  // read in turn, the last one repeated
    // The sphere test's code for a sphere (2 by default).
    std::function<uint32_t(const Sphere&)> code_of = [](const Sphere&) { return 2u; };
    std::vector<Sphere> spheres;
    unsigned rand_calls = 0;

    // The thirteen words.
    static std::vector<uint32_t> effect_words();

private:
    size_t rand_read_ = 0;
};
}  // namespace camera_test
