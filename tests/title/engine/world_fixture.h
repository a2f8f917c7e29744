#pragma once
// Fixture of the material and light tests: the stream fixture with the material and light
// modules open on parts of their own over registries of the base record sizes, the title
// constants they read (default coefficients, cone bounds, the arc cosine's coefficients), and
// fakes for what the engine core supplies to them:
// - textures: plain records at kTextures + 0x100 n whose reference count (+80) the fake
//   EngTextureDestroy lowers; their chunk (type 6) holds the texture's address, written and read
//   back by fakes of the texture stream routines;
// - the registries' stream routines: each object has an extension chunk of `ext_bytes` bytes
//   (0 by default), and the read fails while `ext_read_fails` is set;
// - the memory table's realloc, which logs the sizes asked for in `reallocs` and fails once when
//   `fail_next_realloc` is set, else goes on to the run-time's;
// - EngErrorCode and EngErrorSet, which log each report as {class, code, the first extra word};
// - EngObjectUnlinkFromNode (logs the object) and the run-time's cos.
// Every test ends with as many blocks freed as allocated (checked after the modules close).
#include <cstdint>
#include <list>
#include <ostream>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/world/world_names.h"

namespace world_test {
inline constexpr uint32_t kMaterialPart = 0x1300, kLightPart = 0x1310;
inline constexpr int32_t kMaterialBase = 28, kLightBase = 64;
inline constexpr GuestVa kTextures = engine_test::kScratch + 0x8000;
// Published single-precision coefficients of the arc cosine, in the title's order.
inline constexpr float kAcosCoefficients[13] = {
    3.1415925026e+00f,  1.5707962513e+00f, 7.5497894159e-08f, 1.6666667163e-01f, -3.2556581497e-01f,
    2.0121252537e-01f,  -4.0055535734e-02f, 7.9153501429e-04f, 3.4793309169e-05f, -2.4033949375e+00f,
    2.0209457874e+00f, -6.8828397989e-01f, 7.7038154006e-02f};
inline constexpr float kDefaultCoefficients[3] = {0.25f, 0.5f, 0.75f};

// A chunk header as the engine's writers store it, and a float's bits.
stream_test::Bytes chunk_header(uint32_t type, uint32_t length);
uint32_t float_bits(float f);

struct Report {
    uint32_t error_class, code, detail;
    bool operator==(const Report&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << r.error_class << ", 0x" << std::hex << r.code << ", " << std::dec << r.detail << "}";
}
}  // namespace world_test

class WorldTest : public StreamTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers the test's extensions, before the modules open (as at engine start).
    virtual void register_extensions() {}

    // Texture n (0..15) with the given reference count.
    static GuestVa texture(unsigned n, uint32_t refs = 1);
    static uint32_t refs(GuestVa texture) { return load32(texture + 80); }
    static int16_t material_refs(GuestVa m) { return load_s16(m + eng_world::kMatRefCount); }
    // A list record in scratch memory.
    static GuestVa list_at(unsigned n) { return engine_test::kScratch + 0x7000 + 16 * n; }

    // A memory read stream over the bytes, closed at the end of the test; `inside` finds the
    // outer chunk of that type first, as the callers of the readers do.
    GuestVa reading(const stream_test::Bytes& bytes);
    GuestVa inside(const stream_test::Bytes& bytes, uint32_t type);
    // routine(object, stream) on a callback stream that takes `accept` bytes and refuses every
    // write after them; the stream is closed again; the routine's answer.
    uint32_t write_refused(GuestVa routine, GuestVa object, uint32_t accept);

    uint32_t ext_bytes = 0;
    bool ext_read_fails = false;
    std::vector<GuestVa> unlinked;
    std::vector<uint32_t> reallocs;
    bool fail_next_realloc = false;
    std::vector<world_test::Report> reports;

private:
    std::list<ScopedFake> fakes_;
    uint32_t refusing_left_ = 0;
    std::vector<GuestVa> streams_;
    uint32_t baseline_blocks_ = 0;
    uint32_t last_detail_ = 0;
};
