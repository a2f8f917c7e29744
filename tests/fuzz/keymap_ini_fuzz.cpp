// keymap.ini texts through the INI module and the key map, and back out through a write.
// Whatever the text, the keys taken hold no key the game keeps and no key twice, and written
// back as the settings application saves them they read again as they are, with nothing fixed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/devices/keymap.h"
#include "host/platform/ini.h"
#include "host/platform/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The game reads the file once a run; here every input would log the keys it takes back.
    static const bool quiet = (log_set_level(LogChannel::usb, kLogError), true);
    (void)quiet;
    IniDocument ini;
    ini.parse(std::string(reinterpret_cast<const char*>(data), size));
    KeyMapKeys keys = keymap_defaults();
    keymap_read_ini(ini, &keys);
    bool seen[256] = {};
    for (int i = 0; i < kKeyMapRows; ++i) {
        for (uint8_t code : {keys.key[i], keys.alt[i]}) {
            if (code == 0) continue;
            if (key_is_reserved(code) || seen[code]) __builtin_trap();
            seen[code] = true;
        }
    }
    KeySlotTable slots;
    keymap_build_slots(keys, &slots);
    uint8_t all[256];
    for (uint8_t& k : all) k = 1;
    PadState st;
    key_map_eval(slots, all, &st);

    for (int i = 0; i < kKeyMapRows; ++i) {
        ini.set("keys", kKeyFileActions[i].name, std::to_string(keys.key[i]));
        ini.set("keys", std::string(kKeyFileActions[i].name) + "_alt", std::to_string(keys.alt[i]));
    }
    IniDocument again;
    again.parse(ini.text());
    KeyFileKeys back;
    std::vector<KeyMapFix> fixes;
    key_file_read(again, &back, &fixes);
    if (!fixes.empty()) __builtin_trap();
    for (int i = 0; i < kKeyMapRows; ++i)
        if (back.key[i] != keys.key[i] || back.alt[i] != keys.alt[i]) __builtin_trap();
    return 0;
}
