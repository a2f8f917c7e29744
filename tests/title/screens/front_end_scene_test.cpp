// The front end's 3-D scene over fakes of the pack, the object slots, the engine's string slots
// and the scene models: the seven models and their places, the textures moved and put on them,
// the extra teams, the failed lookups, a name too long for its buffer, the unloadable pack and the
// second call.
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)

namespace {
constexpr GuestVa kNames = kScreenScratch + 0x1000;
constexpr GuestVa kLowerSlot = 0x0E1010, kUpperSlot = 0x0E1020;
constexpr uint32_t kPack = 0x700000, kDict = 0x710000, kObject = 0x720000;

class FrontEndScene : public ScreenTest {
protected:
    CallTrace trace;
    uint32_t pack = kPack;
    std::vector<std::string> looked_up, found;  // pack entries asked, textures asked
    std::vector<std::unique_ptr<ScopedFake>> slots;
    void SetUp() override {
        ScreenTest::SetUp();
        store32(0x34AF64, 0);
        guest_store<float>(0x23122C, 10.0f);
        guest_store<float>(0x231238, 0.5f);
        guest_store<float>(0x232038, 40.0f);
        put_text(0x28B860, "r%s");
        put_text(0x28B868, "t%s");
        put_text(0x28B870, "x%s");
        put_text(0x28B878, "y%s");
        for (uint32_t k = 0; k < 15; ++k) store32(0x28B810 + 4 * k, 200 + k);
        // Team t is named "Tt"; team 3 has no name, team 4 is not valid.
        for (uint32_t t = 1; t < 220; ++t) put_text(kNames + 16 * t, "Tm" + std::to_string(t));
        trace.fake(gva::IsValidTeamId, 0, [] { cpu.eax = stack_arg32(0) != 4; });
        trace.fake(gva::TeamGetField04, 0, [] { cpu.eax = stack_arg32(0) == 3 ? 0 : kNames + 16 * stack_arg32(0); });
        trace.fake(gva::PackLoadInMemory, 0, [this] { cpu.eax = pack; });
        trace.fake(gva::EngTexDictCreate, kDict);
        trace.fake(gva::CrtRand, 0, [this] { cpu.eax = 40 + 10 * static_cast<uint32_t>(trace.of(gva::CrtRand).size()); });
        // Team 5's pack entry is missing, team 6's object does not load, team 7's texture is not in it.
        trace.fake(gva::PackFindEntry, 0, [this] {
            looked_up.push_back(text_at(stack_arg32(1)));
            cpu.eax = looked_up.back() != "rtm5";
        });
        trace.fake(gva::SlotObjectLoad, 0, [this] { cpu.eax = looked_up.back() == "rtm6" ? 0 : kObject; });
        trace.fake(gva::EngTexDictFindTexture, 0, [this] {
            found.push_back(text_at(stack_arg32(1)));
            cpu.eax = found.back() == "TTM7" ? 0 : 0x730000 + static_cast<uint32_t>(found.size());
        });
        for (const GuestVa va : {gva::SlotObjectReplace, gva::SlotObjectRelease, gva::CreateSceneModel,
                                 gva::RotateSceneModel, gva::SetSceneModelFlagTexture, gva::EngTexDictRemoveTexture,
                                 gva::EngTexDictAddTexture, gva::PackFree, gva::SetScreenCamera})
            trace.fake(va, 0);
        // The engine's string slots of lower and upper case in place (the routine formats the
        // names itself, bounded to its buffer).
        store32(0x3F3244, kLowerSlot);
        store32(0x3F3240, kUpperSlot);
        for (const auto& [va, to_upper] : {std::pair{kLowerSlot, false}, std::pair{kUpperSlot, true}}) {
            const bool upper = to_upper;
            slots.push_back(std::make_unique<ScopedFake>(va, [upper] {
                std::string s = text_at(stack_arg32(0));
                for (char& c : s) c = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
                put_text(stack_arg32(0), s);
                ret();
            }));
        }
    }
};

TEST_F(FrontEndScene, SevenModelsInTheirKits) {
    call_guest_v(gva::LoadFrontEndScene, {});
    EXPECT_EQ(load32(0x28B3A0), 7u);
    EXPECT_EQ(trace.of(gva::SlotObjectReplace).at(0).arg[0], 7u);
    EXPECT_EQ(trace.of(gva::SlotObjectReplace).at(0).arg[1], kDict);
    const auto models = trace.of(gva::CreateSceneModel);
    ASSERT_EQ(models.size(), 7u);
    for (uint32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(models[k].arg[0], 101 + k);
        EXPECT_EQ(models[k].arg[1], 3u);
        EXPECT_EQ(models[k].argf(2), static_cast<float>((50 + 10 * k) % 35) / 10.0f + 0.5f) << k;
        EXPECT_EQ(guest_load<float>(0x342950 + 4 * k), -500.0f - 40.0f * k);
    }
    for (uint32_t id = 108; id <= 150; ++id) EXPECT_EQ(guest_load<float>(0x342950 + 4 * (id - 101)), -780.0f) << id;
    EXPECT_EQ(trace.of(gva::RotateSceneModel).size(), 14u);
    EXPECT_EQ(trace.of(gva::RotateSceneModel).at(1).arg[3], 2u);
    EXPECT_EQ(trace.of(gva::RotateSceneModel).at(1).argf(2), 90.0f);

    // Names: pack entries lower case, textures upper case; teams 3 and 4 have no lookup, team 5's
    // entry is missing, team 6's object fails, team 7's texture is not there.
    EXPECT_EQ(looked_up.at(0), "rtm1");
    EXPECT_EQ(looked_up.at(2), "rtm5");
    EXPECT_EQ(found.at(0), "TTM1");
    const auto applied = trace.of(gva::SetSceneModelFlagTexture);
    std::vector<uint32_t> dressed;
    for (const GuestCall& c : applied) dressed.push_back(c.arg[0]);
    EXPECT_EQ(dressed, (std::vector<uint32_t>{101, 102}));
    // 50 row teams less teams 3..7, and 15 extra teams, join the dictionary.
    EXPECT_EQ(trace.of(gva::EngTexDictAddTexture).size(), 45u + 15u);
    EXPECT_EQ(trace.of(gva::EngTexDictAddTexture).at(0).arg[0], kDict);
    EXPECT_EQ(looked_up.back(), "xtm214");
    EXPECT_EQ(found.back(), "YTM214");
    EXPECT_EQ(trace.of(gva::SlotObjectRelease).size(), 45u + 1 + 15u);  // team 7's object too
    EXPECT_EQ(trace.of(gva::PackFree).at(0).arg[0], kPack);
    EXPECT_EQ(trace.order().back(), gva::SetScreenCamera);
    EXPECT_EQ(load32(0x34AF64), 1u);

    trace.clear();
    call_guest_v(gva::LoadFrontEndScene, {});
    EXPECT_TRUE(trace.calls().empty());
}

// The mend: a pack that cannot be loaded gives no lookups and no free; the models still stand.
TEST_F(FrontEndScene, NoPackNoTextures) {
    pack = 0;
    call_guest_v(gva::LoadFrontEndScene, {});
    EXPECT_EQ(trace.of(gva::CreateSceneModel).size(), 7u);
    EXPECT_TRUE(trace.of(gva::PackFindEntry).empty());
    EXPECT_TRUE(trace.of(gva::IsValidTeamId).empty());
    EXPECT_TRUE(trace.of(gva::PackFree).empty());
    EXPECT_EQ(load32(0x34AF64), 1u);
}

// A team name too long for the 64-byte buffer in the frame is cut to 63 characters, the format's
// letter included, in both of its lookups; the frame around it is left whole (the call checks).
TEST_F(FrontEndScene, ANameLongerThanItsBufferIsCut) {
    put_text(kNames + 16 * 2, std::string(200, 'q'));
    call_guest_v(gva::LoadFrontEndScene, {});
    EXPECT_EQ(looked_up.at(1), "r" + std::string(62, 'q'));
    EXPECT_EQ(found.at(1), "T" + std::string(62, 'Q'));
    EXPECT_EQ(trace.of(gva::CreateSceneModel).size(), 7u);
}
}  // namespace
