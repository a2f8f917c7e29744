/*
 * Builds the guest-side world, lights and nodes that the render tests work on, and replaces the
 * graphics calls with fakes that write down what they receive. SetUp installs the fakes for the
 * life of the fixture; the calls land in order in one list of text lines, and device lights are
 * also kept field by field. Lights made here are joined to the world through a circular doubly
 * linked list, which has to be emptied before the first one is added.
 */
#include "tests/title/engine/render/render_fixture.h"

#include <cmath>

#include "title/effects/effects_names.h"  // FloatToIntTrunc

using namespace render_test;
using namespace eng_world;

namespace {
// Formats a call as the tests spell it, with decimal arguments: rs with 93 and 1 gives "rs(93,
// 1)".
std::string line(const char* name, std::initializer_list<uint32_t> args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (uint32_t a : args) s += (first ? "" : ", ") + std::to_string(a), first = false;
    return s + ")";
}
void words_to(float* out, GuestVa va, unsigned n) {
    for (unsigned i = 0; i < n; ++i) out[i] = loadf32(va + 4 * i);
}
}  // namespace

void RenderTest::SetUp() {
    EngineTest::SetUp();
    store32(eng_render::kCurrentWorld, kWorld);
    clear_globals();
    storef32(eng_render::kLightingScale, 255.0f);
    storef32(eng_render::kAttenuationScale, 3.0f);
    storef32(eng_render::kOne, 1.0f);
    storef32(eng_render::kZero, 0.0f);
    // A node's world matrix lies inside the node at +80, the place make_light writes its rows to.
    fakes_.emplace_back(gva::EngNodeGetWorldMatrix, [] { answer_eax(stack_arg32(0) + 80), ret(); });
    // Values outside the int32 range, infinities and NaN answer 0x80000000, the x86 result for an
    // invalid conversion; casting them in C++ would be undefined.
    fakes_.emplace_back(gva::FloatToIntTrunc, [] {
        const float f = stack_argf32(0);
        answer_eax(std::isfinite(f) && std::fabs(f) < 2147483648.0f ? static_cast<uint32_t>(static_cast<int32_t>(f))
                                                                 : 0x80000000u);
        ret();
    });
    // A float result is returned on the x87 stack, hence fld and not eax.
    fakes_.emplace_back(gva::EngLightGetConeAngle, [] { fld(kConeAngle), ret(); });
    // The description is copied out during the call, because the caller may reuse its memory for
    // the next light. These graphics fakes pop their two arguments with ret(8); the engine's own
    // routines are cdecl and use a plain ret().
    fakes_.emplace_back(gva::GfxSetLight, [this] {
        const GuestVa d = stack_arg32(1);
        DeviceLight l{};
        l.index = stack_arg32(0), l.type = load32(d);
        words_to(l.diffuse, d + 4, 4), words_to(l.position, d + 52, 3), words_to(l.direction, d + 64, 3);
        l.range = loadf32(d + 76), words_to(l.attenuation, d + 84, 3);
        l.inner = loadf32(d + 96), l.outer = loadf32(d + 100);
        device_lights.push_back(l);
        calls.push_back(line("light", {stack_arg32(0)}));
        answer_eax(0), ret(8);
    });
    fakes_.emplace_back(gva::GfxLightEnable, [this] {
        calls.push_back(line("enable", {stack_arg32(0), stack_arg32(1)}));
        answer_eax(0), ret(8);
    });
    fakes_.emplace_back(gva::EngSetDeviceStageState, [this] {
        calls.push_back(line("ss", {stack_arg32(0), stack_arg32(1), stack_arg32(2)}));
        ret();
    });
    fakes_.emplace_back(gva::GfxSetTexture, [this] { calls.push_back(line("tex", {stack_arg32(0), stack_arg32(1)})), ret(8); });
    fakes_.emplace_back(gva::GfxSetPalette, [this] { calls.push_back(line("pal", {stack_arg32(0), stack_arg32(1)})), ret(8); });
    // Two copies of the same routine exist at different addresses; both log as "rs", so tests need
    // not know which one was called.
    for (GuestVa copy : {gva::EngSetDeviceRenderState, gva::EngSetDeviceRenderStateLights})
        fakes_.emplace_back(copy, [this] { calls.push_back(line("rs", {stack_arg32(0), stack_arg32(1)})), ret(); });
}

GuestVa RenderTest::make_light(unsigned n, uint8_t kind, uint8_t mask, const float colour[4], float radius) {
    const GuestVa light = kLights + 0x100 * n, node = kNodes + 0x100 * n;
    // Light and node are cleared first, so a number can be used again without leftovers, list
    // links included.
    for (uint32_t i = 0; i < 0x100; i += 4) store32(light + i, 0), store32(node + i, 0);
    store8(light + kLightType, kind);
    store8(light + kLightFlags, mask);
    store32(light + kLightNode, node);
    storef32(light + kLightRadius, radius);
    for (uint32_t c = 0; c < 4; ++c) storef32(light + kLightRed + 4 * c, colour[c]);
    const float at[3] = {float(n), n + 0.5f, -1.0f}, pos[3] = {10.0f * n, 1.0f, 2.0f};
    // The at row is at +32 of the matrix and the position at +48. As both depend on n, a test can
    // tell from a device light which one it came from.
    for (uint32_t i = 0; i < 3; ++i) storef32(node + 80 + 32 + 4 * i, at[i]), storef32(node + 80 + 48 + 4 * i, pos[i]);
    return light;
}

// Appends at the tail: the link's first word is the next link and its second the previous. In an
// empty list the last link is the head itself, so the store through last sets the head's next
// pointer and needs no special case.
void RenderTest::add_global(GuestVa light) {
    const GuestVa head = kWorld + eng_render::kWorldLights, link = light + kLightWorldLink;
    const GuestVa last = load32(head + 4);
    store32(link, head);
    store32(link + 4, last);
    store32(last, link);
    store32(head + 4, link);
}

void RenderTest::clear_globals() {
    // An empty circular list is a head whose two words point to itself; add_global relies on that.
    store32(kWorld + eng_render::kWorldLights, kWorld + eng_render::kWorldLights);
    store32(kWorld + eng_render::kWorldLights + 4, kWorld + eng_render::kWorldLights);
    store32(eng_render::kEnabledLightCount, 0);  // no device light on yet
}
