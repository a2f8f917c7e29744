#pragma once
// Fixture of the effect-definition tests: the stream fixture (memory streams, files in a
// temporary folder, the string and memory tables) with the module attached and open on a part
// of its own, and fakes for what the engine supplies around it:
// - EngRegisterModule, EngMaterialRegisterExtension and EngMaterialRegisterExtStream log their
//   arguments and answer the part offset, kExtOffset and 0 unless a test changes the answers;
// - textures are plain records at kTextures + 0x100 n whose reference count (+80) the fake
//   EngTextureDestroy lowers; a texture reference is stored as a presence word and, for a
//   texture, a chunk of type 6 holding the texture's address (20 bytes in all), read back with
//   one more reference; `texref_fails` makes the reference routines answer 0;
// - materials are plain records at kMaterials + 0x40 n with the extension word at kExtOffset.
// Every test ends with as many blocks freed as allocated, once the module has closed.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/fx/fx_def_names.h"

GUEST_EXTERN(EngRegisterModule, 0x1A3516)
GUEST_EXTERN(EngMaterialRegisterExtension, 0x182D96)
GUEST_EXTERN(EngMaterialRegisterExtStream, 0x182DC5)
GUEST_EXTERN(EngTextureDestroy, 0x1A650C)
GUEST_EXTERN(EngTexRefStreamWrite, 0x197130)
GUEST_EXTERN(EngTexRefStreamRead, 0x1971A8)
GUEST_EXTERN(EngTexRefStreamSize, 0x19721C)

namespace fx_test {
inline constexpr uint32_t kPartOffset = 0x1400;
inline constexpr GuestVa kPart = engine_test::kGlobals + kPartOffset;
inline constexpr uint32_t kExtOffset = 0x20;
inline constexpr GuestVa kMaterials = engine_test::kScratch + 0x4000;
inline constexpr GuestVa kTextures = engine_test::kScratch + 0x8000;
inline constexpr GuestVa kNames = engine_test::kScratch + 0xC000;
inline constexpr uint32_t kTexRefBytes = 20;

inline GuestVa material(unsigned n) { return kMaterials + 0x40 * n; }

// Chunks as the engine's writers store them: a header, a chunk around a body, a string chunk.
stream_test::Bytes header(uint32_t type, uint32_t length);
stream_test::Bytes chunk(uint32_t type, const stream_test::Bytes& body);
stream_test::Bytes string_chunk(const std::string& s);
inline GuestVa texture(unsigned n) { return kTextures + 0x100 * n; }
}  // namespace fx_test

class FxTest : public StreamTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Attaches (EngFxStateListAttach) and opens the module; both are done by SetUp.
    static uint32_t attach();
    void open_module();
    void close_module();

    // A name in guest memory (one of eight slots, reused round the ring).
    static GuestVa name(const std::string& s);
    static std::string def_name(GuestVa def) { return get_string(def + eng_fx::kDefName); }
    static int32_t def_refs(GuestVa def) { return static_cast<int32_t>(load32(def + eng_fx::kDefRefs)); }
    // Texture n (0..15) with the given reference count.
    static GuestVa make_texture(unsigned n, uint32_t refs = 1);
    static uint32_t tex_refs(GuestVa texture) { return load32(texture + 80); }
    // Material n with its extension constructed (no binding).
    static GuestVa make_material(unsigned n);
    static GuestVa binding_of(GuestVa material) { return load32(material + fx_test::kExtOffset); }
    // A state list of n records named `s`, each record's bytes set to its index + 1.
    static GuestVa make_state_list(const std::string& s, uint32_t records = 0);
    // The names of a dictionary's definitions, head first.
    static std::vector<std::string> names_in(GuestVa dict);
    // Dictionaries of the module, head first.
    static std::vector<GuestVa> dictionaries();
    // Blocks alive beyond those the fixture began with.
    uint32_t owned() const { return live_blocks() - baseline_; }

    // Arguments of the registration fakes, and their answers.
    std::vector<std::vector<uint32_t>> module_calls, extension_calls, ext_stream_calls;
    int32_t module_answer = static_cast<int32_t>(fx_test::kPartOffset), extension_answer = fx_test::kExtOffset,
            ext_stream_answer = 0;
    bool texref_fails = false;
    std::vector<GuestVa> destroyed_textures;

private:
    std::list<ScopedFake> fakes_;
    uint32_t baseline_ = 0;
    bool open_ = false;
};
