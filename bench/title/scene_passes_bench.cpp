// The four list passes of the match scene over 512 entries spread across their lists, through
// the dispatch table, with trivial stand-ins: the camera and game flags answered at once, the
// cull answering 2 (inside), every render function, render state, stage state and sorted-list
// call returning at once. Against plain C++ walking the same entries and making the same calls
// through function pointers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/dispatch.h"
#include "host/core/translated.h"

// Checks that two implementations of the same scene walk agree, then times each one on its own.
// set_up_guest lays the scene out in guest memory and HostScene builds it again in host vectors
// from the same formulas, so a change to one must be made in the other. Before its timed loop, the
// guest benchmark runs both sides once with recording render functions and compares g_drawn, which
// makes draw order part of the contract as well as the set of models. The host benchmark makes no
// check of its own.
GUEST_EXTERN(RenderListsPassA, 0x153C14)
GUEST_EXTERN(RenderListsPassB, 0x153E60)
GUEST_EXTERN(RenderListsPassC, 0x154119)
GUEST_EXTERN(RenderListsPassD, 0x1547DE)

namespace {
// The models take 512 * 96 = 0xC000 bytes and the lists 512 * 20 = 0x2800, so neither region
// reaches the next. The stack grows down from its top, away from both.
constexpr GuestVa kStackTop = 0x00300000, kModels = 0x00400000, kLists = 0x00500000;
constexpr GuestVa kRender = 0x1F0000;  // one render function for every model (title code range)
constexpr uint32_t kEntries = 512;
// The lists the passes walk (pointer words), with their share of the entries.
const GuestVa kWalked[] = {0x3B6A2C, 0x3B6A34, 0x3B6A3C, 0x3B6A44, 0x3B6A4C, 0x3B6A54, 0x3B6A5C, 0x3B6A64};
constexpr GuestVa kGeneral = 0x3B6A6C;
// Integer division gives 56, so the eight lists hold 448 entries and the general one takes the
// remaining 64.
constexpr uint32_t kPerList = kEntries / 9;  // eight lists and the general one

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}

// The engine and match routines the passes call, each answering as the scene needs.
constexpr BenchSlot kStandIns[] = {
    {0x0982EC, [] { ret_eax(0x00600000); }},              // GetCurrentCamera
    {0x098050, [] { ret_eax(0x10000040); }},              // GetGameFlags
    {0x1806DC, [] { ret_eax(load32(cpu.esp + 4) + 44); }},  // EngModelGetWorldBoundingSphere
    {0x1AC9D3, [] { ret_eax(2); }},                       // EngViewTestSphere
    {0x1AFAB4, [] { ret_eax(1); }},                       // EngGetRenderState
    {0x1AFA66, [] { ret_eax(1); }},                       // EngSetRenderState
    {0x154662, [] { ret_eax(0); }},                       // the texture-stage dispatch
    {0x070517, [] { ret_eax(0); }},                       // PointFieldDraw
    {0x0FE4BB, [] { ret_eax(0); }},                       // UpdateNetRipple
    {0x08B222, [] { ret_eax(0); }},                       // ClearSortedDrawList
    {0x08B23B, [] { ret_eax(0); }},                       // AddToSortedDrawList
    {0x08B3D6, [] { ret_eax(0); }},                       // DrawSortedDrawList
    {0x161A90, [] { ret_eax(0); }},                       // UpdateUvScroll
    {kRender, [] { ret_eax(0); }},
};

// Guest memory is written on the first call only, but the registers are reset on every call, so
// each benchmark run starts from the same stack and x87 state.
void set_up_guest() {
    static bool done = [] {
        bench_guest_window();
        for (uint32_t m = 0; m < kEntries; ++m) store32(kModels + 96 * m + 72, kRender);
        GuestVa next = kLists;
        uint32_t model = 0;
        auto fill = [&](GuestVa list, uint32_t count, bool general) {
            // Each list is a pointer word followed by a count word. Since next carries on from
            // list to list, the entries form one block: the second list starts 56 * 20 = 0x460
            // bytes after the first.
            store32(list, next);
            store32(list + 4, count);
            for (uint32_t i = 0; i < count; ++i, next += 20, ++model) {
                // Kinds alternate 6, 7 in the one list that pass C filters by kind. In the general
                // list every seventh entry is 13, which makes 10 of 64.
                store32(next + 0, list == 0x3B6A44 ? 6 + (i & 1) : general ? (i % 7 == 0 ? 13 : 0) : 0);
                store32(next + 4, kModels + 96 * (model % kEntries));
                store32(next + 12, i % 3 == 0 ? 1 : 0);
            }
        };
        for (const GuestVa l : kWalked) fill(l, kPerList, false);
        fill(kGeneral, kEntries - 8 * kPerList, true);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x027F;
}

// The pushed word fills the return address slot that the routine's own return pops. The passes get
// no arguments, so nothing is left to remove afterwards.
void guest_call(GuestVa fn) {
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
}

// ---------------------------------------------------------------------------------------
// The same walks in plain C++: each neighbour a function pointer, each entry culled and drawn.
struct HostEntry {
    // Field offsets match the 20-byte guest entry: kind at 0, model at 4, translucent at 12.
    uint32_t kind, model;
    float extent;
    uint32_t translucent, unused;
};
struct HostCalls {
    uint32_t (*camera)();
    uint32_t (*flags)();
    uint32_t (*sphere)(uint32_t);
    uint32_t (*test)(uint32_t, uint32_t);
    void (*set_state)(uint32_t, uint32_t);
    uint32_t (*get_state)(uint32_t);
    void (*stage)(uint32_t, uint32_t, uint32_t);
    void (*render)(uint32_t);
    void (*side)(uint32_t);
};
// These are kept out of line and reached through HostCalls, so the plain side pays for real calls
// as the guest side does.
[[gnu::noinline]] uint32_t host_camera() { return 0x00600000; }
[[gnu::noinline]] uint32_t host_flags() { return 0x10000040; }
[[gnu::noinline]] uint32_t host_sphere(uint32_t m) { return m + 44; }
[[gnu::noinline]] uint32_t host_test(uint32_t, uint32_t) { return 2; }
[[gnu::noinline]] void host_set_state(uint32_t, uint32_t) {}
[[gnu::noinline]] uint32_t host_get_state(uint32_t) { return 1; }
[[gnu::noinline]] void host_stage(uint32_t, uint32_t, uint32_t) {}
[[gnu::noinline]] void host_render(uint32_t) {}
[[gnu::noinline]] void host_side(uint32_t) {}

// List order follows kWalked with the general list last, so index 3 is the list with kinds 6 and
// 7.
struct HostScene {
    std::vector<std::vector<HostEntry>> lists;  // 2C, 34, 3C, 44, 4C, 54, 5C, 64, 6C
    HostScene() {
        uint32_t model = 0;
        for (unsigned l = 0; l < 9; ++l) {
            const bool general = l == 8;
            const uint32_t count = general ? kEntries - 8 * kPerList : kPerList;
            std::vector<HostEntry> list(count);
            for (uint32_t i = 0; i < count; ++i, ++model)
                list[i] = {l == 3 ? 6 + (i & 1) : general ? (i % 7 == 0 ? 13u : 0u) : 0u,
                           kModels + 96 * (model % kEntries), 0, i % 3 == 0 ? 1u : 0u, 0};
            lists.push_back(list);
        }
    }
};

// The plain side, a function for each of the four passes.
bool visible(const HostCalls& c, uint32_t view, uint32_t m) { return c.test(view, c.sphere(m)) != 0; }
void cull_all(const HostCalls& c, uint32_t view, const std::vector<HostEntry>& l) {
    for (const HostEntry& e : l)
        if (visible(c, view, e.model)) c.render(e.model);
}
// State 20 is saved and restored outside the flag test, so it is put back even when nothing is
// drawn.
HOST_PARTNER void host_pass_a(const HostScene& scene, const HostCalls& c) {
    const auto& lists = scene.lists;
    const uint32_t view = c.camera();
    const uint32_t f = c.flags();
    const uint32_t saved = c.get_state(20);
    c.set_state(20, 1);
    c.set_state(8, 0);
    // Both bits must be set here, while the other three passes go on if either one is.
    if ((f & 0x10000040) == 0x10000040) {
        for (const HostEntry& e : lists[7])
            if (e.model && visible(c, view, e.model)) c.render(e.model);
        c.set_state(8, 1);
        // Skips 22 translucent entries and 10 of kind 13, 4 of them being both, so 36 of 64 are
        // drawn. Pass B draws the other 28.
        for (const HostEntry& e : lists[8])
            if (e.translucent != 1 && e.model && e.kind != 13 && visible(c, view, e.model)) c.render(e.model);
        c.set_state(8, 0);
    }
    c.set_state(20, saved);
}
HOST_PARTNER void host_pass_b(const HostScene& scene, const HostCalls& c) {
    const auto& lists = scene.lists;
    const uint32_t view = c.camera();
    if (!(c.flags() & 0x10000040)) return;
    c.set_state(8, 1);
    // Draws the 18 translucent entries that are not kind 13. The 10 of kind 13 follow in a second
    // walk, under changed states 10 and 11.
    for (const HostEntry& e : lists[8])
        if (e.translucent == 1 && e.kind != 13 && visible(c, view, e.model)) c.render(e.model);
    const uint32_t s10 = c.get_state(10), s11 = c.get_state(11);
    c.set_state(10, 5);
    c.set_state(11, 6);
    for (const HostEntry& e : lists[8])
        if (e.model && e.kind == 13 && visible(c, view, e.model)) c.render(e.model);
    c.set_state(10, s10);
    c.set_state(11, s11);
    c.set_state(8, 0);
    for (uint32_t i = 0; i < lists[6].size(); ++i) {
        const HostEntry& e = lists[6][i];
        if (e.model && visible(c, view, e.model)) {
            c.side(e.model);
            c.render(e.model);
        }
    }
    c.set_state(8, 1);
}
HOST_PARTNER void host_pass_c(const HostScene& scene, const HostCalls& c) {
    const auto& lists = scene.lists;
    const uint32_t view = c.camera();
    if (!(c.flags() & 0x10000040)) return;
    c.set_state(8, 0);
    cull_all(c, view, lists[0]);
    cull_all(c, view, lists[1]);
    // The list is walked once per kind, so all 28 entries of kind 6 are drawn before the 28 of
    // kind 7, although they alternate in the list.
    for (const uint32_t kind : {6u, 7u}) {
        const uint32_t s10 = c.get_state(10), s11 = c.get_state(11);
        c.set_state(10, 5);
        c.set_state(11, 6);
        const uint32_t stages[6][2] = {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}};
        for (const auto& s : stages) c.stage(0, s[0], s[1]);
        for (const HostEntry& e : lists[3]) {
            if (e.kind != kind || !visible(c, view, e.model)) continue;
            // Stage value 6 holds the kind only around its own render call and goes back to 0
            // before the next entry.
            c.stage(0, 6, kind);
            c.render(e.model);
            c.stage(0, 6, 0);
        }
        c.set_state(10, s10);
        c.set_state(11, s11);
    }
    c.side(0);
    cull_all(c, view, lists[2]);
    cull_all(c, view, lists[5]);
}
HOST_PARTNER void host_pass_d(const HostScene& scene, const HostCalls& c) {
    const auto& lists = scene.lists;
    const uint32_t view = c.camera();
    if (!(c.flags() & 0x10000040)) return;
    c.set_state(8, 1);
    c.side(0);
    // The first side call comes before the cull and so runs for every entry. Visible translucent
    // entries get a second side call in place of a render, so 19 of the 56 never appear in
    // g_drawn.
    for (const HostEntry& e : lists[4]) {
        c.side(e.model);
        if (!visible(c, view, e.model)) continue;
        if (e.translucent == 1)
            c.side(e.model);
        else
            c.render(e.model);
    }
    c.side(0);
}
void host_passes(const HostScene& scene, const HostCalls& c) {
    host_pass_a(scene, c);
    host_pass_b(scene, c);
    host_pass_c(scene, c);
    host_pass_d(scene, c);
}

// The models drawn, in order, while the check runs: the guest's render function's argument and
// the plain render call's.
std::vector<uint32_t> g_drawn;
void record_guest_render() {
    g_drawn.push_back(stack_arg32(0));
    ret_eax(0);
}
[[gnu::noinline]] void record_host_render(uint32_t m) { g_drawn.push_back(m); }

// Must keep the same pass order as host_passes, or the recorded sequences differ.
void guest_passes() {
    for (const GuestVa pass : {gva::RenderListsPassA, gva::RenderListsPassB, gva::RenderListsPassC,
                               gva::RenderListsPassD})
        guest_call(pass);
}

void BM_SceneListPasses_Guest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    set_up_guest();
    {
        // The library may call this function several times, so draws left from an earlier run are
        // cleared first.
        g_drawn.clear();
        host_passes(HostScene(), {host_camera, host_flags, host_sphere, host_test, host_set_state, host_get_state,
                                  host_stage, record_host_render, host_side});
        // Copied because the guest run records into the same vector.
        const std::vector<uint32_t> plain = g_drawn;
        g_drawn.clear();
        // Scoped to this block, so the recording render function is not meant to outlast the check
        // and add its cost to the timed loop.
        const BenchStandIn record(kRender, record_guest_render);
        guest_passes();
        // Both sides should draw 493 models, the 512 entries less pass D's 19. The empty test
        // stops two sides that draw nothing from counting as a match.
        if (g_drawn != plain || plain.empty()) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "the guest draws %zu models, the plain side %zu, not the same", g_drawn.size(),
                          plain.size());
            state.SkipWithError(msg);
            return;
        }
    }
    for (auto _ : state) {
        guest_passes();
        benchmark::DoNotOptimize(cpu.eax);
    }
    // Counts entries, not list visits: the general list and the two-kind list are walked more than
    // once, yet on the plain side each entry reaches the cull exactly once per iteration.
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_SceneListPasses_Host(benchmark::State& state) {
    HostScene scene;
    HostCalls calls{host_camera, host_flags, host_sphere, host_test, host_set_state, host_get_state,
                    host_stage,  host_render, host_side};
    // Letting the address escape keeps the compiler from assuming the pointers' values and turning
    // the calls into direct ones.
    benchmark::DoNotOptimize(&calls);
    for (auto _ : state) {
        host_passes(scene, calls);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_SceneListPasses_Guest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneListPasses_Host)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCH_MAIN();
