// The ground markers over a small model of the engine's records in guest memory (model groups
// listing their models, geometries with material lists and vertex colours, textures with names)
// and recording fakes of the engine, the title world, the streams, the object slots, the pads, the
// players and the match slot: set-up and release, the colour treatment by the model counter, the
// choice of the two parts, the placement pass, the glide, the node matrix and the drawing.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/common/guest_conventions.h"
#include "title/effects/marker_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(GetTitleWorld, 0x1629B0)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(SlotObjectLoad, 0x15B629)
GUEST_EXTERN(SlotObjectRelease, 0x15B751)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(GetControllerSide, 0x0B8315)
GUEST_EXTERN(GetControllerSlotWord2, 0x0B836C)
GUEST_EXTERN(GetMatchSlot3Player, 0x0DCA0B)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(PlayerVec300Addr, 0x0DD16F)
GUEST_EXTERN(GetGameFlags, 0x098050)
GUEST_EXTERN(ObjGetField0, 0x016FE8)

using namespace effects_test;
using namespace guest::markers;
using fx_test::FxCall;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GuestVa kWorld = 0x00500000, kSavedDict = 0x00500100, kMarkerDict = 0x00500200;
constexpr GuestVa kModels = 0x00510000;   // the model records the test builds, 0x400 bytes each
constexpr GuestVa kGroups = 0x00520000;   // groups: +4 node, +8 model count, +12 models
constexpr GuestVa kNodes = 0x00530000;
constexpr GuestVa kPlayers = 0x00540000;  // player i at + 800 i: +0 its index, +304 its heading
constexpr GuestVa kSideLists = 0x29429C;
constexpr GuestVa kColourWords = 0x00550000;
constexpr GuestVa kPiAddress = 0x23121C, kHeadingScale = 0x231F90;
GuestVa marker(uint32_t i) { return guest::markers::record(i); }

class GroundMarkersTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        test_guest_clear(kRecords, kRecordBytes * kCount);
        test_guest_clear(kModels, 0x10000);
        test_guest_clear(kGroups, 0x1000);
        test_guest_clear(kPlayers, 800 * 22);
        store32(kModelCounter, 0);
        store32(kScanIndex, kNone);
        put_text(kSideModelName, "side.dff");
        put_text(kSlot3ModelName, "slot3.dff");
        put_text(kDictionaryName, "marks.txd");
        for (uint32_t i = 0; i < 3; ++i) {
            store32(kColours + 4 * i, kColourWords + 4 * i);
            store32(kColourWords + 4 * i, 0xC0100000u + i);
        }
        for (uint32_t i = 0; i < 22; ++i) {
            store32(player(i), i);
            storef32(player(i) + 304, 0.25f * static_cast<float>(i));
        }
        storef32(kHeadingScale, 0.5f);
        storef32(kWorld + 0x44, 10.5f);
        storef32(kWorld + 0x48, -2.0f);
        storef32(kWorld + 0x4C, 7.25f);
        // The engine's character search of slot 7.
        store32(0x3F322C, routine([] {
            const GuestVa s = load32(cpu.esp + 4);
            const uint8_t c = static_cast<uint8_t>(load32(cpu.esp + 8));
            answer_eax(0);
            for (GuestVa p = s; load8(p) != 0; ++p)
                if (load8(p) == c) {
                    answer_eax(p);
                    break;
                }
            ret();
        }));
    }

    static GuestVa player(uint32_t i) { return kPlayers + 800 * i; }
    static void put_text(GuestVa va, const std::string& s) {
        for (size_t i = 0; i <= s.size(); ++i) store8(va + static_cast<GuestVa>(i), i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    static std::vector<float> floats(GuestVa va, uint32_t n) {
        std::vector<float> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(guest_load<float>(va + 4 * i));
        return v;
    }

    // A model whose geometry (format flags, vertex count, colour array) has one material per name;
    // no names and no geometry: a model without geometry.
    GuestVa model(std::vector<std::string> names, uint32_t format = 0x8, uint32_t vertices = 3, bool geometry = true) {
        const GuestVa m = kModels + 0x400 * next_model++;
        const GuestVa g = m + 0x80, materials = m + 0xC0, colours = m + 0x100, textures = m + 0x200;
        if (!geometry) return m;
        store32(m + 24, g);
        store32(g + 8, format);
        store32(g + 20, vertices);
        store32(g + 32, materials);
        store32(g + 36, static_cast<uint32_t>(names.size()));
        store32(g + 48, vertices ? colours : 0);
        for (uint32_t i = 0; i < vertices; ++i) store32(colours + 4 * i, 0x01010101u);
        for (uint32_t i = 0; i < names.size(); ++i) {
            const GuestVa material = materials + 0x80 + 8 * i, texture = textures + 0x40 * i;
            store32(materials + 4 * i, material);
            if (names[i].empty()) continue;  // a material without texture
            store32(material, texture);
            put_text(texture + 16, names[i]);
        }
        return m;
    }
    static GuestVa geometry_of(GuestVa m) { return load32(m + 24); }
    // A group with its node and models.
    GuestVa group(std::vector<GuestVa> models, bool with_node = true) {
        const GuestVa g = kGroups + 0x100 * next_group++;
        store32(g + 4, with_node ? kNodes + 0x1000 + g - kGroups : 0);
        store32(g + 8, static_cast<uint32_t>(models.size()));
        for (uint32_t i = 0; i < models.size(); ++i) store32(g + 12 + 4 * i, models[i]);
        return g;
    }

    // The set-up's neighbours: the world, the dictionaries, the streams by name (in turn per name),
    // the nodes (0 for the calls numbered in failing_nodes), the group walk over the test's groups.
    void fake_setup() {
        record(gva::GetTitleWorld, 0, [this](const FxCall&) { cpu.eax = world; });
        record(gva::EngTexDictGetCurrent, 0, [this](const FxCall&) { cpu.eax = current_dict; });
        record(gva::EngTexDictSetCurrent, 1, [this](const FxCall& c) { current_dict = c.args[0]; });
        record(gva::SlotObjectLoad, 3, [](const FxCall&) { cpu.eax = kMarkerDict; });
        record(gva::SlotObjectRelease, 1);
        record(gva::LoadStreamObject, 2, [this](const FxCall& c) {
            auto& list = streams[c.args[1]];
            cpu.eax = list.empty() ? 0 : list.front();
            if (!list.empty()) list.erase(list.begin());
        });
        record(gva::EngNodeCreate, 0, [this](const FxCall&) {
            ++node_calls;
            cpu.eax = failing_nodes.count(node_calls) ? 0 : kNodes + 0x40 * node_calls;
        });
        record(gva::EngNodeAddChild, 2);
        record(gva::EngNodeRemoveChild, 1);
        record(gva::EngNodeDestroy, 1);
        record(gva::EngModelGroupDestroy, 1);
        record(gva::EngGeometryLock, 2);
        record(gva::EngGeometryUnlock, 1);
        record(gva::EngModelGroupForAllModels, 3, [](const FxCall& c) {
            guest::HostRoutine rt;
            for (uint32_t i = 0; i < load32(c.args[0] + 8); ++i)
                if (call_cdecl_indirect(rt, c.args[1], 0, {load32(c.args[0] + 12 + 4 * i), c.args[2]}) == 0) break;
            cpu.eax = c.args[0];
        });
        record_through(gva::EngGeometryForAllMaterials, 3);
        record_through(gva::CreateMarker, 1);
        record_through(gva::ReleaseMarker, 1);
    }

    // The placement's neighbours: players at kPlayers, part 0 at `positions` (by player index),
    // the vector helpers passed on, the node calls recorded with their vectors.
    void fake_placement() {
        record(gva::GetPlayer, 1, [](const FxCall& c) { cpu.eax = c.args[0] < 22 ? player(c.args[0]) : 0; });
        record(gva::GetModelPartPos, 3, [this](const FxCall& c) {
            const Vec3 p = positions[(c.args[0] - kPlayers) / 800];
            put_vec(c.args[2], p);
        });
        record(gva::PlayerVec300Addr, 1, [](const FxCall& c) { cpu.eax = c.args[0] + 300; });
        record_through(gva::Vec3Copy, 2);
        record_through(gva::Vec3Lerp, 4);
        record_through(gva::WrapAngle, 1);
        record(gva::EngNodeRotate, 4, {}, {1});
        record(gva::EngNodeTranslate, 3, {}, {1});
    }

    // A marker with a node and its glide fields.
    static void put_marker(uint32_t i, uint32_t shown, uint32_t target, const Vec3& start, const Vec3& point, float glide) {
        const GuestVa r = marker(i);
        store32(r + kNode, kNodes + 0x800 + 0x40 * i);
        store32(r + kShown, shown);
        store32(r + kTarget, target);
        put_vec(r + kGlideStart, start);
        put_vec(r + kPoint, point);
        storef32(r + kGlide, glide);
    }
    static void update(uint32_t i, float step, float limit) {
        call_guest_v(gva::UpdateMarker, {marker(i), f32_bits(step), f32_bits(limit)});
    }

    uint32_t world = kWorld, current_dict = kSavedDict, node_calls = 0;
    std::map<uint32_t, bool> failing_nodes;
    std::map<GuestVa, std::vector<GuestVa>> streams;
    std::map<uint32_t, Vec3> positions;
    uint32_t next_model = 0, next_group = 0;
};

// --- Set-up and release --------------------------------------------------------------------------

// Marker 1's node fails: it is released at once (its group destroyed, nothing to detach) and the
// others are still built; the dictionary of slot 16 is asked for by each marker and made current
// while its models load, the saved one coming back after; both glide points hold the world's point.
TEST_F(GroundMarkersTest, LoadMarkersReleasesAFailedMarkerAtOnceAndBuildsTheOthers) {
    fake_setup();
    std::vector<GuestVa> groups;
    for (int i = 0; i < 3; ++i) groups.push_back(group({model({"mark1", "ring2"})}));
    streams[kSideModelName] = {groups[0], groups[1]};
    streams[kSlot3ModelName] = {groups[2]};
    failing_nodes[2] = true;
    for (uint32_t i = 0; i < 3; ++i) store32(marker(i) + kEnabled, 1);

    EXPECT_EQ(call_guest(gva::LoadMarkers, {}) & 0xFF, 0u);
    std::vector<std::pair<GuestVa, uint32_t>> order;
    for (const FxCall& c : calls())
        if (c.va == gva::CreateMarker || c.va == gva::ReleaseMarker) order.emplace_back(c.va, c.args[0]);
    const std::vector<std::pair<GuestVa, uint32_t>> want = {
        {gva::CreateMarker, 0}, {gva::CreateMarker, 1}, {gva::ReleaseMarker, 1}, {gva::CreateMarker, 2}};
    EXPECT_EQ(order, want);

    for (const FxCall& c : calls_of(gva::SlotObjectLoad))
        EXPECT_EQ(c.args, (std::vector<uint32_t>{kDictionarySlot, 2, kDictionaryName}));
    EXPECT_EQ(calls_of(gva::SlotObjectLoad).size(), 3u);
    std::vector<uint32_t> dicts;
    for (const FxCall& c : calls_of(gva::EngTexDictSetCurrent)) dicts.push_back(c.args[0]);
    EXPECT_EQ(dicts, (std::vector<uint32_t>{kMarkerDict, kSavedDict, kMarkerDict, kSavedDict, kMarkerDict, kSavedDict}));
    EXPECT_EQ(current_dict, kSavedDict);
    std::vector<uint32_t> names;
    for (const FxCall& c : calls_of(gva::LoadStreamObject)) names.push_back(c.args[1]);
    EXPECT_EQ(names, (std::vector<uint32_t>{kSideModelName, kSideModelName, kSlot3ModelName}));

    for (uint32_t i : {0u, 2u}) {
        const GuestVa r = marker(i);
        EXPECT_EQ(load32(r + kGroup), groups[i]) << i;
        EXPECT_NE(load32(r + kNode), 0u) << i;
        EXPECT_EQ(load32(r + kFirstPart), load32(groups[i] + 12)) << i;
        EXPECT_EQ(load32(r + kSecondPart), load32(groups[i] + 12)) << i;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const GuestVa r = marker(i);
        EXPECT_EQ(floats(r + kGlideStart, 4), (std::vector<float>{10.5f, -2.0f, 7.25f, 1.0f})) << i;
        EXPECT_EQ(floats(r + kPoint, 4), (std::vector<float>{10.5f, -2.0f, 7.25f, 1.0f})) << i;
        EXPECT_EQ(load32(r + kShown), kNone);
        EXPECT_EQ(load32(r + kTarget), kNone);
        EXPECT_EQ(load32(r + kGlide) | load32(r + kEnabled) | load32(r + kVisible), 0u);
    }
    const GuestVa r1 = marker(1);
    EXPECT_EQ(load32(r1 + kGroup) | load32(r1 + kNode) | load32(r1 + kFirstPart) | load32(r1 + kSecondPart), 0u);
    EXPECT_EQ(calls_of(gva::EngModelGroupDestroy).at(0).args[0], groups[1]);
    EXPECT_TRUE(calls_of(gva::EngNodeRemoveChild).empty());
    EXPECT_TRUE(calls_of(gva::EngNodeDestroy).empty());
    // Only the built markers' nodes take the groups' nodes as children.
    ASSERT_EQ(calls_of(gva::EngNodeAddChild).size(), 2u);
    EXPECT_EQ(calls_of(gva::EngNodeAddChild)[1].args, (std::vector<uint32_t>{load32(marker(2) + kNode), load32(groups[2] + 4)}));

    // A complete set-up answers 1; the model counter goes on from where the last match left it.
    const uint32_t counter = load32(kModelCounter);
    EXPECT_EQ(counter, 3u);
    streams[kSideModelName] = {group({model({"mark1", "ring2"})}), group({model({"mark1", "ring2"})})};
    streams[kSlot3ModelName] = {group({model({"mark1", "ring2"})})};
    failing_nodes.clear();
    EXPECT_EQ(call_guest(gva::LoadMarkers, {}) & 0xFF, 1u);
    EXPECT_EQ(load32(kModelCounter), counter + 3);
}

// Without a title world a marker is not touched and nothing is asked of the engine; LoadMarkers
// releases each (nothing to release) and answers 0.
TEST_F(GroundMarkersTest, NoTitleWorldTouchesNothing) {
    fake_setup();
    world = 0;
    for (uint32_t w = 0; w < kRecordBytes * kCount; w += 4) store32(kRecords + w, 0xABCD0000u + w);
    EXPECT_EQ(call_guest(gva::LoadMarkers, {}) & 0xFF, 0u);
    for (uint32_t w = 0; w < kRecordBytes * kCount; w += 4) {
        if (w % kRecordBytes > kSecondPart) {
            EXPECT_EQ(load32(kRecords + w), 0xABCD0000u + w) << w;
        }
    }
    EXPECT_TRUE(calls_of(gva::EngTexDictGetCurrent).empty());
    EXPECT_TRUE(calls_of(gva::SlotObjectLoad).empty());
    EXPECT_TRUE(calls_of(gva::LoadStreamObject).empty());
    EXPECT_EQ(calls_of(gva::ReleaseMarker).size(), 3u);
}

// ReleaseMarkers detaches each group's node, destroys group and node, forgets the parts, keeps
// the words from +16 on and releases the dictionary of slot 16.
TEST_F(GroundMarkersTest, ReleaseMarkersEmptiesTheThreeAndFreesTheDictionary) {
    fake_setup();
    for (uint32_t i = 0; i < 3; ++i) {
        const GuestVa r = marker(i), g = group({});
        store32(r + kGroup, g);
        store32(r + kNode, i == 1 ? 0 : kNodes + 0x100 * i);
        store32(r + kFirstPart, 0x111);
        store32(r + kSecondPart, 0x222);
        store32(r + kEnabled, 1);
        store32(r + kTarget, 7);
    }
    call_guest_v(gva::ReleaseMarkers, {});
    EXPECT_EQ(calls_of(gva::EngNodeRemoveChild).size(), 2u);  // marker 1 has no node
    EXPECT_EQ(calls_of(gva::EngModelGroupDestroy).size(), 3u);
    EXPECT_EQ(calls_of(gva::EngNodeDestroy).size(), 2u);
    for (uint32_t i = 0; i < 3; ++i) {
        const GuestVa r = marker(i);
        EXPECT_EQ(load32(r) | load32(r + kNode) | load32(r + kFirstPart) | load32(r + kSecondPart), 0u);
        EXPECT_EQ(load32(r + kEnabled), 1u);
        EXPECT_EQ(load32(r + kTarget), 7u);
    }
    ASSERT_EQ(calls_of(gva::SlotObjectRelease).size(), 1u);
    EXPECT_EQ(calls_of(gva::SlotObjectRelease)[0].args[0], kDictionarySlot);
    EXPECT_EQ(order().back(), gva::SlotObjectRelease);
}

// --- The colour treatment and the parts ----------------------------------------------------------

// By the counter's parity and flag 0x8: an odd count keeps 0x8, clears 0x20 and paints every vertex
// with the marker's colour under lock flag 8; an even count clears 0x8; an index of -1 paints
// nothing. The counter rises for a model without geometry too.
TEST_F(GroundMarkersTest, MarkerPrepareModelTreatsColoursByTheCountersParity) {
    fake_setup();
    const struct {
        uint32_t counter, format, index;
        uint32_t want_format;
        bool painted;
    } cases[] = {
        {1, 0x29, 1, 0x09, true},   {3, 0x20, 2, 0x20, true},  {0, 0x29, 1, 0x21, false},
        {2, 0x20, 0, 0x20, false},  {1, 0x28, kNone, 0x08, false}, {5, 0x28, 3, 0x08, false},
    };
    for (const auto& c : cases) {
        const GuestVa m = model({"x"}, c.format, 3), g = geometry_of(m);
        store32(kModelCounter, c.counter);
        store32(kScratch, c.index);
        const size_t from = calls().size();
        EXPECT_EQ(call_guest(gva::MarkerPrepareModel, {m, kScratch}), m);
        EXPECT_EQ(load32(g + 8), c.want_format) << c.counter << " " << c.format;
        const uint32_t colour = c.painted ? 0xC0100000u + c.index : 0x01010101u;
        for (uint32_t v = 0; v < 3; ++v) EXPECT_EQ(load32(load32(g + 48) + 4 * v), colour) << c.counter << " " << v;
        EXPECT_EQ(calls_of(gva::EngGeometryLock, from).size(), c.painted ? 1u : 0u);
        if (c.painted) {
            EXPECT_EQ(calls_of(gva::EngGeometryLock, from)[0].args, (std::vector<uint32_t>{g, 8}));
            EXPECT_EQ(calls_of(gva::EngGeometryUnlock, from).size(), 1u);
        }
        EXPECT_EQ(calls_of(gva::EngGeometryForAllMaterials, from).size(), 1u);
        EXPECT_EQ(load32(kScanIndex), kNone);
        EXPECT_EQ(load32(kModelCounter), c.counter + 1);
    }
    const GuestVa bare = model({}, 0, 0, false);
    const size_t from = calls().size();
    EXPECT_EQ(call_guest(gva::MarkerPrepareModel, {bare, kScratch}), bare);
    EXPECT_EQ(load32(kModelCounter), 7u);
    EXPECT_TRUE(calls_of(gva::EngGeometryForAllMaterials, from).empty());
}

// "1" wins over "2"; a name with "2" only sets the second part; the first model found wins; one
// model holding both kinds is both parts; a group without a "2"-only texture fails its marker.
TEST_F(GroundMarkersTest, MarkerAssignModelPicksThePartsByTextureName) {
    fake_setup();
    const struct {
        std::vector<std::vector<std::string>> models;
        int first, second;  // the model index of each part, -1 none
    } cases[] = {
        {{{"a12"}}, 0, -1},
        {{{"b2"}}, -1, 0},
        {{{"", "a1"}, {"c1"}, {"d2"}, {"e2"}}, 0, 2},
        {{{"a1", "b2"}}, 0, 0},
        {{{"a12"}, {"b21"}}, 0, -1},
        {{{"none"}}, -1, -1},
    };
    for (const auto& c : cases) {
        test_guest_clear(kRecords, kRecordBytes * kCount);
        std::vector<GuestVa> models;
        for (const auto& names : c.models) models.push_back(model(names, 0, 0));
        const GuestVa g = group(models);
        streams[kSlot3ModelName] = {g};
        const bool built = call_guest(gva::CreateMarker, {2}) != 0;
        const GuestVa r = marker(2);
        EXPECT_EQ(load32(r + kFirstPart), c.first < 0 ? 0 : models[c.first]) << c.models.size();
        EXPECT_EQ(load32(r + kSecondPart), c.second < 0 ? 0 : models[c.second]) << c.models.size();
        EXPECT_EQ(built, c.first >= 0 && c.second >= 0);
    }
}

// Outside a marker's walk the scan index is -1: the parts' words before the first marker (or past
// the last, for an index of 3 or more) stay as they are, and the walk goes on.
TEST_F(GroundMarkersTest, MarkerAssignModelOutsideAMarkersWalkWritesNothing) {
    const GuestVa m = model({"a1", "b2"}, 0, 0);
    const GuestVa materials = load32(geometry_of(m) + 32);
    const GuestVa first = load32(materials), second = load32(materials + 4);
    const GuestVa from = kRecords - kRecordBytes;
    const uint32_t words = (kCount + 2) * kRecordBytes / 4;
    for (uint32_t i = 0; i < words; ++i) store32(from + 4 * i, 0);
    const auto around = [&] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < words; ++i) out.push_back(load32(from + 4 * i));
        return out;
    };
    for (const uint32_t index : {kNone, 3u, 0x80000000u}) {
        store32(kScanIndex, index);
        EXPECT_EQ(call_guest(gva::MarkerAssignModel, {first, m}), first);
        EXPECT_EQ(call_guest(gva::MarkerAssignModel, {second, m}), second);
        EXPECT_EQ(around(), std::vector<uint32_t>(words, 0)) << index;
    }
    // Within marker 2's walk both parts are taken as before.
    store32(kScanIndex, 2);
    call_guest(gva::MarkerAssignModel, {first, m});
    call_guest(gva::MarkerAssignModel, {second, m});
    EXPECT_EQ(load32(marker(2) + kFirstPart), m);
    EXPECT_EQ(load32(marker(2) + kSecondPart), m);
}

// --- Placement -----------------------------------------------------------------------------------

// Pads of both side lists whose side word and second side word are 0 or more and whose second
// word is 0 or 1 place markers 0 and 1 (two pads on one word update that marker twice); marker 2
// while slot 3 holds a player; every marker not placed gets +20 = 0.
TEST_F(GroundMarkersTest, UpdateMarkersPlacesByTheSideListsAndSlot3) {
    record(gva::SideListAddr, 1, [](const FxCall& c) { cpu.eax = kSideLists + 44 * c.args[0]; });
    // pad: side word, second side word
    const std::map<uint32_t, std::pair<int32_t, int32_t>> pads = {{0, {0, 1}}, {1, {1, 1}}, {2, {-1, 0}}, {3, {0, 2}}, {4, {1, -1}}};
    record(gva::GetControllerSide, 1, [&](const FxCall& c) { cpu.eax = static_cast<uint32_t>(pads.at(c.args[0]).first); });
    record(gva::GetControllerSlotWord2, 1, [&](const FxCall& c) { cpu.eax = static_cast<uint32_t>(pads.at(c.args[0]).second); });
    record_through(gva::IsValidSide, 1);
    uint32_t slot3 = 0;
    record(gva::GetMatchSlot3Player, 0, [&](const FxCall&) { cpu.eax = slot3; });
    record(gva::UpdateMarker, 3);
    for (uint32_t i = 0; i < 22; ++i) store32(kSideLists + 4 * i, kNone);
    store32(kSideLists + 4 * 3, 0);
    store32(kSideLists + 4 * 4, 2);
    store32(kSideLists + 44 + 4 * 0, 3);
    store32(kSideLists + 44 + 4 * 5, 1);
    store32(kSideLists + 44 + 4 * 10, 4);
    for (uint32_t i = 0; i < 3; ++i) store32(marker(i) + kVisible, 1);
    store32(marker(0) + kPlaced, 1);

    call_guest_v(gva::UpdateMarkers, {});
    std::vector<uint32_t> placed;
    for (const FxCall& c : calls_of(gva::UpdateMarker)) {
        placed.push_back(c.args[0]);
        EXPECT_EQ(c.argf(1), 1.0f);
        EXPECT_EQ(c.argf(2), 1.0f);
    }
    EXPECT_EQ(placed, (std::vector<uint32_t>{marker(1), marker(1)}));
    EXPECT_EQ(load32(marker(0) + kVisible), 0u);
    EXPECT_EQ(load32(marker(1) + kVisible), 1u);
    EXPECT_EQ(load32(marker(2) + kVisible), 0u);

    slot3 = player(4);
    call_guest_v(gva::UpdateMarkers, {});
    EXPECT_EQ(calls_of(gva::UpdateMarker).back().args[0], marker(2));
    EXPECT_EQ(load32(marker(2) + kVisible), 1u);
    EXPECT_EQ(load32(marker(2) + kPlaced), 1u);
}

// The first placement jumps to the target; then the marker follows its player; the node's matrix
// is rotated flat, turned by the heading and moved to (x, 0, z), in that order; without a node
// nothing changes.
TEST_F(GroundMarkersTest, UpdateMarkerJumpsFollowsAndSetsTheNodeMatrix) {
    fake_placement();
    positions[5] = {3, 4, 5};
    put_marker(0, kNone, 5, {1, 1, 1}, {2, 2, 2}, 0);
    update(0, 1, 1);
    const GuestVa r = marker(0);
    EXPECT_EQ(load32(r + kShown), 5u);
    EXPECT_EQ(get_vec(r + kGlideStart), (Vec3{3, 4, 5}));
    EXPECT_EQ(get_vec(r + kPoint), (Vec3{3, 4, 5}));

    const auto rotates = calls_of(gva::EngNodeRotate);
    const auto moves = calls_of(gva::EngNodeTranslate);
    ASSERT_EQ(rotates.size(), 2u);
    ASSERT_EQ(moves.size(), 1u);
    const GuestVa node = load32(r + kNode);
    EXPECT_EQ(rotates[0].args[0], node);
    EXPECT_EQ(rotates[0].vecs[0], (Vec3{1, 0, 0}));
    EXPECT_EQ(rotates[0].argf(2), -90.0f);
    EXPECT_EQ(rotates[0].args[3], 0u);
    const float heading = 1.25f;  // player 5's
    const float wrapped = static_cast<float>(heading - static_cast<double>(guest_load<float>(kPiAddress)));
    EXPECT_EQ(rotates[1].vecs[0], (Vec3{0, 1, 0}));
    EXPECT_EQ(rotates[1].argf(2), static_cast<float>(static_cast<double>(wrapped) * 0.5));
    EXPECT_EQ(rotates[1].args[3], 2u);
    EXPECT_EQ(calls_of(gva::WrapAngle).at(0).argf(0), wrapped);
    EXPECT_EQ(moves[0].vecs[0], (Vec3{3, 0, 5}));
    EXPECT_EQ(moves[0].args[2], 2u);
    std::vector<GuestVa> node_calls;
    for (GuestVa va : order())
        if (va == gva::EngNodeRotate || va == gva::EngNodeTranslate) node_calls.push_back(va);
    EXPECT_EQ(node_calls, (std::vector<GuestVa>{gva::EngNodeRotate, gva::EngNodeRotate, gva::EngNodeTranslate}));

    // Following: only the current point moves.
    positions[5] = {6, 7, 8};
    update(0, 1, 1);
    EXPECT_EQ(get_vec(r + kGlideStart), (Vec3{3, 4, 5}));
    EXPECT_EQ(get_vec(r + kPoint), (Vec3{6, 7, 8}));

    // Without a target the points stay and the heading is 0.
    store32(r + kTarget, kNone);
    const size_t from = calls().size();
    update(0, 1, 1);
    EXPECT_EQ(get_vec(r + kPoint), (Vec3{6, 7, 8}));
    EXPECT_EQ(calls_of(gva::GetPlayer, from).size(), 0u);
    EXPECT_EQ(calls_of(gva::WrapAngle, from).at(0).argf(0), static_cast<float>(-static_cast<double>(guest_load<float>(kPiAddress))));

    // Without a node nothing at all.
    store32(r + kNode, 0);
    store32(r + kTarget, 5);
    const size_t none = calls().size();
    update(0, 1, 1);
    EXPECT_EQ(calls().size(), none);
    EXPECT_EQ(get_vec(r + kPoint), (Vec3{6, 7, 8}));
}

// A retarget with step and limit 1 ends its glide at the next update; a step of 0.25 glides over
// four updates through Vec3Lerp; a parameter that is not a number takes the glide branch.
TEST_F(GroundMarkersTest, UpdateMarkerGlidesToANewTarget) {
    fake_placement();
    positions[2] = {0, 0, 0};
    positions[7] = {8, 4, -16};
    const GuestVa r = marker(1);
    put_marker(1, 2, 7, {0, 0, 0}, {0, 0, 0}, 0);
    update(1, 1, 1);
    EXPECT_EQ(load32(r + kShown), 7u);
    EXPECT_EQ(get_vec(r + kPoint), (Vec3{8, 4, -16}));
    EXPECT_EQ(get_vec(r + kGlideStart), (Vec3{8, 4, -16}));
    EXPECT_TRUE(calls_of(gva::Vec3Lerp).empty());

    put_marker(1, 2, 7, {0, 0, 0}, {0, 0, 0}, 0);
    const Vec3 want[] = {{2, 1, -4}, {4, 2, -8}, {6, 3, -12}, {8, 4, -16}};
    for (int i = 0; i < 4; ++i) {
        update(1, 0.25f, 1);
        EXPECT_EQ(get_vec(r + kPoint), want[i]) << i;
        EXPECT_EQ(load32(r + kShown), i < 3 ? 2u : 7u) << i;
    }
    EXPECT_EQ(calls_of(gva::Vec3Lerp).size(), 3u);
    EXPECT_EQ(calls_of(gva::Vec3Lerp)[1].argf(3), 0.5f);

    put_marker(1, 2, 7, {0, 0, 0}, {0, 0, 0}, std::numeric_limits<float>::quiet_NaN());
    const size_t from = calls().size();
    update(1, 1, 1);
    EXPECT_EQ(calls_of(gva::Vec3Lerp, from).size(), 1u);
    EXPECT_EQ(load32(r + kShown), 2u);
}

// --- Drawing and the switches --------------------------------------------------------------------

// Only under game flag 0x10000000: render state 8 to 0, the render callbacks of +8 then +12 of
// each visible and enabled marker, state 8 back to 1.
TEST_F(GroundMarkersTest, DrawMarkersRendersVisibleEnabledMarkers) {
    uint32_t flags = 0x0FFFFFFF;
    record(gva::GetGameFlags, 0, [&](const FxCall&) { cpu.eax = flags; });
    record(gva::EngSetRenderState, 2);
    std::vector<GuestVa> drawn;
    const GuestVa render = routine([&] {
        drawn.push_back(load32(cpu.esp + 4));
        ret();
    });
    std::vector<GuestVa> parts;
    for (uint32_t i = 0; i < 6; ++i) {
        parts.push_back(kModels + 0x100 * i);
        store32(parts.back() + 72, render);
    }
    const uint32_t visible[] = {1, 1, 0}, enabled[] = {1, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        store32(marker(i) + kVisible, visible[i]);
        store32(marker(i) + kEnabled, enabled[i]);
        store32(marker(i) + kFirstPart, parts[2 * i]);
        store32(marker(i) + kSecondPart, parts[2 * i + 1]);
    }
    call_guest_v(gva::DrawMarkers, {});
    EXPECT_TRUE(calls_of(gva::EngSetRenderState).empty());
    EXPECT_TRUE(drawn.empty());

    flags = 0x10000000;
    store32(marker(1) + kEnabled, 1);
    store32(marker(0) + kFirstPart, 0);
    call_guest_v(gva::DrawMarkers, {});
    EXPECT_EQ(drawn, (std::vector<GuestVa>{parts[1], parts[2], parts[3]}));
    const auto states = calls_of(gva::EngSetRenderState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].args, (std::vector<uint32_t>{8, 0}));
    EXPECT_EQ(states[1].args, (std::vector<uint32_t>{8, 1}));
}

// RetargetSideMarker ignores pad -1, a side word IsValidSide refuses and a second side word outside
// 0..1; it and ResetMarker2 start the glide from the point reached so far.
TEST_F(GroundMarkersTest, RetargetsStartTheGlideFromThePointReached) {
    int32_t side = 0, word2 = 1;
    record(gva::GetControllerSide, 1, [&](const FxCall&) { cpu.eax = static_cast<uint32_t>(side); });
    record(gva::GetControllerSlotWord2, 1, [&](const FxCall&) { cpu.eax = static_cast<uint32_t>(word2); });
    record_through(gva::IsValidSide, 1);
    record_through(gva::ObjGetField0, 1);
    const struct {
        uint32_t pad;
        int32_t side, word2;
        bool changes;
    } cases[] = {{kNone, 0, 1, false}, {1, -1, 1, false}, {1, 2, 1, false}, {1, 0, 2, false}, {1, 0, -1, false}, {1, 1, 1, true}};
    for (const auto& c : cases) {
        put_marker(1, 3, 3, {1, 1, 1}, {2.5f, 0, -3}, 0.75f);
        side = c.side;
        word2 = c.word2;
        call_guest_v(gva::RetargetSideMarker, {c.pad, player(3), player(9)});
        const GuestVa r = marker(1);
        EXPECT_EQ(get_vec(r + kGlideStart), c.changes ? (Vec3{2.5f, 0, -3}) : (Vec3{1, 1, 1})) << c.pad << c.side << c.word2;
        EXPECT_EQ(load32(r + kTarget), c.changes ? 9u : 3u);
        EXPECT_EQ(guest_load<float>(r + kGlide), c.changes ? 0.0f : 0.75f);
    }

    put_marker(2, 3, 3, {1, 1, 1}, {4, 5, 6}, 0.5f);
    call_guest_v(gva::ResetMarker2, {kNone});
    EXPECT_EQ(get_vec(marker(2) + kGlideStart), (Vec3{4, 5, 6}));
    EXPECT_EQ(load32(marker(2) + kTarget), kNone);
    EXPECT_EQ(guest_load<float>(marker(2) + kGlide), 0.0f);
}

// SetMarkerWord10 ignores indexes outside 0..2; SetMarkersWord10 sets all three; IsValidSide at
// both entries answers 1 for 0 and 1 only.
TEST_F(GroundMarkersTest, SwitchesAndTheSideTest) {
    for (uint32_t index : {kNone, 3u, 0x80000000u}) call_guest_v(gva::SetMarkerWord10, {index, 9});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(marker(i) + kEnabled), 0u);
    call_guest_v(gva::SetMarkerWord10, {2, 9});
    EXPECT_EQ(load32(marker(2) + kEnabled), 9u);
    call_guest_v(gva::SetMarkersWord10, {1});
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(marker(i) + kEnabled), 1u);

    for (GuestVa entry : {gva::IsValidSide, GuestVa{0x15AB69}})
        for (const auto& [v, want] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}, {2, 0}, {kNone, 0}, {0x80000000u, 0}})
            EXPECT_EQ(call_guest(entry, {v}), want) << std::hex << entry << " " << v;
}
}  // namespace
