// Pad script texts (ZUZAZE_PAD_SCRIPT, "@file" scripts and live lines).
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/devices/pad_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy gives the raw bytes the terminator c_str() needs; a zero byte inside the input ends
    // the text there.
    std::string text(reinterpret_cast<const char*>(data), size);
    PadScriptStep steps[kPadScriptMaxSteps];
    int n = pad_script_parse_into(text.c_str(), steps, 0, kPadScriptMaxSteps);
    // A count that exactly fills steps is accepted, and zero skips the pad check.
    if (n < 0 || n > kPadScriptMaxSteps) __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (steps[i].pad > 3) __builtin_trap();
    return 0;
}
