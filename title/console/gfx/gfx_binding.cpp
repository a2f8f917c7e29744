// Texture-stage binding from a resource header.
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

// The stage's control word (enabled while a texture is bound) goes with the stage's group at the
// next draw, so that one writer keeps it.
void bind_texture(PbWriter& w, uint32_t stage, GuestVa header) {
    const uint32_t base = 0x1B00 + 64 * (stage & 3);
    if (!header) return;
    const uint32_t format_word = load32(header + kHdrFormat);
    w.method(base + 0x00, 2);
    w.word(load32(header + kHdrData));
    w.word(format_word);
    if (format_info((format_word >> 8) & 0xFF).layout == Layout::Linear) {
        const uint32_t size = load32(header + kHdrSize);
        const uint32_t width = (size & 0xFFF) + 1, height = ((size >> 12) & 0xFFF) + 1, pitch = ((size >> 24) + 1) * 64;
        w.one(base + 0x10, pitch << 16);
        w.one(base + 0x1C, width << 16 | height);
    }
    resource_mark_used(header);
}

}  // namespace guest::gfx
