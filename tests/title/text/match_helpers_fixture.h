/*
 * Builds a player's model in guest memory and puts fakes in place of the engine calls, so that the
 * model helpers run on known data. SetUp runs the text fixture first, then gives player 3 the
 * model and registers its fakes with calls. A derived fixture adds others through fake, whose
 * answers are computed at call time and recorded in log, so the two records do not see each
 * other's calls.
 */
#pragma once
// Fixture of the match helpers: the text fixture (title constants, guest stack, CallRecorder)
// with a player's model built in guest memory (tests/title/text/player_model_rig.h) and the two
// model writers faked as they behave (bone record, part record).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/title/text/player_model_rig.h"
#include "tests/title/text/text_fixture.h"
#include "title/animation/anim_names.h"
#include "title/text/match_helpers_names.h"

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

class MatchHelpersTest : public TextTest {
protected:
    static constexpr GuestVa kPlayers = 0x34E350, kModel = player_model_rig::kModel, kParts = player_model_rig::kParts,
                             kSkeleton = player_model_rig::kSkeleton, kMatrices = player_model_rig::kMatrices;
    static constexpr uint32_t kBoneBytes = player_model_rig::kBoneBytes;

    CallRecorder calls;

    // Fakes answering from a function, logged with their n arguments.
    struct Call {
        GuestVa va;
        // Unused arguments stay 0, so two calls still compare equal when a fake logs fewer; a fake
        // can log five at most.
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
            // The answer runs before ret, while the guest stack still holds the arguments, so it
            // can read them itself.
            answer_eax(answer());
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
        player_model_rig::build(player(3));
        calls.fake(gva::EngSkeletonGetMatrices, kMatrices);
        calls.fake(gva::ModelSetBoneTransform, 0, player_model_rig::set_bone_transform);
        calls.fake(gva::ModelSetPartPose, 0, player_model_rig::set_part_pose);
        calls.fake(gva::SkeletonComputeMatrices);
    }

    static uint32_t bone_of(uint32_t part) { return player_model_rig::bone_of(part); }
    static GuestVa bone(uint32_t b) { return player_model_rig::bone(b); }
    static GuestVa player(uint32_t i) { return kPlayers + 800 * i; }
    // Raw words, not floats, so that NaN and -0 compare by their bits.
    static std::vector<uint32_t> words(GuestVa va, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(load32(va + 4 * i));
        return v;
    }
};
