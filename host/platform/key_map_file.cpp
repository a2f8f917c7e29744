#include "host/platform/key_map_file.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "host/platform/ini.h"

namespace {

constexpr int kEscape = 27;
// The Windows keys, F1, F11 and Alt.
constexpr int kGameKeys[] = {91, 92, 112, 122, 18};

constexpr int kSlotCount = 2 * kKeyFileActionCount;

}  // namespace

bool key_is_reserved(int code) {
    if (code == kEscape) return true;
    for (int k : kGameKeys)
        if (code == k) return true;
    return false;
}

KeyFileKeys key_file_defaults() {
    KeyFileKeys k;
    for (int i = 0; i < kKeyFileActionCount; ++i) {
        k.key[i] = kKeyFileActions[i].key;
        k.alt[i] = kKeyFileActions[i].alt;
    }
    return k;
}

void key_file_read(const IniDocument& ini, KeyFileKeys* keys, std::vector<KeyMapFix>* fixes) {
    if (fixes) fixes->clear();
    // Slot n is action n / 2, its alternate when n is odd.
    uint8_t* code[kSlotCount];
    uint8_t fallback[kSlotCount];
    bool from_file[kSlotCount];
    for (int i = 0; i < kKeyFileActionCount; ++i) {
        const KeyFileAction& a = kKeyFileActions[i];
        for (int alt = 0; alt < 2; ++alt) {
            const int n = 2 * i + alt;
            const long v = ini.get_int("keys", alt ? std::string(a.name) + "_alt" : std::string(a.name), -1);
            code[n] = alt ? &keys->alt[i] : &keys->key[i];
            fallback[n] = alt ? a.alt : a.key;
            from_file[n] = v >= 0 && v <= 255;
            *code[n] = from_file[n] ? static_cast<uint8_t>(v) : fallback[n];
        }
    }
    // The key each slot ends with, as a pressed key would leave it: the file's keys are placed
    // first, then the defaults of the slots it leaves out; a slot whose key is reserved or held
    // already loses it.
    int holder[256];
    std::fill(std::begin(holder), std::end(holder), -1);
    int losers[kSlotCount];
    int held_by[kSlotCount];
    int lost = 0;
    for (bool file_pass : {true, false}) {
        for (int n = 0; n < kSlotCount; ++n) {
            const uint8_t c = *code[n];
            if (from_file[n] != file_pass || c == 0) continue;
            if (key_is_reserved(c) || holder[c] >= 0) {
                held_by[lost] = key_is_reserved(c) ? -1 : holder[c] / 2;
                losers[lost++] = n;
                continue;
            }
            holder[c] = n;
        }
    }
    // A losing slot takes its default where no slot holds it, in the order the slots lost.
    KeyMapFix noted[kSlotCount];
    for (int f = 0; f < lost; ++f) {
        const int n = losers[f];
        const uint8_t d = fallback[n];
        const bool free = d != 0 && holder[d] < 0 && !key_is_reserved(d);
        if (free) holder[d] = n;
        noted[f] = {n / 2, n % 2 == 1, from_file[n], *code[n], held_by[f], free ? d : 0};
        *code[n] = free ? d : 0;
    }
    if (!fixes) return;
    fixes->assign(noted, noted + lost);
    std::sort(fixes->begin(), fixes->end(), [](const KeyMapFix& a, const KeyMapFix& b) {
        return a.action != b.action ? a.action < b.action : a.alternate < b.alternate;
    });
}
