// The scene bounds (measured from the bounds model, mapped into as 0..1 coordinates), the big
// screens' surfaces, and the set-up's walker callbacks and render-list lookup.
#include <cmath>
#include <cstdint>
#include <limits>

#include "host/core/x87.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/match/logic/logic_names.h"
#include "title/screens/scene_names.h"

// These three neighbours are named here so that the SceneBounds fixture can put tracing fakes at
// their addresses.
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(SetOverlaySurface, 0x071F3C)
GUEST_EXTERN(ClearOverlaySurface, 0x071F9E)

using namespace scene;

namespace {
constexpr GuestVa kPoint = 0x400000, kOut = 0x400010;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The six floats hold the three maxima first and then the three minima, so index 0 is max x and
// index 3 is min x. The expected arrays read back through box() below use the same order.
void put_box(float max_x, float max_y, float max_z, float min_x, float min_y, float min_z) {
    const float v[6] = {max_x, max_y, max_z, min_x, min_y, min_z};
    for (uint32_t i = 0; i < 6; ++i) guest_store<float>(kBoundsBox + 4 * i, v[i]);
}
float box(uint32_t i) { return guest_load<float>(kBoundsBox + 4 * i); }

// Each coordinate is (value - min) / (max - min), held to 0..1. Inside, x = 6 gives (6 - 2) / 8 =
// 0.5 and z = 12 gives (12 - 4) / 16 = 0.5. With no depth in z the second coordinate is z measured
// over the y extent: 1 gives 1 / 4 = 0.25, and 9 gives 2.25, clamped to 1.
TEST_F(SceneTest, WorldToBoundsUnitMapsAndClamps) {
    struct Case {
        const char* what;
        float flat_z;  // NaN: the box has depth in z
        float x, z;
        float u, v;
    };
    // Box x 2..10, y 0..4, z 4..20.
    const Case cases[] = {
        {"inside", kNaN, 6, 12, 0.5f, 0.5f},
        {"below both", kNaN, -5, -100, 0.0f, 0.0f},
        {"above both", kNaN, 15, 1e6f, 1.0f, 1.0f},
        {"on the edges", kNaN, 2, 20, 0.0f, 1.0f},
        {"flat in z: z over the y extent", 3, 4, 1, 0.25f, 0.25f},
        {"flat in z, beyond y", 3, 4, 9, 0.25f, 1.0f},
        {"NaN stays", kNaN, kNaN, 12, kNaN, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::isnan(c.flat_z))
            put_box(10, 4, 20, 2, 0, 4);
        else
            put_box(10, 4, c.flat_z, 2, 0, c.flat_z);
        // The point's y is far outside the box in each case, so a result that used it in place of
        // z would miss the expected value.
        put_floats(kPoint, {c.x, 777, c.z});
        // No case expects -9, so an output that is left unwritten shows up.
        put_floats(kOut, {-9, -9});
        call_guest_v(gva::WorldToBoundsUnit, {kPoint, kOut});
        const float u = guest_load<float>(kOut), v = guest_load<float>(kOut + 4);
        // NaN never equals itself, so that case needs isnan. Its second coordinate must still be
        // 0.5: a NaN in x must not reach the z result.
        if (std::isnan(c.u)) EXPECT_TRUE(std::isnan(u)); else EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

// The same division is done under both x87 precision settings. In double precision the result is
// rounded to float once, at the store; in single precision both differences are rounded first,
// which changes the last bits.
TEST_F(SceneTest, WorldToBoundsUnitRoundsUnderThePrecisionControl) {
    const float lo = 0.5875806212425232f, hi = 1.882478952407837f, px = 1.6923948526382446f;
    const float wide = static_cast<float>((double{px} - lo) / (double{hi} - lo));
    const float single = (px - lo) / (hi - lo);
    // The inputs only serve while the two roundings differ. If they were equal, the test would
    // pass even if the control word were ignored.
    ASSERT_NE(wide, single);
    for (const auto& [control, expected] : {std::pair{kPcDouble, wide}, std::pair{kPcSingle, single}}) {
        put_box(hi, 1, 1, lo, 0, 0);
        put_floats(kPoint, {px, 0, 0.5f});
        cpu.x87_control = control;
        call_guest_v(gva::WorldToBoundsUnit, {kPoint, kOut});
        EXPECT_EQ(guest_load<float>(kOut), expected) << control;
    }
}

// A scene model with geometry, one material and a texture of the given name; points of its one
// (or more) morph targets.
struct BoundsModel {
    GuestVa model, geometry, texture, surface;
};
class SceneBounds : public SceneTest {
protected:
    // The base set-up clears the title strings, so the name the models are compared with has to be
    // written after it.
    void SetUp() override {
        SceneTest::SetUp();
        put_text(0x2BC44C, "jumbo_bounds");
        traced(gva::SetOverlaySurface, "SetOverlaySurface", 0, 1);
        traced(gva::SetGameFlags, "SetGameFlags", 0, 1);
        traced(gva::SetMarkColoursForSetup, "SetMarkColoursForSetup");
        traced(gva::ClearOverlaySurface, "ClearOverlaySurface");
    }
    // Builds the chain the lookups follow: model, geometry, material list at +32, first material,
    // texture, and the surface in the texture's first word. The texture's name sits at +16. The
    // long filler strings only reserve room: 127 characters take 128 bytes, which covers the
    // geometry's last used word at +104.
    BoundsModel bounds_model(const std::string& name, uint32_t morphs = 1) {
        BoundsModel b;
        b.model = model();
        b.geometry = text(std::string(127, 'g'));
        b.texture = text(std::string(63, 't'));
        b.surface = text("surface");
        const GuestVa material = text("material"), materials = text("mats"), morph = text(std::string(31, 'm'));
        // The filler letters would otherwise remain as non-zero words around the surface and the
        // name.
        test_guest_clear(b.texture, 64);
        store32(b.model + kModelGeometry, b.geometry);
        store32(b.geometry + 32, materials);
        store32(materials, material);
        store32(material, b.texture);
        store32(b.texture, b.surface);
        put_text(b.texture + 16, name);
        // Three points, with the number of morph targets at +24. The one target record at +104
        // leads to the points through its word at +20, whatever count is given.
        store32(b.geometry + 20, 3);
        store32(b.geometry + 24, morphs);
        store32(b.geometry + 104, morph);
        store32(morph + 20, points_);
        put_floats(points_, {1, 2, 3, -4, 5, 0.5f, 2, -1, 9});
        return b;
    }
    // All models of a test share these points, and each bounds_model call writes them again.
    const GuestVa points_ = 0x410000;
};

TEST_F(SceneBounds, FindSceneBoundsModelMatchesTheNameInAnyCase) {
    const BoundsModel a = bounds_model("JUMBO_Bounds"), other = bounds_model("jumbo_bounds2"),
                      b = bounds_model("jumbo_bounds");
    call_guest_v(gva::FindSceneBoundsModel, {a.model});
    EXPECT_EQ(load32(kBoundsModel), a.model);
    EXPECT_EQ(load32(kBoundsTexture), a.surface);
    // Neither a longer name that starts the same way nor a null model may clear the match found
    // before.
    call_guest_v(gva::FindSceneBoundsModel, {other.model});
    call_guest_v(gva::FindSceneBoundsModel, {0});
    EXPECT_EQ(load32(kBoundsModel), a.model);
    call_guest_v(gva::FindSceneBoundsModel, {b.model});  // a later match replaces
    EXPECT_EQ(load32(kBoundsModel), b.model);
    EXPECT_EQ(load32(kBoundsTexture), b.surface);
}

TEST_F(SceneBounds, UpdateSceneBoundsFromTheModelsPoints) {
    const BoundsModel b = bounds_model("jumbo_bounds");
    store32(kBoundsModel, b.model);
    store32(kBoundsTexture, b.surface);
    const std::vector<std::string> calls = {"call SetOverlaySurface " + std::to_string(b.surface),
                                            "call SetGameFlags 32768", "call SetMarkColoursForSetup"};

    // No root: the box of the points as they are.
    call_guest_v(gva::UpdateSceneBounds, {});
    EXPECT_EQ(trace, calls);
    // The points are (1, 2, 3), (-4, 5, 0.5) and (2, -1, 9), so the maxima are 2, 5, 9 and the
    // minima -4, -1, 0.5.
    const float plain[6] = {2, 5, 9, -4, -1, 0.5f};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(box(i), plain[i]) << i;

    // A root node: each point through its world matrix, the box rebuilt from the results.
    constexpr GuestVa kRoot = 0x420000, kMatrix = 0x420100;
    store32(kSceneRoot, kRoot);
    log.fake(gva::EngNodeGetWorldMatrix, [&](const CallLog::Call& c) { return c.arg[0] == kRoot ? kMatrix : 0; });
    // Reads all three coordinates before it writes any, so the result is right even when source
    // and destination are the same address.
    log.fake(gva::EngTransformPoints, [&](const CallLog::Call& c) {
        // A quarter turn about z and a shift: (x, y, z) -> (-y, x, z + 10).
        const float x = guest_load<float>(c.arg[1]), y = guest_load<float>(c.arg[1] + 4),
                    z = guest_load<float>(c.arg[1] + 8);
        guest_store<float>(c.arg[0], -y);
        guest_store<float>(c.arg[0] + 4, x);
        guest_store<float>(c.arg[0] + 8, z + 10);
        EXPECT_EQ(c.arg[2], 1u);
        EXPECT_EQ(c.arg[3], kMatrix);
        return c.arg[0];
    });
    call_guest_v(gva::UpdateSceneBounds, {});
    // One call for each point, as the count argument of 1 checked in the fake also demands.
    EXPECT_EQ(log.count(gva::EngTransformPoints), 3u);
    // The points become (-2, 1, 13), (-5, -4, 10.5) and (1, 2, 19). Max x falls from 2 to 1 and
    // max y from 5 to 2, which could not happen if the new box grew from the old one.
    const float turned[6] = {1, 2, 19, -5, -4, 10.5f};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(box(i), turned[i]) << i;
}

// With two morph targets the box is not measured and keeps its sevens, yet the surface, flag and
// colour calls are still made. Without a bounds model not even those calls happen.
TEST_F(SceneBounds, UpdateSceneBoundsLeavesTheBoxForMorphingGeometry) {
    const BoundsModel b = bounds_model("jumbo_bounds", 2);
    put_box(7, 7, 7, 7, 7, 7);
    call_guest_v(gva::UpdateSceneBounds, {});  // no bounds model yet: nothing
    EXPECT_TRUE(trace.empty());
    store32(kBoundsModel, b.model);
    store32(kBoundsTexture, b.surface);
    call_guest_v(gva::UpdateSceneBounds, {});
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(box(i), 7.0f) << i;
    EXPECT_EQ(trace, (std::vector<std::string>{"call SetOverlaySurface " + std::to_string(b.surface),
                                               "call SetGameFlags 32768", "call SetMarkColoursForSetup"}));

    call_guest_v(gva::ClearSceneBounds, {});
    EXPECT_EQ(load32(kBoundsModel), 0u);
    EXPECT_EQ(load32(kBoundsTexture), 0u);
    EXPECT_EQ(trace.back(), "call ClearOverlaySurface");
}

class BigScreens : public SceneTest {
protected:
    static constexpr GuestVa kMaterial = 0x430000, kTexture = 0x430100, kOwn = 0x5000, kOther = 0x6000,
                             kThird = 0x7000;
    // Only entry 0 gets a material and a texture. Entry 1 lies inside the count but stays
    // unfilled, which gives the tests an index that is in range and still unusable.
    void SetUp() override {
        SceneTest::SetUp();
        store32(kJumboCount, 2);
        store32(kJumboEntries + kJumboMaterial, kMaterial);
        store32(kJumboEntries + kJumboTexture, kTexture);
        store32(kMaterial, kTexture);
        store32(kTexture, kOwn);
        // Stands in for the engine's setter: on success it writes the surface into the texture's
        // first word and answers the texture, and on refusal it answers 0 and changes nothing.
        log.fake(gva::EngTextureSetSurface, [this](const CallLog::Call& c) {
            if (!accept) return 0u;
            store32(c.arg[0], c.arg[1]);
            return c.arg[0];
        });
    }
    uint32_t attach(GuestVa surface, uint32_t index) { return call_guest(gva::ScreenTextureSetSurface, {surface, index}); }
    uint32_t detach(uint32_t index) { return call_guest(gva::JumboScreenDetach, {index}); }
    static uint32_t saved() { return load32(kJumboEntries + kJumboOwnSurface); }
    bool accept = true;
};

// The first attach saves kOwn. The second finds a surface already saved and must leave it, or
// detach would put back kOther instead of the screen's own.
TEST_F(BigScreens, AttachKeepsTheFirstOwnSurfaceAndDetachRestoresIt) {
    EXPECT_EQ(call_guest(gva::ScreenTextureCount, {}), 2u);
    EXPECT_EQ(attach(kOther, 0), 1u);
    EXPECT_EQ(attach(kThird, 0), 1u);
    EXPECT_EQ(saved(), kOwn);
    EXPECT_EQ(load32(kTexture), kThird);
    EXPECT_EQ(detach(0), 1u);
    EXPECT_EQ(load32(kTexture), kOwn);
    EXPECT_EQ(saved(), 0u);
    EXPECT_EQ(detach(0), 0u);  // nothing kept
    EXPECT_EQ(attach(kOwn, 0), 0u);  // its own surface already
    // Two attaches and one detach reached the engine. The detach with nothing saved and the attach
    // of the surface already in place returned 0 before calling it.
    EXPECT_EQ(log.count(gva::EngTextureSetSurface), 3u);
}

TEST_F(BigScreens, IndexesOutsideTheTableAndARefusedSurface) {
    // 2 equals the count, so it is the first index past the table, and 0xFFFFFFFF would be -1 if
    // the index were compared as signed.
    for (const uint32_t index : {0xFFFFFFFFu, 2u, 1u /* no material */}) {
        EXPECT_EQ(attach(kOther, index), 0u) << index;
        EXPECT_EQ(detach(index), 0u) << index;
    }
    EXPECT_EQ(log.count(gva::EngTextureSetSurface), 0u);
    accept = false;
    EXPECT_EQ(attach(kOther, 0), 0u);
    // A refused attach must not leave a saved surface behind, since the texture never changed.
    EXPECT_EQ(saved(), 0u);
    accept = true;
    ASSERT_EQ(attach(kOther, 0), 1u);
    accept = false;
    EXPECT_EQ(detach(0), 0u);
    // A refused detach keeps the saved surface, so the screen's own one is not lost while another
    // is still in place.
    EXPECT_EQ(saved(), kOwn);
}

TEST_F(SceneTest, ClearModelGeometryFlag20ClearsOnlyThatBit) {
    const GuestVa m = model(), bare = model(), g = text(std::string(15, 'g'));
    store32(m + kModelGeometry, g);
    // All bits set must become 0xFFFFFFDF, 0x10 must stay as it is, and 0x20 alone must become 0.
    for (const uint32_t flags : {0xFFFFFFFFu, 0x10u, 0x20u}) {
        store32(g + 8, flags);
        EXPECT_EQ(call_guest(gva::ClearModelGeometryFlag20, {m, 0}), m);
        EXPECT_EQ(load32(g + 8), flags & ~0x20u) << flags;
    }
    EXPECT_EQ(call_guest(gva::ClearModelGeometryFlag20, {bare, 0}), bare);  // no geometry
}

// The byte marked is at surface + offset + 19, with the offset read from guest memory. Here that
// is 0x40 + 19 = 83, inside the 96 bytes reserved for the surface. Only the full name in the same
// case gets the value 3.
TEST_F(SceneTest, MarkNamedTextureSurfaceMarksTheExactNameOnly) {
    constexpr uint32_t kOffset = 0x40;
    store32(0x3F3048, kOffset);
    put_text(0x2BC7AC, "Scoreboard");
    struct Case {
        const char* name;
        bool surface, marked;
    };
    for (const Case& c : {Case{"Scoreboard", true, true}, Case{"scoreboard", true, false},
                          Case{"Scoreboard2", true, false}, Case{"Scoreboard", false, false}}) {
        const GuestVa t = text(std::string(63, 't')), s = text(std::string(95, 's'));
        test_guest_clear(t, 64);
        test_guest_clear(s, 96);
        put_text(t + 16, c.name);
        if (c.surface) store32(t, s);
        // This is where the mark would land if a null surface were used as the base address, so it
        // is zeroed here and checked after the call.
        store8(kOffset + 19, 0);
        EXPECT_EQ(call_guest(gva::MarkNamedTextureSurface, {t, 0}), t);
        EXPECT_EQ(load8(s + kOffset + 19), c.marked ? 3u : 0u) << c.name;
        EXPECT_EQ(load8(kOffset + 19), 0u) << c.name;  // a texture without a surface is passed over
    }
}

// The list head holds the entries' address and, 4 bytes on, their count. Index 2 is the last of
// three; 3 and 0xFFFFFFFF must answer 0.
TEST_F(SceneTest, GetRenderListModelInsideTheGeneralListOnly) {
    constexpr GuestVa kEntries = 0x440000;
    for (uint32_t i = 0; i < 3; ++i) store32(kEntries + kEntryBytes * i + kEntryModel, 0x1000 + i);
    store32(kList4C, kEntries);
    store32(kList4C + 4, 3);
    for (const auto& [index, model] : {std::pair{0u, 0x1000u}, std::pair{2u, 0x1002u}, std::pair{3u, 0u}, std::pair{0xFFFFFFFFu, 0u}})
        EXPECT_EQ(call_guest(gva::GetRenderListModel, {index}), model) << index;
    // The entries and their address stay in place, so only the count can make the lookup answer 0.
    store32(kList4C + 4, 0);
    for (const uint32_t index : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::GetRenderListModel, {index}), 0u);
}
}  // namespace
