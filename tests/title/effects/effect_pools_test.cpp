#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/effects_fixture.h"

using namespace effects;
using namespace effects_test;

namespace {
class EffectPoolsTest : public EffectsTest {
protected:
    // Leaves only `left` particles in the free list (the others taken into a parking group that
    // is in no list).
    void drain_to(uint32_t left) {
        const uint32_t n = static_cast<uint32_t>(free_list().size()) - left;
        parking = call_guest(gva::TakeGroupObject, {kGroupBytes});
        test_guest_clear(parking, kGroupBytes);
        take(parking, n);
    }
    GuestVa parking = 0;
};

TEST_F(EffectPoolsTest, InitEffectSystemChainsThePoolsAndLeavesTheHeads) {
    EXPECT_EQ(load32(kChildRecords + kChildNext), kChildRecords + 64);
    EXPECT_EQ(load32(0x3F1380 + kChildNext), 0x3F13C0u);
    EXPECT_EQ(load32(0x3F13C0 + kChildNext), 0u);
    EXPECT_EQ(load32(kGroupRecords + kGroupNext), kGroupRecords + 80);
    EXPECT_EQ(load32(0x33C6C0 + kGroupNext), 0u);
    EXPECT_EQ(free_list().size(), kChildCount);
    // Run again with the heads elsewhere: the chains are rebuilt, the heads and lists left.
    store32(kChildFreeHead, 0x3C1480);
    store32(kGroupFreeHead, 0);
    store32(kList1, 0x33A050);
    store32(kCurrentGroup, 0x33A0A0);
    store32(0x3C1440 + kChildNext, 0x1234);
    store32(0x33A000 + kGroupNext, 0x5678);
    call_guest_v(gva::InitEffectSystem, {});
    EXPECT_EQ(load32(kChildFreeHead), 0x3C1480u);
    EXPECT_EQ(load32(kGroupFreeHead), 0u);
    EXPECT_EQ(load32(kList1), 0x33A050u);
    EXPECT_EQ(load32(kCurrentGroup), 0x33A0A0u);
    EXPECT_EQ(load32(0x3C1440 + kChildNext), 0x3C1480u);
    EXPECT_EQ(load32(0x33A000 + kGroupNext), 0x33A050u);
    // The group pool alone.
    store32(0x33A050 + kGroupNext, 0);
    call_guest_v(gva::InitEffectGroupPool, {});
    EXPECT_EQ(load32(0x33A050 + kGroupNext), 0x33A0A0u);
}

TEST_F(EffectPoolsTest, GroupRecordsComeAndGoAtTheHeadOfTheirFreeList) {
    const GuestVa a = call_guest(gva::TakeGroupObject, {80});
    const GuestVa b = call_guest(gva::TakeGroupObject, {80});
    EXPECT_EQ(a, kGroupRecords);
    EXPECT_EQ(b, kGroupRecords + 80);
    call_guest_v(gva::ReturnGroupObject, {a});
    EXPECT_EQ(load32(kGroupFreeHead), a);
    EXPECT_EQ(load32(a + kGroupNext), kGroupRecords + 160);
    store32(kGroupFreeHead, 0);
    EXPECT_EQ(call_guest(gva::TakeGroupObject, {80}), 0u);
}

TEST_F(EffectPoolsTest, TakePoolObjectCopiesTheTemplateIntoTheCurrentGroup) {
    const GuestVa g = new_group(0);
    const GuestVa tmpl = kScratch;
    for (uint32_t i = 0; i < 64; ++i) store8(tmpl + i, static_cast<uint8_t>(0x40 + i));
    store32(kCurrentGroup, g);
    call_guest_v(gva::TakePoolObject, {tmpl, 0x1205});  // the kind is a byte
    call_guest_v(gva::TakePoolObjectEx, {tmpl, 7, 0xBEEF});
    const auto c = chain(g);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(load32(g + kGroupChildren), 2u);
    EXPECT_EQ(c[1], kChildRecords);
    EXPECT_EQ(load32(c[1] + kChildNext), 0u);
    EXPECT_EQ(load32(c[0] + kChildNext), c[1]);
    for (GuestVa child : c) {
        for (uint32_t i = 0; i < kChildNext; ++i) {
            uint32_t expected = 0x40 + i;  // angle, angle step and the mark byte come from the template
            if (i == kChildAge || i == kChildAge + 1 || (i >= kChildMeasure && i < kChildMeasure + 4)) expected = 0;
            if (i == kChildKind) expected = child == c[1] ? 5 : 7;
            if (i >= 4 && i < 8 && child == c[0]) expected = (0xBEEFu >> (8 * (i - 4))) & 0xFF;
            EXPECT_EQ(load8(child + i), expected) << i;
        }
    }
}

TEST_F(EffectPoolsTest, TakeNRoutinesTakeWhatThereIs) {
    const GuestVa g = new_group(0);
    drain_to(2);
    store32(kCurrentGroup, g);
    for (int32_t n : {0, -3}) {
        call_guest_v(gva::TakePoolObjects, {kScratch, 0, static_cast<uint32_t>(n)});
        call_guest_v(gva::TakePoolObjectsEx, {kScratch, 0, 9, static_cast<uint32_t>(n)});
        EXPECT_EQ(load32(g + kGroupChildren), 0u) << n;
    }
    call_guest_v(gva::TakePoolObjectsEx, {kScratch, 0, 9, 1});
    call_guest_v(gva::TakePoolObjects, {kScratch, 0, 5});
    EXPECT_EQ(chain(g).size(), 2u);
    EXPECT_EQ(load32(g + kGroupChildren), 2u);
    EXPECT_EQ(load32(kChildFreeHead), 0u);
    EXPECT_EQ(load32(chain(g)[1] + 4), 9u);
}

// Groups in both lists with particles, a current group that keeps its own; the particle pool is
// empty.
TEST_F(EffectPoolsTest, OnlyAKeepingGroupStealsAndNeverFromAKeepingGroup) {
    // Textures of their own keep the groups in list 1 in this order.
    const GuestVa keeper = new_group(kFlagKeep, 1);                   // keeps
    const GuestVa empty = new_group(0, 2);                            // nothing to give
    const GuestVa victim = new_group(0, 3), later = new_group(0, 4);
    const GuestVa screen = new_group(kFlagScreen);                    // list 0
    take(keeper, 2, 0x11);
    take(victim, 2, 0x22);
    take(later, 1, 0x33);
    take(screen, 1, 0x44);
    drain_to(0);
    const GuestVa stolen = load32(victim + kGroupFirst), successor = load32(stolen + kChildNext);
    for (uint32_t i = 0; i < 64; i += 4)
        if (i != kChildNext) store32(stolen + i, 0xC0000000u + i);
    auto snapshot = [] {
        std::vector<uint32_t> w;
        for (GuestVa va = kGroupRecords; va < kGroupRecords + kGroupCount * kGroupBytes; va += 4) w.push_back(load32(va));
        for (GuestVa va = kChildRecords; va < kChildRecords + kChildCount * kChildBytes; va += 4) w.push_back(load32(va));
        w.push_back(load32(kChildFreeHead));
        return w;
    };

    // Without the keep flag nothing is taken and nothing changes.
    store32(kCurrentGroup, empty);
    const auto unchanged = snapshot();
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), 0u);
    EXPECT_EQ(snapshot(), unchanged);

    store32(kCurrentGroup, keeper);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), stolen);
    EXPECT_EQ(load32(victim + kGroupFirst), successor);
    EXPECT_EQ(load32(victim + kGroupChildren), 1u);
    EXPECT_EQ(load32(keeper + kGroupChildren), 3u);
    EXPECT_EQ(chain(keeper).front(), stolen);
    for (uint32_t i = 0; i < 60; i += 4) {
        uint32_t expected = 0xC0000000u + i;
        if (i == kChildAngle) expected = 0;                                 // angle and its step
        if (i == kChildAge) expected = 0xC0000024u & 0xFF000000u;           // age and mark cleared, kind kept
        if (i == kChildMeasure) expected = 0;
        EXPECT_EQ(load32(stolen + i), expected) << i;
    }

    // List 1's givers emptied in their order, then list 0 gives.
    const GuestVa from_screen = load32(screen + kGroupFirst), from_later = load32(later + kGroupFirst);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), successor);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), from_later);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), from_screen);
    EXPECT_EQ(load32(screen + kGroupFirst), 0u);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), 0u);  // only the keeper has particles
    EXPECT_EQ(load32(keeper + kGroupChildren), 6u);
}

// Without a current group the title would link the particle through address 0 and lose it.
TEST_F(EffectPoolsTest, WithoutACurrentGroupNothingIsTaken) {
    store32(0, 0xFEEDu);
    EXPECT_EQ(call_guest(gva::TakePoolObjectOrSteal, {}), 0u);
    call_guest_v(gva::TakePoolObject, {kScratch, 1});
    call_guest_v(gva::TakePoolObjectsEx, {kScratch, 1, 2, 3});
    EXPECT_EQ(load32(kChildFreeHead), kChildRecords);
    EXPECT_EQ(free_list().size(), kChildCount);
    EXPECT_EQ(load32(0), 0xFEEDu);
}

TEST_F(EffectPoolsTest, ReleasingUnlinksThroughTheLinkItIsGiven) {
    const GuestVa g = new_group(0);
    take(g, 3);
    const auto c = chain(g);
    call_guest_v(gva::ReleaseChildObject, {g, c[0] + kChildNext});  // the middle one
    EXPECT_EQ(chain(g), (std::vector<GuestVa>{c[0], c[2]}));
    EXPECT_EQ(load32(kChildFreeHead), c[1]);
    call_guest_v(0x07729A, {g, g + kGroupFirst});  // the second entry, at the head
    EXPECT_EQ(chain(g), (std::vector<GuestVa>{c[2]}));
    EXPECT_EQ(load32(g + kGroupChildren), 1u);
    EXPECT_EQ(free_list()[0], c[0]);
    EXPECT_EQ(free_list()[1], c[1]);
    // A chain released whole goes to the free list front to back; the link keeps its value.
    take(g, 2);
    const auto d = chain(g);
    call_guest_v(gva::ReleaseObjectChain, {g + kGroupFirst});
    EXPECT_EQ(load32(g + kGroupFirst), d[0]);
    EXPECT_EQ((std::vector<GuestVa>{free_list()[0], free_list()[1], free_list()[2]}),
              (std::vector<GuestVa>{d[2], d[1], d[0]}));
}

TEST_F(EffectPoolsTest, LinkEffectGroupKeepsGroupsOfATextureTogether) {
    const GuestVa a = new_group(0, 0x100);
    EXPECT_EQ(load32(kList1), a);  // an empty list
    const GuestVa b = new_group(0, 0x200);
    const GuestVa c = new_group(0, 0x200);  // in front of its texture twin
    const GuestVa d = new_group(0, 0x300);  // a new texture goes to the end
    const GuestVa s = new_group(kFlagScreen, 0x200);
    std::vector<GuestVa> list1;
    for (GuestVa g = load32(kList1); g != 0; g = load32(g + kGroupNext)) list1.push_back(g);
    EXPECT_EQ(list1, (std::vector<GuestVa>{a, c, b, d}));
    EXPECT_EQ(load32(kList0), s);
    EXPECT_EQ(load32(s + kGroupNext), 0u);
}

// A host model of both pools: random takes (also from an empty pool, with and without the keep
// flag), steals, releases, resets and whole-chain releases; after every step each particle is in
// exactly one chain or the free list, in the model's order, and every group counts its chain.
TEST_F(EffectPoolsTest, PoolsAgreeWithAHostModel) {
    constexpr int kGroups = 6;
    GuestVa groups[kGroups];
    std::map<GuestVa, std::deque<GuestVa>> model;
    for (int i = 0; i < kGroups; ++i) {
        groups[i] = new_group((i % 3 == 0 ? kFlagKeep : 0) | (i % 2 == 1 ? kFlagScreen : 0), 0x100 * (i % 2));
        model[groups[i]];
    }
    const auto initial = free_list();
    std::deque<GuestVa> free(initial.begin(), initial.end());
    std::mt19937 rng(2024);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto victim = [&]() -> GuestVa {
        for (GuestVa head : {kList1, kList0})
            for (GuestVa g = load32(head); g != 0; g = load32(g + kGroupNext))
                if ((load16(g + kGroupFlags) & kFlagKeep) == 0 && !model[g].empty()) return g;
        return 0;
    };
    unsigned steals = 0, empty_takes = 0;
    for (int step = 0; step < 3000; ++step) {
        const GuestVa g = groups[pick(kGroups)];
        store32(kCurrentGroup, g);
        const int r = pick(20);  // mostly takes, so the pool runs dry and keepers steal
        switch (r < 8 ? 0 : r < 13 ? 1 : r < 17 ? 2 : r < 18 ? 3 : 4) {
        case 0: {  // many at once
            const uint32_t n = static_cast<uint32_t>(pick(300));
            take(g, n);
            for (uint32_t i = 0; i < n && !free.empty(); ++i) {
                model[g].push_front(free.front());
                free.pop_front();
            }
            break;
        }
        case 1: {  // one, stolen when the pool is empty
            const GuestVa got = call_guest(gva::TakePoolObjectOrSteal, {});
            GuestVa expected = 0;
            if (!free.empty()) {
                expected = free.front();
                free.pop_front();
            } else if ((load16(g + kGroupFlags) & kFlagKeep) != 0) {
                if (const GuestVa v = victim(); v != 0) {
                    expected = model[v].front();
                    model[v].pop_front();
                    ++steals;
                }
            }
            if (expected == 0) ++empty_takes;
            ASSERT_EQ(got, expected) << step;
            if (expected != 0) model[g].push_front(expected);
            break;
        }
        case 2: {  // release one anywhere in the chain
            if (model[g].empty()) break;
            const size_t i = static_cast<size_t>(pick(static_cast<int>(model[g].size())));
            const GuestVa link = i == 0 ? g + kGroupFirst : model[g][i - 1] + kChildNext;
            call_guest_v(gva::ReleaseChildObject, {g, link});
            free.push_front(model[g][i]);
            model[g].erase(model[g].begin() + static_cast<long>(i));
            break;
        }
        case 3:  // reset at the next update
            store16(g + kGroupFlags, load16(g + kGroupFlags) | kFlagReset);
            call_guest_v(gva::UpdateEffectGroup, {g, static_cast<uint32_t>(pick(3))});
            for (GuestVa c : model[g]) free.push_front(c);
            model[g].clear();
            break;
        case 4:  // released whole, then the record cleared as the loaders clear it when they take it again
            call_guest_v(gva::ReleaseObjectChain, {g + kGroupFirst});
            store32(g + kGroupFirst, 0);
            store32(g + kGroupChildren, 0);
            for (GuestVa c : model[g]) free.push_front(c);
            model[g].clear();
            break;
        }
        size_t attached = 0;
        for (GuestVa grp : groups) {
            const auto c = chain(grp);
            ASSERT_EQ(std::deque<GuestVa>(c.begin(), c.end()), model[grp]) << step;
            ASSERT_EQ(load32(grp + kGroupChildren), c.size()) << step;
            attached += c.size();
        }
        const auto fl = free_list();
        ASSERT_EQ(std::deque<GuestVa>(fl.begin(), fl.end()), free) << step;
        ASSERT_EQ(fl.size() + attached, kChildCount) << step;
    }
    EXPECT_GT(steals, 20u);
    EXPECT_GT(empty_takes, 20u);
}
}  // namespace
