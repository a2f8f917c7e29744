// The flat address table behind the heap's lookups, against std::map: random inserts, finds
// and removals of clustered addresses (so probes collide and wrap around the table's end),
// through several growths.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "host/core/address_index.h"

TEST(AddressIndex, AgreesWithAMapThroughCollisionsRemovalsAndGrowth) {
    AddressIndex<uint32_t> index;
    index.clear();
    std::map<uint32_t, uint32_t> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 200000; ++step) {
        const uint32_t key = 0x1000000 + (rng() % 6000) * 16;
        switch (rng() % 3) {
        case 0:
            if (!model.count(key)) {
                index.insert(key, step);
                model[key] = static_cast<uint32_t>(step);
            }
            break;
        case 1:
            index.erase(key);
            model.erase(key);
            break;
        default: {
            const uint32_t* v = index.find(key);
            const auto it = model.find(key);
            ASSERT_EQ(v != nullptr, it != model.end()) << std::hex << key << " step " << std::dec << step;
            if (v) {
                ASSERT_EQ(*v, it->second);
            }
        }
        }
    }
    for (const auto& [key, value] : model) ASSERT_NE(index.find(key), nullptr) << std::hex << key;
    EXPECT_EQ(index.find(0x1000008), nullptr);  // never inserted
}

// A first table filled to just below its growth point has long probe runs, some wrapping
// around its end; every removal keeps every other entry reachable.
TEST(AddressIndex, RemovalsFromAFullTableKeepEveryOtherEntryReachable) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        AddressIndex<uint32_t> index;
        index.clear();
        std::vector<uint32_t> keys;
        while (keys.size() < 511) {
            const uint32_t key = 16 * (1 + rng() % 0x100000);
            if (index.find(key)) continue;
            index.insert(key, key ^ 0x5A5A);
            keys.push_back(key);
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        while (!keys.empty()) {
            index.erase(keys.back());
            ASSERT_EQ(index.find(keys.back()), nullptr);
            keys.pop_back();
            for (uint32_t k : keys) {
                const uint32_t* v = index.find(k);
                ASSERT_TRUE(v && *v == (k ^ 0x5A5Au)) << "round " << round << " key " << std::hex << k;
            }
        }
    }
}
