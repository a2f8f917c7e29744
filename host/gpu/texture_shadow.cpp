/*
 * Mirrors the last word written to each of 64 registers from 0x1B00 on, with a flag that tells a
 * written 0 from no write, and works out stage 0's validity again from nv2a_state() at each
 * accepted write; reset clears the mirror but leaves that validity alone.
 */
#include "host/gpu/texture_shadow.h"

#include <atomic>

#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_state.h"

namespace {
struct TextureShadow {
    std::atomic<uint32_t> value[64];
    std::atomic<uint8_t> written[64];
};
TextureShadow g_shadow;
}  // namespace

void texture_method_shadow(uint32_t method, uint32_t value) {
    if (method < 0x1B00 || method > 0x1BFC) return;
    const uint32_t i = (method - 0x1B00) / 4;
    g_shadow.value[i].store(value, std::memory_order_relaxed);
    g_shadow.written[i].store(1, std::memory_order_relaxed);
    TextureStageState& t = nv2a_state().tex[0];
    // A format that is neither swizzled nor one of these three needs a non-zero pitch.
    const bool fmt_ok = nv2a_format_is_swizzled(t.format) || (t.format == 0x0C || t.format == 0x0E || t.format == 0x0F) || t.pitch != 0;
    t.valid = (t.address && t.width && t.height && fmt_ok) ? 1 : 0;
}

int texture_shadow_word(uint32_t index, uint32_t* value) {
    if (index >= 64 || !g_shadow.written[index].load(std::memory_order_relaxed)) return 0;
    *value = g_shadow.value[index].load(std::memory_order_relaxed);
    return 1;
}

void texture_shadow_reset() {
    for (int i = 0; i < 64; ++i) {
        g_shadow.value[i].store(0, std::memory_order_relaxed);
        g_shadow.written[i].store(0, std::memory_order_relaxed);
    }
}
