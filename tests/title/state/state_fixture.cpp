/*
 * Puts guest memory, the CPU and the title heap's two entry points into a known state before each
 * test, and builds the records that tests pass to guest code. Space comes from two cursors that
 * only move forward: next_record_ for whatever take() hands out, next_block_ for the faked
 * allocator. Each record builder gets its bytes from take() and fills in only some fields, so the
 * rest rely on the clears in SetUp(). ScriptedPads stands apart and answers from its pad array as
 * it is at the moment of the query.
 */
#include "tests/title/state/state_fixture.h"

#include "tests/support/guest_window.h"
#include "title/input/input_names.h"
#include "title/engine/core/vector/eng_float.h"

using namespace state_test;

namespace {
constexpr uint32_t kModelBytes = 112, kGeometryBytes = 108, kMaterialBytes = 28, kSurfaceBytes = 32, kViewBytes = 392;
// geometry_of() in the header reads this same offset as a literal 24, so the two must change
// together.
constexpr uint32_t kModelGeometry = 24;
constexpr uint32_t kGeoFormat = 8, kGeoVertexCount = 20, kGeoMaterials = 32, kGeoMaterialCount = 36,
                   kGeoColours = 48, kGeoTexCoords = 52;
constexpr uint32_t kMatColour = 4;
constexpr uint32_t kSurfaceWidth = 12, kSurfaceHeight = 16;
constexpr uint32_t kViewMatrix = 32, kViewFrameBuffer = 96;
constexpr uint32_t kPadTypes[3] = {9, 10, 11};

bool has_buttons(uint32_t type) {
    for (const uint32_t t : kPadTypes)
        if (t == type) return true;
    return false;
}
}  // namespace

ScriptedPads::ScriptedPads()
    : buttons_(gva::PadGetButtonMask,
               [this] {
                   // Only the low byte of the argument word is the pad index: 0x101 reads pad 1.
                   const uint32_t p = stack_arg32(0) & 0xFF;
                   button_queries.push_back(p);
                   answer_eax(p < 4 && has_buttons(pad[p].type) ? pad[p].down & 0xFFFF : 0);
                   ret();
               }),
      states_(gva::PadGetStateMask, [this] {
          const uint32_t p = stack_arg32(0) & 0xFF;
          state_queries.push_back(p);
          states_asked.push_back(stack_arg32(1));
          // The query is recorded before this decision, so a bad index or another state still
          // shows in the vectors. The p < 4 test must stay first, because it guards pad[p].
          answer_eax(p < 4 && has_buttons(pad[p].type) && stack_arg32(1) == 2 ? pad[p].in_state_2 & 0xFFFF : 0);
          ret();
      }) {}

void StateTest::SetUp() {
    // Also lays out the guest window, so it comes before the clears and stores that use that
    // memory.
    math_fixture_write_constants();
    guest_cpu_reset();
    test_guest_clear(kStackTop - 0x10000, 0x10000);
    test_guest_clear(kRecords, kRecordsEnd - kRecords);
    test_guest_clear(kHeapStart, kHeapEnd - kHeapStart);
    // The family's own globals (pad latch, text affixes, scroll slots, the title world) start
    // zero in every test, as they do in the title's image, whatever an earlier test left there.
    test_guest_clear(kFamilyGlobals, kFamilyGlobalsEnd - kFamilyGlobals);
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = kPcDouble;

    log.fake(gva::TitleAlloc, [this](const CallLog::Call& c) -> uint32_t {
        const uint32_t size = c.arg[1];
        sizes_.push_back(size);
        // Counts down to the refusal: with refuse_ at 2 the next request passes (2 to 1) and the
        // one after returns 0 (1 to 0). At 0 nothing is refused, and a refused size has already
        // been recorded.
        if (refuse_ != 0 && --refuse_ == 0) return 0;
        const GuestVa block = next_block_;
        // The sum is made in 64 bits so that a huge size cannot wrap round and pass the check.
        EXPECT_LE(uint64_t{block} + size, kHeapEnd) << "the test heap is too small";
        // Rounds up to 16: a 9-byte block at 0x600000 puts the next at 0x600010. Released blocks
        // are not handed out again.
        next_block_ = (block + size + 15) & ~15u;
        live_[block] = size;
        return block;
    });
    log.fake(gva::TitleFree, [this](const CallLog::Call& c) -> uint32_t {
        // erase() returns 0 for address 0, a foreign address or a second release, and each of
        // these fails the test.
        EXPECT_EQ(live_.erase(c.arg[0]), 1u) << "a block the title heap did not hand out: " << c.arg[0];
        return 0;
    });
}

void StateTest::TearDown() { EXPECT_EQ(cpu.x87_top, 0u) << "the x87 stack is not where the test began"; }

// Does not clear the bytes itself; they are zero because SetUp() cleared the area and the cursor
// never goes back.
GuestVa StateTest::take(uint32_t bytes) {
    const GuestVa va = next_record_;
    next_record_ = (va + bytes + 15) & ~15u;
    EXPECT_LE(next_record_, kRecordsEnd) << "the records area is too small";
    return va;
}

GuestVa StateTest::text(const std::string& s) {
    const GuestVa va = take(static_cast<uint32_t>(s.size()) + 1);
    put_text(va, s);
    return va;
}

GuestVa StateTest::floats(std::initializer_list<float> v) {
    const GuestVa va = take(4 * static_cast<uint32_t>(v.size()));
    put_floats(va, v);
    return va;
}

GuestVa StateTest::material(std::array<uint8_t, 4> rgba) {
    const GuestVa m = take(kMaterialBytes);
    for (uint32_t i = 0; i < 4; ++i) store8(m + kMatColour + i, rgba[i]);
    return m;
}

GuestVa StateTest::geometry(const std::vector<Vertex>& vertices, const std::vector<GuestVa>& materials,
                            uint32_t format) {
    const uint32_t n = static_cast<uint32_t>(vertices.size()), m = static_cast<uint32_t>(materials.size());
    // The spare 4 bytes give each array an address of its own even when it is empty; with n at 0,
    // colours and uv would otherwise coincide.
    const GuestVa g = take(kGeometryBytes), colours = take(4 * n + 4), uv = take(8 * n + 4), list = take(4 * m + 4);
    store32(g + kGeoFormat, format);
    store32(g + kGeoVertexCount, n);
    store32(g + kGeoMaterials, list);
    store32(g + kGeoMaterialCount, m);
    store32(g + kGeoColours, colours);
    store32(g + kGeoTexCoords, uv);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < 4; ++c) store8(colours + 4 * i + c, vertices[i].rgba[c]);
        put_floats(uv + 8 * i, {vertices[i].u, vertices[i].v});
    }
    for (uint32_t i = 0; i < m; ++i) store32(list + 4 * i, materials[i]);
    return g;
}

GuestVa StateTest::model(GuestVa geometry) {
    const GuestVa model = take(kModelBytes);
    store32(model + kModelGeometry, geometry);
    return model;
}

GuestVa StateTest::surface(int32_t width, int32_t height) {
    const GuestVa s = take(kSurfaceBytes);
    store32(s + kSurfaceWidth, static_cast<uint32_t>(width));
    store32(s + kSurfaceHeight, static_cast<uint32_t>(height));
    return s;
}

GuestVa StateTest::view(const Mat4& matrix, GuestVa surface) {
    const GuestVa v = take(kViewBytes);
    // The sixteen floats fill bytes 32 to 95, right up to the frame-buffer field at 96.
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(v + kViewMatrix + 4 * i, matrix[i]);
    store32(v + kViewFrameBuffer, surface);
    return v;
}

Vertex StateTest::vertex(GuestVa geometry, uint32_t i) {
    Vertex v;
    // The array addresses are loaded from the record each time, so an array that guest code has
    // swapped is followed.
    for (uint32_t c = 0; c < 4; ++c) v.rgba[c] = load8(load32(geometry + kGeoColours) + 4 * i + c);
    v.u = f(load32(geometry + kGeoTexCoords) + 8 * i);
    v.v = f(load32(geometry + kGeoTexCoords) + 8 * i + 4);
    return v;
}

void StateTest::fake_transform() {
    log.fake(gva::EngTransformPoints, [](const CallLog::Call& c) -> uint32_t {
        const GuestVa out = c.arg[0], in = c.arg[1], matrix = c.arg[3];
        std::vector<float> result;
        for (uint32_t p = 0; p < c.arg[2]; ++p) {
            const float x = f(in + 12 * p), y = f(in + 12 * p + 4), z = f(in + 12 * p + 8);
            // Matrix rows are 16 bytes apart and the fourth column is not used. With an identity
            // whose last row starts 10, 0, 0, the point (1, 2, 3) becomes (11, 2, 3). The
            // parentheses fix the order of the additions, which can affect float rounding.
            for (uint32_t k = 0; k < 3; ++k)
                result.push_back(((x * f(matrix + 4 * k) + y * f(matrix + 16 + 4 * k)) + z * f(matrix + 32 + 4 * k)) +
                                 f(matrix + 48 + 4 * k));
        }
        for (size_t i = 0; i < result.size(); ++i) guest_store<float>(out + 4 * static_cast<uint32_t>(i), result[i]);
        return out;
    });
}
