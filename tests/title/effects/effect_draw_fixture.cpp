/*
 * Builds a small guest-memory scene for the drawing-pass tests and records what the pass asks of
 * the engine. Setup writes the view, constants and tables, then installs fakes that append to the
 * shared state and draw logs. Tests next make groups and fill them with particles, and either run
 * the pass or seed a buffer and call a builder directly. The stream operators make failed
 * comparisons readable.
 */
#include "tests/title/effects/effect_draw_fixture.h"

#include "tests/support/guest_window.h"
#include "title/engine/core/globals/eng_globals.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)

using namespace effects;
using namespace effects_test;
using namespace draw_test;

std::ostream& draw_test::operator<<(std::ostream& out, const Vertex& v) {
    // Hex is switched back off after the colour because the setting sticks to the stream.
    return out << "{" << v.x << ", " << v.y << ", " << v.z << ", " << v.rhw << ", 0x" << std::hex << v.colour
               << std::dec << ", " << v.u << ", " << v.v << "}";
}
std::ostream& draw_test::operator<<(std::ostream& out, const StateCall& s) {
    return out << (s.set ? "set " : "get ") << s.state << " = " << s.value;
}

void EffectDrawTest::SetUp() {
    EffectsTest::SetUp();
    heap = std::make_unique<TestHeap>();
    // This one clear spans the view, frame, surface and texture rectangle, so it has to precede
    // the stores into them.
    test_guest_clear(kView, 0x800);
    store32(0x3F3120, kView);  // EngGlobals +0, the current view
    store32(kView + 4, kFrame);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) guest_store<float>(kView + 32 + 16 * r + 4 * c, r == c ? 1.0f : 0.0f);
    store32(kView + 96, kSurface);
    guest_store<float>(kView + 112, 1.0f);
    guest_store<float>(kView + 116, 1.0f);
    guest_store<float>(kView + 128, kNear);
    guest_store<float>(kView + 132, kFar);
    guest_store<float>(kView + 140, kDepthScale);
    guest_store<float>(kView + 144, kDepthShift);
    guest_store<float>(kFrame + kFrameAt + 8, 1.0f);  // looking down +z from the origin
    store32(kSurface + kSurfaceWidth, static_cast<uint32_t>(kWidth));
    guest_store<float>(kScreenWidthK, 0.03f);
    guest_store<float>(kScreenHeightK, 0.04f);
    guest_store<float>(kCornerK, 0.75f);
    // Distinct values per table show which entry was read: blend 2 gives 0x102 and 0x202.
    for (uint32_t b = 0; b < 5; ++b) {
        store32(kBlend10 + 4 * b, 0x100 + b);
        store32(kBlend11 + 4 * b, 0x200 + b);
    }
    for (uint32_t k = 0; k < 4; ++k) store32(kFamilyTable + 4 * k, kFamilies[k]);
    store32(0x1FE528, 0x81);
    guest_store<float>(kTexRect + kTexLeft, 0.125f);
    guest_store<float>(kTexRect + kTexRight, 0.875f);
    guest_store<float>(kTexRect + kTexTop, 0.25f);
    guest_store<float>(kTexRect + kTexBottom, 0.75f);
    // At entry esp points at the return address, so arguments start at esp + 4. The second is
    // where the answer goes: state 20 stores 120 there.
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngGetRenderState, [this] {
        const uint32_t state = load32(cpu.esp + 4);
        states.push_back({false, state, 100 + state});
        store32(load32(cpu.esp + 8), 100 + state);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngSetRenderState, [this] {
        states.push_back({true, load32(cpu.esp + 4), load32(cpu.esp + 8)});
        answer_eax(1);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngDraw2DPrimitive, [this] {
        const uint32_t count = load32(cpu.esp + 12);
        // The vertices are copied during the call because the pass frees its work buffer after
        // drawing.
        draws.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), vertices_at(load32(cpu.esp + 8), count)});
        answer_eax(1);
        ret();
    }));
}

GuestVa EffectDrawTest::draw_group(uint32_t draw_kind, uint32_t flags, uint32_t blend, uint32_t texture) {
    const GuestVa g = new_group(flags, texture);
    // The kind keeps all 32 bits, so 0xFFFFFFFF reaches the pass intact, while the blend is cut to
    // a byte.
    store32(g + kGroupDrawKind, draw_kind);
    store8(g + kGroupBlend, static_cast<uint8_t>(blend));
    return g;
}

GuestVa EffectDrawTest::add_particle(GuestVa group, const Vec3& pos, float size, int16_t angle, const Vec3& vel,
                                     std::array<uint8_t, 4> rgba) {
    take(group, 1);
    // The newly taken particle heads the chain, so particles are later visited newest first.
    const GuestVa c = load32(group + kGroupFirst);
    put_vec(c + kChildPos, pos);
    put_vec(c + kChildVel, vel);
    guest_store<float>(c + kChildSize, size);
    store16(c + kChildAngle, static_cast<uint16_t>(angle));
    for (uint32_t i = 0; i < 4; ++i) store8(c + kChildColour + i, rgba[i]);
    store32(c + kChildFrame, kTexRect);
    return c;
}

// Uses one fixed block, so a second call overwrites the first result. Each particle gets n vertex
// slots with its position in the first 12 bytes only; with n = 6 the runs start 168 bytes apart.
GuestVa EffectDrawTest::seeded_buffer(GuestVa group, uint32_t n) {
    const GuestVa buffer = 0x00700000;
    test_guest_clear(buffer, 0x40000);
    GuestVa run = buffer;
    for (GuestVa c = load32(group + kGroupFirst); c != 0; c = load32(c + kChildNext)) {
        for (uint32_t i = 0; i < 12; i += 4) store32(run + i, load32(c + i));
        run += kVertexBytes * n;
    }
    return buffer;
}

void EffectDrawTest::begin_quietly() {
    call_guest_v(gva::BeginEffectDraw, {});
    // Only the log is emptied; the saved states and caches in guest memory stay as the pass left
    // them.
    states.clear();
}

std::vector<Vertex> EffectDrawTest::vertices_at(GuestVa buffer, uint32_t count) {
    std::vector<Vertex> out(count);
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa v = buffer + kVertexBytes * i;
        out[i] = {guest_load<float>(v), guest_load<float>(v + 4), guest_load<float>(v + 8), guest_load<float>(v + 12),
                  load32(v + 16), guest_load<float>(v + 20), guest_load<float>(v + 24)};
    }
    return out;
}
