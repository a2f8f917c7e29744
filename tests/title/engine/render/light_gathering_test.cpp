// The light-gathering nodes inside a run: which lights of the current world reach a model or a
// sector, the pass stamp that adds a light shared by a model's sectors once, and the list's
// growth. The world's light walks are the world library's own.
#include <gtest/gtest.h>

#include <vector>

#include "tests/title/engine/render_run_fixture.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"
#include "title/engine/render/render_names.h"

using namespace render_run;
using namespace eng_instancing;
using Lights = std::vector<uint32_t>;

namespace {
constexpr GuestVa kWorld = kObjects, kGeometry = kObjects + 0x100, kModel = kObjects + 0x200;
constexpr GuestVa kLights = kObjects + 0x1000, kSectors = kObjects + 0x3000, kLinks = kObjects + 0x5000;
constexpr uint32_t kListRecord = 5;

constexpr GuestVa light(unsigned i) { return kLights + 0x80 * i; }
constexpr GuestVa sector(unsigned i) { return kSectors + 0x100 * i; }
}  // namespace

class LightGatheringTest : public RenderRunTest {
protected:
    void SetUp() override {
        RenderRunTest::SetUp();
        for (GuestVa a = kObjects; a < kLinks + 0x1000; a += 4) store32(a, 0);
        store32(kCurrentWorld, kWorld);
        store32(kWorld + kWorldFormat, kFormatLit);
        circle(kWorld + kWorldGlobalLights);
        store32(kGeometry + kGeoFormat, kFormatLit);
        store32(kModel + kModelGeometry, kGeometry);
        circle(kModel + kModelSectorLinks);
        for (unsigned i = 0; i < 4; ++i) circle(sector(i) + kSectorLights);
        store16(kLightPass, 40);
    }
    static void circle(GuestVa head) {
        store32(head, head);
        store32(head + 4, head);
    }
    static GuestVa make_light(unsigned i, uint8_t flags, uint16_t stamp = 0) {
        store8(light(i) + kLightFlags, flags);
        store16(light(i) + kLightStamp, stamp);
        return light(i);
    }
    // Appended to the world's global list (doubly linked through light +52).
    static void add_global(GuestVa l) {
        const GuestVa head = kWorld + kWorldGlobalLights, link = l + kLightWorldLink, last = load32(head + 4);
        store32(link, head);
        store32(link + 4, last);
        store32(last, link);
        store32(head + 4, link);
    }
    // A link at the end of a circular list {next, previous, object}.
    void link(GuestVa head, GuestVa object) {
        const GuestVa l = kLinks + 16 * links_++;
        GuestVa last = head;
        while (load32(last) != head) last = load32(last);
        store32(l + kLinkNext, head);
        store32(l + kLinkObject, object);
        store32(last, l);
    }
    // Runs one of the nodes on the object; returns the list the next node was handed.
    Lights gather(GuestVa body, GuestVa object) {
        chain({{body, {kListRecord}}}, {kListRecord});
        begin_run(object, 0);
        EXPECT_EQ(run_node(0), 1u);
        EXPECT_EQ(seen.size(), 1u);
        if (seen.empty()) return {};
        const SeenArray& list = seen[0].slots[0];
        EXPECT_EQ(list.record, static_cast<int32_t>(kListRecord));
        EXPECT_EQ(list.stride, 4u);
        capacity = list.capacity;
        Lights out;
        for (uint32_t i = 0; i < list.used; ++i) out.push_back(list.word(4 * i));
        return out;
    }
    uint32_t capacity = 0;

private:
    unsigned links_ = 0;
};

TEST_F(LightGatheringTest, UnlitGeometryOrNoWorldHandsOnAnEmptyList) {
    add_global(make_light(0, 3));
    struct Case {
        uint32_t geometry_format;
        GuestVa world;
    } cases[] = {{0, kWorld}, {kFormatNormals | kFormatPrelit, kWorld}, {kFormatLit, 0}};
    for (const Case& c : cases) {
        seen.clear();
        store32(kGeometry + kGeoFormat, c.geometry_format);
        store32(kCurrentWorld, c.world);
        EXPECT_EQ(gather(gva::EngModelLightsNodeBody, kModel), Lights{});
        EXPECT_EQ(capacity, kLightListStart);
        EXPECT_EQ(seen[0].state, 3);
        EXPECT_EQ(load16(kLightPass), 40u);  // no pass was started
        EXPECT_EQ(live_records(), 0u);
    }
    // An unlit world gives a sector none either.
    seen.clear();
    store32(kCurrentWorld, kWorld);
    store32(kWorld + kWorldFormat, kFormatNormals);
    link(sector(0) + kSectorLights, make_light(1, 3));
    EXPECT_EQ(gather(gva::EngSectorLightsNodeBody, sector(0)), Lights{});
}

TEST_F(LightGatheringTest, ModelTakesGlobalLightsThenEachSectorLightOncePerPass) {
    add_global(make_light(0, kLightsModels));
    add_global(make_light(1, kLightsSectors));  // lights sectors only
    add_global(make_light(2, kLightsModels | kLightsSectors));
    link(sector(0) + kSectorLights, make_light(3, kLightsModels));
    link(sector(0) + kSectorLights, make_light(4, kLightsSectors));
    link(sector(0) + kSectorLights, 0);  // a link without a light
    link(sector(1) + kSectorLights, light(3));  // reached again through the second sector
    link(sector(1) + kSectorLights, make_light(5, kLightsModels, 41));  // stamped in this pass already
    link(sector(1) + kSectorLights, make_light(6, kLightsModels));
    link(kModel + kModelSectorLinks, sector(0));
    link(kModel + kModelSectorLinks, sector(1));

    EXPECT_EQ(gather(gva::EngModelLightsNodeBody, kModel), (Lights{light(0), light(2), light(3), light(6)}));
    EXPECT_EQ(load16(kLightPass), 41u);
    // Every sector light reached carries the pass, also the one that lights only sectors.
    for (unsigned i : {3u, 4u, 5u, 6u}) EXPECT_EQ(load16(light(i) + kLightStamp), 41u) << i;
    EXPECT_EQ(load16(light(0) + kLightStamp), 0u);  // global lights are not stamped
    EXPECT_EQ(live_records(), 0u);

    // The next pass adds them again.
    seen.clear();
    EXPECT_EQ(gather(gva::EngModelLightsNodeBody, kModel).size(), 5u);
}

TEST_F(LightGatheringTest, SectorTakesWhatLightsSectorsWithoutAPassCheck) {
    add_global(make_light(0, kLightsModels));
    add_global(make_light(1, kLightsSectors));
    link(sector(2) + kSectorLights, make_light(2, kLightsModels | kLightsSectors, 40));
    link(sector(2) + kSectorLights, make_light(3, kLightsModels));
    link(sector(2) + kSectorLights, light(2));  // linked twice: added twice

    EXPECT_EQ(gather(gva::EngSectorLightsNodeBody, sector(2)), (Lights{light(1), light(2), light(2)}));
    EXPECT_EQ(load16(kLightPass), 40u);
    EXPECT_EQ(load16(light(3) + kLightStamp), 0u);
}

TEST_F(LightGatheringTest, NineLightsGrowTheListByEightInOrder) {
    Lights expected;
    for (unsigned i = 0; i < 9; ++i) add_global(make_light(i, kLightsModels)), expected.push_back(light(i));
    EXPECT_EQ(gather(gva::EngModelLightsNodeBody, kModel), expected);
    EXPECT_EQ(capacity, 16u);

    seen.clear();
    for (unsigned i = 9; i < 17; ++i) link(sector(3) + kSectorLights, make_light(i, kLightsSectors));
    store32(kCurrentWorld, kWorld);
    const Lights got = gather(gva::EngSectorLightsNodeBody, sector(3));
    EXPECT_EQ(got.size(), 8u);
    EXPECT_EQ(capacity, 8u);  // exactly full: not grown
}

TEST_F(LightGatheringTest, GettersNameTheDefinitions) {
    EXPECT_EQ(call_guest(gva::EngGetModelLightsNodeDef, {}), 0x333EC0u);
    EXPECT_EQ(call_guest(gva::EngGetSectorLightsNodeDef, {}), 0x3340A8u);
}
