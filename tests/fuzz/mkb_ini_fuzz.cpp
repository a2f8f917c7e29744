// mkb.ini texts, split into lines as the file's reader splits them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/devices/mkb.h"
#include "host/platform/log.h"

// Reads arbitrary text into the settings, traps if one leaves its range, then runs the stick curve
// on huge opposite movements.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (log_set_level(LogChannel::usb, kLogError), true);
    (void)quiet;
    MkbSettings s;
    mkb_settings_text(&s, std::string_view(reinterpret_cast<const char*>(data), size), "mkb.ini");
    // Written as negated ranges so that a NaN, which fails every comparison, traps too.
    if (!(s.sens > 0 && s.sens < 100) || !(s.dz >= 0 && s.dz < 0.9) || !(s.acc > 0 && s.acc < 10) || s.full < 1 ||
        s.full > 999)
        __builtin_trap();
    int x = 0, y = 0;
    mkb_stick_curve(s, 1e9, -1e9, &x, &y);
    return 0;
}
