// The device's method table: slot results and counters, the user-pointer ring, fan and quad
// expansion, render targets with their fall-backs, clears, texture bindings, creation,
// release and the statistics line.
#include <functional>

#include "host/movie/d3d8_methods.h"
#include "host/platform/gfx_gl.h"
#include "host/platform/gfx_movie.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;

// Each row calls one table slot and names both the result it must return and the one statistics
// counter it may advance. A rejected draw or SetTexture still counts, so those rows pair
// E_INVALIDARG with a counter.
TEST_F(MovieDeviceTest, SlotResultsAndCounters) {
    auto* d = dev->table;
    D3D8Texture* t = nullptr;
    D3D8Buffer* b = nullptr;
    D3D8Surface* s = nullptr;
    uint32_t u = 0;
    void* p = nullptr;
    const float v[3] = {};
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT result;
        // A pointer to member picks the counter that must go up by one; nullptr means the call
        // must leave all of the checked counters as they were.
        uint32_t D3D8Stats::*counter;
    };
    // The calls are wrapped in lambdas so that they run inside the loop, between the two
    // snapshots, and not while the table is being built. They share the out variables above by
    // reference. The "too large" row asks for 0x400001 points of one byte, 4194305 bytes in all,
    // while v holds only 12, so the size must be refused before any vertex is copied.
    const Row rows[] = {
        {"QueryInterface", [&] { return d->QueryInterface(dev, nullptr, &p); }, E_NOINTERFACE, nullptr},
        {"slot 3", [&] { return d->slot3(dev); }, E_NOTIMPL, nullptr},
        {"slot 4", [&] { return d->slot4(dev); }, S_OK, nullptr},
        {"slot 7", [&] { return d->slot7(dev); }, S_OK, nullptr},
        {"slot 49", [&] { return d->slot49(dev); }, S_OK, nullptr},
        {"slot 53", [&] { return d->slot53(dev); }, E_NOTIMPL, nullptr},
        {"slot 54", [&] { return d->slot54(dev); }, E_NOTIMPL, nullptr},
        {"BeginScene", [&] { return d->BeginScene(dev); }, S_OK, &D3D8Stats::begin},
        {"EndScene", [&] { return d->EndScene(dev); }, S_OK, &D3D8Stats::end},
        {"Clear", [&] { return d->Clear(dev, 0, nullptr, 0, 0, 1, 0); }, S_OK, &D3D8Stats::clear},
        {"SetTransform 512", [&] { return d->SetTransform(dev, 512, nullptr); }, S_OK, &D3D8Stats::transform},
        {"SetRenderState 260", [&] { return d->SetRenderState(dev, 260, 1); }, S_OK, &D3D8Stats::render_state},
        {"SetTexture stage 4", [&] { return d->SetTexture(dev, 4, nullptr); }, E_INVALIDARG, &D3D8Stats::texture},
        {"GetTexture stage 4", [&] { return d->GetTexture(dev, 4, &t); }, E_INVALIDARG, nullptr},
        {"GetTexture no out", [&] { return d->GetTexture(dev, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"GetStreamSource 1", [&] { return d->GetStreamSource(dev, 1, &b, &u); }, E_INVALIDARG, nullptr},
        {"GetIndices no out", [&] { return d->GetIndices(dev, nullptr, &u); }, E_INVALIDARG, nullptr},
        {"GetRenderTarget no out", [&] { return d->GetRenderTarget(dev, nullptr); }, E_INVALIDARG, nullptr},
        {"GetDepthStencilSurface no out", [&] { return d->GetDepthStencilSurface(dev, nullptr); }, E_INVALIDARG, nullptr},
        {"GetBackBuffer no out", [&] { return d->GetBackBuffer(dev, 0, 0, nullptr); }, E_INVALIDARG, nullptr},
        {"DrawPrimitive type 7", [&] { return d->DrawPrimitive(dev, 7, 0, 1); }, E_INVALIDARG, &D3D8Stats::draw},
        {"DrawPrimitive count 0", [&] { return d->DrawPrimitive(dev, 4, 0, 0); }, E_INVALIDARG, &D3D8Stats::draw},
        {"DrawIndexedPrimitive type 0", [&] { return d->DrawIndexedPrimitive(dev, 0, 0, 0, 0, 1); }, E_INVALIDARG,
         &D3D8Stats::draw},
        {"DrawPrimitiveUP no data", [&] { return d->DrawPrimitiveUP(dev, 4, 1, nullptr, 12); }, E_INVALIDARG,
         &D3D8Stats::draw},
        {"DrawPrimitiveUP stride 0", [&] { return d->DrawPrimitiveUP(dev, 4, 1, v, 0); }, E_INVALIDARG, &D3D8Stats::draw},
        {"DrawPrimitiveUP too large", [&] { return d->DrawPrimitiveUP(dev, 1, 0x400001, v, 1); }, E_OUTOFMEMORY,
         &D3D8Stats::draw},
        {"DrawIndexedPrimitiveUP no indices", [&] { return d->DrawIndexedPrimitiveUP(dev, 4, 0, 3, 1, nullptr, 101, v, 12); },
         E_INVALIDARG, &D3D8Stats::draw},
        {"CreateRenderTarget 0 wide", [&] { return d->CreateRenderTarget(dev, 0, 4, 18, 0, 0, &s); }, E_INVALIDARG, nullptr},
        {"CreateDepthStencilSurface no out", [&] { return d->CreateDepthStencilSurface(dev, 4, 4, 42, 0, nullptr); },
         E_INVALIDARG, nullptr},
        {"CreateImageSurface 0 high", [&] { return d->CreateImageSurface(dev, 4, 0, 18, &s); }, E_INVALIDARG, nullptr},
        {"SetPaletteEntries 4", [&] { return d->SetPaletteEntries(dev, 4, nullptr); }, E_INVALIDARG, nullptr},
        {"SetLight 8", [&] { return d->SetLight(dev, 8, nullptr); }, S_OK, nullptr},
        {"GetRenderState 256", [&] { return d->GetRenderState(dev, 256, &u); }, S_OK, nullptr},
        {"SetTextureStageState stage 4", [&] { return d->SetTextureStageState(dev, 4, 1, 1); }, S_OK, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The statistics are copied by value, so the difference taken after the call belongs to
        // this row alone, whatever earlier rows counted.
        const D3D8Stats before = d3d8_state().stats;
        EXPECT_EQ(row.call(), row.result);
        const D3D8Stats after = d3d8_state().stats;
        // All eight counters are compared, not just the expected one, so a slot that also bumps a
        // second counter fails. With a null row.counter the comparison is false for each of them
        // and every difference must be 0.
        for (auto counter : {&D3D8Stats::begin, &D3D8Stats::end, &D3D8Stats::clear, &D3D8Stats::draw,
                             &D3D8Stats::transform, &D3D8Stats::render_state, &D3D8Stats::texture, &D3D8Stats::present})
            EXPECT_EQ(after.*counter - before.*counter, counter == row.counter ? 1u : 0u);
    }
    // 260 is 256 + 4, so an index cut down to its low byte would have put the 1 into entry 4.
    EXPECT_EQ(d3d8_state().render_states[4], 0u);  // 260 stored nowhere
}

// Values go in through the setters and come back through the getters, or are read straight from
// the device state for the defaults. Each out variable starts zeroed or holds an older value, so a
// getter that writes nothing is noticed.
TEST_F(MovieDeviceTest, StateSettersRoundTrip) {
    auto* d = dev->table;
    D3D8Matrix m{};
    m.m[3][1] = 7;
    ASSERT_EQ(d->SetTransform(dev, 300, &m), S_OK);
    D3D8Matrix back{};
    ASSERT_EQ(d->GetTransform(dev, 300, &back), S_OK);
    EXPECT_EQ(back.m[3][1], 7);
    uint32_t u = 0;
    d->SetRenderState(dev, 60, 0x12345678u);
    d->GetRenderState(dev, 60, &u);
    EXPECT_EQ(u, 0x12345678u);
    // Stage 3 is the last one in range: the slot table above has SetTexture and GetTexture refuse
    // stage 4.
    d->SetTextureStageState(dev, 3, 31, 9);
    d->GetTextureStageState(dev, 3, 31, &u);
    EXPECT_EQ(u, 9u);
    D3D8Light light{};
    light.type = 2;
    light.range = 5;
    d->SetLight(dev, 7, &light);
    D3D8Light lb{};
    d->GetLight(dev, 7, &lb);
    // The comparison covers the whole structure, so the fields left at zero must survive as well
    // as the two set here.
    EXPECT_EQ(std::memcmp(&light, &lb, sizeof light), 0);
    d->SetVertexShader(dev, 0x152);
    d->GetVertexShader(dev, &u);
    EXPECT_EQ(u, 0x152u);
    const D3D8Viewport vp{1, 2, 30, 40, 0.25f, 0.75f};
    d->SetViewport(dev, &vp);
    D3D8Viewport vb{};
    d->GetViewport(dev, &vb);
    EXPECT_EQ(std::memcmp(&vp, &vb, sizeof vp), 0);
    // Defaults of a new device.
    EXPECT_EQ(d3d8_state().render_states[22], 3u);
    // The calls above wrote render state 60, stage 3 and transform 300 only, so the entries read
    // here still hold what device creation put there.
    EXPECT_EQ(d3d8_state().render_states[168], 0xFu);
    EXPECT_EQ(d3d8_state().stage_states[2][11], 2u);
    EXPECT_EQ(d3d8_state().transforms[511].m[2][2], 1.0f);
}

// User-pointer draws copy their vertices into one shared ring buffer, and ring_offset is where the
// next draw will write. The test follows that offset through two appends and one wrap, then reads
// the ring back.
TEST_F(MovieDeviceTest, UserPointerDrawsShareTheRing) {
    struct V {
        float x, y, z, rhw;
        uint32_t colour, pad;
    } v[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0}, {4, 0, 0, 1, 0xFFFFFFFFu, 0}, {0, 4, 0, 1, 0xFFFFFFFFu, 0},
              {4, 4, 0, 1, 0xFFFFFFFFu, 0}};
    auto* d = dev->table;
    d->SetVertexShader(dev, 0x044);
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 5, 2, v, 24), S_OK);
    // Two strip triangles take 4 vertices of 24 bytes, which is 96 and already a multiple of 16,
    // so rounding adds nothing here.
    EXPECT_EQ(d3d8_state().ring_offset, 96u);
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 5, 2, v, 24), S_OK);
    EXPECT_EQ(d3d8_state().ring_offset, 192u);
    // No room left: the draw goes to the start and the next offset is rounded up to 16.
    d3d8_state().ring_offset = 4194300;
    // One vertex of 100 bytes does not fit behind offset 4194300. The marker sits at byte 16,
    // where the first draw left the 0xFF of a white colour, so finding 0xAB there later proves
    // that the wrapped draw overwrote the start of the ring.
    uint8_t point[100] = {};
    point[16] = 0xAB;
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 1, 1, point, 100), S_OK);
    // The copy begins at 0 and ends at 100, and the next multiple of 16 is 112.
    EXPECT_EQ(d3d8_state().ring_offset, 112u);
    gfx::MappedSubresource m;
    // The buffer is mapped for reading to check the copied bytes themselves, since the offset
    // alone would not show where the data went.
    ASSERT_EQ(d3d8_context()->Map(d3d8_state().ring, gfx::MAP_READ, &m), gfx::S_OK);
    EXPECT_EQ(static_cast<uint8_t*>(m.data)[16], 0xAB);
    d3d8_context()->Unmap(d3d8_state().ring);
}

// This needs no device, as the expansion is plain memory work. Each 4-byte vertex holds its own
// index, so the expanded output reads directly as the list of source vertices.
TEST(MovieDraws, FansAndQuadsExpandIntoTriangleLists) {
    uint32_t v[8];
    for (uint32_t i = 0; i < 8; ++i) v[i] = i;
    // Three fan triangles use 5 source vertices and become 9. Triangle k is made of vertices 0, k
    // + 1 and k + 2, so the last one is 0, 3, 4.
    auto fan = d3d8_expand_primitives(6, 3, reinterpret_cast<const uint8_t*>(v), 4);
    const uint32_t* f = reinterpret_cast<const uint32_t*>(fan.get());
    EXPECT_EQ(std::vector<uint32_t>(f, f + 9), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // Each quad becomes two triangles that share the diagonal from its first to its third corner.
    // Quad k starts at vertex 4k, so the second one gives 4, 5, 6 and 4, 6, 7.
    auto quads = d3d8_expand_primitives(8, 2, reinterpret_cast<const uint8_t*>(v), 4);
    const uint32_t* q = reinterpret_cast<const uint32_t*>(quads.get());
    EXPECT_EQ(std::vector<uint32_t>(q, q + 12), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    struct Case {
        // The elements field is the number of vertices after expansion, and topology 0 marks a
        // draw that must be refused.
        uint32_t type, count, topology, elements;
    };
    // With a count of 5, a fan becomes a list of 5 * 3 = 15 elements and quads become 5 * 6 = 30,
    // both under topology 4. The final case guards against overflow: 0x40000000 quads would need
    // 0x180000000 elements, which 32 bits would cut to 0x80000000, so the result must be 0 and not
    // the truncated number.
    for (const Case& c : {Case{1, 5, 1, 5}, Case{2, 5, 2, 10}, Case{3, 5, 3, 6}, Case{4, 5, 4, 15}, Case{5, 5, 5, 7},
                          Case{6, 5, 4, 15}, Case{8, 5, 4, 30}, Case{7, 5, 0, 0}, Case{0, 5, 0, 0}, Case{4, 0, 0, 0},
                          Case{1, 0, 0, 0}, Case{2, 0, 0, 0}, Case{6, 0, 0, 0}, Case{8, 0, 0, 0},
                          // Strips of no primitives still have their first elements.
                          Case{3, 0, 3, 1}, Case{5, 0, 5, 2}, Case{8, 0x40000000, 0, 0}}) {
        const D3D8Topology t = d3d8_primitive_topology(c.type, c.count);
        EXPECT_EQ(t.topology, c.topology) << c.type;
        EXPECT_EQ(t.elements, c.elements) << c.type;
    }
}

// Primitive types 6 and 8 go through the triangle expansion and must fill their areas without
// gaps. Different colours on the two halves show which draw covered a pixel.
TEST_F(MovieDeviceTest, FanAndQuadDrawsCoverTheirArea) {
    create(8, 8);
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
    };
    auto* d = dev->table;
    d->SetRenderState(dev, 7, 0);
    d->SetTexture(dev, 0, nullptr);  // the cascade passes the diffuse colour
    d->SetVertexShader(dev, 0x044);
    clear(0xFF000000u);
    // A fan over the left half, a quad over the right half.
    const V fan[4] = {{0, 0, 0, 1, 0xFFFF0000u}, {4, 0, 0, 1, 0xFFFF0000u}, {4, 8, 0, 1, 0xFFFF0000u},
                      {0, 8, 0, 1, 0xFFFF0000u}};
    const V quad[4] = {{4, 0, 0, 1, 0xFF0000FFu}, {8, 0, 0, 1, 0xFF0000FFu}, {8, 8, 0, 1, 0xFF0000FFu},
                       {4, 8, 0, 1, 0xFF0000FFu}};
    d->SetRenderState(dev, 22, 1);
    // The primitive counts are in source units: 2 fan triangles and 1 quad, each described by 4
    // vertices.
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 6, 2, fan, sizeof(V)), S_OK);
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 8, 1, quad, sizeof(V)), S_OK);
    present();
    // Pixel centres lie on integer coordinates: the edge at 4 splits columns 0-3 and 4-7
    // half a pixel off their centres, so column 4's centre (4.0) sits on the edge itself.
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Column 0, row 0 and column 4 have their centres exactly on an edge of the shapes,
            // where coverage hangs on the tie rule. They are left out, which leaves columns 1-3
            // for the fan and 5-7 for the quad.
            if (x == 4 || x == 0 || y == 0) continue;
            EXPECT_EQ(pixel(x, y), x < 4 ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
        }
    }
}

// The same square is drawn three ways: indexed from user memory, indexed from buffers, and as a
// strip from the vertex buffer. A clear before each draw makes sure the picture comes from that
// draw alone.
TEST_F(MovieDeviceTest, IndexedDrawsFromBuffersAndUserPointers) {
    create(4, 4);
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // The corners reach from -1 to 5, past the 4 by 4 picture, so no pixel centre lies on the
    // outer edge and all 16 pixels must be filled.
    const V verts[4] = {{-1, -1, 0, 1, 0xFF00FF00u}, {5, -1, 0, 1, 0xFF00FF00u}, {-1, 5, 0, 1, 0xFF00FF00u},
                        {5, 5, 0, 1, 0xFF00FF00u}};
    // The second triangle is listed as 1, 3, 2 so that it winds the same way as 0, 1, 2.
    const uint16_t idx16[6] = {0, 1, 2, 1, 3, 2};
    auto* d = dev->table;
    d->SetRenderState(dev, 7, 0);
    d->SetRenderState(dev, 22, 1);
    d->SetTexture(dev, 0, nullptr);
    d->SetVertexShader(dev, 0x044);
    clear(0xFF000000u);
    // The 101 goes with 16-bit indices. The index buffer further down is created with 102 and
    // filled with 32-bit ones, so both index sizes are drawn.
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(dev, 4, 0, 4, 2, idx16, 101, verts, sizeof(V)), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(16, 0xFF00FF00u));

    D3D8Buffer* vb = nullptr;
    D3D8Buffer* ib = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(dev, sizeof verts, 0, 0x044, 0, &vb), S_OK);
    ASSERT_EQ(d->CreateIndexBuffer(dev, 6 * 4, 0, 102, 0, &ib), S_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->table->Lock(vb, 0, 0, &p, 0), S_OK);
    std::memcpy(p, verts, sizeof verts);
    // The buffer's copy gets another colour than the user-pointer draw, so a draw that still used
    // the earlier vertices would show up as green.
    for (uint32_t i = 0; i < 4; ++i) reinterpret_cast<V*>(p)[i].colour = 0xFFFF00FFu;
    ASSERT_EQ(vb->table->Unlock(vb), S_OK);
    ASSERT_EQ(ib->table->Lock(ib, 0, 0, &p, 0), S_OK);
    const uint32_t idx32[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(p, idx32, sizeof idx32);
    ASSERT_EQ(ib->table->Unlock(ib), S_OK);
    d->SetStreamSource(dev, 0, vb, sizeof(V));
    d->SetIndices(dev, ib, 0);
    EXPECT_EQ(d3d8_stream_fvf(), 0x044u);
    clear(0xFF000000u);
    ASSERT_EQ(d->DrawIndexedPrimitive(dev, 4, 0, 4, 0, 2), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(16, 0xFFFF00FFu));
    clear(0xFF000000u);
    // The vertices are stored in strip order, so a strip of 2 triangles over the same buffer
    // covers the same square without indices.
    ASSERT_EQ(d->DrawPrimitive(dev, 5, 0, 2), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(16, 0xFFFF00FFu));
    D3D8Buffer* got = nullptr;
    uint32_t stride = 0;
    ASSERT_EQ(d->GetStreamSource(dev, 0, &got, &stride), S_OK);
    EXPECT_EQ(got, vb);
    EXPECT_EQ(stride, sizeof(V));
    // The two references are the creator's and the one GetStreamSource handed out. The stream
    // binding holds none, or the count would be 3.
    EXPECT_EQ(vb->refs.load(), 2u);
    vb->table->base.Release(vb);
    // Since the binding does not keep the buffer alive, the device must let go of it before the
    // last reference is released.
    d->SetStreamSource(dev, 0, nullptr, 0);
    d->SetIndices(dev, nullptr, 0);
    vb->table->base.Release(vb);
    ib->table->base.Release(ib);
}

// A strip of no primitives is a draw of its first one or two elements, which makes no
// primitive: accepted by every draw, it copies only those vertices and leaves the picture alone.
TEST_F(MovieDeviceTest, StripsOfNoPrimitivesDrawNothing) {
    create(4, 4);
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
    };
    const V verts[2] = {{0, 0, 0, 1, 0xFFFFFFFFu}, {4, 4, 0, 1, 0xFFFFFFFFu}};
    const uint16_t idx[2] = {0, 1};
    auto* d = dev->table;
    d->SetRenderState(dev, 7, 0);
    d->SetTexture(dev, 0, nullptr);
    d->SetVertexShader(dev, 0x044);
    clear(0xFF000000u);
    // Starting from a known offset lets the two checks below state absolute values.
    d3d8_state().ring_offset = 0;
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 3, 0, verts, sizeof(V)), S_OK);
    EXPECT_EQ(d3d8_state().ring_offset, 32u);  // one 20-byte vertex, rounded up to 16
    ASSERT_EQ(d->DrawPrimitiveUP(dev, 5, 0, verts, sizeof(V)), S_OK);
    // Two vertices of 20 bytes are 40, rounded up to 48, so the offset moves from 32 to 80.
    EXPECT_EQ(d3d8_state().ring_offset, 32u + 48u);  // two
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(dev, 3, 0, 2, 0, idx, 101, verts, sizeof(V)), S_OK);
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(dev, 5, 0, 2, 0, idx, 101, verts, sizeof(V)), S_OK);
    D3D8Buffer* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(dev, sizeof verts, 0, 0x044, 0, &vb), S_OK);
    uint8_t* p = nullptr;
    ASSERT_EQ(vb->table->Lock(vb, 0, 0, &p, 0), S_OK);
    std::memcpy(p, verts, sizeof verts);
    ASSERT_EQ(vb->table->Unlock(vb), S_OK);
    d->SetStreamSource(dev, 0, vb, sizeof(V));
    // Starting at vertex 1, the single element read is the last one in the buffer, so reading a
    // second would run past its end.
    ASSERT_EQ(d->DrawPrimitive(dev, 3, 1, 0), S_OK);
    ASSERT_EQ(d->DrawPrimitive(dev, 5, 0, 0), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(16, 0xFF000000u));
    d->SetStreamSource(dev, 0, nullptr, 0);
    vb->table->base.Release(vb);
}

// A surface request the driver cannot meet is served with a lesser one and a log line. The second
// half covers binding such surfaces and the references that go with it.
TEST_F(MovieDeviceTest, RenderTargetsFallBackToSupportedSampleCounts) {
    auto* d = dev->table;
    uint32_t expected = 1;
    // The candidates run from high to low and the first one the driver supports wins, so the
    // expected count follows the machine and is not fixed in the test.
    for (uint32_t count : {9u, 8u, 4u, 2u}) {
        uint32_t levels = 0;
        if (gfx::multisample_levels(87, count, &levels) >= 0 && levels) {
            expected = count;
            break;
        }
    }
    // With no multisampling at all the fall-back message below could not be checked, so the test
    // stops here.
    ASSERT_GT(expected, 1u) << "the driver offers no multisampling";
    D3D8Surface* s = nullptr;
    log_capture_begin();
    ASSERT_EQ(d->CreateRenderTarget(dev, 8, 8, 18, 0x44, 0, &s), S_OK);
    char line[80];
    std::snprintf(line, sizeof line, "D3D8: MSAA 16 unsupported, falling back to %u samples\n", expected);
    EXPECT_EQ(log_capture_texts(), line);
    // The samples field holds what was really allocated, while multisample_type keeps the value
    // the caller asked for.
    EXPECT_EQ(s->samples, expected);
    EXPECT_EQ(s->multisample_type, 0x44u);
    EXPECT_EQ(s->kind, 1u);
    s->table->base.Release(s);

    // 2 samples need no fall-back; one sample is silent.
    log_capture_begin();
    ASSERT_EQ(d->CreateRenderTarget(dev, 8, 8, 18, 0x11, 0, &s), S_OK);
    EXPECT_EQ(s->samples, 1u);
    s->table->base.Release(s);
    EXPECT_EQ(log_capture_texts(), "");

    log_capture_begin();
    ASSERT_EQ(d->CreateDepthStencilSurface(dev, 8, 8, 49, 0, &s), S_OK);
    EXPECT_EQ(log_capture_texts(), "D3D8: F16 depth surface falling back to D16\n");
    // Unlike multisample_type, the format field reports the replacement: 49 was asked for and 44
    // is stored.
    EXPECT_EQ(s->format, 44u);
    EXPECT_NE(s->dsv, nullptr);
    EXPECT_EQ(s->kind, 2u);
    // A depth surface binds beside a render target of its size.
    D3D8Surface* rt = nullptr;
    ASSERT_EQ(d->CreateRenderTarget(dev, 8, 8, 18, 0, 0, &rt), S_OK);
    ASSERT_EQ(d->SetRenderTarget(dev, rt, s), S_OK);
    D3D8Surface* got = nullptr;
    ASSERT_EQ(d->GetRenderTarget(dev, &got), S_OK);
    EXPECT_EQ(got, rt);
    got->table->base.Release(got);
    ASSERT_EQ(d->GetDepthStencilSurface(dev, &got), S_OK);
    EXPECT_EQ(got, s);
    got->table->base.Release(got);
    // The reference from GetRenderTarget has been given back, so the second one here belongs to
    // the binding. Render targets are counted while bound, unlike streams and textures.
    EXPECT_EQ(rt->refs.load(), 2u);
    ASSERT_EQ(d->SetRenderTarget(dev, nullptr, nullptr), S_OK);
    EXPECT_EQ(rt->refs.load(), 1u);
    ASSERT_EQ(d->GetRenderTarget(dev, &got), S_OK);
    // The variable still held the depth surface, so a null here shows that the getter wrote to it
    // and did not merely return S_OK.
    EXPECT_EQ(got, nullptr);
    log_capture_begin();
    // A colour surface in the depth position is reported in the log, yet the call succeeds.
    ASSERT_EQ(d->SetRenderTarget(dev, rt, rt), S_OK);
    EXPECT_EQ(log_capture_texts(), "D3D8: SetRenderTarget with non-depth stencil surface\n");
    ASSERT_EQ(d->SetRenderTarget(dev, nullptr, nullptr), S_OK);
    rt->table->base.Release(rt);
    s->table->base.Release(s);
}

TEST_F(MovieDeviceTest, ClearWithStencilOnlyLeavesColourAndDepth) {
    create(2, 2);
    auto* d = dev->table;
    ASSERT_EQ(d->Clear(dev, 0, nullptr, 7, 0xFF112233u, 0.25f, 3), S_OK);
    // The second clear passes another colour and another depth on purpose. With flag 4 alone
    // neither may reach the targets.
    ASSERT_EQ(d->Clear(dev, 0, nullptr, 4, 0xFFFFFFFFu, 1.0f, 0x1C5), S_OK);
    EXPECT_EQ(present(), std::vector<uint32_t>(4, 0xFF112233u));
    uint32_t ds[4] = {};
    // This reads the depth texture straight from GL, 4 pixels for the 2 by 2 target. In the packed
    // 24_8 format the depth takes the upper 24 bits of each word and the stencil the lower 8.
    glGetTextureImage(static_cast<gfx::GlTexture*>(d3d8_state().depth_texture)->tex, 0, GL_DEPTH_STENCIL,
                      GL_UNSIGNED_INT_24_8, sizeof ds, ds);
    EXPECT_EQ(ds[0] & 0xFF, 0xC5u);                      // the low 8 bits of the stencil value
    // 0.25 * 0xFFFFFF is 4194303.75, stored as 4194304. The integer division gives 4194303, hence
    // the + 1.
    EXPECT_EQ(ds[0] >> 8, 0xFFFFFFu / 4 + 1);            // depth 0.25 kept
}

// Binding a texture changes the stage's state 1 only if that is still 1, the off value: it becomes
// 4, while a value such as 7 set by the application is kept. Binding null puts it at 1.
TEST_F(MovieDeviceTest, SetTextureTurnsColourOperationsOnAndOff) {
    auto* d = dev->table;
    D3D8Texture* t = texture32(1, 1, {0xFFFFFFFFu});
    d->SetTextureStageState(dev, 2, 1, 1);
    ASSERT_EQ(d->SetTexture(dev, 2, t), S_OK);
    EXPECT_EQ(d3d8_state().stage_states[2][1], 4u);
    d->SetTextureStageState(dev, 2, 1, 7);
    ASSERT_EQ(d->SetTexture(dev, 2, t), S_OK);
    EXPECT_EQ(d3d8_state().stage_states[2][1], 7u);
    D3D8Texture* got = nullptr;
    ASSERT_EQ(d->GetTexture(dev, 2, &got), S_OK);
    EXPECT_EQ(got, t);
    // One reference is the creator's and one came from GetTexture; binding the texture, even
    // twice, added none.
    EXPECT_EQ(t->refs.load(), 2u);
    texture_table(t)->base.Release(t);
    ASSERT_EQ(d->SetTexture(dev, 1, nullptr), S_OK);
    EXPECT_EQ(d3d8_state().stage_states[1][1], 1u);
    // The stage holds no reference of its own, so it is cleared before the texture's last release.
    ASSERT_EQ(d->SetTexture(dev, 2, nullptr), S_OK);
    texture_table(t)->base.Release(t);
}

TEST_F(MovieDeviceTest, CreationReleaseAndGamma) {
    // The fixture captured this log while creating the device. Comparing it as one string fixes
    // the order of the start-up steps as well as their wording.
    EXPECT_EQ(create_log, "D3D8: Fixed-function shaders compiled OK (multi-texture + lighting + fog)\n"
                          "NV2A combiners: Initialized (cache size=128)\n"
                          "D3D8 VSH: Vertex shader translator initialized\n"
                          "D3D8: Device created (640x480)\n");
    EXPECT_EQ(d3d8_backbuffer_width(), 640u);
    EXPECT_EQ(d3d8_backbuffer_height(), 480u);
    D3D8Surface* bb = nullptr;
    ASSERT_EQ(dev->table->GetBackBuffer(dev, 0, 0, &bb), S_OK);
    EXPECT_EQ(bb->format, 7u);
    EXPECT_EQ(bb->rtv, nullptr);
    bb->table->base.Release(bb);
    // Without a window the focus window is taken and kept in the parameters.
    D3D8Object* d3d = Direct3DCreate8(0);
    EXPECT_EQ(d3d->table->QueryInterface(d3d, nullptr, nullptr), E_NOINTERFACE);
    // Missing present parameters are refused while the fixture's device still exists and dev still
    // points at it, so the failed call must not disturb either.
    EXPECT_EQ(d3d->table->CreateDevice(d3d, 0, 1, nullptr, 0, nullptr, &dev), E_INVALIDARG);
    // The device state is shared by the whole module, so the old device goes before the next one
    // is created.
    release_device();
    D3D8PresentParameters pp{};
    // Only the address of this variable matters; it stands in for a window handle that can be
    // recognised later.
    int focus = 0;
    log_capture_begin();
    ASSERT_EQ(d3d->table->CreateDevice(d3d, 0, 1, &focus, 0, &pp, &dev), S_OK);
    // Fetching the text here just discards the creation messages, which were checked above.
    log_capture_texts();
    EXPECT_EQ(pp.window, &focus);
    EXPECT_EQ(d3d8_state().window, &focus);
    EXPECT_EQ(dev->table->AddRef(dev), 2u);
    EXPECT_EQ(dev->table->Release(dev), 1u);
    // Dropping the extra reference must not end the device; it stays current until the count
    // reaches 0, when the context goes too.
    EXPECT_EQ(d3d8_current_device(), dev);
    EXPECT_EQ(dev->table->Release(dev), 0u);
    EXPECT_EQ(d3d8_current_device(), nullptr);
    EXPECT_EQ(d3d8_context(), nullptr);
    // A second release finds nothing left to free.
    EXPECT_EQ(dev->table->Release(dev), 0xFFFFFFFFu);
    dev = nullptr;
    create(0, 0);

    uint16_t ramp[3][256];
    ASSERT_EQ(dev->table->GetGammaRamp(dev, ramp), S_OK);
    // No ramp was set on this device, so entry i is i * 257: 255 gives 0xFFFF and 1 gives 257.
    EXPECT_EQ(ramp[2][255], 0xFFFF);
    EXPECT_EQ(ramp[0][1], 257);
}

// A clock in milliseconds that the test moves by hand, so the elapsed times and the frame rate are
// exact.
uint32_t g_tick_now = 0;
uint32_t fake_tick() { return g_tick_now; }

TEST_F(MovieDeviceTest, StatisticsLineAfterTwoSeconds) {
    d3d8_set_tick_source(fake_tick);
    // Clearing the flag and the counts makes the interval start at the fake time 1000, not at a
    // time taken from the real clock.
    d3d8_state().stats_started = false;
    d3d8_state().stats = {};
    g_tick_now = 1000;
    auto* d = dev->table;
    log_capture_begin();
    // The last of the 120 presents happens at 1000 + 119 * 16 = 2904, which is 1904 ms after the
    // start and still short of two seconds, so nothing may be logged.
    for (int i = 0; i < 120; ++i) {
        d->BeginScene(dev);
        d->EndScene(dev);
        d->Present(dev, nullptr, nullptr, nullptr, nullptr);
        g_tick_now += 16;
    }
    EXPECT_EQ(log_capture_texts(), "");
    // 3500 - 1000 gives the 2.5 s in the line, and the present below is the 121st: 121 / 2.5 =
    // 48.4 frames per second.
    g_tick_now = 3500;
    d->SetRenderState(dev, 7, 0);
    log_capture_begin();
    d->Present(dev, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(log_capture_texts(),
              "[D3D] 2.5s: 121 present (48.4 fps), 120 begin, 120 end, 0 clear, 0 draw, 0 xform, 1 rs, 0 tex\n");
    // Printing the line also begins a new interval: the counts return to 0 and the start moves to
    // the time of this present.
    EXPECT_EQ(d3d8_state().stats.present, 0u);
    EXPECT_EQ(d3d8_state().stats_start, 3500u);
    EXPECT_EQ(frame.size(), 640u * 480u);
}

}  // namespace
