/*
 * Models the title's records in guest memory and puts recording fakes at the engine's addresses,
 * so that the set-up routines run against dictionaries, streams, surfaces and groups a test builds
 * by hand. SetUp() clears the fixed areas and installs the common fakes; use_official() and
 * use_sides() then add their own, the latter with a second dictionary model for three addresses
 * SetUp() has already faked. Blocks come from place(), which hands out the records area from
 * bottom to top, and host-side maps and vectors keyed by those addresses hold what the fakes look
 * up. The fakes read the fixture's members when they are called, so a test may change an answer
 * between calls.
 */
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
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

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
    // place() does not clear what it hands out, so its promise of zero-filled blocks rests on this
    // line.
    test_guest_clear(kRecords, kRecordsEnd - kRecords);
    test_guest_clear(kPlayerRecords, kPlayerRecordBytes * kPlayerCount);
    test_guest_clear(setup::kObjectSlots, setup::kSlotBytes * setup::kSlotCount);
    // One record more than the count is cleared, so that index kTeamCount has a clean record as
    // well as index 0.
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
            // The list is fetched again after each callback, because a destroy made inside it
            // edits the dictionary's own vector and not the copy.
            const std::vector<GuestVa>& now = dictionary(c.arg[0]).textures;
            const bool gone = std::find(now.begin(), now.end(), held[i]) == now.end();
            // With textures A, B, C and a callback that destroys each one it gets, the skip passes
            // over B: A and C go and B stays.
            if (gone && dictionary(c.arg[0]).skip_after_destroy) ++i;
        }
        return c.arg[0];
    });
    log.fake(gva::EngTextureDestroy, [this](const CallLog::Call& c) {
        const GuestVa t = c.arg[0];
        const uint32_t refs = load32(t + kTextureRefs) - 1;
        store32(t + kTextureRefs, refs);
        if (refs == 0) {
            // A texture does not record its dictionary, so every list is searched; the textures
            // left keep their order.
            for (Dictionary& d : dictionaries_) d.textures.erase(std::remove(d.textures.begin(), d.textures.end(), t), d.textures.end());
        }
        return 1u;
    });
    log.fake(gva::EngTexDictDestroy, [this](const CallLog::Call& c) {
        // Only the flag is set. The textures stay listed, so a test can still look at them and
        // their counts afterwards.
        dictionary(c.arg[0]).destroyed = true;
        return 1u;
    });

    // Streams.
    log.fake(gva::EngStreamOpen, [this](const CallLog::Call& c) {
        // The first script of that name serves the stream, and a name without a script answers 0,
        // a failed open.
        for (size_t i = 0; i < scripts_.size(); ++i) {
            if (scripts_[i].name == text_at(c.arg[2])) {
                // Each open gets a block of its own as its handle, so one name opened twice gives
                // two streams with separate close counts. The three vectors grow together and
                // share one index.
                const GuestVa stream = place(16);
                streams_opened.push_back(stream);
                closes.push_back(0);
                open_.push_back(i);
                return stream;
            }
        }
        return 0u;
    });
    // Finds the script behind a stream handle. The fakes below hold copies of this lambda, since
    // the local one ends with SetUp(). An unknown handle fails the test and gives null, which both
    // callers turn into 0.
    auto script_of = [this](GuestVa stream) -> const Stream* {
        for (size_t i = 0; i < streams_opened.size(); ++i)
            if (streams_opened[i] == stream) return &scripts_[open_[i]];
        ADD_FAILURE() << "a stream the model never opened";
        return nullptr;
    };
    log.fake(gva::EngStreamFindChunk, [script_of](const CallLog::Call& c) {
        const Stream* s = script_of(c.arg[0]);
        // The stream has no read position: a chunk type it holds is found again on each call, in
        // whatever order the types are asked for.
        return s != nullptr && std::find(s->chunks.begin(), s->chunks.end(), c.arg[1]) != s->chunks.end() ? 1u : 0u;
    });
    log.fake(gva::EngTexDictStreamRead, [script_of](const CallLog::Call& c) {
        const Stream* s = script_of(c.arg[0]);
        return s != nullptr ? s->reads : 0u;
    });
    log.fake(gva::EngStreamClose, [this](const CallLog::Call& c) {
        // Closes are counted, not flagged, so a stream closed twice shows 2. A handle that was
        // never opened changes no count.
        for (size_t i = 0; i < streams_opened.size(); ++i)
            if (streams_opened[i] == c.arg[0]) ++closes[i];
        return 1u;
    });

    // The match's players.
    for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kPlayerSide, i < 11 ? 0 : 1);
    // The index is compared unsigned, so -1 arrives as 0xFFFFFFFF and answers 0 like any other
    // index past 21.
    log.fake(gva::GetPlayer, [](const CallLog::Call& c) { return c.arg[0] < kPlayerCount ? player(c.arg[0]) : 0u; });
    log.fake(gva::IsPlayer, [](const CallLog::Call& c) {
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            if (c.arg[0] == player(i)) return 1u;
        return 0u;
    });
    log.fake(gva::GetLastBallOwner, [this](const CallLog::Call&) { return static_cast<uint32_t>(last_owner); });
}

// Hands out the next block and moves on by the size rounded up to 16: 40 bytes take 48, 96 take
// 96. Blocks are never given back. Running past the end fails the test but still returns the
// address.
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

// The dictionary's own 16 bytes stay zero and serve only as its address; the textures are held in
// the host-side list, in the order of the names. A name has 36 bytes in the record after the
// count.
GuestVa SetupTest::make_dictionary(const std::vector<std::string>& names, uint32_t refs) {
    Dictionary d;
    d.va = place(16);
    for (const std::string& n : names) {
        const GuestVa t = place(kTextureBytes);
        store32(t + kTextureRefs, refs);
        put_text(t + kTextureName, n);
        d.textures.push_back(t);
    }
    // Growing this vector may move its entries, so a reference got from dictionary() must not be
    // kept across another make_dictionary().
    dictionaries_.push_back(std::move(d));
    return dictionaries_.back().va;
}

// An unknown address fails the test and gives one shared empty entry, so that the caller still has
// something valid to refer to.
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

// Must come before the guest opens the name. Streams already open are not disturbed, because they
// remember their script by index and not by pointer.
void SetupTest::script_stream(const std::string& name, std::vector<uint32_t> chunks, GuestVa reads) {
    scripts_.push_back(Stream{name, std::move(chunks), reads});
}

// Fills each record with a pattern first and stores its pointers afterwards, since the pattern
// covers those fields too. Call it before set_team_list(), as it sets the list word back to 0.
void SetupTest::write_team(uint32_t id) {
    using namespace setup;
    const GuestVa team = team_at(id);
    // Each word tells its team and offset: team 3 at offset 8 holds 0x308.
    for (uint32_t off = 0; off < kTeamRecordBytes; off += 4) store32(team + off, id << 8 | off);
    const GuestVa values = place(kValueBlockBytes);
    for (uint32_t n = 0; n < kValueCount; ++n) {
        // The word in front of each value gets 0xEE, so a read 4 bytes too low shows up. The value
        // itself is, for team 3 and n = 2, 32.
        store32(values + value_at(n) - 4, 0xEE);
        store32(values + value_at(n), 10 * id + n);
    }
    store32(team + kTeamValues, values);
    const GuestVa members = place(kMemberBytes * kMemberCount);
    // Byte 5 of entry 2 is 0x25. A byte has room for entry numbers up to 15 only, so entries 16
    // and 17 repeat the bytes of 0 and 1.
    for (uint32_t k = 0; k < kMemberCount; ++k)
        for (uint32_t b = 0; b < kMemberBytes; ++b) store8(members + kMemberBytes * k + b, k << 4 | (b & 15));
    store32(team + kTeamMembers, members);
    store32(team + kTeamList, 0);

    const GuestVa visual = visual_at(id);
    for (uint32_t off = 0; off < kVisualBytes; off += 4) store32(visual + off, id << 8 | off);
    const GuestVa descriptors = place(kVisualMemberBytes * kMemberCount);
    // Word 1 of descriptor 2 of team 3 is 0x30201, so a copied word names its source.
    for (uint32_t k = 0; k < kMemberCount; ++k)
        for (uint32_t w = 0; w < kVisualMemberBytes / 4; ++w)
            store32(descriptors + kVisualMemberBytes * k + 4 * w, id << 16 | k << 8 | w);
    store32(visual + kVisualMembers, descriptors);
}

void SetupTest::set_team_list(uint32_t id, const std::vector<uint32_t>& ids) {
    // The extra word is the closing 0, which comes from the zero-filled block and is not stored.
    // An empty vector therefore gives a list with only the 0 in it, which differs from the 0 list
    // word that means no list.
    const GuestVa list = place(4 * static_cast<uint32_t>(ids.size() + 1));
    for (size_t i = 0; i < ids.size(); ++i) store32(list + 4 * static_cast<uint32_t>(i), ids[i]);
    store32(setup::team_at(id) + setup::kTeamList, list);
}

void SetupTest::use_official() {
    using namespace official;
    test_guest_clear(kExtraPlayer, kRecordBytes);
    test_guest_clear(kBall, 0x140);
    math_fixture_write_constants();
    // Stored after the math fixture's constants, so these values win at an address both write.
    const std::pair<GuestVa, float> constants[] = {
        {0x23250C, kIdleLimit},     {0x2313B4, kArrivalLimit},  {0x232508, kFarLimit},      {0x232338, kMiddleLimit},
        {0x231398, kNearLimit},     {0x231FD8, kBesidePlayer},  {0x23EFB0, kLowBand},       {0x232024, kHighBand},
        {0x23EFAC, kLeftClamp},     {0x2323E0, kRightClamp},    {0x231238, kStepScale},     {0x2322DC, kDecisionDistance},
        {0x232274, kCentralFactor}, {0x232020, kFactor15},      {0x23EFA4, kFactor8},       {0x23EFA8, kMiddleSpeed},
        {0x232568, kFarSpeed},      {0x231FCC, kNearSpeed},     {0x29425C, kFrameStep},
    };
    for (const auto& [va, v] : constants) guest_store<float>(va, v);
    scripted.flow_pos = place(16);

    // Makes a fake that answers one field of scripted. It holds the fixture and the field's member
    // pointer, not the value, so a test can change the field after use_official() and the next
    // call sees it.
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
    // Clears one run of globals from the first layer description through the frame count; the 4
    // takes in the frame count's own word.
    test_guest_clear(kLayerDesc1, kExtraPlayerFrameCount + 4 - kLayerDesc1);
    test_guest_clear(kShownItems, kShownItemBytes * kShownItemCount);
    test_guest_clear(kShownItemSlots, kShownSlotBytes * kShownItemCount);
}

// The sides.
void SetupTest::clear_sides() {
    using namespace side;
    test_guest_clear(kSideRecords, 2 * kSideRecordBytes);
    test_guest_clear(kLayer0Table, kLayer0Bytes * kLayer0Count);
    test_guest_clear(kLayer1Table, kLayer1Bytes * kLayer1Count);
    test_guest_clear(kStyles, kStyleBytes * (kStyleCount + 1));
    test_guest_clear(kNameSets, kNameSetBytes * (kNameSetCount + 1));
    test_guest_clear(kLooks, 4 * (kLookCount + 1));
    test_guest_clear(kSideSceneLoading, 8);
}

void SetupTest::use_sides() {
    clear_sides();
    store32(0x3F3210, gva::CrtSprintf);
    store32(0x3F3218, gva::CrtStrcpy);
    store32(0x3F3220, gva::CrtStrcat);
    store32(0x3F3238, gva::CrtStricmp);
    store32(0x3F323C, gva::CrtStrlen);

    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return s;
    };
    log.fake(gva::EngTexDictGetCurrent, [this](const CallLog::Call&) { return current_dict; });
    // From here the finds, walks and destroys use side_dicts_ and the name at +0x10. Dictionaries
    // from make_dictionary() live in the other model and are not found by these fakes.
    log.fake(gva::EngTexDictFindTexture, [this, lower](const CallLog::Call& c) {
        for (const GuestVa t : side_textures(c.arg[0]))
            if (lower(text_at(t + kTexName)) == lower(text_at(c.arg[1]))) return t;
        return 0u;
    });
    log.fake(gva::EngTexDictAddTexture, [this](const CallLog::Call& c) {
        // Unlinking from every list first keeps a texture in one dictionary at a time. Adding C to
        // a dictionary A, B, C gives C, A, B.
        for (auto& [va, list] : side_dicts_) list.erase(std::remove(list.begin(), list.end(), c.arg[1]), list.end());
        std::vector<GuestVa>& list = side_textures(c.arg[0]);
        list.insert(list.begin(), c.arg[1]);
        return c.arg[1];
    });
    log.fake(gva::EngTexDictForAllTextures, [this](const CallLog::Call& c) {
        // This is the live list, not a copy. The reference holds even if a callback adds
        // dictionaries, because map entries do not move.
        const std::vector<GuestVa>& list = side_textures(c.arg[0]);
        for (size_t i = 0; i < list.size();) {
            const GuestVa t = list[i];
            const size_t next = i + 1;
            guest::HostRoutine rt;
            const uint32_t r = call_cdecl_indirect(rt, c.arg[1], 0, {t, c.arg[2]});
            if (r == 0) break;
            // If the texture is still in its place the walk goes on; if the callback unlinked it,
            // the next one has slid into the same index. With A, B, C and A destroyed, index 0 now
            // holds B, so nothing is skipped.
            i = i < list.size() && list[i] == t ? next : i;
        }
        return c.arg[0];
    });
    log.fake(gva::EngTextureDestroy, [this](const CallLog::Call& c) {
        const uint32_t refs = load32(c.arg[0] + kTexRefs) - 1;
        store32(c.arg[0] + kTexRefs, refs);
        // The signed test also unlinks a texture whose count was already 0 and has just wrapped to
        // 0xFFFFFFFF.
        if (static_cast<int32_t>(refs) <= 0)
            for (auto& [va, list] : side_dicts_) list.erase(std::remove(list.begin(), list.end(), c.arg[0]), list.end());
        return 1u;
    });
    log.fake(gva::EngTextureCreate, [this](const CallLog::Call& c) {
        // The new texture has no name and is in no dictionary until the guest adds it to one.
        return refuse_texture ? 0u : engine_texture("", 1, c.arg[0]);
    });
    log.fake(gva::EngTextureSetName, [](const CallLog::Call& c) {
        // Cut to 31 characters, so that the name and its closing 0 fit in 32 bytes.
        put_text(c.arg[0] + kTexName, text_at(c.arg[1]).substr(0, 31));
        return c.arg[0];
    });

    log.fake(gva::EngSurfaceCreate, [this](const CallLog::Call& c) {
        if (refuse_surface) return 0u;
        // The format byte is bits 8 to 15 of the fourth argument, so 0x2500 gives 0x25. The stride
        // is width times depth in bits over 8: 64 pixels of 4 bits take 32 bytes.
        return surface(c.arg[0], c.arg[1], c.arg[2], static_cast<uint8_t>(c.arg[3] >> 8), c.arg[0] * c.arg[2] / 8);
    });
    // Nothing is released, so a test can still read the pixels and palette of a destroyed surface.
    log.fake(gva::EngSurfaceDestroy, 1);
    for (const GuestVa va : {gva::EngSurfaceLock, gva::EngSurfaceLockPalette})
        log.fake(va, [](const CallLog::Call& c) { return load32(c.arg[0] + kSurfPixels); });
    for (const GuestVa va : {gva::EngSurfaceUnlock, gva::EngSurfaceUnlockPalette})
        log.fake(va, [](const CallLog::Call& c) { return c.arg[0]; });
    log.fake(gva::EngPixelToColor, [this](const CallLog::Call& c) {
        converted.push_back(c.arg[1]);
        // White with the pixel's low byte as alpha: 0x80 gives 0x80FFFFFF.
        store32(c.arg[0], 0x00FFFFFF | (c.arg[1] & 0xFF) << 24);
        return c.arg[0];
    });

    log.fake(gva::EngGroupGetPart96, [this](const CallLog::Call& c) {
        const auto it = groups_.find(c.arg[0]);
        // The layer block's address is the group's plus 96, and the two fakes that take it
        // subtract 96 to find the group again. A group without layer records answers 0.
        return it != groups_.end() && it->second.records != 0 ? c.arg[0] + 96 : 0u;
    });
    log.fake(gva::ObjGetField8, [this](const CallLog::Call& c) { return groups_.at(c.arg[0] - 96).records; });
    log.fake(gva::EngGroupGetWord16, [this](const CallLog::Call& c) {
        return static_cast<uint32_t>(groups_.at(c.arg[0]).members.size());
    });
    log.fake(gva::EngGroupGetMember, [this](const CallLog::Call& c) { return groups_.at(c.arg[0]).members.at(c.arg[1]); });
    log.fake(gva::EngGroupGetSetModel, [this](const CallLog::Call& c) {
        const SideGroup& g = groups_.at(c.arg[0] - 96);
        // The call passes the entry before the record, while the map's key is record first, as
        // install() writes it.
        const auto it = g.models.find({c.arg[2], c.arg[1]});
        return it == g.models.end() ? 0u : it->second;
    });
    log.fake(gva::EngGeometryForAllMaterials, [this](const CallLog::Call& c) {
        // A geometry without listed materials gets an empty list here, so its walk calls nothing.
        for (const GuestVa m : geometry_materials_[c.arg[0]]) {
            guest::HostRoutine rt;
            if (call_cdecl_indirect(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
        }
        return c.arg[0];
    });
}

GuestVa SetupTest::side_dictionary(const std::vector<std::string>& names, uint32_t refs) {
    const GuestVa d = place(16);
    // Makes the entry even when there are no names, so that an empty dictionary is known too.
    side_dicts_[d];
    for (const std::string& n : names) side_dicts_[d].push_back(engine_texture(n, refs));
    return d;
}

// Unlike dictionary(), an unknown address is no failure: it gets a new empty list.
std::vector<GuestVa>& SetupTest::side_textures(GuestVa dictionary_va) { return side_dicts_[dictionary_va]; }

// Compares with case, unlike the engine's find, so a test sees the exact name stored.
GuestVa SetupTest::side_texture(GuestVa dictionary_va, const std::string& name) {
    for (const GuestVa t : side_textures(dictionary_va))
        if (text_at(t + kTexName) == name) return t;
    return 0;
}

GuestVa SetupTest::engine_texture(const std::string& name, uint32_t refs, GuestVa surface_va) {
    const GuestVa t = place(96);
    store32(t, surface_va);
    put_text(t + kTexName, name);
    store32(t + kTexRefs, refs);
    for (const uint32_t w : {kTexFilter, kTexAddressU, kTexAddressV}) store32(t + w, 1);
    return t;
}

GuestVa SetupTest::surface(uint32_t width, uint32_t height, uint32_t depth, uint8_t format_byte, uint32_t stride) {
    const GuestVa s = place(0x40);
    store32(s + kSurfWidth, width);
    store32(s + kSurfHeight, height);
    store32(s + kSurfDepth, depth);
    store32(s + kSurfStride, stride);
    store8(s + kSurfFormat, format_byte);
    store32(s + kSurfPixels, place(height * stride));
    // Room for 256 colours of 4 bytes, placed whatever the depth is.
    store32(s + kSurfPalette, place(1024));
    return s;
}

GuestVa SetupTest::group(uint32_t members, uint32_t records) {
    // 128 bytes keep the address at +96 inside this group's own block, so it cannot be taken for
    // another record.
    const GuestVa g = place(128);
    SideGroup& model_group = groups_[g];
    model_group.records = records;
    for (uint32_t k = 0; k < members; ++k) model_group.members.push_back(place(252));
    return g;
}

GuestVa SetupTest::model(GuestVa group_va, uint32_t record, uint32_t entry, const std::vector<GuestVa>& materials) {
    const GuestVa m = loose_model(materials);
    install(group_va, record, entry, m);
    return m;
}

GuestVa SetupTest::loose_model(const std::vector<GuestVa>& materials) {
    const GuestVa m = place(32), geometry = place(48);
    // The guest reaches the geometry through this word; its materials are held only on the host
    // side, under the geometry's address.
    store32(m + 0x18, geometry);
    geometry_materials_[geometry] = materials;
    return m;
}

void SetupTest::install(GuestVa group_va, uint32_t record, uint32_t entry, GuestVa model_va) {
    // Replaces a model already at that entry. The group must come from group(), or the lookup
    // throws; the record number is not checked against the group's count.
    groups_.at(group_va).models[{record, entry}] = model_va;
}

GuestVa SetupTest::material(GuestVa texture_va) {
    const GuestVa m = place(8);
    store32(m, texture_va);
    return m;
}
