#pragma once
// Fixture of the match helpers: the text fixture (title constants, guest stack, CallRecorder)
// with a player's model built in guest memory: a ModelInstance, its part records (part p on bone
// 20 - p, so a part number taken for a bone shows), a skeleton of 48-byte bone records with
// distinct rotations and positions, and its bone matrices; the two model writers faked as they
// behave (bone record, part record).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/title/text/text_fixture.h"
#include "title/animation/anim_names.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

class MatchHelpersTest : public TextTest {
protected:
    static constexpr GuestVa kPlayers = 0x34E350, kModel = 0x00500000, kParts = 0x00502000,
                             kSkeleton = 0x00504000, kMatrices = 0x00508000;
    static constexpr uint32_t kBoneBytes = 48;

    CallRecorder calls;

    // Fakes answering from a function, logged with their n arguments.
    struct Call {
        GuestVa va;
        uint32_t arg[5];
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> log;
    std::vector<std::unique_ptr<ScopedFake>> fakes;
    void fake(GuestVa va, uint32_t n, std::function<uint32_t()> answer) {
        fakes.push_back(std::make_unique<ScopedFake>(va, [this, va, n, answer] {
            Call c{va, {}};
            for (uint32_t i = 0; i < n; ++i) c.arg[i] = stack_arg32(i);
            log.push_back(c);
            cpu.eax = answer();
            ret();
        }));
    }
    std::vector<Call> calls_of_fake(GuestVa va) const {
        std::vector<Call> v;
        for (const Call& c : log)
            if (c.va == va) v.push_back(c);
        return v;
    }

    void SetUp() override {
        TextTest::SetUp();
        store32(kModel + 8, kSkeleton);
        store32(kModel + 12, kParts);
        store32(kSkeleton + 60, kBoneBytes);
        for (uint32_t p = 0; p < 20; ++p) {
            store32(kParts + 120 * p + 44, bone_of(p));
            for (uint32_t w = 0; w < 7; ++w) store32(bone(bone_of(p)) + 8 + 4 * w, 0x40000000 + 0x100 * p + w);
        }
        for (uint32_t w = 0; w < 16 * 21; ++w) store32(kMatrices + 4 * w, 0x3F000000 + w);
        store32(player(3) + 148, kModel);
        calls.fake(gva::EngSkeletonGetMatrices, kMatrices);
        calls.fake(gva::ModelSetBoneTransform, 0, [] {
            const GuestVa record = bone(load32(kParts + 120 * stack_arg32(3) + 44));
            for (uint32_t w = 0; w < 4; ++w) store32(record + 8 + 4 * w, load32(stack_arg32(1) + 4 * w));
            for (uint32_t w = 0; w < 3; ++w) store32(record + 24 + 4 * w, load32(stack_arg32(2) + 4 * w));
        });
        calls.fake(gva::ModelSetPartPose, 0, [] {
            const GuestVa record = kParts + 120 * stack_arg32(3);
            for (uint32_t w = 0; w < 4; ++w) store32(record + 0 + 4 * w, load32(stack_arg32(1) + 4 * w));
            for (uint32_t w = 0; w < 3; ++w) store32(record + 16 + 4 * w, load32(stack_arg32(2) + 4 * w));
        });
        calls.fake(gva::SkeletonComputeMatrices);
    }

    static uint32_t bone_of(uint32_t part) { return 20 - part; }
    static GuestVa bone(uint32_t b) { return kSkeleton + 92 + kBoneBytes * b; }
    static GuestVa player(uint32_t i) { return kPlayers + 800 * i; }
    static std::vector<uint32_t> words(GuestVa va, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(load32(va + 4 * i));
        return v;
    }
};
