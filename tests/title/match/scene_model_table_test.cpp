// The scene-model table and the team flag textures: the rows' loading and release, the morph
// loop, the team texture from the cache or the team pack, and the flag materials.
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/match/scene_models_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/model_names.h"

namespace {
using namespace scene_models;
using match_test::GuestCall;

// Checks the table of scene groups and the flag textures that its rows receive for a team. The
// fakes model the engine's storage: slots holds the object in each slot, dicts the textures of
// each dictionary by name. A team texture is looked up in the cache dictionary of slot 7 first;
// failing that, the team's pack entry is loaded into slot 8, the texture is moved to the cache,
// and slot 8 is released. Switches on the fixture make single steps of that path fail.
constexpr GuestVa kPackData = 0x00480000;

class SceneModelTable : public SceneModelTest {
protected:
    void SetUp() override {
        SceneModelTest::SetUp();
        // With the team value red this format gives flagred, which the routine upper-cases to
        // FLAGRED before the lookup.
        put_text(kTeamTextureFormat, "flag%s");
        // A team without an entry reads as 0, meaning that it has no value.
        calls.fake(gva::TeamGetField04, 1, [this](const GuestCall& c) { return team_values[c.word(0)]; });
        calls.fake(gva::TeamGetField1C, 1, [](const GuestCall& c) { return 0x4000 + c.word(0); });
        calls.fake(gva::EngTexDictCreate, 0, [this](const GuestCall&) { return refuse_cache ? 0 : 0x00472000; });
        calls.fake(gva::EngTexDictFindTexture, 2, [this](const GuestCall& c) -> uint32_t {
            // The name is noted before the search, so failed lookups are recorded as well.
            names_looked_up.push_back(text_at(c.word(1)));
            const auto it = dicts[c.word(0)].find(text_at(c.word(1)));
            return it == dicts[c.word(0)].end() ? 0 : it->second;
        });
        calls.fake(gva::EngTexDictRemoveTexture, 1);
        calls.fake(gva::EngTexDictAddTexture, 2, [this](const GuestCall& c) {
            // The key is the name stored 16 bytes into the texture, as a real dictionary would
            // find it.
            dicts[c.word(0)][text_at(c.word(1) + 16)] = c.word(1);
            return c.word(1);
        });
        calls.fake(gva::PackOpenSlot, 1, [this](const GuestCall&) { return pack_slot; });
        calls.fake(gva::PackLoadEntry, 3, [this](const GuestCall& c) -> uint32_t {
            if (!entry_found) return 0;
            // The entry's size goes out through word 2 and its address is the return value. On
            // failure the size is left unwritten.
            store32(c.word(2), 0x1234);
            return kPackData;
        });
        calls.fake(gva::PackCloseSlot, 1);
        calls.fake(gva::SlotObjectLoad, 3, [this](const GuestCall& c) -> uint32_t {
            // The props slot always loads the props dictionary, while other slots get entry_dict,
            // where 0 plays the part of a load that failed.
            if (c.word(0) == kPropsSlot) return slots[kPropsSlot] = props;
            return slots[c.word(0)] = entry_dict;
        });
        install_string_funcs();
        team_values[5] = 0x5000;
        put_text(0x5000, "red");
    }
    // The engine's upper-case slot, at a fake that upper-cases (the name is formatted by the
    // routine itself, bounded to its buffer).
    void install_string_funcs() {
        calls.fake(kUpperFake, 1, [](const GuestCall& c) {
            std::string s = text_at(c.word(0));
            // toupper is undefined for negative values, hence the cast to unsigned char first.
            for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            put_text(c.word(0), s);
            return c.word(0);
        });
        // The routine calls the upper-case function through a pointer in guest memory, so the
        // fake's address has to be stored there.
        store32(eng::kStrToUpper, kUpperFake);
    }
    uint32_t load_texture(GuestVa group, uint32_t team) { return call_guest(gva::LoadTeamTexture, {group, team}); }
    std::vector<uint32_t> released() const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : calls.of(gva::SlotObjectRelease)) out.push_back(c.word(0));
        return out;
    }

    // In the stretch of the title's code that the engine tests keep for test routines.
    static constexpr GuestVa kUpperFake = 0x1C7B04;
    std::map<uint32_t, GuestVa> team_values;
    std::map<GuestVa, std::map<std::string, GuestVa>> dicts;
    std::vector<std::string> names_looked_up;
    bool refuse_cache = false, entry_found = true;
    uint32_t pack_slot = 3;
    GuestVa entry_dict = 0x00473000;
};

TEST_F(SceneModelTable, LoadTakesEachRowsFileFirstModelLoopAndSideTeam) {
    for (uint32_t r = 0; r < kRows; ++r) set_row(r, "ROW" + std::to_string(r), r % 2);
    std::vector<GuestVa> firsts(kRows);
    for (uint32_t r = 0; r < kRows; ++r) {
        // Row 5 gets no group in files and its entry in firsts stays 0, which is what the check on
        // its model expects.
        if (r == 5) continue;  // its file fails
        firsts[r] = model({});
        files["ROW" + std::to_string(r)] = group({firsts[r], model({})});
    }
    // Stale values are planted in every row to show that loading overwrites them, also in the row
    // whose file fails.
    for (uint32_t r = 0; r < kRows; ++r) store32(row(r) + kRowClones, 9), store32(row(r) + kRowModel, 0x77);
    std::vector<uint32_t> teams;
    // Replacing the texture routine leaves only the choice of team to observe.
    calls.fake(gva::LoadTeamTexture, 2, [&](const GuestCall& c) {
        teams.push_back(c.word(1));
        return 0u;
    });
    call_guest_v(gva::LoadSceneGroups, {11, 22});
    for (uint32_t r = 0; r < kRows; ++r) {
        EXPECT_EQ(load32(row(r) + kRowModel), firsts[r]) << r;
        EXPECT_EQ(load32(row(r) + kRowGroup) != 0, r != 5) << r;
        EXPECT_EQ(load32(row(r) + kRowClones), 0u) << r;
    }
    // Odd rows take the second team. Rows 0 to 4 give 11, 22, 11, 22, 11, row 5 is skipped because
    // it has no group, and rows 6 and 7 give 11 and 22.
    EXPECT_EQ(teams, (std::vector<uint32_t>{11, 22, 11, 22, 11, 11, 22}));  // selector 0 the first team
    EXPECT_EQ(calls.count(gva::EngMorphModelSetInterpolator), 7u);             // the first model of each
    // The props dictionary current while the rows load, the kept one after.
    EXPECT_EQ(calls.of(gva::SlotObjectLoad)[0].words, (std::vector<uint32_t>{19, 2, kPropsFileForTable}));
    EXPECT_EQ(calls.of(gva::EngTexDictSetCurrent)[0].word(0), props);
    EXPECT_EQ(current, 0x00470F00u);
}

TEST_F(SceneModelTable, UnloadDestroysTheRowsAndKeepsTheCacheWhileSceneModelsRemain) {
    load_row(0), load_row(4);
    store32(row(4) + kRowClones, 2);
    // A nonzero list head is enough to count as a remaining scene model, since records use the
    // cached flag textures too.
    store32(kListHead, alloc(kRecordBytes));
    call_guest_v(gva::ReleaseSceneGroups, {});
    // Only the two loaded rows have a group to destroy.
    EXPECT_EQ(calls.count(gva::EngModelGroupDestroy), 2u);
    for (uint32_t r = 0; r < kRows; ++r) EXPECT_EQ(load32(row(r) + kRowGroup) | load32(row(r) + kRowModel), 0u);
    // Release leaves the clone count alone, as clones may outlive the row; loading is what sets it
    // to 0.
    EXPECT_EQ(load32(row(4) + kRowClones), 2u);
    EXPECT_EQ(released(), std::vector<uint32_t>{19});
    store32(kListHead, 0);
    calls.clear();
    call_guest_v(gva::ReleaseSceneGroups, {});
    // With the list empty the cache in slot 7 goes as well, after the props in slot 19.
    EXPECT_EQ(released(), (std::vector<uint32_t>{19, 7}));
}

TEST_F(SceneModelTable, TheMorphLoopLinksTargetsInTurnAndFewerThanTwoGiveNone) {
    for (const uint32_t n : {0u, 1u, 2u, 4u}) {
        calls.clear();
        const GuestVa m = model({}, n);
        EXPECT_EQ(call_guest(gva::SetupModelMorphLoop, {m, 0}), 0u);
        if (n < 2) {
            EXPECT_TRUE(calls.calls().empty()) << n;
            continue;
        }
        const GuestVa g = load32(m + kModelGeometry);
        // A model with n targets needs n - 1 links. For four targets they are 0 to 1, 1 to 2 and 2
        // to 3, each lasting 1.0; there is no link from 3 back to 0.
        EXPECT_EQ(calls.of(gva::EngMorphGeomSetInterpolatorCount)[0].words[1], n - 1);
        const auto set = calls.of(gva::EngMorphGeomSetInterpolator);
        ASSERT_EQ(set.size(), n - 1);
        for (uint32_t i = 1; i < n; ++i)
            EXPECT_EQ(set[i - 1].words, (std::vector<uint32_t>{g, i - 1, i - 1, i, f32_bits(1.0f)}));
        EXPECT_EQ(calls.of(gva::EngMorphModelSetInterpolator)[0].word(1), 0u);
    }
    // The geometry pointer has to be tested before the target count is read through it. The result
    // is 0 here too, as it is when the loop is set up.
    const GuestVa bare = alloc(0x80);  // no geometry
    calls.clear();
    EXPECT_EQ(call_guest(gva::SetupModelMorphLoop, {bare, 0}), 0u);
    EXPECT_TRUE(calls.calls().empty());
}

TEST_F(SceneModelTable, ATeamTextureFromThePackGoesIntoTheCacheAndOnTheFlagMaterials) {
    const GuestVa flag = material("FLAG"), flags2 = material("FLAGS2"), lower = material("flag"),
                  three = material("FLA"), inside = material("XFLAG"), bare = material("");
    const GuestVa g = group({model({flag, flags2, lower}), model({three, inside, bare})});
    const GuestVa red = texture("FLAGRED");
    // The texture exists only in the pack's dictionary at first, so finding it in the cache
    // afterwards proves that it was moved there.
    dicts[entry_dict]["FLAGRED"] = red;
    EXPECT_EQ(load_texture(g, 5), red);
    EXPECT_EQ(names_looked_up.back(), "FLAGRED");  // formatted, then upper-cased
    EXPECT_EQ(slots[kCacheSlot], 0x00472000u);
    EXPECT_EQ(dicts[0x00472000]["FLAGRED"], red);
    EXPECT_EQ(load32(red + 80), 2u);  // one extra reference kept by the cache
    // The name must begin with FLAG in upper case. FLAGS2 passes, while flag differs in case, FLA
    // is too short and XFLAG has the word in the wrong place.
    for (const GuestVa m : {flag, flags2, bare}) EXPECT_EQ(load32(m), red);
    for (const GuestVa m : {lower, three, inside}) EXPECT_NE(load32(m), red);
    const auto entry = calls.of(gva::PackLoadEntry)[0];
    EXPECT_EQ(entry.word(0), 3u);
    // The entry number comes from the team's second getter, whose fake answers 0x4000 plus the
    // team, here 5.
    EXPECT_EQ(entry.word(1), 0x4005u);
    const auto load = calls.of(gva::SlotObjectLoad)[0];
    EXPECT_EQ(load.word(0), 8u);
    EXPECT_EQ(load.word(1), 3u);
    // Word 2 points to a pair in guest memory: the address of the data, then its size.
    EXPECT_EQ(load32(load.word(2)), kPackData);
    EXPECT_EQ(load32(load.word(2) + 4), 0x1234u);
    EXPECT_EQ(released(), std::vector<uint32_t>{8});
    EXPECT_EQ(calls.count(gva::PackCloseSlot), 1u);

    // The second time from the cache, without the pack.
    calls.clear();
    EXPECT_EQ(load_texture(g, 5), red);
    EXPECT_EQ(calls.count(gva::PackOpenSlot), 0u);
    // A hit in the cache takes no further reference, so repeated loads do not raise the count.
    EXPECT_EQ(load32(red + 80), 2u);
}

TEST_F(SceneModelTable, TheTeamsNameIsCutToItsBufferWhenItDoesNotFit) {
    // "flag" and the team's value: up to 31 characters fit the 32-byte buffer in the frame.
    const struct {
        // The four letters of flag and 27 more make 31, which with the terminator fills the 32
        // bytes. A value of 28 loses its last character, and one of 200 is cut to the same name.
        size_t value_length;
        std::string looked_up;
    } cases[] = {{27, "FLAG" + std::string(27, 'Q')}, {28, "FLAG" + std::string(27, 'Q')}, {200, "FLAG" + std::string(27, 'Q')}};
    for (const auto& c : cases) {
        names_looked_up.clear();
        // The text is rewritten at the address team 5 already points to, so each case needs no new
        // team value.
        put_text(0x5000, std::string(c.value_length, 'q'));
        const GuestVa g = group({model({material("FLAG")})});
        // No dictionary holds the long name, so the load itself fails; the point is which name was
        // looked up.
        EXPECT_EQ(load_texture(g, 5), 0u) << c.value_length;  // the stack and frame checked by the call
        ASSERT_FALSE(names_looked_up.empty()) << c.value_length;
        EXPECT_EQ(names_looked_up.back(), c.looked_up) << c.value_length;
    }
}

TEST_F(SceneModelTable, EveryPackFailureClosesTheSlotEmptiesSlotEightAndAppliesNothing) {
    const GuestVa flag = material("FLAG");
    const GuestVa g = group({model({flag})});
    const GuestVa before = load32(flag);
    // Each case gets one step further than the one before: opening the pack, finding the entry,
    // loading it as a dictionary, and finding the texture in it.
    const struct {
        const char* what;
        uint32_t slot;
        bool entry;
        GuestVa dict;
        bool opened_entry;
    } cases[] = {{"no pack", 0, true, 0x00473000, false},
                 {"no entry", 3, false, 0x00473000, false},
                 {"not a dictionary", 3, true, 0, true},
                 {"no such texture", 3, true, 0x00473000, true}};
    for (const auto& c : cases) {
        calls.clear();
        pack_slot = c.slot, entry_found = c.entry, entry_dict = c.dict;
        EXPECT_EQ(load_texture(g, 5), 0u) << c.what;
        EXPECT_EQ(load32(flag), before) << c.what;
        // A slot number of 0 means that no pack was opened, so there is nothing to close.
        EXPECT_EQ(calls.count(gva::PackCloseSlot), c.slot != 0 ? 1u : 0u) << c.what;
        // Slot 8 is released whenever a load into it was tried, even if that load gave 0.
        EXPECT_EQ(released(), c.opened_entry ? std::vector<uint32_t>{8} : std::vector<uint32_t>{}) << c.what;
        EXPECT_EQ(slots[kPackSlot], 0u) << c.what;
    }
    // No value for the team: nothing formatted or looked up.
    calls.clear();
    // Team 6 has no entry in team_values, and the routine stops before it touches the cache or the
    // pack.
    EXPECT_EQ(load_texture(g, 6), 0u);
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::TeamGetField04});
    // A failed cache creation leaves slot 7 empty and loads nothing.
    refuse_cache = true;
    // The earlier cases have already created the cache, so the slot is emptied by hand to force
    // another creation, which is then refused.
    slots[kCacheSlot] = 0;
    calls.clear();
    EXPECT_EQ(load_texture(g, 5), 0u);
    EXPECT_EQ(calls.count(gva::PackOpenSlot), 0u);
    EXPECT_EQ(slots[kCacheSlot], 0u);
}
}  // namespace
