/*
 * Calls the guest texture and texture dictionary routines through call_guest, then checks their
 * answers against fields in guest memory, the pending error and the recorded driver calls. Where a
 * routine calls back into guest code, a ScopedFake stands at that address: it reads its arguments
 * with stack_arg32, sets the answer in EAX and returns with ret. Most tests work on the default
 * dictionary found at kDefaultDict, which exists because the module is already open when a test
 * body starts. A test about closing or a failed open therefore has to close the module itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"

using namespace eng_texture;
using texture_test::kTestReadCallback;
using texture_test::kWalkCallback;

namespace {
uint32_t refs(GuestVa t) { return load32(t + kRefCount); }
}  // namespace

TEST_F(TextureTest, OpenInstallsTheDefaults) {
    const GuestVa part = texture_part();
    EXPECT_NE(load32(kDefaultDict), 0u);
    EXPECT_EQ(call_guest(gva::EngTexDictGetCurrent, {}), load32(kDefaultDict));
    EXPECT_EQ(load8(load32(kDefaultDict) + kKind), kKindTexDict);
    EXPECT_EQ(call_guest(gva::EngTextureGetReadCallback, {}), gva::EngTextureDefaultRead);
    EXPECT_EQ(call_guest(gva::EngTextureGetMipBuilder, {}), gva::EngTextureDefaultMipBuilder);
    EXPECT_EQ(call_guest(gva::EngTextureGetLevelNameHook, {}), gva::EngTextureDefaultLevelName);
    EXPECT_EQ(load32(part + kMipmapping), 0u);
    // The flag was 0 just above, so the 1 read back by the next getter comes from this call.
    EXPECT_EQ(call_guest(gva::EngTextureSetMipmapModes, {1, 1}), 1u);
    EXPECT_EQ(call_guest(gva::EngTextureGetMipmapping, {}), 1u);
    EXPECT_EQ(call_guest(0x1A622A, {}), 1u);  // the second entry of the auto-mipmapping getter
}

TEST_F(TextureTest, NamesOf31CharactersAreKeptLongerOnesCut) {
    const GuestVa t = make_texture("x");
    // The last character of n32 differs from the rest, so a name cut one place too late would show
    // its C, while a correct cut leaves 31 times b.
    const std::string n31(31, 'a'), n32 = std::string(31, 'b') + "C", n40(40, 'd');
    EXPECT_EQ(call_guest(gva::EngTextureSetName, {t, name_at(n31)}), t);
    EXPECT_EQ(get_string(t + kName), n31);
    EXPECT_EQ(pending_error(), engine_test::kNoError);
    for (const std::string& n : {n32, n40}) {
        // Takes away the error of the previous round, so that the code checked below belongs to
        // this name. A name that is too long is still stored, cut, and the call still answers the
        // texture.
        take_error();
        EXPECT_EQ(call_guest(gva::EngTextureSetMaskName, {t, name_at(n)}), t);
        EXPECT_EQ(get_string(t + kMaskName), n.substr(0, 31));
        EXPECT_EQ(pending_error().code, kErrNameTooLong);
    }
}

TEST_F(TextureTest, NameMatching) {
    // Only ASCII letters fold. The pairs 0xE9 and 0xC9, [ and {, ~ and ^ each differ by 0x20 just
    // as a letter's two cases do, so a comparison that merely masked that bit would match them
    // wrongly. A name that is a prefix of the other does not match in either order.
    struct Case { std::string a, b; uint32_t match; } cases[] = {
        {"Grass01", "GRASS01", 1}, {"grass", "grass01", 0}, {"grass01", "grass", 0}, {"", "", 1},
        {"\xE9t\xE9", "\xE9T\xC9", 0}, {"\xE9t\xE9", "\xE9T\xE9", 1}, {"a[", "A{", 0}, {"~", "^", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call_guest(gva::EngTextureNameMatch, {name_at(c.a), name_at(c.b)}), c.match) << c.a << " / " << c.b;
}

TEST_F(TextureTest, NewestTextureOfANameWinsAndDictionariesSearchNewestFirst) {
    const GuestVa d = load32(kDefaultDict);
    // The two names differ only in case, so both match the search for "Grass" and the order of
    // adding decides which one is found.
    const GuestVa older = make_texture("grass"), newer = make_texture("GRASS");
    call_guest(gva::EngTexDictAddTexture, {d, older});
    call_guest(gva::EngTexDictAddTexture, {d, newer});
    EXPECT_EQ(call_guest(gva::EngTexDictFindTexture, {d, name_at("Grass")}), newer);

    const GuestVa second = call_guest(gva::EngTexDictCreate, {});
    const GuestVa in_second = make_texture("grass");
    call_guest(gva::EngTexDictAddTexture, {second, in_second});
    // With no current dictionary a read searches them all. The second dictionary is newer than the
    // default one, so its texture is found before the two in d.
    call_guest(gva::EngTexDictSetCurrent, {0});
    EXPECT_EQ(call_guest(gva::EngTextureRead, {name_at("grass"), 0}), in_second);
    // A read that finds an existing texture takes a reference for the reader: the count goes from
    // 1 to 2.
    EXPECT_EQ(refs(in_second), 2u);
    EXPECT_EQ(call_guest(gva::EngTexDictFindInAll, {name_at("nothing")}), 0u);
    // Moving a texture between dictionaries unlinks it from the first.
    call_guest(gva::EngTexDictAddTexture, {second, newer});
    EXPECT_EQ(load32(newer + kOwner), second);
    EXPECT_EQ(call_guest(gva::EngTexDictFindTexture, {d, name_at("grass")}), older);
}

TEST_F(TextureTest, ReadThroughTheCallback) {
    // The callback hands out textures made beforehand for names beginning with "made".
    std::vector<GuestVa> made = {call_guest(gva::EngTextureCreate, {0}), call_guest(gva::EngTextureCreate, {0})};
    std::vector<std::string> asked;
    // Stands in for the loader. It logs each name it is asked for, so the size of asked tells
    // whether a read was served from a dictionary or had to come here.
    ScopedFake callback(kTestReadCallback, [&] {
        asked.push_back(get_string(stack_arg32(0)));
        // Zero is the answer for other names and once made is empty; the branch below replaces it
        // for names with the prefix.
        answer_eax(0);
        if (asked.back().rfind("made", 0) == 0 && !made.empty()) {
            answer_eax(made.front());
            made.erase(made.begin());
        }
        ret();
    });
    call_guest(gva::EngTextureSetReadCallback, {kTestReadCallback});
    const GuestVa first = call_guest(gva::EngTextureRead, {name_at("made"), 0});
    ASSERT_NE(first, 0u);
    // A texture fresh from the callback keeps the one reference it was created with, unlike a
    // dictionary hit, which adds one.
    EXPECT_EQ(refs(first), 1u);
    EXPECT_EQ(load32(first + kOwner), load32(kDefaultDict));
    // The callback does not name what it hands out, so the test does. The next read can then find
    // the texture in the dictionary, and asked stays at one entry.
    call_guest(gva::EngTextureSetName, {first, name_at("made")});
    EXPECT_EQ(call_guest(gva::EngTextureRead, {name_at("made"), 0}), first);
    EXPECT_EQ(refs(first), 2u);
    EXPECT_EQ(asked.size(), 1u);

    put_string(kNoMaskText, "(none)");
    // No dictionary has this name and the callback answers 0 for it, so the read answers 0 and
    // leaves an error.
    EXPECT_EQ(call_guest(gva::EngTextureRead, {name_at("absent"), 0}), 0u);
    EXPECT_EQ(pending_error().error_class, 1u);

    // Without a current dictionary the new texture joins none.
    call_guest(gva::EngTexDictSetCurrent, {0});
    // "made2" passes the prefix test and gets the second texture, as the first was erased when it
    // was handed out.
    const GuestVa loose = call_guest(gva::EngTextureRead, {name_at("made2"), 0});
    ASSERT_NE(loose, 0u);
    EXPECT_EQ(load32(loose + kOwner), 0u);
    EXPECT_EQ(refs(loose), 1u);
}

TEST_F(TextureTest, DestroyDropsReferencesAndFreesTheLast) {
    const GuestVa d = load32(kDefaultDict);
    const GuestVa t = make_texture("t");
    // Read before the destroy calls, because the record is given back with the last reference.
    const GuestVa surface = load32(t + kSurface);
    call_guest(gva::EngTexDictAddTexture, {d, t});
    // A second holder is set up by writing the count directly. The first destroy only goes from 2
    // to 1, leaving the texture findable and its surface alive; the second reaches 0, unlinks it
    // and destroys the surface.
    store32(t + kRefCount, 2);
    EXPECT_EQ(call_guest(gva::EngTextureDestroy, {t}), 1u);
    EXPECT_EQ(refs(t), 1u);
    EXPECT_EQ(call_guest(gva::EngTexDictFindTexture, {d, name_at("t")}), t);
    EXPECT_TRUE(calls_to(eng_surface::kDrvDestroy).empty());
    EXPECT_EQ(call_guest(gva::EngTextureDestroy, {t}), 1u);
    EXPECT_EQ(call_guest(gva::EngTexDictFindTexture, {d, name_at("t")}), 0u);
    ASSERT_EQ(calls_to(eng_surface::kDrvDestroy).size(), 1u);
    EXPECT_EQ(calls_to(eng_surface::kDrvDestroy)[0].b, surface);
}

TEST_F(TextureTest, SetSurface) {
    const GuestVa t = make_texture("s");
    const GuestVa old = load32(t + kSurface), other = create_surface(4, 4, 32, 4);
    // Setting 0 detaches the old surface without destroying it, which is why old can be offered
    // again at the end.
    EXPECT_EQ(call_guest(gva::EngTextureSetSurface, {t, 0}), t);
    EXPECT_EQ(load32(t + kSurface), 0u);
    EXPECT_TRUE(calls_to(eng_surface::kDrvDestroy).empty());
    EXPECT_EQ(call_guest(gva::EngTextureSetSurface, {t, other}), t);
    EXPECT_EQ(calls_to(eng_surface::kDrvAttachTexture).size(), 1u);
    // The driver now refuses to attach, and the call passes that on by answering 0 in place of the
    // texture.
    driver(eng_surface::kDrvAttachTexture) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngTextureSetSurface, {t, old}), 0u);
}

TEST_F(TextureTest, DestroyingDictionaries) {
    const GuestVa d = call_guest(gva::EngTexDictCreate, {});
    const GuestVa held = make_texture("held"), only = make_texture("only");
    call_guest(gva::EngTexDictAddTexture, {d, held});
    call_guest(gva::EngTexDictAddTexture, {d, only});
    // Destroying the dictionary drops one reference of each texture in it. held goes from 2 to 1
    // and lives on without an owner, while only goes from 1 to 0 and is freed.
    store32(held + kRefCount, 2);
    call_guest(gva::EngTexDictSetCurrent, {d});
    EXPECT_EQ(call_guest(gva::EngTexDictDestroy, {d}), 1u);
    // Destroying the current dictionary leaves none current; the read at the end relies on this.
    EXPECT_EQ(call_guest(gva::EngTexDictGetCurrent, {}), 0u);
    EXPECT_EQ(refs(held), 1u);
    EXPECT_EQ(load32(held + kOwner), 0u);
    EXPECT_EQ(calls_to(eng_surface::kDrvDestroy).size(), 1u);  // only's surface
    // The texture held elsewhere can join another dictionary without touching the freed one.
    call_guest(gva::EngTexDictAddTexture, {load32(kDefaultDict), held});
    // A read now searches all dictionaries.
    EXPECT_EQ(call_guest(gva::EngTextureRead, {name_at("held"), 0}), held);
}

TEST_F(TextureTest, WalksStopAfterAZero) {
    const GuestVa d = load32(kDefaultDict);
    for (const char* n : {"a", "b", "c"}) call_guest(gva::EngTexDictAddTexture, {d, make_texture(n)});
    std::vector<std::string> seen;
    ScopedFake cb(kWalkCallback, [&] {
        seen.push_back(get_string(stack_arg32(0) + kName));
        EXPECT_EQ(stack_arg32(1), 0x55u);
        // The walk runs newest first, c then b then a, so a zero on the second call must keep a
        // from being seen.
        answer_eax(seen.size() == 2 ? 0 : 1);
        ret();
    });
    EXPECT_EQ(call_guest(gva::EngTexDictForAllTextures, {d, kWalkCallback, 0x55}), d);
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "b"}));
    // Destroying each texture from the walk is safe.
    EXPECT_EQ(call_guest(gva::EngTexDictForAllTextures, {d, gva::EngTextureDestroy, 0}), d);
    // The head of an empty list links to itself, so this proves that all three textures were
    // unlinked, although the walk's own callback freed each one.
    EXPECT_EQ(load32(d + kTextures), d + kTextures);

    const GuestVa second = call_guest(gva::EngTexDictCreate, {});
    std::vector<GuestVa> dicts;
    // Needs an address of its own, since cb still holds kWalkCallback until the test ends.
    ScopedFake dict_cb(kWalkCallback + 4, [&] { dicts.push_back(stack_arg32(0)); answer_eax(1); ret(); });
    EXPECT_EQ(call_guest(gva::EngTexDictForAllDictionaries, {kWalkCallback + 4, 0}), 1u);
    EXPECT_EQ(dicts, (std::vector<GuestVa>{second, d}));
}

TEST_F(TextureTest, CloseDestroysOnlyTheDefaultDictionary) {
    const GuestVa a = call_guest(gva::EngTexDictCreate, {}), b = call_guest(gva::EngTexDictCreate, {});
    std::vector<GuestVa> destroyed;
    // Only records its argument, so close is seen to pass the default dictionary and neither a nor
    // b.
    ScopedFake destroy(gva::EngTexDictDestroy, [&] { destroyed.push_back(stack_arg32(0)); answer_eax(1); ret(); });
    // Fetched before the close, which sets this word to 0.
    const GuestVa def = load32(kDefaultDict);
    EXPECT_EQ(call_guest(gva::EngTextureModuleClose, {engine_test::kGlobals}), engine_test::kGlobals);
    EXPECT_EQ(destroyed, (std::vector<GuestVa>{def}));
    EXPECT_NE(a, b);
    EXPECT_EQ(load32(kDefaultDict), 0u);
    EXPECT_EQ(load32(texture_part() + kTextureFreeList), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
}

TEST_F(TextureTest, OpenFailsCleanlyWithoutItsDefaultDictionary) {
    // The module is open at this point and has to be closed before the open can be run again with
    // a dictionary creation that answers 0. The failed open must then leave both free lists at 0.
    ASSERT_EQ(call_guest(gva::EngTextureModuleClose, {engine_test::kGlobals}), engine_test::kGlobals);
    ScopedFake create(gva::EngTexDictCreate, [] { answer_eax(0); ret(); });
    EXPECT_EQ(call_guest(gva::EngTextureModuleOpen, {engine_test::kGlobals, texture_test::kTexturePartOffset, 48}), 0u);
    EXPECT_EQ(load32(texture_part() + kTextureFreeList), 0u);
    EXPECT_EQ(load32(texture_part() + kDictFreeList), 0u);
}

TEST_F(TextureTest, FreeingSurvivesADestructorThatReleasesTheTexture) {
    // An extension whose destructor drops a reference of its texture, as a holder would.
    unsigned destructed = 0;
    // Calls destroy from inside the free. The pushed argument is popped again before ret, which
    // would otherwise take the wrong word as its return address.
    ScopedFake dtor(kWalkCallback + 8, [&] {
        ++destructed;
        push32(stack_arg32(0));
        call(gva::EngTextureDestroy, 0);
        pop_args(4);
        answer_eax(stack_arg32(0));
        ret();
    });
    make_registry(texture_test::kTextureRegistry, 96);
    ASSERT_EQ(call_guest(gva::EngTextureRegisterExtension, {4, 0x55, 0, kWalkCallback + 8, 0}), 96u);
    // Freed directly with its one reference, which the destructor drops.
    const GuestVa t = make_texture("held");
    EXPECT_EQ(call_guest(gva::EngTextureFree, {t}), 1u);
    // The destructor brings the count to 0 while the free is still running; a count of one shows
    // that this did not start a second free of the same texture.
    EXPECT_EQ(destructed, 1u);
    EXPECT_EQ(calls_to(eng_surface::kDrvDestroy).size(), 1u);
    // The entry went back once: the next two textures are different records.
    const GuestVa a = call_guest(gva::EngTextureCreate, {0}), b = call_guest(gva::EngTextureCreate, {0});
    EXPECT_NE(a, b);
}
