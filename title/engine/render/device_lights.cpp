// Device lights: the current world's lights turned into the graphics library's own lights
// before a render client draws a model or a world sector with hardware lighting. Directional
// lights take device lights in list order, the other global lights add up into the ambient
// render state, positioned lights near the object become point or spot lights, and the enable
// bits follow a count of lights this code has switched on.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/render/render_names.h"
#include "title/engine/world/world_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(FloatToIntTrunc, 0x076E70)  // (float) -> int, truncated

using namespace eng_render;

namespace guest {
namespace {
using pipe_steps::call_args;
constexpr uint8_t kKindDirectional = 1, kKindPoint = 128, kKindSpot = 129, kKindSoftSpot = 130;
constexpr uint32_t kDeviceLightPoint = 1, kDeviceLightSpot = 2;
// Rows of a node's world matrix: the at direction and the position.
constexpr uint32_t kMatrixAt = 32, kMatrixPos = 48;

void copy_words(GuestVa to, GuestVa from, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) store32(to + 4 * i, load32(from + 4 * i));
}

GuestVa world_matrix(Routine& rt, GuestVa light, GuestVa self) {
    return call_args(rt, gva::EngNodeGetWorldMatrix, self, load32(light + eng_world::kLightNode));
}

// Sets device light *index to the description and moves the index on.
void set_device_light(Routine& rt, GuestVa index, GuestVa desc, GuestVa self) {
    push32(desc);
    push32(load32(index));
    rt.call(gva::GfxSetLight, self);
    store32(index, load32(index) + 1);
}

// A scaled ambient channel clamped to 0..255 by its bits (negative to 0, above 255 and NaN
// with a clear sign to 255), then truncated.
uint32_t ambient_channel(Routine& rt, float sum, GuestVa self) {
    float v = static_cast<float>(sum * K(kLightingScale));
    const uint32_t bits = f32_bits(v);
    if (bits > 0x437F0000u) v = (bits & 0x80000000u) ? 0.0f : 255.0f;
    pushf32(v);
    rt.call(gva::FloatToIntTrunc, self);
    pop_args(4);
    return cpu.eax & 0xFF;
}

void enable_light(Routine& rt, uint32_t index, uint32_t on, GuestVa self) {
    push32(on);
    push32(index);
    rt.call(gva::GfxLightEnable, self);
}

void set_render_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    call_args(rt, gva::EngSetDeviceRenderStateLights, self, state, value);
}
}  // namespace
}  // namespace guest

// (&index, mask) -> 1 when any global light of the current world shares a bit with the mask.
GUEST_FUNCTION(EngSetGlobalLights, 0x191EF0) {
    constexpr GuestVa self = gva::EngSetGlobalLights;
    using namespace eng_world;
    const GuestVa index = stack_arg32(0);
    const uint8_t mask = static_cast<uint8_t>(stack_arg32(1));
    uint32_t found = 0;
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GuestVa head = load32(kCurrentWorld) + kWorldLights;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa light = link - kLightWorldLink;
        if ((load8(light + kLightFlags) & mask) == 0) continue;
        if (load8(light + kLightType) == kKindDirectional) {
            copy_words(kDirectionalDesc + kDescDiffuse, light + kLightRed, 4);
            copy_words(kDirectionalDesc + kDescDirection, world_matrix(*this, light, self) + kMatrixAt, 3);
            set_device_light(*this, index, kDirectionalDesc, self);
        } else {
            for (uint32_t c = 0; c < 4; ++c)
                sum[c] = static_cast<float>(sum[c] + loadf32(light + kLightRed + 4 * c));
        }
        found = 1;
    }
    const uint32_t r = ambient_channel(*this, sum[0], self), g = ambient_channel(*this, sum[1], self),
                   b = ambient_channel(*this, sum[2], self), a = ambient_channel(*this, sum[3], self);
    set_render_state(*this, kStateAmbient, a << 24 | r << 16 | g << 8 | b, self);
    cpu.eax = found;
    ret();
}

// (light, &index) -> 1 when the light became a point or spot device light, else 0.
GUEST_FUNCTION(EngSetLocalLight, 0x19242A) {
    constexpr GuestVa self = gva::EngSetLocalLight;
    using namespace eng_world;
    const GuestVa light = stack_arg32(0), index = stack_arg32(1);
    copy_words(kLocalDesc + kDescDiffuse, light + kLightRed, 4);
    const GuestVa m = world_matrix(*this, light, self);
    copy_words(kLocalDesc + kDescDirection, m + kMatrixAt, 3);
    copy_words(kLocalDesc + kDescPosition, m + kMatrixPos, 3);
    store32(kLocalDesc + kDescRange, load32(light + kLightRadius));
    storef32(kLocalDesc + kDescAttenuation, K(kOne));
    storef32(kLocalDesc + kDescAttenuation + 4, K(kZero));
    fld_f32(light + kLightRadius);
    fmul(loadf32(light + kLightRadius));
    fdivr(K(kAttenuationScale));
    fstp_f32(kLocalDesc + kDescAttenuation + 8);
    switch (load8(light + kLightType)) {
        case kKindPoint:
            store32(kLocalDesc + kDescType, kDeviceLightPoint);
            break;
        case kKindSpot:
        case kKindSoftSpot: {
            store32(kLocalDesc + kDescType, kDeviceLightSpot);
            call_args(*this, gva::EngLightGetConeAngle, self, light);
            fadd(st(0));  // 2a
            if (load8(light + kLightType) == kKindSpot) fst_f32(kLocalDesc + kDescInner);
            else storef32(kLocalDesc + kDescInner, K(kZero));
            fstp_f32(kLocalDesc + kDescOuter);
            break;
        }
        default:
            cpu.eax = 0;
            ret();
            return;
    }
    set_device_light(*this, index, kLocalDesc, self);
    cpu.eax = 1;
    ret();
}

// (count, on): with on, exactly device lights 0 .. count-1 enabled and lighting on; without,
// lighting off and the enable bits left alone.
GUEST_FUNCTION(EngEnableLights, 0x1925B4) {
    constexpr GuestVa self = gva::EngEnableLights;
    const int32_t count = static_cast<int32_t>(stack_arg32(0));
    if (stack_arg32(1) == 0) {
        set_render_state(*this, kStateLighting, 0, self);
        ret();
        return;
    }
    while (static_cast<int32_t>(load32(kEnabledLightCount)) < count) {
        enable_light(*this, load32(kEnabledLightCount), 1, self);
        store32(kEnabledLightCount, load32(kEnabledLightCount) + 1);
    }
    while (count < static_cast<int32_t>(load32(kEnabledLightCount))) {
        store32(kEnabledLightCount, load32(kEnabledLightCount) - 1);
        enable_light(*this, load32(kEnabledLightCount), 0, self);
    }
    set_render_state(*this, kStateLighting, 1, self);
    ret();
}
