// Two static constructors of the title, run by the C run-time's start-up before TitleMain:
// the overlay block's swizzle record and the static camera view table.
#include "host/core/translated.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
// Runs two independent start-up routines that fill fixed guest memory. One hands a fixed record
// address to a constructor routine; the other streams constants and computed frame-step values
// through a writer that moves forward one word at a time. Since the writer gets no field offsets,
// the order of its calls alone decides where each value lands.
constexpr GuestVa kOverlaySwizzleRecord = 0x339B44;

// CameraViewDef table: 24 entries of 148 bytes; entry 0 up to +0x84 is initial data of the
// image.
constexpr GuestVa kCameraViewDefs = 0x265008;
// Counts entry 0, so the value table below has one row fewer.
constexpr uint32_t kViewDefCount = 24;
constexpr GuestVa kFrameStepScale = 0x231238;  // float

// The immediate values of entries 1..23 (floats are the singles nearest to the decimals).
struct ViewDefValues {
    GuestVa name;
    float first[3], second[3];
    int32_t word38;
    // The hex suffix is the byte offset inside an entry; f70 is also stored at +0x74.
    float f3c, f48, f60, f64, f70, f78, f7c, f80, f84;
    int32_t word90;
};
// Row 0 belongs to entry 1, so inserting or moving a row renumbers the entries after it.
constexpr ViewDefValues kViewDefs[kViewDefCount - 1] = {
    {0x264F98, {0, 5, 0}, {0, 20, 0}, 10, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264F7C, {0, 45, 150}, {0, 15, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.62f, 0.65f, 0},
    {0x264F68, {0, 50, 65}, {0, 30, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.48f, 0.52f, 0},
    {0x264F5C, {0, 80, 200}, {0, 10, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.48f, 0.52f, 1},
    {0x264F50, {0, 150, 300}, {0, 15, 0}, 15, 0, 0, 0.9f, -1, 0.55f, 0.48f, 0.52f, 0.46f, 0.48f, 1},
    {0x264F44, {0, 350, 550}, {0, 52, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264F38, {0, 200, 500}, {0, 0, 0}, 15, 0, 0, -1, -1, 0.55f, 0.48f, 0.52f, 0.46f, 0.48f, 1},
    {0x264F2C, {0, 425, 850}, {0, -100, 0}, 15, 0, 0, 0.9f, -1, 0.55f, 0.48f, 0.52f, 0.48f, 0.52f, 1},
    {0x264F20, {0, 1300, 1600}, {0, -100, 0}, 15, 0, 0, 1.72f, -1, 0.55f, 0.48f, 0.52f, 0.48f, 0.52f, 0},
    {0x264F14, {0, 625, 1050}, {0, -90, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 1},
    {0x264F08, {0, 450, 1850}, {0, -550, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.48f, 0.52f, 0},
    {0x264EF8, {0, 225, 525}, {0, 35, 0}, 15, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264EEC, {-400, 300, 600}, {0, -20, 0}, 20, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 1},
    {0x264EE0, {400, 380, 550}, {0, -100, 0}, 50, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264ECC, {-175, 225, 525}, {0, 35, 0}, 50, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264EB8, {175, 225, 525}, {0, 35, 0}, 50, 0, 0, 0.9f, -1, 0.5f, 0.4f, 0.45f, 0.48f, 0.52f, 0},
    {0x264EA4, {0, 225, 500}, {0, 0, -1080}, 70, 0, 0, 1.28f, -1, 0.55f, 0.48f, 0.52f, 0.46f, 0.48f, 0},
    {0x264E90, {50, 225, 525}, {0, 35, 0}, 20, 0, 0, 1.3f, -1, 0.55f, 0.48f, 0.52f, 0.48f, 0.52f, 0},
    {0x264E7C, {0, 200, 500}, {90, -20, 0}, 70, 0, 0, -1, -0.38f, 0.55f, 0.48f, 0.52f, 0.46f, 0.48f, 0},
    {0x264E68, {0, 60, 0}, {0, -35, 0}, 50, 200, -200, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.58f, 0.62f, 0},
    {0x264E54, {0, 60, 0}, {0, -35, 0}, 50, -200, 200, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.58f, 0.62f, 0},
    {0x264E44, {0, 240, 0}, {0, -35, 0}, 50, 600, -500, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.58f, 0.62f, 0},
    {0x264E34, {0, 240, 0}, {0, -35, 0}, 50, -600, 500, 0.9f, -1, 0.5f, 0.48f, 0.52f, 0.58f, 0.62f, 0},
};

// Stores the next words of the table in ascending address order.
struct ViewDefWriter {
    // Guest address of the next word; each store moves it on by 4, so one missing or extra write
    // shifts everything after it.
    GuestVa at;
    void word(uint32_t v) {
        store32(at, v);
        at += 4;
    }
    void f(float v) {
        storef32(at, v);
        at += 4;
    }
    void zeros(unsigned n) {
        for (unsigned i = 0; i < n; ++i) word(0);
    }
    // GetFrameStep() x the scale, stored as a single.
    void frame_step(Routine& rt) {
        // The call leaves its result on the x87 stack; the multiply works on it there and the
        // store pops it, keeping the stack balanced.
        rt.call(gva::GetFrameStep, gva::InitCameraViewDefs);
        rt.fmul(K(kFrameStepScale));
        rt.fstp_f32(at);
        at += 4;
    }
};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(InitOverlayBlockStatic, 0x1E7E40) {
    // The record address goes in ecx, not on the stack, so no arguments are popped after the call.
    cpu.ecx = kOverlaySwizzleRecord;
    call(gva::SwizzleRecordConstruct, gva::InitOverlayBlockStatic);
    ret();
}

// Writes entry 0 from +0x88 and entries 1..23 whole: 854 words.
GUEST_FUNCTION(InitCameraViewDefs, 0x1E7E50) {
    // The three words at +0x88, +0x8C and +0x90 finish entry 0: 0x265090 plus 12 is 0x26509C,
    // exactly where entry 1 starts.
    ViewDefWriter w{kCameraViewDefs + 0x88};
    w.frame_step(*this);
    w.frame_step(*this);
    w.word(0);
    for (uint32_t k = 1; k < kViewDefCount; ++k) {
        const ViewDefValues& d = kViewDefs[k - 1];
        // Each pass must write exactly 37 words (148 bytes), or the next entry starts at the wrong
        // address.
        w.word(k);
        w.word(d.name);
        for (float v : d.first) w.f(v);
        for (float v : d.second) w.f(v);
        w.f(0), w.f(1), w.f(0);  // third vector
        w.zeros(2);
        w.f(1);
        w.word(static_cast<uint32_t>(d.word38));
        w.f(d.f3c);
        w.zeros(2);
        w.f(d.f48);
        // Covers +0x4C to +0x5C, which brings the writer to +0x60 for the next pair.
        w.zeros(5);
        w.f(d.f60), w.f(d.f64);
        w.f(0.8f), w.f(0.8f);
        w.f(d.f70), w.f(d.f70);
        w.f(d.f78), w.f(d.f7c), w.f(d.f80), w.f(d.f84);
        // Fills +0x88 and +0x8C, calling GetFrameStep afresh for each word.
        w.frame_step(*this);
        w.frame_step(*this);
        // Last word of the entry, at +0x90; the writer now stands at +0 of the next one.
        w.word(static_cast<uint32_t>(d.word90));
    }
    ret();
}
