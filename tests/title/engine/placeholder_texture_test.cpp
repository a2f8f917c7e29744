/*
 * Checks a guest routine that adds a named texture without a surface to a dictionary, calling it
 * through call_guest and reading the dictionary's linked list straight from guest memory. The
 * routine answers the dictionary it worked on: the one passed in, or a new one when 0 is passed.
 * The last test makes one creation routine at a time answer 0 and checks the result, the surfaces
 * destroyed on the way out and that the list stays empty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

using namespace eng_texture;

namespace {
// The textures of a dictionary, newest first.
std::vector<GuestVa> textures_of(GuestVa dictionary) {
    // The list is circular through its head, so an empty dictionary has a head that points at
    // itself and gives an empty vector. A link sits kLink bytes into its texture, hence the
    // subtraction.
    std::vector<GuestVa> out;
    const GuestVa head = dictionary + kTextures;
    for (GuestVa link = load32(head); link != head; link = load32(link)) out.push_back(link - kLink);
    return out;
}
}  // namespace

using PlaceholderTextureTest = TextureTest;

TEST_F(PlaceholderTextureTest, AddsANamedTextureWithoutASurface) {
    const GuestVa d = call_guest(gva::EngTexDictCreate, {});
    EXPECT_EQ(call_guest(gva::EngTexDictAddPlaceholder, {d, name_at("ball")}), d);
    ASSERT_EQ(textures_of(d).size(), 1u);
    const GuestVa t = call_guest(gva::EngTexDictFindTexture, {d, name_at("ball")});
    EXPECT_EQ(t, textures_of(d)[0]);
    EXPECT_EQ(load32(t + kSurface), 0u);
    EXPECT_EQ(load32(t + kRefCount), 1u);

    // The same name again: a second texture.
    EXPECT_EQ(call_guest(gva::EngTexDictAddPlaceholder, {d, name_at("ball")}), d);
    EXPECT_EQ(textures_of(d).size(), 2u);
}

TEST_F(PlaceholderTextureTest, CreatesADictionaryWhenGivenNone) {
    const GuestVa current = call_guest(gva::EngTexDictGetCurrent, {});
    const GuestVa d = call_guest(gva::EngTexDictAddPlaceholder, {0, name_at("pitch")});
    ASSERT_NE(d, 0u);
    EXPECT_NE(d, current);
    EXPECT_EQ(call_guest(gva::EngTexDictGetCurrent, {}), current);
    EXPECT_NE(call_guest(gva::EngTexDictFindTexture, {d, name_at("pitch")}), 0u);
    EXPECT_EQ(textures_of(d).size(), 1u);
}

TEST_F(PlaceholderTextureTest, StopsAtTheFirstCreationThatFails) {
    const GuestVa d = call_guest(gva::EngTexDictCreate, {});
    struct Case { GuestVa refused; GuestVa result; unsigned surfaces_destroyed; } cases[] = {
        {gva::EngTexDictCreate, 0, 0},
        {gva::EngSurfaceCreate, d, 0},
        {gva::EngTextureCreate, d, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        ScopedFake refuse(c.refused, [] {
            answer_eax(0);
            ret();
        });
        // The lambda needs the routine that previous() returns, which exists only once the fake is
        // in place. The pointer is therefore captured by reference and filled before the call
        // below.
        GuestFn destroy_surface = nullptr;
        ScopedFake destroyed(gva::EngSurfaceDestroy, [&] { destroy_surface(); });
        destroy_surface = destroyed.previous();
        const GuestVa given = c.refused == gva::EngTexDictCreate ? 0 : d;
        EXPECT_EQ(call_guest(gva::EngTexDictAddPlaceholder, {given, name_at("net")}), c.result);
        EXPECT_EQ(destroyed.calls(), c.surfaces_destroyed);
        EXPECT_TRUE(textures_of(d).empty());
    }
}
