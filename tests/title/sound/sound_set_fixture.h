#pragma once
// Fixture of the sound-set tests: a writer of sound-set files of versions 0 to 5, the title
// constants the set code reads, a heap that can fail its n-th block, and fakes of the set's
// neighbours (attach, detach, templates, memory status).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/sound/sound_fixture.h"

struct SetStep {
    uint32_t kind = 1;
    std::string name, arg;
    uint32_t flags = 0, restart = 0, count = 0;
    int32_t pan = 0, ratio = 0;
    uint32_t param = 0;
    int32_t delay = 0;
    uint32_t start = 0;
    int32_t duration = 0, level = 0;
    uint32_t flags2 = 0;
};
struct SetSound {
    uint32_t flags = 0;
    std::string name, name2;
    std::vector<SetStep> steps;
};
struct SetValue {
    uint32_t first, second;
    std::string name;
};
struct SetFile {
    uint32_t version = 5;
    std::vector<std::pair<std::string, uint32_t>> waves;
    std::vector<SetSound> sounds;
    std::vector<uint32_t> ids;
    std::vector<SetValue> values;
};

// The file's bytes as the title's tools write them for its version.
std::vector<uint8_t> write_set(const SetFile& f);
// A small set that uses every item: two waves, three sounds (one without steps), ids, values.
SetFile sample_set(uint32_t version);

inline constexpr float kScale = 256.0f;  // the fixed-point divisor placed at 0x23124C
inline constexpr GuestVa kBank = 0x00500000, kImage = 0x00600000;

class SoundSetTest : public SoundTest {
protected:
    void SetUp() override;
    // Blocks of the sound heap, the n-th (from 1) refused when fail_at is n.
    unsigned allocations = 0, fail_at = 0;
    unsigned attaches = 0, detaches = 0, template_destroys = 0;
    std::vector<std::vector<uint32_t>> template_creates;
    GuestVa next_template = 0x00700000;
    // The image placed at kImage and parsed by SndSetCreate.
    GuestVa create(const std::vector<uint8_t>& image);
};
