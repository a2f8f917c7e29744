// Draws: the arrays and begin/end the executor assembles (captured), draws split where the GPU
// stops gathering, and quads that the software rasteriser fills on their screen pixels.
#include "host/core/translated.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/raster.h"
#include "tests/title/console/gfx/gfx_draw_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

using namespace guest::gfx;

namespace {

using GfxDraw = GfxDrawTest;

// The point-field declaration: stream 0, register 0 three floats.
void point_field_shader(GuestVa out) {
    store32(kBlock + 0, 0x20000000);
    store32(kBlock + 4, 0x40320000);
    store32(kBlock + 8, 0xFFFFFFFF);
    // An ASSERT in a helper leaves only the helper, so after a refused declaration the calling
    // test still goes on to read its out word.
    ASSERT_EQ(call_guest_stdcall(gva::GfxCreateVertexShader, {kBlock, 0, out, 0}), 0u);
}

}  // namespace

// Checks a point draw from end to end: the piece the executor gathers, and the array state it
// holds when the draw is issued. Nothing is rasterised, because the capture takes the draws.
TEST_F(GfxDraw, APointFieldCellIs7760PointsOfTwelveBytesFromItsStream) {
    capture_draws();
    GuestVa data = 0;
    const GuestVa b = vertex_buffer(7760 * 12, {}, &data);
    point_field_shader(kOutWord);
    const uint32_t handle = load32(kOutWord);
    // A created handle is odd, while the vertex format codes these tests pass to
    // GfxSetVertexShader (0x002, 0x0C4, 0x144) are even.
    EXPECT_EQ(handle & 1, 1u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSelectVertexProgram, {handle, 0}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::GfxSetStreamSource, {0, b, 12}), 0u);
    // The last argument counts primitives. For points that equals the vertices, so 97 * 80 = 7760
    // gives indices 0 to 7759.
    call_guest_stdcall(gva::GfxDrawStreams, {1, 0, 97 * 80});
    // The draw call only queues words in the push buffer; the capture list fills when the poller
    // walks them.
    rounds();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitive, 1u);
    EXPECT_EQ(draws[0].indices, 7760u);
    EXPECT_EQ(draws[0].last_index, 7759u);
    const Nv2aMethodState& s = nv2a_state();
    EXPECT_EQ(s.arrays[0].offset, data) << "the stream's vertices";
    EXPECT_EQ(s.arrays[0].size, 3u);
    EXPECT_EQ(s.arrays[0].type, 2u);
    EXPECT_EQ(s.arrays[0].stride, 12u);
    for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(s.arrays[i].size, 0u) << "array " << i << " unused";
    EXPECT_EQ(s.transform_mode, 2u) << "the vertex program runs";
}

// Each case has more vertices than the 65536 one piece may hold, so the library has to cut it, and
// each primitive type limits where a cut may fall.
TEST_F(GfxDraw, DrawsPastWhatTheGpuGathersAreSplitWithoutLosingPrimitives) {
    capture_draws();
    // Sixteen bytes hold only one whole vertex of 12, which is enough here because the checks look
    // at counts and index ranges and not at vertex contents.
    const GuestVa b = vertex_buffer(16, {});
    call_guest_stdcall(gva::GfxSetVertexShader, {0x002});
    call_guest_stdcall(gva::GfxSetStreamSource, {0, b, 12});
    // Indices are 16 bits wide, so they wrap: entry 65536 holds 0 again and entry 69999 holds
    // 4463. The number of indices is what matters to the split.
    for (uint32_t i = 0; i < 70000; ++i) store16(kIndices + 2 * i, static_cast<uint16_t>(i));
    // The triangle list uses 69999 because that is a multiple of three (23333 triangles); 70000
    // would end in a partial triangle.
    struct Case {
        uint32_t type, vertices;
        bool indexed;
        uint32_t shared;  // vertices a piece shares with the one before
    } cases[] = {{1, 70000, false, 0}, {5, 69999, true, 0}, {6, 70000, true, 2}, {7, 70000, true, 2}, {2, 70000, false, 0}};
    for (const Case& c : cases) {
        draws.clear();
        // The indexed call takes a number of indices, the other a number of primitives, so the
        // 70000 line vertices are passed as 35000 lines.
        if (c.indexed) call_guest_stdcall(gva::GfxDrawIndexedStreams, {c.type, c.vertices, kIndices});
        else call_guest_stdcall(gva::GfxDrawStreams, {c.type, 0, c.type == 2 ? c.vertices / 2 : c.vertices});
        rounds();
        ASSERT_GE(draws.size(), 2u) << "type " << c.type;
        uint32_t total = 0;
        for (const CapturedDraw& d : draws) {
            EXPECT_LE(d.indices, 65536u);
            EXPECT_EQ(d.primitive, c.type);
            if (c.type == 5) {
                EXPECT_EQ(d.indices % 3, 0u);
            }
            if (c.type == 2) {
                EXPECT_EQ(d.indices % 2, 0u);
            }
            if (c.type == 6) {
                // A strip alternates its winding from triangle to triangle. With two shared
                // vertices the second piece starts at the first piece's count minus 2, so an even
                // count keeps that start even and the triangles facing the same way.
                EXPECT_EQ(draws[0].indices % 2, 0u) << "strip pieces keep their winding";
            }
            total += d.indices;
        }
        // Vertices repeated at each cut are taken off again: a strip in two pieces gathers 70002
        // indices, and 70002 - 2 * 1 = 70000. A lost or doubled primitive would upset the sum.
        EXPECT_EQ(total - c.shared * (draws.size() - 1), c.vertices) << "type " << c.type;
        if (c.type == 7) {
            EXPECT_EQ(draws[1].first_index, 0u) << "a fan's piece starts at its centre";
        }
        if (!c.indexed) {
            // The last piece must reach vertex 69999, which shows that the pieces advance through
            // the stream and do not start over.
            EXPECT_EQ(draws.back().last_index, c.vertices - 1);
        }
    }
}

TEST_F(GfxDraw, PreTransformedQuadsFillTheirScreenRectangle) {
    // Here the draws really fill memory, so the test reads pixels back and captures nothing.
    raster_install();
    struct Case {
        const char* what;
        uint32_t fvf, stride;
        bool indexed;
    } cases[] = {{"quad of four 24-byte vertices", 0x0C4, 24, false},
                 {"fade quad with texture coordinates", 0x144, 28, false},
                 {"two indexed triangles", 0x0C4, 24, true}};
    const GuestVa back = contiguous_of(load32(device().back_surface + kHdrData));
    const uint32_t pitch = device().pitch;
    const float x0 = 40, y0 = 30, x1 = 100, y1 = 80;
    // The corners run round the rectangle, the order the quad needs. The indexed case cuts the
    // same four along the diagonal from corner 0 to corner 2.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const Case& c : cases) {
        // Each case starts from opaque black; otherwise the rectangle left by the case before
        // would satisfy the count by itself.
        ASSERT_EQ(call_guest_stdcall(gva::GfxClear, {0, 0, 0xF1, 0xFF000000u, f32_bits(1.0f), 0}), 0u);
        for (uint32_t v = 0; v < 4; ++v) {
            const GuestVa at = kVertices + v * c.stride;
            storef32(at + 0, corners[v][0]);
            storef32(at + 4, corners[v][1]);
            storef32(at + 8, 0.5f);
            storef32(at + 12, 1.0f);
            store32(at + 16, 0xFF20C040u);
            store32(at + 20, 0);
            if (c.stride == 28) store32(at + 24, 0);
        }
        call_guest_stdcall(gva::GfxSetVertexShader, {c.fvf});
        if (c.indexed) {
            const uint16_t list[6] = {0, 1, 2, 0, 2, 3};
            for (uint32_t i = 0; i < 6; ++i) store16(kIndices + 2 * i, list[i]);
            call_guest_stdcall(gva::GfxDrawIndexedVertices, {5, 6, kIndices, kVertices, c.stride});
        } else {
            call_guest_stdcall(gva::GfxDrawVertices, {8, 4, kVertices, c.stride});
        }
        rounds();
        uint32_t inside = 0, outside = 0;
        for (uint32_t y = 0; y < 240; ++y)
            for (uint32_t x = 0; x < 320; ++x) {
                // The right and bottom edges are exclusive: columns 40 to 99 and rows 30 to 79
                // make 60 * 50 = 3000 pixels. A crack along the triangles' shared diagonal would
                // lower the inside count, and a spill over an edge would raise the outside one.
                const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                const uint32_t p = load32(back + y * pitch + 4 * x);
                if (in) inside += p == 0xFF20C040u;
                else outside += p != 0xFF000000u;
            }
        EXPECT_EQ(inside, 60u * 50u) << c.what;
        EXPECT_EQ(outside, 0u) << c.what;
    }
}
