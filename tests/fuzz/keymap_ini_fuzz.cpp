// keymap.ini texts through the INI module and the key map, and back out through a write.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/devices/keymap.h"
#include "host/platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IniDocument ini;
    ini.parse(std::string(reinterpret_cast<const char*>(data), size));
    KeyMapKeys keys = keymap_defaults();
    keymap_read_ini(ini, &keys);
    KeySlotTable slots;
    keymap_build_slots(keys, &slots);
    uint8_t all[256];
    for (uint8_t& k : all) k = 1;
    PadState st;
    key_map_eval(slots, all, &st);
    ini.set("keys", "a", "90");
    IniDocument again;
    again.parse(ini.text());
    if (again.get_int("keys", "a", -1) != 90) __builtin_trap();
    return 0;
}
