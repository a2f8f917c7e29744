#include "tests/title/setup/setup_fixture.h"

#include <algorithm>
#include <utility>

#include "tests/support/guest_window.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)

// The math fixture's title constants (its header's x87 control words are the flow fixture's too).
void math_fixture_write_constants();

// What the official calls of the flow, the match, the camera and the cues.
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetFlowPosAddr, 0x0E9EAB)
GUEST_EXTERN(GetFlowOptionA, 0x0E9F3F)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(PlayerInCentralEndZone, 0x0DC45A)
GUEST_EXTERN(ResetPlayerMarks, 0x0F0277)
GUEST_EXTERN(PlayRestartStateCues, 0x13984A)


using namespace setup_test;

void SetupTest::SetUp() {
    FlowTaskTest::SetUp();
    test_guest_clear(kRecords, kRecordsEnd - kRecords);
    test_guest_clear(kPlayerRecords, kPlayerRecordBytes * kPlayerCount);
    test_guest_clear(setup::kObjectSlots, setup::kSlotBytes * setup::kSlotCount);
    test_guest_clear(setup::kTeamRecords, setup::kTeamRecordBytes * (setup::kTeamCount + 1));
    test_guest_clear(setup::kTeamVisuals, setup::kVisualBytes * (setup::kTeamCount + 1));
    test_guest_clear(setup::kSideStatRows, 2 * setup::kSideStatRowBytes);

    // Texture dictionaries.
    log.fake(gva::EngTexDictFindTexture, [this](const CallLog::Call& c) {
        for (const GuestVa t : dictionary(c.arg[0]).textures)
            if (text_at(t + kTextureName) == text_at(c.arg[1])) return t;
        return 0u;
    });
    log.fake(gva::EngTexDictForAllTextures, [this](const CallLog::Call& c) {
        // The walk goes over the textures held when it starts; the callback may unlink them.
        const std::vector<GuestVa> held = dictionary(c.arg[0]).textures;
        for (size_t i = 0; i < held.size(); ++i) {
            guest::HostRoutine rt;
            call_cdecl_indirect(rt, c.arg[1], 0, {held[i], c.arg[2]});
            const std::vector<GuestVa>& now = dictionary(c.arg[0]).textures;
            const bool gone = std::find(now.begin(), now.end(), held[i]) == now.end();
            if (gone && dictionary(c.arg[0]).skip_after_destroy) ++i;
        }
        return c.arg[0];
    });
    log.fake(gva::EngTextureDestroy, [this](const CallLog::Call& c) {
        const GuestVa t = c.arg[0];
        const uint32_t refs = load32(t + kTextureRefs) - 1;
        store32(t + kTextureRefs, refs);
        if (refs == 0) {
            for (Dictionary& d : dictionaries_) d.textures.erase(std::remove(d.textures.begin(), d.textures.end(), t), d.textures.end());
        }
        return 1u;
    });
    log.fake(gva::EngTexDictDestroy, [this](const CallLog::Call& c) {
        dictionary(c.arg[0]).destroyed = true;
        return 1u;
    });

    // Streams.
    log.fake(gva::EngStreamOpen, [this](const CallLog::Call& c) {
        for (size_t i = 0; i < scripts_.size(); ++i) {
            if (scripts_[i].name == text_at(c.arg[2])) {
                const GuestVa stream = place(16);
                streams_opened.push_back(stream);
                closes.push_back(0);
                open_.push_back(i);
                return stream;
            }
        }
        return 0u;
    });
    auto script_of = [this](GuestVa stream) -> const Stream* {
        for (size_t i = 0; i < streams_opened.size(); ++i)
            if (streams_opened[i] == stream) return &scripts_[open_[i]];
        ADD_FAILURE() << "a stream the model never opened";
        return nullptr;
    };
    log.fake(gva::EngStreamFindChunk, [script_of](const CallLog::Call& c) {
        const Stream* s = script_of(c.arg[0]);
        return s != nullptr && std::find(s->chunks.begin(), s->chunks.end(), c.arg[1]) != s->chunks.end() ? 1u : 0u;
    });
    log.fake(gva::EngTexDictStreamRead, [script_of](const CallLog::Call& c) {
        const Stream* s = script_of(c.arg[0]);
        return s != nullptr ? s->reads : 0u;
    });
    log.fake(gva::EngStreamClose, [this](const CallLog::Call& c) {
        for (size_t i = 0; i < streams_opened.size(); ++i)
            if (streams_opened[i] == c.arg[0]) ++closes[i];
        return 1u;
    });

    // The match's players.
    for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kPlayerSide, i < 11 ? 0 : 1);
    log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return c.arg[0] < kPlayerCount ? player(c.arg[0]) : 0u; });
    log.fake(gva::IsPlayer, [](const CallLog::Call& c) {
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            if (c.arg[0] == player(i)) return 1u;
        return 0u;
    });
    log.fake(gva::GetLastBallOwner, [this](const CallLog::Call&) { return static_cast<uint32_t>(last_owner); });
}

GuestVa SetupTest::place(uint32_t bytes) {
    const GuestVa at = next_;
    next_ += (bytes + 15) & ~15u;
    EXPECT_LE(next_, kRecordsEnd) << "the records area is full";
    return at;
}

GuestVa SetupTest::text(const std::string& s) {
    const GuestVa at = place(static_cast<uint32_t>(s.size()) + 1);
    put_text(at, s);
    return at;
}

GuestVa SetupTest::make_dictionary(const std::vector<std::string>& names, uint32_t refs) {
    Dictionary d;
    d.va = place(16);
    for (const std::string& n : names) {
        const GuestVa t = place(kTextureBytes);
        store32(t + kTextureRefs, refs);
        put_text(t + kTextureName, n);
        d.textures.push_back(t);
    }
    dictionaries_.push_back(std::move(d));
    return dictionaries_.back().va;
}

SetupTest::Dictionary& SetupTest::dictionary(GuestVa va) {
    for (Dictionary& d : dictionaries_)
        if (d.va == va) return d;
    ADD_FAILURE() << "no dictionary at " << va;
    static Dictionary none;
    return none;
}

GuestVa SetupTest::texture(GuestVa dictionary_va, const std::string& name) {
    for (const GuestVa t : dictionary(dictionary_va).textures)
        if (text_at(t + kTextureName) == name) return t;
    return 0;
}

void SetupTest::script_stream(const std::string& name, std::vector<uint32_t> chunks, GuestVa reads) {
    scripts_.push_back(Stream{name, std::move(chunks), reads});
}

void SetupTest::write_team(uint32_t id) {
    using namespace setup;
    const GuestVa team = team_at(id);
    for (uint32_t off = 0; off < kTeamRecordBytes; off += 4) store32(team + off, id << 8 | off);
    const GuestVa values = place(kValueBlockBytes);
    for (uint32_t n = 0; n < kValueCount; ++n) {
        store32(values + value_at(n) - 4, 0xEE);
        store32(values + value_at(n), 10 * id + n);
    }
    store32(team + kTeamValues, values);
    const GuestVa members = place(kMemberBytes * kMemberCount);
    for (uint32_t k = 0; k < kMemberCount; ++k)
        for (uint32_t b = 0; b < kMemberBytes; ++b) store8(members + kMemberBytes * k + b, k << 4 | (b & 15));
    store32(team + kTeamMembers, members);
    store32(team + kTeamList, 0);

    const GuestVa visual = visual_at(id);
    for (uint32_t off = 0; off < kVisualBytes; off += 4) store32(visual + off, id << 8 | off);
    const GuestVa descriptors = place(kVisualMemberBytes * kMemberCount);
    for (uint32_t k = 0; k < kMemberCount; ++k)
        for (uint32_t w = 0; w < kVisualMemberBytes / 4; ++w)
            store32(descriptors + kVisualMemberBytes * k + 4 * w, id << 16 | k << 8 | w);
    store32(visual + kVisualMembers, descriptors);
}

void SetupTest::set_team_list(uint32_t id, const std::vector<uint32_t>& ids) {
    const GuestVa list = place(4 * static_cast<uint32_t>(ids.size() + 1));
    for (size_t i = 0; i < ids.size(); ++i) store32(list + 4 * static_cast<uint32_t>(i), ids[i]);
    store32(setup::team_at(id) + setup::kTeamList, list);
}

void SetupTest::use_official() {
    using namespace official;
    test_guest_clear(kExtraPlayer, kRecordBytes);
    test_guest_clear(kBall, 0x140);
    math_fixture_write_constants();
    const std::pair<GuestVa, float> constants[] = {
        {0x23250C, kIdleLimit},     {0x2313B4, kArrivalLimit},  {0x232508, kFarLimit},      {0x232338, kMiddleLimit},
        {0x231398, kNearLimit},     {0x231FD8, kBesidePlayer},  {0x23EFB0, kLowBand},       {0x232024, kHighBand},
        {0x23EFAC, kLeftClamp},     {0x2323E0, kRightClamp},    {0x231238, kStepScale},     {0x2322DC, kDecisionDistance},
        {0x232274, kCentralFactor}, {0x232020, kFactor15},      {0x23EFA4, kFactor8},       {0x23EFA8, kMiddleSpeed},
        {0x232568, kFarSpeed},      {0x231FCC, kNearSpeed},     {0x29425C, kFrameStep},
    };
    for (const auto& [va, v] : constants) guest_store<float>(va, v);
    scripted.flow_pos = place(16);

    auto answer = [this](uint32_t Scripted::*field) {
        return [this, field](const CallLog::Call&) { return scripted.*field; };
    };
    log.fake(gva::GetMatchSituation, answer(&Scripted::situation));
    log.fake(gva::GetMatchPhase, answer(&Scripted::phase));
    log.fake(gva::GetPrevMatchPhase, answer(&Scripted::prev_phase));
    log.fake(gva::GetBallOwnerPlayer, answer(&Scripted::owner));
    log.fake(gva::GetMatchSlot3Player, answer(&Scripted::slot3));
    log.fake(gva::GetFlowWordE, answer(&Scripted::flow_word_e));
    log.fake(gva::GetRestartCountedPlayer, answer(&Scripted::counted));
    log.fake(gva::GetFlowOptionA, answer(&Scripted::option_a));
    log.fake(gva::GetFlowPosAddr, answer(&Scripted::flow_pos));
    log.fake(gva::PeriodSwapsEnds, answer(&Scripted::swaps));
    log.fake(gva::PlayerInWideEndZone, answer(&Scripted::wide_zone));
    log.fake(gva::PlayerInCentralEndZone, answer(&Scripted::central_zone));
    log.fake(gva::TargetSectorByHeading, answer(&Scripted::sector));
    log.fake(gva::ResetPlayerMarks, [](const CallLog::Call& c) {
        store32(c.arg[0] + kMoveHeading, kNoMarkBits);
        store32(c.arg[0] + kMark, kNoMarkBits);
        store32(c.arg[0] + kMoveKind, kAtRest);
        return 0u;
    });
    log.fake(gva::SetPlayerState);
    log.fake(gva::PlayRestartStateCues);
    log.fake(gva::SetCameraShotDelay);
    log.fake(gva::SetPendingCameraShot);
}

// The official's scene.
void SetupTest::use_official_scene() {
    using namespace official;
    test_guest_clear(kSceneVariants, kVariantBytes * kVariantCount);
    test_guest_clear(kLayer0Table, kLayer0Bytes * kLayer0Count);
    test_guest_clear(kLayer1Table, kLayer1Bytes * kLayer1Count);
    test_guest_clear(kLayerDesc1, kExtraPlayerFrameCount + 4 - kLayerDesc1);
}
