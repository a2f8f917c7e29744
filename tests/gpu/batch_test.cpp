// The GPU vertex-program batch, with a fake renderer standing in for the GPU back end.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/nv2a_report.h"
#include "host/gpu/raster.h"
#include "tests/support/switches.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/vsh_encode.h"
#include "tests/support/log_capture.h"

using namespace vsh_test;

namespace {
// Builds one small draw in guest memory and the NV2A method state, runs it through
// gpu_vertex_program_draw and checks what reaches a fake back end. The fixture sets that draw up
// afresh; a test then changes some state, draws, and looks at the return value, the statistics,
// the log or the captured bytes. Control passes first through the probe in the renderer table,
// which may decline, and then through the submit hook, which copies the staged data. The fake's
// state is static, so it outlives a test and set-up has to put it back.
constexpr GuestVa kVerts = 0x00100000;

// What the fake back end saw.
struct FakeBackend {
    // Static, because the renderer table and the hooks take plain function pointers that carry no
    // object.
    static inline int probe_answer = 1;
    static inline int probes = 0;
    // Holds each batch in draw order, while data and vertex_count describe only the latest one.
    static inline std::vector<GpuVertexBatch> submitted;
    static inline std::vector<uint8_t> data;
    static inline uint32_t vertex_count = 0;
    // Verification: the back end reads back what the CPU would compute, with one component
    // changed when `corrupt` is set, or nothing when `drop_readback` is set.
    static inline bool corrupt = false, drop_readback = false;

    // An answer of 0 makes the draw return 0 with kGvsSkipProbe, and submit is then not reached.
    static int probe(const GpuVertexBatch&) {
        probes++;
        return probe_answer;
    }
    // Each value names its own vertex and component, so a mismatch can be predicted: vertex 2,
    // component 5 is 2 * 100 + 5 = 205.
    static void cpu_vertex(uint32_t index, float out[32]) {
        for (int k = 0; k < 32; ++k) out[k] = static_cast<float>(index * 100 + k);
    }
    // The CPU side of the comparison uses the same formula as the fake readback, so the two agree
    // unless corrupt is set.
    static int transform(uint32_t index, float out[32]) {
        cpu_vertex(index, out);
        return 1;
    }
    static void submit(const GpuVertexBatch& b, uint32_t count) {
        submitted.push_back(b);
        // The batch struct holds only a pointer to the staged bytes, so they are copied here for
        // word() to read after the draw returns.
        data.assign(b.data, b.data + b.data_size);
        vertex_count = count;
        // Returning here leaves verify_count unwritten, which is how a readback that never arrives
        // is acted out.
        if (!b.verify || drop_readback) return;
        const uint32_t* tri = reinterpret_cast<const uint32_t*>(b.data + kGvsIdx);
        // Walks the expanded triangle list, so a vertex shared by two triangles is written twice,
        // once for each place in the list.
        for (uint32_t v = 0; v < count; ++v) {
            float cpu[32];
            cpu_vertex(tri[v], cpu);
            float* g = b.verify_out + v * kGvsVerifyFloats;
            // The readback is packed: slots 0 to 11 are components 0 to 11, slots 12 to 27 are
            // components 16 to 31, and slot 28 is component 12. Components 13 to 15 are left out.
            std::memcpy(g, cpu, 12 * sizeof(float));
            std::memcpy(g + 12, cpu + 16, 16 * sizeof(float));
            g[28] = cpu[12];
        }
        // Slot 5 of the first listed vertex. With the fixture's strip that is vertex 2, so the CPU
        // has 205 and the GPU side 206.
        if (corrupt) b.verify_out[5] += 1.0f;
        *b.verify_count = count;
    }
};

// Every test starts from a draw that qualifies for the GPU, so the one thing a test changes
// accounts for its outcome.
class BatchTest : public GpuTest {
protected:
    // A member and not a local of SetUp, so the address registered there stays valid while the
    // test body runs.
    RendererOps ops_;
    // Also called by hand, once for each case, in DrawsThatDoNotQualifyStayOnTheCpu. It must
    // therefore undo whatever an earlier case did to the switches, hooks, renderer and counters.
    void SetUp() override {
        GpuTest::SetUp();
        for (const char* v : {"ZUZAZE_GVS_FFP", "ZUZAZE_NO_VSH", "ZUZAZE_GPUVS_VERIFY", "ZUZAZE_GVS_STATS",
                              "ZUZAZE_STRIP_ALT_WINDING", "ZUZAZE_FFP_FLIP_NORMALS"})
            switch_unset(v);
        switch_set("ZUZAZE_D3D11_GPUVS", "1");
        gvs_reset();
        nv2a_report_reset();
        raster_reset();
        FakeBackend::probe_answer = 1;
        FakeBackend::probes = 0;
        FakeBackend::submitted.clear();
        FakeBackend::corrupt = FakeBackend::drop_readback = false;
        ops_ = RendererOps{};
        ops_.gpu_vertex_batch = &FakeBackend::probe;
        register_render_backend(&ops_, nullptr);
        GvsHooks hooks;
        hooks.submit = &FakeBackend::submit;
        hooks.transform_vertex = &FakeBackend::transform;
        hooks.fog_factor = [](float f) { return f; };
        gvs_set_hooks(hooks);
        // Comes last because it writes guest memory and the method state, which the set-up above
        // must not overwrite.
        program_draw();
    }
    void TearDown() override {
        switch_unset("ZUZAZE_D3D11_GPUVS");
        switch_unset("ZUZAZE_GPUVS_VERIFY");
        gvs_set_hooks(GvsHooks{});
        GpuTest::TearDown();
    }

    // A strip of indices 2..6 over interleaved position (3 floats) and colour arrays, run by
    // a two-instruction program: V0 to the position, V3 to the diffuse output.
    void program_draw() {
        Nv2aMethodState& s = nv2a_state();
        s.transform_mode = 2;
        s.combiners_configured = true;
        // Only the last instruction may carry the final flag, so it is cleared here and set again
        // on the colour move, which otherwise starts as a copy of this one.
        Ins pos = mov_to_position();
        pos.final = 0;
        Ins col = pos;
        col.input = 3;
        col.out_addr = 3;
        col.final = 1;
        set_program({pos, col});
        // The fields are offset, component type, component count and stride. Three 4-byte floats
        // fill bytes 0 to 11 of a vertex, and the packed colour word fills bytes 12 to 15.
        s.arrays[0] = {kVerts, 2, 3, 16};
        s.arrays[3] = {kVerts + 12, 0, 4, 16};
        // Eight vertices are written but the strip uses only 2 to 6, so a copy that took in unused
        // ones would show in the staged size.
        for (uint32_t k = 0; k < 8; ++k) {
            storef32(kVerts + 16 * k, k);
            storef32(kVerts + 16 * k + 4, k + 1);
            storef32(kVerts + 16 * k + 8, k + 2);
            store32(kVerts + 16 * k + 12, 0xFF000000 | k);
        }
        indices({2, 3, 4, 5, 6}, 6);
        // A marker (the bits of 1.0f) in one constant; at 16 bytes a constant it must turn up at
        // byte 80 of the staged data.
        s.constants[5][0] = 0x3F800000;
    }
    static void set_program(const std::vector<Ins>& prog) {
        Nv2aMethodState& s = nv2a_state();
        for (size_t k = 0; k < prog.size(); ++k) {
            const auto w = encode(prog[k]);
            std::memcpy(s.program[s.program_start + k], w.data(), 16);
        }
        // The words were stored directly and not through the upload methods, so the generation is
        // raised by hand to mark the program as changed.
        s.program_generation++;
    }
    static void indices(std::initializer_list<uint32_t> list, uint32_t primitive) {
        Nv2aMethodState& s = nv2a_state();
        s.primitive = primitive;
        s.index_count = 0;
        for (uint32_t i : list) s.index_list[s.index_count++] = i;
    }
    // The offset counts bytes from the start of the latest batch and is not checked, so four bytes
    // must exist there. The copy avoids any demand on alignment.
    static uint32_t word(uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, FakeBackend::data.data() + offset, 4);
        return v;
    }
    static float fword(uint32_t offset) { return f32_from_bits(word(offset)); }
};

TEST_F(BatchTest, ProgramDrawIsStagedForTheBackEnd) {
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    ASSERT_EQ(FakeBackend::submitted.size(), 1u);
    const GpuVertexBatch& b = FakeBackend::submitted[0];
    // Five strip indices make three triangles, and 3 * 3 = 9 list entries.
    EXPECT_EQ(FakeBackend::vertex_count, 9u);
    EXPECT_EQ(b.index_count, 9u);
    EXPECT_EQ(b.count, 2u);
    EXPECT_EQ(b.fixed_function, 0u);
    // Bits 0 and 3, the two attributes the program reads.
    EXPECT_EQ(b.input_mask, 0x9u);
    // Two instructions of four words each, hence eight words.
    EXPECT_EQ(b.hash, gvs_fnv1a(&nv2a_state().program[0][0], 8));
    EXPECT_EQ(b.verify, 0u);
    EXPECT_EQ(word(5 * 16), 0x3F800000u);  // constants first

    // Triangle list of the strip.
    const uint32_t want[9] = {2, 3, 4, 3, 4, 5, 4, 5, 6};
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(word(kGvsIdx + 4 * k), want[k]);

    // Descriptors: the two interleaved arrays share one copied range; each index reads its
    // own vertex through data offset + index x stride.
    const uint32_t off0 = word(kGvsAttr), off3 = word(kGvsAttr + 3 * 16);
    EXPECT_EQ(word(kGvsAttr + 4), 16u);
    EXPECT_EQ(word(kGvsAttr + 8), 3u << 8 | 2);
    EXPECT_EQ(word(kGvsAttr + 12), 0u);
    EXPECT_EQ(word(kGvsAttr + 3 * 16 + 8), 4u << 8 | 0);
    EXPECT_EQ(off3, off0 + 12);
    EXPECT_EQ(word(kGvsAttr + 16 + 12), 1u);  // attribute 1: immediate
    for (uint32_t k = 2; k <= 6; ++k) {
        EXPECT_FLOAT_EQ(fword(off0 + 16 * k), static_cast<float>(k));
        EXPECT_FLOAT_EQ(fword(off0 + 16 * k + 8), static_cast<float>(k + 2));
        EXPECT_EQ(word(off3 + 16 * k), 0xFF000000 | k);
    }
    // The copy starts after the indices, keeps its alignment within 16 bytes and holds only
    // the used index range (2..6).
    const uint32_t copy_start = off0 + 2 * 16;
    EXPECT_GE(copy_start, kGvsIdx + 36u);
    EXPECT_EQ(copy_start % 16, kVerts % 16);
    // From vertex 2 there are four strides to vertex 6, plus that vertex's own 16 bytes: 80 bytes
    // in all.
    EXPECT_EQ(b.data_size, copy_start + 4 * 16 + 16);
    EXPECT_EQ(gvs_stats().ok, 1u);
    // Counts the five indices of the strip, not the nine entries of the expanded list.
    EXPECT_EQ(raster_stats().program_vertices, 5u);
    EXPECT_EQ(raster_stats().program_draws, 1u);
}

TEST_F(BatchTest, TriangleListsOfEachPrimitive) {
    const uint32_t idx[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    // Leftover indices are dropped: seven indices of primitive 5 give two triangles. With alt set,
    // every second strip triangle swaps its first two corners, so 11, 12, 13 becomes 12, 11, 13.
    // Primitive 9 takes its corners in pairs, so 10 to 13 become 10, 11, 13 and 10, 13, 12.
    struct Case {
        uint32_t primitive, n;
        bool alt;
        std::vector<uint32_t> want;
    } cases[] = {
        {5, 7, false, {10, 11, 12, 13, 14, 15}},
        {6, 5, false, {10, 11, 12, 11, 12, 13, 12, 13, 14}},
        {6, 5, true, {10, 11, 12, 12, 11, 13, 12, 13, 14}},
        {8, 8, false, {10, 11, 12, 10, 12, 13, 14, 15, 16, 14, 16, 17}},
        {9, 6, false, {10, 11, 13, 10, 13, 12, 12, 13, 15, 12, 15, 14}},
        {7, 4, false, {10, 11, 12, 10, 12, 13}},
        {10, 4, false, {10, 11, 12, 10, 12, 13}},
        {8, 3, false, {}},
        {2, 8, false, {}},
    };
    for (const Case& c : cases) {
        uint32_t out[64];
        const uint32_t t = gvs_triangle_list(c.primitive, idx, c.n, c.alt, out);
        EXPECT_EQ(std::vector<uint32_t>(out, out + t), c.want) << "primitive " << c.primitive << " n " << c.n;
        // With no output buffer the function only counts, and the count must match what it writes.
        EXPECT_EQ(gvs_triangle_list(c.primitive, idx, c.n, c.alt, nullptr), t);
    }
}

TEST_F(BatchTest, DrawsThatDoNotQualifyStayOnTheCpu) {
    // Each case breaks one condition of the qualifying draw and names the counter that must record
    // it. The value "0" for ZUZAZE_NO_VSH still keeps programs off the GPU. The sparse case uses
    // three vertices spread over a range of 5001.
    struct Case {
        const char* name;
        std::function<void()> change;
        GvsSkip reason;
    } cases[] = {
        {"switch off", [] { switch_unset("ZUZAZE_D3D11_GPUVS"); }, kGvsSkipOff},
        {"fixed function", [] { nv2a_state().transform_mode = 0; }, kGvsSkipNoProg},
        {"programs kept off the GPU", [] { switch_set("ZUZAZE_NO_VSH", "0"); }, kGvsSkipNoProg},
        {"combiners never set", [] { nv2a_state().combiners_configured = false; }, kGvsSkipNoRc},
        {"no renderer", [] { register_render_backend(nullptr, nullptr); }, kGvsSkipNoBackend},
        {"two indices", [] { indices({0, 1}, 6); }, kGvsSkipSmall},
        {"viewport offset z", [] { nv2a_state().constants[59][2] = 0x3F800000; }, kGvsSkipZOrigin},
        {"lines", [] { indices({0, 1, 2, 3}, 2); }, kGvsSkipPrim},
        {"three indices of quads", [] { indices({0, 1, 2}, 8); }, kGvsSkipNoIdx},
        {"no final instruction", [] { nv2a_state().program[1][3] &= ~1u; nv2a_state().program_generation++; },
         kGvsSkipExport},
        {"start slot past the end", [] { nv2a_state().program_start = 136; }, kGvsSkipExport},
        {"program writes a constant while writes are enabled",
         [] {
             // Clearing this bit turns the output into a constant write, which is refused only
             // together with the enable set below.
             nv2a_state().program[0][3] &= ~(1u << 11);
             nv2a_state().program_generation++;
             nv2a_state().constant_write_enable = 1;
         },
         kGvsSkipExport},
        {"probe declines", [] { FakeBackend::probe_answer = 0; }, kGvsSkipProbe},
        {"array at address 0", [] { nv2a_state().arrays[3].offset = 0; }, kGvsSkipAttr},
        {"array outside guest memory", [] { nv2a_state().arrays[0].offset = 0x05000000; }, kGvsSkipAttr},
        {"sparse indices", [] { indices({0, 1, 5000}, 5); }, kGvsSkipSparse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must precede the change, which it would otherwise undo; its reset also lets the counters
        // below be compared with exactly 1.
        SetUp();
        c.change();
        EXPECT_EQ(gpu_vertex_program_draw(), 0);
        EXPECT_EQ(gvs_stats().skips[c.reason], 1u);
        EXPECT_EQ(gvs_stats().checked, 1u);
        EXPECT_TRUE(FakeBackend::submitted.empty());
        TearDown();
    }
}

// The same program edit as in the refused case above, but with constant_write_enable left alone.
TEST_F(BatchTest, ConstantWritesAreFineWhileDisabled) {
    nv2a_state().program[0][3] &= ~(1u << 11);  // output kind 0: a constant write
    nv2a_state().program_generation++;
    EXPECT_EQ(gpu_vertex_program_draw(), 1);
}

TEST_F(BatchTest, CapturedProgramFollowsUploads) {
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    const uint32_t first = FakeBackend::submitted[0].hash;
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    EXPECT_EQ(FakeBackend::submitted[1].hash, first);
    nv2a_exec_method(0, 0x1E9C, 1);  // rewrite slot 1 through the upload methods
    // Sends each nonzero word back unchanged and replaces each zero word with 1, so the hash can
    // differ only through words that were zero. No generation is raised by hand here, since the
    // upload methods must do that themselves.
    for (uint32_t w : nv2a_state().program[1]) nv2a_exec_method(0, 0x0B00, w ^ (w ? 0 : 1));
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    EXPECT_NE(FakeBackend::submitted[2].hash, first);
}

TEST_F(BatchTest, InlineDrawsCopyTheInlineWords) {
    Nv2aMethodState& s = nv2a_state();
    s.inline_source = true;
    s.inline_word_count = 16;
    for (uint32_t k = 0; k < 16; ++k) s.inline_words[k] = 0x1000 + k;
    // For inline draws the array offsets are byte offsets into the inline words. At a stride of
    // 16, the 16 words hold vertices 0 to 3, and index 4 would begin at byte 64, just past them.
    s.arrays[0] = {0, 2, 3, 16};
    s.arrays[3] = {12, 0, 4, 16};
    indices({0, 1, 2, 3}, 5);
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    const uint32_t off0 = word(kGvsAttr);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(word(off0 + 4 * k), 0x1000 + k);
    indices({0, 1, 4}, 5);  // index 4 ends past the inline words
    EXPECT_EQ(gpu_vertex_program_draw(), 0);
    EXPECT_EQ(gvs_stats().skips[kGvsSkipAttr], 1u);
    s.inline_source = false;
}

TEST_F(BatchTest, FixedFunctionDrawsWhenAllowed) {
    switch_set("ZUZAZE_GVS_FFP", "1");
    GvsHooks hooks;
    hooks.submit = &FakeBackend::submit;
    hooks.ffp_inline_enabled = [] { return 1; };
    hooks.texcoord_attr = [] { return 9u; };
    // Writes the two attribute numbers into the first bytes of the constant block, so the checks
    // on data[0] and data[1] show that the hook was given them.
    hooks.ffp_constants = [](uint8_t* block, uint32_t diffuse, uint32_t tex) {
        block[0] = static_cast<uint8_t>(diffuse);
        block[1] = static_cast<uint8_t>(tex);
    };
    gvs_set_hooks(hooks);
    nv2a_state().transform_mode = 0;
    // Attribute 9 matches the texcoord_attr hook; its two floats reuse the y and z of each
    // position.
    nv2a_state().arrays[9] = {kVerts + 4, 2, 2, 16};
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    const GpuVertexBatch& b = FakeBackend::submitted.at(0);
    const uint32_t mask = 1 | 1 << 3 | 1 << 9;
    EXPECT_EQ(b.fixed_function, 1u);
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.input_mask, mask);
    // No program exists to hash, so the input mask stands in for its words: 1 + 8 + 512 = 0x209.
    EXPECT_EQ(b.hash, mask ^ (mask * 0x9E3779B9u) ^ 0xFF700000u);
    EXPECT_EQ(FakeBackend::data[0], 3);
    EXPECT_EQ(FakeBackend::data[1], 9);
    switch_unset("ZUZAZE_GVS_FFP");
}

// Three draws in turn: a matching readback, one with a component changed, and one that never
// arrives. The last is not counted as compared, so verify_checked ends at 2.
TEST_F(BatchTest, VerificationComparesTheReadback) {
    switch_set("ZUZAZE_GPUVS_VERIFY", "1");
    log_capture_begin();
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    FakeBackend::corrupt = true;
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    FakeBackend::corrupt = false;
    FakeBackend::drop_readback = true;
    ASSERT_EQ(gpu_vertex_program_draw(), 1);
    const std::string err = log_capture_texts();
    EXPECT_EQ(gvs_stats().mismatching, 1u);
    EXPECT_EQ(gvs_stats().verify_checked, 2u);
    EXPECT_NE(err.find("[GPUVS-VERIFY] compared=1 mismatching_draws=0 latest_components=0\n"), std::string::npos);
    EXPECT_NE(err.find("[GPUVS-VERIFY] hash="), std::string::npos);
    EXPECT_NE(err.find("vertex=0 component=5 cpu=205 gpu=206\n"), std::string::npos);
    EXPECT_NE(err.find("[GPUVS-VERIFY] compared=2 mismatching_draws=1 latest_components=1\n"), std::string::npos);
    EXPECT_NE(err.find("[GPUVS-VERIFY] MISSING readback hash="), std::string::npos);
}
}  // namespace

namespace {
TEST_F(BatchTest, StatisticsLineEveryTwoThousandChecks) {
    switch_set("ZUZAZE_GVS_STATS", "1");
    nv2a_state().combiners_configured = false;
    log_capture_begin();
    // The one draw past 4000 shows that a line appears only at each multiple of 2000; the whole
    // log is compared, so any extra line would fail.
    for (int i = 0; i < 4001; ++i) gpu_vertex_program_draw();
    const std::string err = log_capture_texts();
    EXPECT_EQ(err,
              "[GVS] checked=2000 ok=0 bad=0 skip off=0 noprog=0 norc=2000 nbackend=0 small=0 zorigin=0 prim=0 nidx=0 "
              "export=0 probe=0 nomem=0 attr=0 sparse=0 big=0\n"
              "[GVS] checked=4000 ok=0 bad=0 skip off=0 noprog=0 norc=4000 nbackend=0 small=0 zorigin=0 prim=0 nidx=0 "
              "export=0 probe=0 nomem=0 attr=0 sparse=0 big=0\n");
    switch_unset("ZUZAZE_GVS_STATS");
}
}  // namespace

namespace {
TEST_F(BatchTest, NearbyRangesShareOneCopyAndDistantOnesAreCopiedApart) {
    Nv2aMethodState& s = nv2a_state();
    // The positions' range ends at 6 * 16 + 12 = 108. Both offsets lie beyond the 128 bytes of
    // vertices, so the new colours overwrite none of them.
    for (uint32_t gap_offset : {160u, 200u}) {
        SCOPED_TRACE(gap_offset);
        // Colours in an array of their own: indices 2..6 read [offset + 8, offset + 28), which
        // starts 60 (merged) or 100 (apart) bytes after the positions' range ends.
        const GuestVa colours = kVerts + gap_offset;
        s.arrays[3] = {colours, 0, 4, 4};
        for (uint32_t k = 0; k < 8; ++k) store32(colours + 4 * k, 0xAB000000 | k);
        ASSERT_EQ(gpu_vertex_program_draw(), 1);
        const uint32_t off0 = word(kGvsAttr), off3 = word(kGvsAttr + 3 * 16);
        for (uint32_t k = 2; k <= 6; ++k) {
            EXPECT_EQ(word(off3 + 4 * k), 0xAB000000 | k);
            EXPECT_FLOAT_EQ(fword(off0 + 16 * k), static_cast<float>(k));
        }
        if (gap_offset == 160) {
            EXPECT_EQ(off3 - off0, gap_offset);  // one copy keeps the guest layout
        } else {
            EXPECT_NE(off3 - off0, gap_offset);
            // Index 2 is the first one used, so the copied bytes begin 8 past off3, and it is that
            // address whose alignment counts.
            EXPECT_EQ((off3 + 8) % 16, (colours + 8) % 16);  // alignment within 16 bytes kept
        }
    }
}
}  // namespace
