#pragma once
// Fixture of the effect module's tests: the image fixture (real memory streams and images), the
// module's statics with its three extension offsets as after the attach, a real record freelist
// as after the first open, and small records the tests build: materials (texture at +0, the
// record word at kMaterialExt), models and sectors (flag words at kModelExt and kSectorExt) and
// textures on surfaces of a given size.
//
// Fakes for the whole test:
// - EngTextureDestroy drops one reference (+80) and logs "destroy <name>";
// - EngTexDictGetCurrent answers `dictionary`; EngTexDictAddTexture logs "dict <name>";
// - the texture chunk: its size is 4; the writer writes a type-6 chunk header and the texture's
//   address; the reader reads that address back and answers the texture with a reference for
//   the caller, or 0 for a texture in `missing` (not found by name).
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/fx/fx_effect_names.h"

namespace fx_effect_test {
// Extension offsets the fixture gives the three objects.
inline constexpr uint32_t kMaterialOffset = 0x40, kModelOffset = 0x70, kSectorOffset = 0x90;
// Where the fixture's records go.
inline constexpr GuestVa kRecords = 0x00600000;
inline constexpr GuestVa kDictionary = 0x0061F000;
}  // namespace fx_effect_test

class FxEffectTest : public ImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fake for the fixture's lifetime; `answer` returns from a cdecl fake with eax = v.
    void on(GuestVa va, std::function<void()> fake);
    static void answer(uint32_t v);

    // Records of the tests: zeroed, 0x100 bytes apart.
    GuestVa new_record();
    GuestVa material(GuestVa texture = 0);
    // A texture with one reference on a surface of width x height, named.
    GuestVa texture(const std::string& name, uint32_t width = 64, uint32_t height = 64);
    static uint32_t refs(GuestVa texture) { return load32(texture + eng_effect::kTexRefCount); }
    static std::string name_of(GuestVa texture);
    static GuestVa record_of(GuestVa material) { return load32(material + fx_effect_test::kMaterialOffset); }
    static GuestVa slot(GuestVa record, uint32_t i) { return record + eng_effect::kSlotSize * i; }

    // Calls of the API with the material first.
    static uint32_t set_type(GuestVa material, uint32_t type);

    std::vector<std::string> log;
    GuestVa dictionary = fx_effect_test::kDictionary;
    std::set<GuestVa> missing;

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    GuestVa next_record_ = fx_effect_test::kRecords;
};
