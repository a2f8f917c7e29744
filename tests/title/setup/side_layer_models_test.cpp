// The sides' layer models: owners' layer records, the load of each entry from the team's pack in
// memory or the common pack's slot, the texture read callbacks and the side's skeleton template.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/setup/side_names.h"

// Checks the guest's layer loading in two halves, each over faked calls that are logged. The first
// fixture fakes the single-model load, so its tests see which entries the side-wide loop asks for,
// in what order, and which layer index each owner receives. The second runs the single-model load
// itself over faked pack, stream, group and skeleton calls, with maps in the fixture deciding what
// the fakes answer. Tests fill those maps or the guest records first, then call the routine and
// compare guest memory and the log. Layer index words start at -1, because a valid index left in a
// member counts as used.
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackLoadEntry, 0x074201)
GUEST_EXTERN(PackUnloadData, 0x0745D9)

namespace {
using namespace side;

// Zero in either place means that the source is absent, so both are non-zero. The pack fakes look
// entries up by name alone and do not read through these values.
constexpr GuestVa kPack = 0x00570000, kSlot = 7;
// Indexed by callback kind, with kinds of 3 and more sharing the last one: kind 7 selects
// 0x156B0B.
constexpr GuestVa kCallbacks[] = {0x15697A, 0x1569E5, 0x156A50, 0x156B0B};

// Argument n of the guest call being faked. On entry the word at esp is the return address, so
// argument 0 is at esp + 4 and argument 9 at esp + 40. It holds only inside a fake, before
// anything moves esp.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// LoadSideLayers over a recording LoadSideLayerModel.
class SideLayerLoad : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        rec = side_at(1);
        call_guest(gva::ResetMemberLayerIndexes, {rec});
        // The loader compares entry names with these two texts to decide what to skip, so they
        // must be in guest memory before a load.
        put_text(0x2FBBBC, "none");
        put_text(0x2FBBC8, "nohead");
        // Copies all ten arguments while the call is in progress and answers 0 for a name pointer
        // listed in failing. The set holds addresses, not text, so the same name placed twice
        // counts as two different ones.
        log.fake(gva::LoadSideLayerModel, [this](const CallLog::Call&) {
            Load l{};
            for (unsigned n = 0; n < 10; ++n) l.a[n] = stack_arg(n);
            loads.push_back(l);
            return failing.count(l.a[4]) != 0 ? 0u : 1u;
        });
    }
    // An owner of each layer whose key is non-zero, its entries named (tag << 8 | k).
    void owner(uint32_t k, uint32_t key0, uint32_t key1, uint32_t key2, uint32_t tag) {
        const GuestVa m = member_at(rec, k);
        // The loader considers members that are pending and not done. A zero key leaves that layer
        // without an owner although its entries are filled in below.
        store32(m + kPending, 1);
        store32(m + kKey0, key0), store32(m + kKey1, key1), store32(m + kKey2, key2);
        for (uint32_t j = 0; j < 5; ++j) {
            // A layer-0 entry has its name at +12, followed by two words that reach the model load
            // as arguments 5 and 6: 14 and 4 for j = 4.
            const GuestVa e = place(24);
            store32(e + 12, text(name(tag, j))), store32(e + 16, 10 + j), store32(e + 20, j);
            store32(m + kEntries0 + 4 * j, e);
        }
        for (uint32_t j = 0; j < 4; ++j) {
            // A layer-1 entry is 4 bytes shorter, so the name is at +8 and the two passed words,
            // 20 + j and j, at +12 and +16.
            const GuestVa e = place(20);
            store32(e + 8, text(name(tag + 1, j))), store32(e + 12, 20 + j), store32(e + 16, j);
            store32(m + kEntries1 + 4 * j, e);
        }
        // Layer 2 has only four name pointers and no words to pass on. The loader supplies those
        // itself: 2, and the position 0 to 3 in the set.
        const GuestVa names = place(16);
        for (uint32_t j = 0; j < 4; ++j) store32(names + 4 * j, text(name(tag + 2, j)));
        store32(m + kNameSet, names);
    }
    static std::string name(uint32_t tag, uint32_t j) { return "e" + std::to_string(tag) + "_" + std::to_string(j); }
    struct Load {
        uint32_t a[10];
    };
    // The (name, kind, entry index, layer, callback kind) of each load.
    std::vector<std::vector<uint32_t>> what() const {
        // Takes arguments 5 to 8: the two words that go with the entry, the layer index given to
        // the member, and the layer's number, 0 to 2, which serves as the callback kind. The name
        // text is left to names().
        std::vector<std::vector<uint32_t>> out;
        for (const Load& l : loads) out.push_back({l.a[5], l.a[6], l.a[7], l.a[8]});
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Load& l : loads) out.push_back(text_at(l.a[4]));
        return out;
    }
    // Signed, so that a member without an index reads as -1.
    int32_t index(uint32_t k, uint32_t word) const { return static_cast<int32_t>(load32(member_at(rec, k) + word)); }
    uint32_t load_layers(GuestVa group_va) { return call_guest(gva::LoadSideLayers, {kPack, kSlot, rec, group_va, 1, 1}); }

    GuestVa rec = 0;
    std::vector<Load> loads;
    std::set<GuestVa> failing;
};

TEST_F(SideLayerLoad, OwnersTakeRecordsLayerByLayerAndEveryEntryLoads) {
    owner(0, 1, 1, 1, 10);
    owner(1, 0, 2, 0, 20);
    owner(2, 3, 0, 2, 30);
    owner(3, 4, 4, 4, 40);
    store32(member_at(rec, 3) + kDone, 1);  // done: left alone
    const GuestVa g = group(18, 6);
    EXPECT_EQ(load_layers(g), 1u);

    // Indexes are handed out across the whole side for one layer before the next begins, so member
    // 0 gets 0, 2 and 4 and not three in a row.
    EXPECT_EQ((std::vector<int32_t>{index(0, kLayer0), index(2, kLayer0), index(0, kLayer1), index(1, kLayer1),
                                    index(0, kLayer2), index(2, kLayer2)}),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(index(1, kLayer0), -1);
    EXPECT_EQ(index(3, kLayer0), -1);
    // Layer 0 brings five entries each for members 0 and 2, layer 1 four each for members 0 and 1,
    // layer 2 four each for members 0 and 2. So load 9 is member 2's last layer-0 entry, load 14
    // opens member 1's layer 1 and load 25 is member 2's last name.
    ASSERT_EQ(loads.size(), 5u + 5 + 4 + 4 + 4 + 4);
    for (const Load& l : loads) {
        EXPECT_EQ(l.a[0], kPack);
        EXPECT_EQ(l.a[1], kSlot);
        EXPECT_EQ(l.a[2], rec);
        // The model load receives an address 96 bytes into the group and not the group itself; the
        // single-model tests pass the same offset.
        EXPECT_EQ(l.a[3], g + 96);
        EXPECT_EQ(l.a[9], 0u);
    }
    const std::vector<std::vector<uint32_t>> w = what();
    EXPECT_EQ(w[0], (std::vector<uint32_t>{10, 0, 0, 0}));
    EXPECT_EQ(w[9], (std::vector<uint32_t>{14, 4, 1, 0}));
    EXPECT_EQ(w[10], (std::vector<uint32_t>{20, 0, 2, 1}));
    EXPECT_EQ(w[14], (std::vector<uint32_t>{20, 0, 3, 1}));
    EXPECT_EQ(w[18], (std::vector<uint32_t>{2, 0, 4, 2}));
    EXPECT_EQ(w[25], (std::vector<uint32_t>{2, 3, 5, 2}));
    EXPECT_EQ(names()[14], "e21_0");
    EXPECT_EQ(names()[25], "e32_3");
}

TEST_F(SideLayerLoad, SkippedNamesLoadNothingAndCountNoFailure) {
    owner(0, 0, 1, 1, 10);
    // The capitals differ from the lower-case text in guest memory, so the comparison ignores
    // case. This drops one layer-1 entry and the rest of the layer still loads.
    store32(load32(member_at(rec, 0) + kEntries1 + 4) + 8, text("NONE"));
    // As the first name of the set this drops all of layer 2: e12_1 to e12_3 are absent from the
    // expected names too. The member still takes index 1 for the layer, though nothing is loaded
    // under it.
    store32(load32(member_at(rec, 0) + kNameSet), text("NoHead"));
    EXPECT_EQ(load_layers(group(18, 2)), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"e11_0", "e11_2", "e11_3"}));
    EXPECT_EQ(index(0, kLayer1), 0);
    EXPECT_EQ(index(0, kLayer2), 1);
}

TEST_F(SideLayerLoad, TheFirstFailureEndsTheLoadAndTheMembersIndexIsStillStored) {
    struct Case {
        const char* what;
        // Runs after owner() has built the case's records, because the addresses it looks up are
        // new in each round.
        std::function<void()> spoil;
        size_t loads;
        int32_t member2_layer0, member0_layer1;
    };
    // In the first two cases member 0's five loads pass and member 2 stops at two. A refused model
    // has already been logged when it fails, so entries 0 and 1 count; a null entry fails without
    // a load, so again only entries 0 and 1 count. The missing name set is met in layer 2, after 5
    // + 5 + 4 loads.
    const Case cases[] = {
        {"a model that does not load",
         [this] { failing.insert(load32(load32(member_at(rec, 2) + kEntries0 + 4) + 12)); }, 5 + 2, 1, -1},
        {"a missing layer-0 entry", [this] { store32(member_at(rec, 2) + kEntries0 + 8, 0); }, 5 + 2, 1, -1},
        {"a missing name set", [this] { store32(member_at(rec, 0) + kNameSet, 0); }, 5 + 5 + 4, 1, 2},
    };
    for (const Case& c : cases) {
        loads.clear();
        failing.clear();
        call_guest(gva::ResetMemberLayerIndexes, {rec});
        owner(0, 1, 1, 1, 10);
        owner(2, 3, 0, 0, 30);
        c.spoil();
        EXPECT_EQ(load_layers(group(18, 6)), 0u) << c.what;
        EXPECT_EQ(loads.size(), c.loads) << c.what;
        EXPECT_EQ(index(2, kLayer0), c.member2_layer0) << c.what;
        EXPECT_EQ(index(0, kLayer1), c.member0_layer1) << c.what;
        // Layer 0 uses indexes 0 and 1 and member 0's layer 1 uses 2, which leaves 3 for its layer
        // 2. Only the name-set case gets that far, and it is recognised here by its 14 loads.
        EXPECT_EQ(index(0, kLayer2), c.loads == 14 ? 3 : -1) << c.what;
    }
}

TEST_F(SideLayerLoad, AGroupWithoutLayerRecordsLoadsNothingAndAnIndexBeyondTheRecordsFails) {
    owner(0, 1, 1, 1, 10);
    // A group without records is a success and leaves the member's words alone, so the same owner
    // can serve the second call.
    EXPECT_EQ(load_layers(group(18, 0)), 1u);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(index(0, kLayer0), -1);

    // One record for three owners: the second owner's index would name a record that does not exist.
    EXPECT_EQ(load_layers(group(18, 1)), 0u);
    // Layer 0 takes index 0 and loads its five entries. The next free index, 1, equals the record
    // count, so layer 1 fails before an index is stored and its word stays at -1.
    EXPECT_EQ(index(0, kLayer0), 0);
    EXPECT_EQ(index(0, kLayer1), -1);
    EXPECT_EQ(loads.size(), 5u);
}

TEST_F(SideLayerLoad, TheFreeIndexIsTheLowestThatNoMemberUses) {
    const GuestVa g = group(18, 54);
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> used;  // (member, value) over its three words in turn
        uint32_t records, expected;
    };
    // With one record the used value 1 is ignored and the answer is 1, which names no record, so a
    // caller must still compare the result with the record count. In the last case 54 and
    // 0xFFFFFFFE are ignored as well, and only member 1's 0 counts.
    const Case cases[] = {
        {"none used", {}, 54, 0},
        {"0 and 1 used, a done member's too", {{0, 0}, {17, 1}}, 54, 2},
        {"a gap", {{0, 0}, {1, 2}, {2, 1}, {3, 4}}, 54, 3},
        {"values past the record count do not count", {{0, 0}, {1, 1}}, 1, 1},
        {"values of 54 and above do not count", {{0, 54}, {1, 0}, {2, 0xFFFFFFFE}}, 54, 1},
    };
    for (const Case& c : cases) {
        call_guest(gva::ResetMemberLayerIndexes, {rec});
        std::map<uint32_t, uint32_t> next_word;
        for (const auto& [k, v] : c.used) {
            const uint32_t words[] = {kLayer0, kLayer1, kLayer2};
            // A member listed again gets its next word, so one member can hold up to three values;
            // a fourth would index past the array of words.
            store32(member_at(rec, k) + words[next_word[k]++], v);
        }
        const GuestVa gg = group(18, c.records);
        EXPECT_EQ(call_guest(gva::FindFreeLayerIndex, {rec, gg}), c.expected) << c.what;
    }
    // Every index used: 18 members x 3 words of 0..53.
    for (uint32_t v = 0; v < 54; ++v) store32(member_at(rec, v / 3) + (v % 3 == 0 ? kLayer0 : v % 3 == 1 ? kLayer1 : kLayer2), v);
    // Value v went to member v / 3 and word v % 3, so 53 ended in member 17's layer-2 word.
    // Nothing free gives -1, and so does a group without records.
    EXPECT_EQ(call_guest(gva::FindFreeLayerIndex, {rec, g}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::FindFreeLayerIndex, {rec, group(18, 0)}), 0xFFFFFFFFu);
}

// LoadSideLayerModel over the pack, stream, model group and skeleton fakes.
class SideLayerModel : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        rec = side_at(0);
        // Without a template the load has to find a skeleton to succeed. Later loads in the same
        // test see what an earlier one stored here.
        store32(rec + kSkeletonTemplate, 0);
        // Fills a pair of data address and size at argument 2. The size 64 differs from the 96 of
        // the slot's fake, so descriptor_sizes tells which source fed the stream.
        log.fake(gva::PackFindEntry, [this](const CallLog::Call& c) {
            if (entries.count(text_at(c.arg[1])) == 0) return 0u;
            store32(c.arg[2], entries[text_at(c.arg[1])]);
            store32(c.arg[2] + 4, 64);
            return 1u;
        });
        log.fake(gva::PackLoadEntry, [this](const CallLog::Call& c) {
            if (entries.count(text_at(c.arg[1])) == 0) return 0u;
            store32(c.arg[2], 96);
            return entries[text_at(c.arg[1])];
        });
        log.fake(gva::PackUnloadData);
        // Argument 1 points to the pair of data address and size. A data address that entry() did
        // not register gives no carrier.
        log.fake(gva::LoadStreamObject, [this](const CallLog::Call& c) {
            const auto it = carriers.find(load32(c.arg[1]));
            descriptor_sizes.push_back(load32(c.arg[1] + 4));
            return it == carriers.end() ? 0u : it->second;
        });
        // Calls the guest's callback for each model and stops when it answers 0, which lets a
        // callback end the walk at the first model. The child walk below works the same way.
        log.fake(gva::EngModelGroupForAllModels, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa m : models[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngGroupBuildModel, [this](const CallLog::Call& c) { return refuse_install ? 0u : c.arg[0]; });
        log.fake(gva::EngModelGroupDestroy, 1);
        // The first word of a node is its skeleton here, as entry() writes it, and 0 means none.
        log.fake(gva::EngObjectGetSkeleton, [](const CallLog::Call& c) { return load32(c.arg[0]); });
        log.fake(gva::EngNodeForAllChildren, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa child : children[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {child, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngSkeletonCreateCopy, [this](const CallLog::Call&) { return place(16); });
        // The callback in place before a load; each load must leave it set again.
        log.fake(gva::EngTextureGetReadCallback, 0xCA11);
        log.fake(gva::EngTextureSetReadCallback, 1);
        log.fake(gva::EngGeometryLock);
        log.fake(gva::EngGeometryUnlock);
    }
    // A pack entry `name` whose bytes read as a carrier of `count` models, with a node carrying a
    // skeleton or not.
    GuestVa entry(const std::string& name, bool skeleton, unsigned count = 1) {
        // The pieces are chained: the name finds the data, the data finds the carrier, and the
        // node at carrier + 4 holds the skeleton or 0. With a count of 0 the carrier can be read
        // but has no model to install.
        const GuestVa data = place(16), carrier = place(8), node = place(8);
        store32(node, skeleton ? place(16) : 0);
        store32(carrier + 4, node);
        for (unsigned i = 0; i < count; ++i) models[carrier].push_back(place(32));
        entries[name] = data;
        carriers[data] = carrier;
        return carrier;
    }
    uint32_t load(GuestVa pack, GuestVa slot, const std::string& name, uint32_t callback_kind, uint32_t geometry_flag = 0) {
        // An empty name goes in as a null pointer, not as an empty text.
        const GuestVa n = name.empty() ? 0 : text(name);
        return call_guest(gva::LoadSideLayerModel, {pack, slot, rec, 0x580000 + 96, n, 5, 3, 2, callback_kind, geometry_flag});
    }
    std::vector<uint32_t> callbacks_set() const {
        std::vector<uint32_t> out;
        for (const CallLog::Call& c : log.calls_of(gva::EngTextureSetReadCallback)) out.push_back(c.arg[0]);
        return out;
    }

    GuestVa rec = 0;
    bool refuse_install = false;
    std::map<std::string, GuestVa> entries;
    std::map<GuestVa, GuestVa> carriers;
    std::map<GuestVa, std::vector<GuestVa>> models, children;
    std::vector<uint32_t> descriptor_sizes;
};

TEST_F(SideLayerModel, TheInMemoryPackOrElseTheSlotGivesTheCarrierWhoseFirstModelIsInstalled) {
    const GuestVa carrier = entry("body", true, 2);
    EXPECT_EQ(load(kPack, kSlot, "body", 0), 1u);
    ASSERT_EQ(log.count(gva::EngGroupBuildModel), 1u);
    const CallLog::Call install = log.calls_of(gva::EngGroupBuildModel)[0];
    EXPECT_EQ(install.arg[0], 0x580000u + 96);
    // Of the carrier's two models only the first is installed, with arguments 5 and 6 of the load
    // passed on unchanged.
    EXPECT_EQ(install.arg[1], models[carrier][0]);
    EXPECT_EQ(install.arg[2], 5u);
    EXPECT_EQ(install.arg[3], 3u);
    EXPECT_EQ(log.count(gva::PackLoadEntry), 0u);
    EXPECT_EQ(descriptor_sizes, (std::vector<uint32_t>{64}));
    EXPECT_EQ(log.calls_of(gva::EngModelGroupDestroy).at(0).arg[0], carrier);
    EXPECT_NE(load32(rec + kSkeletonTemplate), 0u);

    // Without the pack in memory the slot serves, and the bytes are freed after the read.
    log.clear();
    EXPECT_EQ(load(0, kSlot, "body", 1), 1u);
    EXPECT_EQ(log.count(gva::PackFindEntry), 0u);
    ASSERT_EQ(log.count(gva::PackUnloadData), 1u);
    EXPECT_EQ(log.calls_of(gva::PackUnloadData)[0].arg[0], kSlot);
    EXPECT_EQ(log.calls_of(gva::PackUnloadData)[0].arg[1], entries["body"]);
    // log.clear() does not touch descriptor_sizes, so the first load's 64 is still in front and
    // only the last value belongs to this load.
    EXPECT_EQ(descriptor_sizes.back(), 96u);
    const std::vector<GuestVa> order = log.order();
    const auto at = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
    // The descriptor points into the loaded bytes, so unloading them first would leave the stream
    // reading freed memory.
    EXPECT_LT(at(gva::LoadStreamObject), at(gva::PackUnloadData));

    // A pack in memory lacking the entry does not fall back on the slot.
    log.clear();
    EXPECT_EQ(load(kPack, kSlot, "head", 0), 0u);
    EXPECT_EQ(log.count(gva::PackLoadEntry), 0u);
    EXPECT_EQ(log.count(gva::LoadStreamObject), 0u);
}

TEST_F(SideLayerModel, TheCallbackOfTheKindIsSetAndThePreviousOnePutBackOnEveryPath) {
    entry("body", true);
    entry("bare", false);
    entry("empty", true, 0);
    struct Case {
        const char* what;
        GuestVa pack, slot;
        std::string name;
        uint32_t kind, result;
        // A carrier that the stream has produced is destroyed once whether the load succeeds or
        // not; without a carrier there is nothing to destroy.
        unsigned destroyed;
    };
    const Case cases[] = {
        {"loaded, kind 0", kPack, kSlot, "body", 0, 1, 1},   {"loaded, kind 1", kPack, kSlot, "body", 1, 1, 1},
        {"loaded, kind 2", 0, kSlot, "body", 2, 1, 1},       {"loaded, kind 7", kPack, 0, "body", 7, 1, 1},
        {"no name", kPack, kSlot, "", 0, 0, 0},              {"no such entry", kPack, kSlot, "none", 1, 0, 0},
        {"no pack at all", 0, 0, "body", 2, 0, 0},           {"no models", kPack, kSlot, "empty", 0, 0, 1},
        {"refused install", kPack, kSlot, "body", 3, 0, 1},
    };
    for (const Case& c : cases) {
        log.clear();
        // The refusal is switched on by the case's label, so the two texts must be kept the same.
        refuse_install = std::string(c.what) == "refused install";
        EXPECT_EQ(load(c.pack, c.slot, c.name, c.kind), c.result) << c.what;
        // Exactly two settings, in this order, even when the name is null or no pack is given.
        EXPECT_EQ(callbacks_set(), (std::vector<uint32_t>{kCallbacks[c.kind < 3 ? c.kind : 3], 0xCA11})) << c.what;
        EXPECT_EQ(log.count(gva::EngModelGroupDestroy), c.destroyed) << c.what;
    }
}

TEST_F(SideLayerModel, TheFirstModelWithASkeletonMakesTheSidesTemplateOnce) {
    entry("bare", false);
    const GuestVa deep = entry("deep", false);
    const GuestVa child = place(8);
    store32(child, place(16));
    // Keyed by the node at carrier + 4, because that is the node whose children the skeleton
    // search walks.
    children[load32(deep + 4)] = {child};
    entry("body", true);
    // A model without a skeleton anywhere installs but fails while the side has no template.
    EXPECT_EQ(load(kPack, 0, "bare", 0), 0u);
    EXPECT_EQ(load32(rec + kSkeletonTemplate), 0u);
    // The first child carrying one gives it.
    EXPECT_EQ(load(kPack, 0, "deep", 0), 1u);
    const GuestVa made = load32(rec + kSkeletonTemplate);
    EXPECT_NE(made, 0u);
    EXPECT_EQ(log.calls_of(gva::EngSkeletonCreateCopy).at(0).arg[0], load32(child));
    EXPECT_EQ(log.calls_of(gva::EngSkeletonCreateCopy).at(0).arg[2], 36u);
    EXPECT_EQ(load(kPack, 0, "body", 0), 1u);
    // With the template present a model needs no skeleton of its own, so the entry that failed at
    // the start now loads, and the skeleton of "body" has not replaced the first one.
    EXPECT_EQ(load(kPack, 0, "bare", 0), 1u);
    EXPECT_EQ(load32(rec + kSkeletonTemplate), made);
    EXPECT_EQ(log.count(gva::EngSkeletonCreateCopy), 1u);
}

TEST_F(SideLayerModel, TheGeometryFlagClearsBitZeroOfTheFirstModelsGeometryUnderALock) {
    const GuestVa carrier = entry("body", true);
    const GuestVa geometry = place(16);
    // The model's word at +24 points to its geometry, whose flags are at +8. The other three set
    // bits must survive: 0x0F becomes 0x0E.
    store32(models[carrier][0] + 24, geometry);
    store32(geometry + 8, 0x0F);
    EXPECT_EQ(load(kPack, 0, "body", 0, 1), 1u);
    EXPECT_EQ(load32(geometry + 8), 0x0Eu);
    EXPECT_EQ(log.calls_of(gva::EngGeometryLock).at(0).arg[1], 1u);
    EXPECT_EQ(log.count(gva::EngGeometryUnlock), 1u);
    // Without geometry nothing is locked.
    log.clear();
    call_guest(gva::ClearGeometryFlagBit0, {place(32)});
    EXPECT_EQ(log.count(gva::EngGeometryLock), 0u);
}

TEST_F(SideLayerModel, ReadCallbacksFindOrMakeTexturesLayerTwosByTheNamesLastCharacter) {
    put_text(0x2FBBB4, "hd_");
    current_dict = side_dictionary({"Shirt"});
    const GuestVa shirt = side_texture(current_dict, "Shirt");
    for (const GuestVa cb : {kCallbacks[0], kCallbacks[1], kCallbacks[3]}) {
        // The request differs from the stored name in case and still finds the existing texture,
        // so no second one is made.
        EXPECT_EQ(call_guest(cb, {text("shirt"), text("mask")}), shirt);
    }
    const GuestVa made = call_guest(kCallbacks[1], {text("socks"), 0});
    ASSERT_NE(made, 0u);
    EXPECT_EQ(text_at(made + kTexName), "socks");
    EXPECT_EQ(load32(made + kTexRefs), 0x1000u);
    EXPECT_EQ(load32(made), 0u);
    // A texture made for an unknown name goes to the front of the dictionary's list, ahead of
    // those already there.
    EXPECT_EQ(side_textures(current_dict).front(), made);

    // Layer 2: every request ending in "3" is the one texture "hd_3".
    const GuestVa three = call_guest(kCallbacks[2], {text("face_a3"), 0});
    EXPECT_EQ(text_at(three + kTexName), "hd_3");
    EXPECT_EQ(load32(three + kTexRefs), 0x1000u);
    EXPECT_EQ(call_guest(kCallbacks[2], {text("hair3"), 0}), three);
    EXPECT_NE(call_guest(kCallbacks[2], {text("hair4"), 0}), three);
    // An empty request has no last character, so the name stays empty and gets no prefix. The five
    // textures are then Shirt, socks, hd_3, hd_4 and this one.
    EXPECT_EQ(text_at(call_guest(kCallbacks[2], {text(""), 0}) + kTexName), "");
    EXPECT_EQ(side_textures(current_dict).size(), 5u);
    // A refused creation answers 0 and adds nothing.
    refuse_texture = true;
    EXPECT_EQ(call_guest(kCallbacks[0], {text("boots"), 0}), 0u);
    EXPECT_EQ(side_textures(current_dict).size(), 5u);
}
}  // namespace
