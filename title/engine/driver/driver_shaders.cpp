// The vertex format (or vertex shader) and pixel shader of the following draws, with the state
// cache's skip rule.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"

namespace guest {
namespace {
using namespace driver_steps;

// A value with none of these bits is a vertex format code, any other a shader handle.
constexpr uint32_t kShaderHandleBits = 0xFFFF1020;
constexpr uint32_t kPreTransformed = 0x004;

bool pre_transformed(uint32_t value) { return (value & kShaderHandleBits) == 0 && (value & kPreTransformed) != 0; }
}  // namespace
}  // namespace guest

// (format code or shader handle)
GUEST_FUNCTION(EngDriverSetVertexShader, 0x1AC6E1) {
    const uint32_t value = stack_arg32(0), old = load32(kVertexShader);
    if (value == old) return ret();
    // Leaving pre-transformed vertices: the library must set up its transform again.
    if (pre_transformed(old) && !pre_transformed(value))
        store32(gfx::kGfxDirtyFlags, load32(gfx::kGfxDirtyFlags) | gfx::kDirtyTransform);
    store32(kVertexShader, value);
    call_stdcall(*this, gva::GfxSetVertexShader, gva::EngDriverSetVertexShader, {value});
    ret();
}

GUEST_FUNCTION(EngDriverGetVertexShader, 0x1AC746) {
    cpu.eax = load32(kVertexShader);
    ret();
}

// (pixel shader handle or 0)
GUEST_FUNCTION(EngDriverSetPixelShader, 0x1AC750) {
    const uint32_t handle = stack_arg32(0);
    if (handle != load32(kPixelShader)) {
        store32(kPixelShader, handle);
        call_stdcall(*this, gva::GfxSetPixelShader, gva::EngDriverSetPixelShader, {handle});
    }
    ret();
}

GUEST_FUNCTION(EngDriverGetPixelShader, 0x1AC771) {
    cpu.eax = load32(kPixelShader);
    ret();
}
