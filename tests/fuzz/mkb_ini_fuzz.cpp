// mkb.ini lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/devices/mkb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    MkbSettings s;
    mkb_settings_line(&s, line.c_str());
    if (!(s.sens > 0 && s.sens < 100) || !(s.dz >= 0 && s.dz < 0.9) || !(s.acc > 0 && s.acc < 10) || s.full < 1 ||
        s.full > 999)
        __builtin_trap();
    int x = 0, y = 0;
    mkb_stick_curve(s, 1e9, -1e9, &x, &y);
    return 0;
}
