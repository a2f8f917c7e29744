// The GPU vertex-program path on the OpenGL back end: switch, set-up, programs compiled at
// once or in the background, failures, the table's limit, the ring and the dump switch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "host/gpu/gpu_vertex_batch.h"
#include "host/platform/host_thread.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_gpu_vs_table.h"
#include "tests/support/switches.h"
#include "tests/gpu/vsh_encode.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace {
// Shared ground for the tests of this path. Registration writes defaults into the environment
// where a switch is unset, so the switches are cleared after a test; otherwise a value from one
// test, or a default it caused, would count as the user's choice in the next.
class GlGpuVsTest : public GlBackendTest {
protected:
    void TearDown() override {
        for (const char* v : {"ZUZAZE_D3D11_GPUVS", "ZUZAZE_D3D11_GPUVS_ASYNC", "ZUZAZE_D3D_PRESENT"}) switch_unset(v);
        GlBackendTest::TearDown();
    }
    // make_unique value-initialises the batch, so a test fills in just the fields it cares about.
    std::unique_ptr<GpuVertexBatch> batch_ = std::make_unique<GpuVertexBatch>();
};

TEST_F(GlGpuVsTest, TheSwitchAtZeroAnswersZeroWithoutADevice) {
    switch_set("ZUZAZE_D3D11_GPUVS", "0");
    gpu_on();
    // Both checks are needed: the answer must be 0, and the probe must look at the switch before
    // it starts a device.
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_EQ(d3d11_device(), nullptr);
    // Read once: a later change does not count.
    switch_set("ZUZAZE_D3D11_GPUVS", "1");
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_EQ(d3d11_device(), nullptr);
    // Registration turns the path on by default, and the probe then starts the device.
    d3d11_backend_reset();
    // The switch has to be unset here, not left at "1": registration fills in a default just where
    // nothing is set, so the old value would hide the default under test.
    switch_unset("ZUZAZE_D3D11_GPUVS");
    gpu_on();
    // The answer is ignored because the batch holds no program; what counts is that the probe got
    // as far as starting the device.
    d3d11_gpu_vertex_probe(*batch_);
    EXPECT_NE(d3d11_device(), nullptr);
}

// Device factory that makes a working device on the default adapter (-1) and then overwrites the
// reported feature level with 0xA100, which is 10_1. The path's level check can thus be tested on
// a machine whose driver offers more.
gfx::HRESULT level_10_1(int, gfx::Device** d, gfx::Context** c, uint32_t* fl) {
    const gfx::HRESULT hr = gfx::create_device(-1, d, c, fl);
    *fl = 0xA100;
    return hr;
}

TEST_F(GlGpuVsTest, FeatureLevel10_1TurnsThePathOffWithOneLine) {
    d3d11_set_device_factory(level_10_1);
    gpu_on();
    StderrCapture err;
    // Three probes against one expected line: the refusal is remembered, not worked out and logged
    // again per draw.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    // Just the vertex path is off; the device stays up for the rest of the back end. Calling
    // gvs_init() directly gives the same 0.
    EXPECT_NE(d3d11_device(), nullptr);
    EXPECT_EQ(gvs_init(), 0);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU vertex shaders need feature level 11_0: path off\n"), 1u);
}
}  // namespace

namespace {
// The device of the machine, with the compiles of GPU vertex programs counted and, when asked,
// failed.
class CountingDevice final : public gfx::Device {
public:
    // Static, because the device is built inside the factory where a test has no pointer to it.
    // Atomic, because a compile can run on the background thread while the test reads the count.
    static inline std::atomic<int> compiles{0};
    static inline bool fail = false;
    static inline std::string last;  // the last program's text

    explicit CountingDevice(gfx::Device* real) : real_(real) {}
    // The wrapper owns the device it was given, so deleting the wrapper ends both.
    ~CountingDevice() override { delete real_; }
    gfx::HRESULT CreateTexture2D(const gfx::Texture2DDesc& d, const gfx::SubresourceData* i, gfx::Texture2D** o) override {
        return real_->CreateTexture2D(d, i, o);
    }
    gfx::HRESULT CreateBuffer(const gfx::BufferDesc& d, const void* i, gfx::Buffer** o) override {
        return real_->CreateBuffer(d, i, o);
    }
    gfx::HRESULT CreateRenderTargetView(gfx::Resource* r, gfx::View** o) override { return real_->CreateRenderTargetView(r, o); }
    gfx::HRESULT CreateDepthStencilView(gfx::Resource* r, gfx::View** o) override { return real_->CreateDepthStencilView(r, o); }
    gfx::HRESULT CreateShaderResourceView(gfx::Resource* r, gfx::View** o) override {
        return real_->CreateShaderResourceView(r, o);
    }
    gfx::HRESULT CreateBlendState(const gfx::BlendDesc& d, gfx::BlendState** o) override { return real_->CreateBlendState(d, o); }
    gfx::HRESULT CreateDepthStencilState(const gfx::DepthStencilDesc& d, gfx::DepthStencilState** o) override {
        return real_->CreateDepthStencilState(d, o);
    }
    gfx::HRESULT CreateRasterizerState(const gfx::RasterizerDesc& d, gfx::RasterizerState** o) override {
        return real_->CreateRasterizerState(d, o);
    }
    gfx::HRESULT CreateSamplerState(const gfx::SamplerDesc& d, gfx::SamplerState** o) override {
        return real_->CreateSamplerState(d, o);
    }
    gfx::HRESULT CreateVertexShader(const char* glsl, gfx::Shader** o, char* log, uint32_t size) override {
        // GVS_ATTR marks the text of a GPU vertex program. Other vertex shaders go straight to the
        // driver, so they neither disturb the count nor fail when a test asks for failures.
        if (std::strstr(glsl, "GVS_ATTR")) {
            // Counted before the failure branch, so a refused compile counts as an attempt too.
            ++compiles;
            last = glsl;
            if (fail) {
                // The message goes into the caller's log buffer, as a driver's would, so a test
                // can look for it in the path's own output.
                std::snprintf(log, size, "refused by the test");
                *o = nullptr;
                return gfx::E_FAIL;
            }
        }
        return real_->CreateVertexShader(glsl, o, log, size);
    }
    gfx::HRESULT CreatePixelShader(const char* glsl, gfx::Shader** o, char* log, uint32_t size) override {
        return real_->CreatePixelShader(glsl, o, log, size);
    }
    gfx::HRESULT CreateInputLayout(const gfx::InputElement* e, uint32_t n, gfx::InputLayout** o) override {
        return real_->CreateInputLayout(e, n, o);
    }
    gfx::HRESULT CreateQuery(gfx::Query** o) override { return real_->CreateQuery(o); }
    gfx::HRESULT CheckMultisampleQualityLevels(gfx::Format f, uint32_t s, uint32_t* l) override {
        return real_->CheckMultisampleQualityLevels(f, s, l);
    }
    const char* Description() const override { return real_->Description(); }
    // Stream-output shaders are passed on uncounted, so the extra shader of a verified draw does
    // not show up in compiles.
    gfx::HRESULT CreateStreamOutVertexShader(const char* glsl, const char* const* v, uint32_t n, gfx::Shader** o, char* log,
                                             uint32_t size) override {
        return real_->CreateStreamOutVertexShader(glsl, v, n, o, log, size);
    }
    gfx::HRESULT CreateStreamOutQuery(gfx::Query** o) override { return real_->CreateStreamOutQuery(o); }
    gfx::HRESULT CreateWorker(gfx::Worker** o) override { return real_->CreateWorker(o); }

private:
    gfx::Device* real_;
};

gfx::HRESULT counting_device(int, gfx::Device** d, gfx::Context** c, uint32_t* fl) {
    const gfx::HRESULT hr = gfx::create_device(-1, d, c, fl);
    // Wrapped just when a device was made; on failure the null pointer and the status reach the
    // caller unchanged.
    if (*d) *d = new CountingDevice(*d);
    return hr;
}

// The path's programs and ring on the machine's driver, fed by batches made here.
class GvsPathTest : public GlGpuVsTest {
protected:
    void SetUp() override {
        GlGpuVsTest::SetUp();
        // Both switches are set before gpu_on(), since registration would otherwise put "1" into
        // the ASYNC switch. With "0", a probe compiles before it returns, which most tests here
        // rely on.
        switch_set("ZUZAZE_D3D11_GPUVS", "1");
        switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", "0");
        CountingDevice::compiles = 0;
        CountingDevice::fail = false;
        // The factory must be in place before the first probe, which is what starts the device.
        d3d11_set_device_factory(counting_device);
        gpu_on();
        // The smallest useful program: one instruction of four words, a move to the position,
        // reading input 0 (bit 0 of the mask). The hash is the program's identity in the table and
        // appears in log lines and dump names as 00C0FFEE.
        batch_->count = 1;
        batch_->hash = 0x00C0FFEE;
        batch_->input_mask = 1;
        const auto w = vsh_test::encode(vsh_test::mov_to_position());
        for (int k = 0; k < 4; ++k) batch_->program[0][k] = w[k];
    }
    void TearDown() override {
        switch_unset("ZUZAZE_GPUVS_DUMP");
        GlGpuVsTest::TearDown();
    }
    // Probes until the answer is 1 (a failure naming the wait when it never comes).
    int probe_until_ready() {
        // Turned back into 1 or 0 so that tests can compare it with the probe's own answers.
        return wait_until([this] { return d3d11_gpu_vertex_probe(*batch_) != 0; }, kEventLimit,
                          "the vertex program's probe answering 1")
                   ? 1
                   : 0;
    }
};

TEST_F(GvsPathTest, ASynchronousCompileAnswersOnItsFirstProbe) {
    StderrCapture err;
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    // The second probe finds the entry by its hash, so the compile count below stays at 1.
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    EXPECT_EQ(CountingDevice::compiles, 1);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU VS 00C0FFEE: 1 slots -> compiled ("), 1u);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU vertex-shader path ready (vs_5_0, 32 MB ring)\n"), 1u);
}

TEST_F(GvsPathTest, ABackgroundCompileAnswersZeroUntilDoneAndLogsOnce) {
    // Setting this after gpu_on() still works, because the path does not read the switch before
    // the first probe.
    switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", "1");
    StderrCapture err;
    // The first probe just queues the compile and answers 0, so the caller is not held up while
    // the driver works.
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
    EXPECT_EQ(probe_until_ready(), 1);
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    EXPECT_EQ(CountingDevice::compiles, 1);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU VS 00C0FFEE: async compiled\n"), 1u);
    // A verified draw of a program compiled in the background builds its stream-output shader.
    batch_->verify = 1;
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    EXPECT_NE(gvs_program_find(*batch_)->verify_shader, nullptr);
}

// The system refuses the background compiler's thread: programs compile on the drawing thread,
// as with the switch off, and the refusal is said once.
TEST_F(GvsPathTest, ARefusedCompilerThreadCompilesOnTheDrawingThread) {
    switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", "1");
    StderrCapture err;
    host_thread_refuse_start(1);
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    // Lifted at once, so that threads started later are not refused as well.
    host_thread_refuse_start(0);
    EXPECT_EQ(CountingDevice::compiles, 1);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU VS 00C0FFEE: 1 slots -> compiled ("), 1u);
    GpuVertexBatch other = *batch_;
    // A new hash makes this a different program even though its words are the same. It answers 1
    // on its first probe although threads could start again by now: after one refusal the path
    // keeps compiling on the drawing thread, and the message is not repeated.
    other.hash = 0x00C0FFEF;
    EXPECT_EQ(d3d11_gpu_vertex_probe(other), 1);
    EXPECT_EQ(count_of(err.text(), "[GPUVS] GPU VS worker thread could not be started (Resource temporarily unavailable "
                                   "(the limit on processes and threads, ulimit -u, is reached)): programs compile on the "
                                   "drawing thread\n"),
              1u);
}

TEST_F(GvsPathTest, AFailedCompileKeepsTheProgramOnTheCpuForGood) {
    CountingDevice::fail = true;
    for (const char* async : {"0", "1"}) {
        SCOPED_TRACE(async);
        // The reset empties the program table, the failure count and the switch values read so
        // far, so the second round starts afresh. The counting factory stays in force, which is
        // why SetUp's work is not repeated.
        d3d11_backend_reset();
        switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", async);
        CountingDevice::compiles = 0;
        StderrCapture err;
        // Probed until the failure is taken, then a few times more.
        wait_until(
            [this] {
                // Checked before probing. With "0" the first pass probes and takes the failure at
                // once, and the second pass ends the wait; with "1" several probes may answer 0
                // before the result is taken.
                if (gvs_path().failures != 0) return true;
                EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
                return false;
            },
            kEventLimit, "the vertex program's failed compile being taken");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 0);
        // Still 1 after the extra probes: the failed entry stays in the table and is not tried
        // again.
        EXPECT_EQ(CountingDevice::compiles, 1);
        EXPECT_EQ(gvs_path().failures, 1u);
        // The synchronous line is compared just up to its bracket, as the text after it is not
        // fixed.
        const std::string line = async[0] == '1' ? "[GPUVS] GPU VS 00C0FFEE: async FAILED\n"
                                                 : "[GPUVS] GPU VS 00C0FFEE: 1 slots -> FAILED (";
        EXPECT_EQ(count_of(err.text(), line), 1u);
        EXPECT_EQ(count_of(err.text(), "refused by the test"), 1u);
    }
}

TEST_F(GvsPathTest, The1025thProgramIsNeverCompiled) {
    d3d11_gpu_vertex_probe(*batch_);
    GpuVertexBatch other = *batch_;
    // The probe above took one entry and this loop adds kGvsMaxPrograms - 1 more, which fills the
    // table exactly. The small hashes cannot meet 0x00C0FFEE, nor the 0xFFFF used below.
    for (uint32_t i = 1; i < kGvsMaxPrograms; ++i) {
        other.hash = i;
        ASSERT_NE(gvs_program_add(other), nullptr);
    }
    // Cleared so that just the probes of the surplus program are counted.
    CountingDevice::compiles = 0;
    other.hash = 0xFFFF;
    StderrCapture err;
    EXPECT_EQ(d3d11_gpu_vertex_probe(other), 0);
    EXPECT_EQ(d3d11_gpu_vertex_probe(other), 0);
    EXPECT_EQ(CountingDevice::compiles, 0);
    EXPECT_EQ(err.text().find("0000FFFF"), std::string::npos);
    // The programs already in the table still answer.
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
}

// Blocks appended at 16-byte steps without waiting; one that does not fit behind the offset
// goes to 0 over discarded contents.
TEST_F(GvsPathTest, TheRingAdvancesByRoundedBlocksAndWrapsWithADiscard) {
    // Compiled beforehand, so the draws below go through the path and its ring.
    ASSERT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    RenderBatch rb{};
    RenderRasterState r = raster();
    CombinerState rc{};
    rb.count = 3;
    rb.raster = &r;
    rb.combiners = &rc;
    rb.gpu = batch_.get();
    std::vector<uint8_t> block(40, 0);
    batch_->data = block.data();
    batch_->data_size = 40;
    batch_->index_count = 0;  // nothing drawn: only the ring is looked at
    d3d11_draw_batch(target(8, 8), rb);
    GvsPath& g = gvs_path();
    // 40 bytes round up to the next multiple of 16, 48. The first block discards the buffer's
    // contents; the second starts at 48 without overwriting and ends at 96.
    EXPECT_EQ(g.offset, 48u);
    EXPECT_EQ(g.discard_maps, 1u);
    d3d11_draw_batch(target(8, 8), rb);
    EXPECT_EQ(g.offset, 96u);
    EXPECT_EQ(g.no_overwrite_maps, 1u);
    // 32 bytes are left, too few for the block whether taken as 40 or as 48 bytes, so it must wrap
    // to 0 and end at 48 again.
    g.offset = kGvsRingBytes - 32;
    d3d11_draw_batch(target(8, 8), rb);
    EXPECT_EQ(g.offset, 48u);
    EXPECT_EQ(g.discard_maps, 2u);
    // A draw with no indices is still counted.
    EXPECT_EQ(g.draws, 3u);
}

TEST_F(GvsPathTest, TheDumpSwitchWritesTheBodyToItsFolder) {
    const TempFolder dump("gvs_dump_");
    const std::string& folder = dump.path();
    ASSERT_FALSE(folder.empty());
    switch_set("ZUZAZE_GPUVS_DUMP", folder.c_str());
    ASSERT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    const std::string path = folder + "/gvs_00C0FFEE.hlsl";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // One byte less than the array is read, so the text stays terminated for strstr even if the
    // file is longer.
    char text[4096] = {};
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Input 0 is fetched because bit 0 of input_mask is set; the line below is the program's
    // single move.
    EXPECT_NE(std::strstr(text, "  V[0] = fetch(0u, vi);\n"), nullptr);
    EXPECT_NE(std::strstr(text, "    R[12].xyzw = m.xyzw;\n"), nullptr);
    // A link at a body's name is not written through.
    std::ofstream(folder + "/outside") << "kept";
    ASSERT_EQ(symlink((folder + "/outside").c_str(), (folder + "/gvs_12345678.hlsl").c_str()), 0);
    // A new hash forces a new compile, whose dump name is the link's. The probe must still answer
    // 1: a body that cannot be written does not cost the program.
    batch_->hash = 0x12345678;
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
    std::ifstream outside(folder + "/outside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "kept");
    // A folder too long for a path is skipped, not cut.
    const std::string deep = folder + "/" + std::string(5000, 'a');
    switch_set("ZUZAZE_GPUVS_DUMP", deep.c_str());
    batch_->hash = 0x0BADF00D;
    EXPECT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
}
// ZUZAZE_D3D11_GPUVS_FARCLIP, read once, puts the far-clip define into every program's text.
TEST_F(GvsPathTest, TheFarClipSwitchReachesTheProgramText) {
    struct Case {
        const char* value;
        bool on;
    };
    // "10" next to "0" shows that the value is not judged by a zero somewhere in it; empty and
    // unset both mean off.
    for (const Case& c : {Case{"1", true}, Case{"10", true}, Case{"0", false}, Case{"", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        d3d11_backend_reset();
        if (c.value) switch_set("ZUZAZE_D3D11_GPUVS_FARCLIP", c.value);
        else switch_unset("ZUZAZE_D3D11_GPUVS_FARCLIP");
        batch_->hash = 1;
        ASSERT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
        EXPECT_EQ(CountingDevice::last.find("#define GVS_FARCLIP 1\n") != std::string::npos, c.on);
        // The switch is flipped after its first reading, and the next program must still follow
        // the old value. That program needs its own hash, since hash 1 would be answered from the
        // table and leave the recorded text unchanged.
        switch_set("ZUZAZE_D3D11_GPUVS_FARCLIP", c.on ? "0" : "1");
        batch_->hash = 2;
        ASSERT_EQ(d3d11_gpu_vertex_probe(*batch_), 1);
        EXPECT_EQ(CountingDevice::last.find("#define GVS_FARCLIP 1\n") != std::string::npos, c.on);
    }
    // TearDown does not clear this switch, so the test does it itself.
    switch_unset("ZUZAZE_D3D11_GPUVS_FARCLIP");
}
}  // namespace
