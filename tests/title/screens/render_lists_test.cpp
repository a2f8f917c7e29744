// The render list build: model kinds from their node's first user-data name, the two switch
// tables sending each kind to a list, the heap requests, extents and translucency; the name
// classification over the title strings; the model extent.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/screens/scene_names.h"

using namespace scene;

namespace {
constexpr GuestVa kStringCompareSlot = 0x3F3238, kCountCases = 0x1519E7, kFillCases = 0x151A1F;
constexpr GuestVa kHeap = 0x00600000;
const GuestVa kCountTargets[11] = {0x151300, 0x151312, 0x151326, 0x151337, 0x151346, 0x151357,
                                   0x151368, 0x151377, 0x151388, 0x151399, 0x1513A8};
const GuestVa kFillTargets[11] = {0x1516F1, 0x151725, 0x15176D, 0x1517BA, 0x1517EE, 0x151863,
                                  0x151896, 0x1518CA, 0x1518FE, 0x15192E, 0x15197A};
// The title strings the names are compared with (each fits the room before the next).
struct Name {
    GuestVa va;
    const char* text;
};
const Name kNames[] = {
    {0x2BC458, "glass6"},  {0x2BC460, "glass7"},   {0x2BC468, "pit"},     {0x2BC46C, "stand"},
    {0x2BC474, "rf"},    {0x2BC478, "seats"},    {0x2BC480, "fence"},     {0x2BC48C, "board"},
    {0x2BC494, "crowdA"},  {0x2BC49C, "crowdB"},   {0x2BC4A8, "scrollA"},   {0x2BC4B0, "scrollB"},
    {0x2BC4B8, "scrollC"}, {0x2BC4C0, "scrollA"},  {0x2BC4C8, "scrollB"},   {0x2BC4D0, "scrlC2"},
    {0x2BC4D8, "marker"},  {0x2BC4E0, "markerB"},  {0x2BC4E8, "markerB"},   {0x2BC4F0, "unused"},
    {0x2BC4F8, "nothing"}, {0x2BC500, "ground"},   {0x2BC510, "flag"},
};

// kind -> list (0..9 the lists in address order, 10 the bad kind) of the tables the tests place.
const uint32_t kKindList[14] = {9, 0, 1, 2, 3, 10, 4, 4, 5, 7, 6, 8, 9, 9};

class RenderLists : public SceneTest {
protected:
    std::vector<GuestVa> group;
    std::vector<std::vector<uint32_t>> callocs;  // the arguments of each TitleCalloc
    std::vector<GuestVa> frees;
    GuestVa heap_next = kHeap;

    void SetUp() override {
        SceneTest::SetUp();
        for (const Name& n : kNames) put_text(n.va, n.text);
        store32(kStringCompareSlot, gva::CrtStricmp);
        place_tables(kKindList);
        store32(kSceneGroup, 0x00700000);
        log.fake(gva::EngModelGroupForAllModels, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 0x00700000u);
            guest::HostRoutine rt;
            for (const GuestVa m : group)
                if (call_cdecl(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(0x073DB1 /* TitleCalloc */, [this](const CallLog::Call&) {
            std::vector<uint32_t> a;
            for (unsigned i = 0; i < 7; ++i) a.push_back(load32(cpu.esp + 4 + 4 * i));
            callocs.push_back(a);
            const uint32_t bytes = a[1] * a[2];
            const GuestVa b = heap_next;
            for (uint32_t i = 0; i < bytes; i += 4) store32(b + i, 0);
            heap_next += (bytes + 31) & ~15u;
            return b;
        });
        log.fake(0x073E11 /* TitleFree */, [this](const CallLog::Call& c) {
            frees.push_back(c.arg[0]);
            return 0u;
        });
        log.fake(gva::GeometryIsTranslucent, [](const CallLog::Call& c) { return c.arg[0] == 0xA1u ? 1u : 0u; });
        log.fake(gva::FindSceneBoundsModel, 0);
        log.fake(gva::StartUvScroll, 0);
        log.fake(gva::PlaceSceneModelsAtTrianglePairs, 0);
        log.fake(0x0F143B /* BuildGroundArea */, 0);
        // The node's world matrix at node + 80; points as rows: x r0 + y r1 + z r2 + r3.
        log.fake(gva::EngNodeGetWorldMatrix, [](const CallLog::Call& c) { return c.arg[0] + 80; });
        log.fake(gva::EngTransformPoints, [](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[2], 1u);
            for (unsigned j = 0; j < 3; ++j) {
                double v = guest_load<float>(c.arg[3] + 48 + 4 * j);
                for (unsigned k = 0; k < 3; ++k)
                    v += double(guest_load<float>(c.arg[1] + 4 * k)) * guest_load<float>(c.arg[3] + 16 * k + 4 * j);
                guest_store<float>(c.arg[0] + 4 * j, static_cast<float>(v));
            }
            return c.arg[0];
        });
    }
    // Both switch tables with the targets of the lists each kind goes to.
    static void place_tables(const uint32_t (&kind_list)[14]) {
        for (uint32_t k = 0; k < 14; ++k) {
            store32(kCountCases + 4 * k, kCountTargets[kind_list[k]]);
            store32(kFillCases + 4 * k, kFillTargets[kind_list[k]]);
        }
    }
    // A model named by the title string of a kind (or unnamed: kind 12).
    GuestVa named(const char* name, uint32_t geometry = 0) {
        const GuestVa m = name ? model({name}) : model({});
        store32(m + kModelGeometry, geometry);
        // A world matrix at node + 80 (the identity) and a unit sphere at the origin.
        const GuestVa node = load32(m + kModelNode);
        if (node != 0)
            for (unsigned i = 0; i < 16; ++i) store32(node + 80 + 4 * i, i % 5 == 0 ? 0x3F800000u : 0);
        store32(m + kModelLocalSphere + 12, f32_bits(1.0f));
        group.push_back(m);
        return m;
    }
    static GuestVa entry(GuestVa list, uint32_t i) { return load32(list) + kEntryBytes * i; }
};

// Counts, entries, kind words, extents and translucency per list; each heap request with its
// words; the kind array freed and the two statics cleared.
TEST_F(RenderLists, SortsTheGroupIntoItsLists) {
    const GuestVa m6 = named("GLASS6"), m7 = named("glass7"), pitch = named("PIT"), unnamed = named(nullptr, 0xA1),
                  marker_model = named("marker"), flag = named("flag", 0xA1), stand = named("stand");
    // The kind-7 model gets its vertex alpha before its entry is written.
    log.fake(gva::SetModelVertexAlpha, [&](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[0], m7);
        EXPECT_EQ(c.arg[1], 96u);
        EXPECT_EQ(load32(entry(kList44, 1) + kEntryModel), 0u);
        return 0u;
    });
    EXPECT_EQ(call_guest(gva::BuildRenderLists, {0x12345678u}), 1u);

    // 6C: marker (kind 0, model word 0), unnamed (12), flag (13); 44: m6, m7; 4C: pitch; 2C: stand.
    EXPECT_EQ(load32(kList6C + 4), 3u);
    EXPECT_EQ(load32(kList44 + 4), 2u);
    EXPECT_EQ(load32(kList4C + 4), 1u);
    EXPECT_EQ(load32(kList2C + 4), 1u);
    for (const GuestVa l : {kList24, kList34, kList3C, kList54, kList5C, kList64}) {
        EXPECT_EQ(load32(l), 0u) << std::hex << l;
        EXPECT_EQ(load32(l + 4), 0u);
    }
    const struct {
        GuestVa list;
        uint32_t i, kind;
        GuestVa model;
    } entries[] = {{kList6C, 0, 12, unnamed}, {kList6C, 1, 0, 0},      {kList6C, 2, 13, flag},
                   {kList44, 0, 6, m6},     {kList44, 1, 7, m7},       {kList4C, 0, 0, pitch},
                   {kList2C, 0, 0, stand}};
    for (const auto& e : entries) {
        EXPECT_EQ(load32(entry(e.list, e.i) + kEntryModel), e.model) << std::hex << e.list << " " << e.i;
        EXPECT_EQ(load32(entry(e.list, e.i) + kEntryKind), e.kind) << std::hex << e.list << " " << e.i;
    }
    // Extents (a unit sphere at the origin: 3.0) and translucency in 4C and 6C only.
    EXPECT_EQ(guest_load<float>(entry(kList6C, 0) + kEntryExtent), 3.0f);
    EXPECT_EQ(load32(entry(kList6C, 0) + kEntryTranslucent), 1u);
    EXPECT_EQ(load32(entry(kList6C, 1) + kEntryExtent), 0u) << "no model, no extent";
    EXPECT_EQ(guest_load<float>(entry(kList4C, 0) + kEntryExtent), 3.0f);
    EXPECT_EQ(load32(entry(kList44, 0) + kEntryExtent), 0u);
    EXPECT_EQ(load32(entry(kList2C, 0) + kEntryTranslucent), 0u);
    EXPECT_EQ(log.count(gva::FindSceneBoundsModel), 0u);
    EXPECT_EQ(log.calls_of(gva::PlaceSceneModelsAtTrianglePairs).at(0).arg[0], marker_model);

    // The kind array, then the lists with counts in address order, each with its words.
    ASSERT_EQ(callocs.size(), 5u);
    EXPECT_EQ(callocs[0], (std::vector<uint32_t>{0, 1, 7 * 8, 4, 0x2BC540, 0x2BC51C, 3424}));
    EXPECT_EQ(callocs[1], (std::vector<uint32_t>{0, 1, 1 * 20, 4, 0x2BC5A0, 0x2BC57C, 3487}));
    EXPECT_EQ(callocs[2], (std::vector<uint32_t>{0, 1, 2 * 20, 4, 0x2BC630, 0x2BC60C, 3499}));
    EXPECT_EQ(callocs[3], (std::vector<uint32_t>{0, 1, 1 * 20, 4, 0x2BC660, 0x2BC63C, 3503}));
    EXPECT_EQ(callocs[4], (std::vector<uint32_t>{0, 1, 3 * 20, 4, 0x2BC720, 0x2BC6FC, 3519}));
    EXPECT_EQ(frees, (std::vector<GuestVa>{kHeap}));
    EXPECT_EQ(load32(kKindArray), 0u);
    EXPECT_EQ(load32(kModelCount), 0u);
}

// Permuting both tables alike moves the kinds with them: kind 3 to list 0x3B6A34 finds the
// bounds model; an empty group allocates nothing; a bad kind in the counting sweep allocates no
// list; either returns 0 with the statics cleared.
TEST_F(RenderLists, TablesDecideAndBadKindsAllocateNoList) {
    uint32_t permuted[14];
    for (uint32_t k = 0; k < 14; ++k) permuted[k] = kKindList[k];
    std::swap(permuted[2], permuted[3]);  // stand (2) to 0x3B6A34, fence (3) to 0x3B6A2C
    place_tables(permuted);
    const GuestVa stand = named("stand");
    EXPECT_EQ(call_guest(gva::BuildRenderLists, {0}), 1u);
    EXPECT_EQ(load32(load32(kList34) + kEntryModel), stand);
    EXPECT_EQ(load32(kList2C), 0u);
    ASSERT_EQ(log.count(gva::FindSceneBoundsModel), 1u);
    EXPECT_EQ(log.calls_of(gva::FindSceneBoundsModel)[0].arg[0], stand);

    group.clear();
    callocs.clear();
    frees.clear();
    for (uint32_t n = 0; n < kListTotal; ++n) store32(list_at(n), 0), store32(list_at(n) + 4, 0);
    EXPECT_EQ(call_guest(gva::BuildRenderLists, {0}), 0u);
    EXPECT_TRUE(callocs.empty());
    EXPECT_EQ(frees, (std::vector<GuestVa>{0})) << "the array word, 0, handed to the heap as the title does";
    EXPECT_EQ(load32(kKindArray), 0u);
    frees.clear();

    place_tables(kKindList);
    named("stand");
    const GuestVa bad = model({});
    group.push_back(bad);
    store32(kCountCases + 4 * 12, kCountTargets[10]);  // the unnamed model's kind 12 is bad when counted
    EXPECT_EQ(call_guest(gva::BuildRenderLists, {0}), 0u);
    EXPECT_EQ(callocs.size(), 1u) << "the kind array only";
    for (uint32_t n = 0; n < kListTotal; ++n) EXPECT_EQ(load32(list_at(n)), 0u);
    EXPECT_EQ(frees.size(), 1u);
    EXPECT_EQ(load32(kKindArray), 0u);
    EXPECT_EQ(load32(kModelCount), 0u);
}

// The classification over the title strings: first match wins, side registrations with their
// arguments; no name (no node, no arrays, empty arrays) is 12.
TEST_F(RenderLists, ClassifiesNamesByTheTitleStrings) {
    const struct {
        const char* name;
        uint32_t kind;
        GuestVa side;
        uint32_t a1, a2;
    } cases[] = {
        {"Glass6", 6, 0, 0, 0},     {"glass7", 7, 0, 0, 0},   {"pit", 8, 0, 0, 0},      {"stand", 2, 0, 0, 0},
        {"rf", 1, 0, 0, 0},       {"seats", 4, 0, 0, 0},    {"fence", 3, 0, 0, 0},      {"board", 10, 0, 0, 0},
        {"crowdA", 11, 0, 0, 0},    {"crowdb", 11, 0, 0, 0},  {"scrollA", 9, gva::StartUvScroll, 1, 1},
        {"scrollB", 9, gva::StartUvScroll, 2, 0},             {"scrollC", 9, 0, 0, 0},
        {"marker", 0, gva::PlaceSceneModelsAtTrianglePairs, 4, 0},
        {"markerB", 0, gva::PlaceSceneModelsAtTrianglePairs, 0, 0},
        {"nothing", 0, 0, 0, 0},    {"ground", 0, 0x0F143B, 0, 0}, {"flag", 13, 0, 0, 0},  {"other", 0, 0, 0, 0},
        {"unused", 0, 0, 0, 0},
    };
    const GuestVa m = model({"x"});
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(call_guest(gva::ClassifyModelName, {text(c.name), m}), c.kind) << c.name;
        const std::vector<GuestVa> sides = {gva::StartUvScroll, gva::PlaceSceneModelsAtTrianglePairs, 0x0F143B};
        for (const GuestVa s : sides) {
            const auto calls = log.calls_of(s);
            ASSERT_EQ(calls.size(), s == c.side ? 1u : 0u) << c.name << " " << std::hex << s;
            if (calls.empty()) continue;
            EXPECT_EQ(calls[0].arg[0], m);
            EXPECT_EQ(calls[0].arg[1], c.a1) << c.name;
            if (s == gva::StartUvScroll) {
                EXPECT_EQ(calls[0].arg[2], c.a2) << c.name;
            }
        }
    }
    // scrlC2 is the third registration string: a kind-9 name equal to it registers (0, 0).
    put_text(0x2BC4B8, "scrlC2");
    log.clear();
    EXPECT_EQ(call_guest(gva::ClassifyModelName, {text("scrlc2"), m}), 9u);
    ASSERT_EQ(log.count(gva::StartUvScroll), 1u);
    EXPECT_EQ(log.calls_of(gva::StartUvScroll)[0].arg[1], 0u);
    EXPECT_EQ(call_guest(gva::ClassifyModelName, {0, m}), 12u);

    EXPECT_EQ(call_guest(gva::ModelKindFromUserData, {model({}, false)}), 12u);
    EXPECT_EQ(call_guest(gva::ModelKindFromUserData, {model({})}), 12u);
    EXPECT_EQ(call_guest(gva::ModelKindFromUserData, {model({"", "", "flag"})}), 13u) << "the first array there";
}

// Centre (3, -4, 0), radius 1, the identity: 42.0 under both controls; bit 1 of +76 updates the
// local sphere first.
TEST_F(RenderLists, ModelExtent) {
    const GuestVa m = named("x");
    put_floats(m + kModelLocalSphere, {3.0f, -4.0f, 0.0f, 1.0f});
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        EXPECT_EQ(call_guest_f(gva::ModelExtent, {m}), 42.0);
    }
    store32(m + kModelFlags, 2);
    log.fake(gva::EngModelUpdateLocalBoundingSphere, [&](const CallLog::Call&) {
        put_floats(m + kModelLocalSphere, {1.0f, 1.0f, 1.0f, 1.0f});
        return 0u;
    });
    EXPECT_EQ(call_guest_f(gva::ModelExtent, {m}), 12.0);
    EXPECT_EQ(call_guest_f(gva::ModelExtent, {0}), 0.0);
}
}  // namespace
