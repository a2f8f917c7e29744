#pragma once
// Fixture of the native texture tests: the driver's surface fixture with the engine's driver
// function table holding the driver's own routines, the engine's surface and texture records
// made by small fakes (EngSurfaceCreate and EngSurfaceDestroy call driver functions 4 and 5),
// and the stream's reads and writes served by a byte stream of the test (chunk headers go through
// the engine's own routines).
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/driver_surface_fixture.h"

class DriverNativeFixture : public DriverSurfaceTest {
protected:
    using Bytes = std::vector<uint8_t>;
    void SetUp() override;
    void TearDown() override;

    // A texture on a new surface of w x h with the creation flags, named.
    GuestVa make_texture(uint32_t w, uint32_t h, uint32_t flags, const std::string& name,
                         const std::string& mask = "");
    static GuestVa surface_of(GuestVa texture) { return load32(texture); }
    // Driver functions 25, 27 and 26 over the test's bytes.
    static uint32_t size_of(GuestVa texture);
    uint32_t write(GuestVa texture, Bytes& out);
    uint32_t read(const Bytes& in, GuestVa& texture_out);
    size_t consumed() const { return read_pos_; }

    // Every level (and the palette) of a surface's library objects filled with a pattern, and
    // read back: each level's bytes up to the driver's level size, the palette's first n.
    void fill_pattern(GuestVa s, uint8_t seed);
    Bytes store_bytes(GuestVa s) const;
    Bytes palette_bytes(GuestVa s, uint32_t n) const;
    // No byte of any library level beyond the driver's size of that level was written.
    bool levels_untouched_past_their_size() const;

    uint32_t surfaces_made() const { return static_cast<uint32_t>(made_.size()); }
    uint32_t surfaces_destroyed_since(uint32_t index) const;
    size_t released_objects() const { return gfx->named("GfxResourceRelease").size(); }

    unsigned builds = 0;        // level generations asked for
    bool refuse_locks = false;  // the engine's lock answers no pixels

private:
    std::list<ScopedFake> fakes_;
    std::vector<GuestVa> made_;
    std::vector<GuestVa> destroyed_;
    Bytes* write_to_ = nullptr;
    Bytes read_from_;
    size_t read_pos_ = 0;
    uint32_t textures_ = 0;
};
