#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"

GUEST_EXTERN(EngSetGlobalLights, 0x191EF0)
GUEST_EXTERN(EngSetLocalLight, 0x19242A)
GUEST_EXTERN(EngEnableLights, 0x1925B4)

using namespace eng_world;

namespace {
constexpr GuestVa kModel = engine_test::kScratch + 0x100, kGeometry = engine_test::kScratch + 0x200,
                  kSectors = engine_test::kScratch + 0x1000, kLights = engine_test::kScratch + 0x2000,
                  kLinks = engine_test::kScratch + 0x3000, kWorld = engine_test::kScratch + 0x4000;
constexpr uint32_t kLit = 0x20;
}  // namespace

// A model whose geometry is lit, in a current world, linked to sectors whose local-light lists
// the test fills; the device-light routines are fakes that log each call as text. The global
// lights' routine takes the next `globals` numbers and answers whether it took any.
class ModelLightsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        test_guest_clear(engine_test::kScratch, 0x5000);
        store32(kModel + 24, kGeometry);
        store32(kGeometry + 8, kLit | 0x10);
        store32(kCurrentWorld, kWorld);
        store16(kLightVisitStamp, 0x40);
        list_empty(kModel + kModelLinks);
        for (unsigned i = 0; i < 4; ++i) list_empty(sector(i) + kSecLights);
        for (unsigned i = 0; i < 8; ++i) store8(light(i) + kLightFlags, 1);
    }
    void TearDown() override {
        fakes_.clear();
        EngineTest::TearDown();
    }

    static GuestVa sector(unsigned i) { return kSectors + 0x100 * i; }
    static GuestVa light(unsigned i) { return kLights + 0x80 * i; }
    static void list_empty(GuestVa head) { store32(head, head), store32(head + 4, head); }
    // Appends a link (its words from `word` on) to the list at `head`.
    static void list_append(GuestVa head, GuestVa at) {
        const GuestVa last = load32(head + 4);
        store32(at, head), store32(at + 4, last);
        store32(last, at), store32(head + 4, at);
    }
    // Puts the model in the sector, and the light (or a link without one: 0) in the sector.
    void model_in(unsigned s) {
        const GuestVa link = next_link();
        store32(link + kLinkObject, kModel);
        store32(link + kLinkSector, sector(s));
        list_append(kModel + kModelLinks, link + kLinkObjNext);
    }
    void light_in(GuestVa l, unsigned s) {
        const GuestVa link = next_link();
        store32(link + kLinkObject, l);
        store32(link + kLinkSector, sector(s));
        list_append(sector(s) + kSecLights, link + kLinkNext);
    }
    GuestVa next_link() { return kLinks + kLinkSize * links_++; }
    std::vector<std::string> run() {
        log.clear();
        call_guest_v(gva::EngModelSelectLights, {kModel});
        return log;
    }

    uint32_t globals = 0;
    std::vector<std::string> log;

private:
    unsigned links_ = 0;
    std::list<ScopedFake> fakes_{};
    ScopedFake global_{gva::EngSetGlobalLights, [this] {
        const GuestVa count = stack_arg32(0);
        log.push_back("global mask " + std::to_string(stack_arg32(1)) + " from " + std::to_string(load32(count)));
        store32(count, load32(count) + globals);
        answer_eax(globals != 0 ? 1 : 0);
        ret();
    }};
    ScopedFake local_{gva::EngSetLocalLight, [this] {
        const GuestVa l = stack_arg32(0), count = stack_arg32(1);
        // Light 7 has a kind the device cannot show.
        if (l == light(7)) {
            log.push_back("local 7 refused");
            answer_eax(0);
            return ret();
        }
        log.push_back("local " + std::to_string((l - kLights) / 0x80) + " as " + std::to_string(load32(count)));
        store32(count, load32(count) + 1);
        answer_eax(1);
        ret();
    }};
    ScopedFake enable_{gva::EngEnableLights, [this] {
        log.push_back("commit " + std::to_string(stack_arg32(0)) + " " + std::to_string(stack_arg32(1)));
        ret();
    }};
};

TEST_F(ModelLightsTest, UnlitGeometryOrNoWorldSwitchesLightingOff) {
    model_in(0);
    light_in(light(0), 0);
    store32(kGeometry + 8, 0x10);
    EXPECT_EQ(run(), (std::vector<std::string>{"commit 0 0"}));
    store32(kGeometry + 8, kLit);
    store32(kCurrentWorld, 0);
    EXPECT_EQ(run(), (std::vector<std::string>{"commit 0 0"}));
    EXPECT_EQ(load16(kLightVisitStamp), 0x40u);
    EXPECT_EQ(load16(light(0) + kLightStamp), 0u);
}

TEST_F(ModelLightsTest, GlobalLightsFirstThenEachLocalLightOnce) {
    globals = 2;
    // Sector 0 holds lights 0 and 1, sector 1 holds 1 again, an empty link and light 2; sector
    // 2 (not the model's) holds light 3.
    model_in(0), model_in(1);
    light_in(light(0), 0), light_in(light(1), 0);
    light_in(light(1), 1), light_in(0, 1), light_in(light(2), 1);
    light_in(light(3), 2);
    EXPECT_EQ(run(), (std::vector<std::string>{"global mask 1 from 0", "local 0 as 2", "local 1 as 3", "local 2 as 4",
                                               "commit 5 1"}));
    EXPECT_EQ(load16(kLightVisitStamp), 0x41u);
    for (unsigned i : {0u, 1u, 2u}) EXPECT_EQ(load16(light(i) + kLightStamp), 0x41u) << i;
    EXPECT_EQ(load16(light(3) + kLightStamp), 0u);
    // The next run has a stamp of its own: the same lights again.
    EXPECT_EQ(run().size(), 5u);
    EXPECT_EQ(load16(light(1) + kLightStamp), 0x42u);
}

TEST_F(ModelLightsTest, LightsThatDoNotReachModelsOrCannotBeShownAreSkipped) {
    model_in(0);
    store8(light(0) + kLightFlags, 0x02);  // sectors only
    store16(light(0) + kLightStamp, 0x1234);
    light_in(light(0), 0), light_in(light(7), 0);
    // No global light, and the only candidate refused: lighting off, the refused light stamped.
    EXPECT_EQ(run(), (std::vector<std::string>{"global mask 1 from 0", "local 7 refused", "commit 0 0"}));
    EXPECT_EQ(load16(light(0) + kLightStamp), 0x1234u);
    EXPECT_EQ(load16(light(7) + kLightStamp), 0x41u);
    // The stamp wraps at 16 bits.
    store16(kLightVisitStamp, 0xFFFF);
    run();
    EXPECT_EQ(load16(kLightVisitStamp), 0u);
    EXPECT_EQ(load16(light(7) + kLightStamp), 0u);
}
