/*
 * Names a key code, checking its range before the narrowing to uint8_t, which would turn 257 into
 * 1.
 */
#include "config/key_names.h"

#include "host/platform/vk_keys.h"

std::string key_display_name(int code) {
    if (code == 0) return "(none)";
    if (code > 0 && code <= 255 && vk_has_name(static_cast<uint8_t>(code)))
        return vk_display_name(static_cast<uint8_t>(code));
    return "Key " + std::to_string(code);
}
