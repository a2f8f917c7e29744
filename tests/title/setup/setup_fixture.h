#pragma once
// Fixture of the object set-up's tests, on the flow tests' task fixture (tasks, frames, the
// CallLog of recording fakes with canned answers): the guest stack, the title's records written
// at their addresses (team records with their value blocks, member entries and lists, visual
// entries with their descriptors, the 22 player records), and recording fakes at the engine's
// addresses over a small model of its records in guest memory:
// - texture dictionaries holding named textures with reference counts: a find by name, a walk
//   that calls its callback through the table (optionally skipping the texture after each one the
//   callback destroyed, as a walk over a list unlinked under it does), a texture destroy that
//   drops one reference and takes the texture out of its dictionary at 0, a dictionary destroy;
// - streams opened by name that serve scripted chunks: the chunk types the stream holds and the
//   dictionary a read of its texture dictionary chunk gives (0: the read fails).
// Later set-up tests extend it with sections of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/setup/official_names.h"

namespace setup_test {
// Records and texts the tests build (the flow fixture's scratch area lies below, its task heap
// above).
inline constexpr GuestVa kRecords = 0x00500000, kRecordsEnd = 0x00600000;
// The 22 player records the match's GetPlayer answers, and their spacing.
inline constexpr GuestVa kPlayerRecords = 0x00600000;
inline constexpr uint32_t kPlayerRecordBytes = 0x300, kPlayerCount = 22;
// PlayerRecord: the counter the statistics reset clears, and the side word.
inline constexpr uint32_t kPlayerCounter = 600, kPlayerSide = 688;
// A texture of the model: its reference count, then its name.
inline constexpr uint32_t kTextureRefs = 0, kTextureName = 4, kTextureBytes = 40;
}  // namespace setup_test

class SetupTest : public FlowTaskTest {
protected:
    void SetUp() override;

    // A zero-filled block of the records area.
    GuestVa place(uint32_t bytes);
    // A text of the records area.
    GuestVa text(const std::string& s);

    // The dictionary model.
    struct Dictionary {
        GuestVa va = 0;
        std::vector<GuestVa> textures;  // in walk order
        bool skip_after_destroy = false;
        bool destroyed = false;
    };
    // A dictionary holding textures of these names, each with `refs` references.
    GuestVa make_dictionary(const std::vector<std::string>& names, uint32_t refs = 1);
    Dictionary& dictionary(GuestVa va);
    // The texture of a dictionary by name, 0 when it holds none.
    GuestVa texture(GuestVa dictionary, const std::string& name);

    // The stream model: a stream opened by this name holds these chunk types, and a read of its
    // texture dictionary chunk gives `reads` (0: the read fails).
    void script_stream(const std::string& name, std::vector<uint32_t> chunks, GuestVa reads);
    // The streams opened so far, in order, and whether each was closed (once).
    std::vector<GuestVa> streams_opened;
    std::vector<unsigned> closes;

    // Team records: record `id` filled with words id << 8 | offset, a value block of its own
    // (value n = 10 id + n), 18 member entries (byte b of entry k = k << 4 | b & 15) and no list;
    // its visual entry with words id << 8 | offset and 18 descriptors of its own (word w of
    // descriptor k = id << 16 | k << 8 | w).
    void write_team(uint32_t id);
    // The list word of team id set to a list of these ids, 0 added.
    void set_team_list(uint32_t id, const std::vector<uint32_t>& ids);

    // The players: record i of GetPlayer, with its side word; IsPlayer accepts exactly these.
    static GuestVa player(uint32_t i) { return setup_test::kPlayerRecords + setup_test::kPlayerRecordBytes * i; }
    // The index GetLastBallOwner answers.
    int32_t last_owner = -1;

    // The official (the extra player's tests). use_official() clears its record at its address,
    // writes the math fixture's constants and the title constants the official's routines read
    // (values chosen here, below), a frame step of 0.5, the ball record (position (0, 0, 0)), and
    // scripts the match services below: each answers from `scripted` when it is called.
    // ResetPlayerMarks does what the match's does (no heading, no mark, at rest) and is logged;
    // SetPlayerState, the cues and the camera's shot setters are logged only. The match's own
    // flag tests and setters, field tests, rounding and ball accessors run as they are.
    void use_official();
    struct Scripted {
        uint32_t situation = 3, phase = 0, prev_phase = 0, flow_word_e = 0, counted = 0, option_a = 100;
        uint32_t swaps = 0, wide_zone = 0, central_zone = 0, sector = 0;
        GuestVa owner = 0, slot3 = 0, flow_pos = 0;
    } scripted;
    // The ball record: its position (vector 0), vector 6 and the two words the choosers read.
    static constexpr GuestVa kBall = 0x33EF10, kBallVec6 = 0x33EF70, kBallWord130 = 0x33F040, kBallWord138 = 0x33F048;
    // The official's constants as use_official() writes them.
    static constexpr float kIdleLimit = 5.0f, kArrivalLimit = 10.0f, kFarLimit = 600.0f, kMiddleLimit = 300.0f,
                           kNearLimit = 50.0f, kBesidePlayer = 40.0f, kLowBand = -200.0f, kHighBand = 200.0f,
                           kLeftClamp = -1230.0f, kRightClamp = 1230.0f, kStepScale = 0.3f, kDecisionDistance = 700.0f,
                           kCentralFactor = 1.5f, kFactor15 = 0.5f, kFactor8 = 2.0f, kMiddleSpeed = 3.0f,
                           kFarSpeed = 1.25f, kNearSpeed = 1.5f, kFrameStep = 0.5f;

    // The official's scene (its scene tests): use_official_scene() clears the scene variant
    // table, the two layer tables and the scene's globals (layer descriptions to frame count).
    void use_official_scene();

    // The sides (their set-up tests). use_sides() clears both side records, the five tables of the
    // members' parts and the side set-up's globals, points the engine's string functions (format,
    // copy, append, compare without case, length) at the run time's, and models at their engine
    // layout (name +0x10, count +0x50, filter +0x54, addressing +0x58 and +0x5C):
    // - texture dictionaries of the side model, the current one `current_dict`: a find by name
    //   without case, an add in front, a walk that reads the next texture before each callback, a
    //   destroy that drops one reference and at 0 unlinks the texture, a create over a surface
    //   (count 1, filter and addressing 1; refused while `refuse_texture`), a set name;
    // - surfaces with pixels and palettes in guest memory: a create that gives 128 rows of the
    //   depth's stride and a 1024-byte palette (refused while `refuse_surface`), locks that leave
    //   the pointers as they are, and a colour conversion whose alpha is the pixel's low byte (the
    //   pixel values converted logged in `converted`);
    // - groups: member records, layer records of models whose geometry holds materials, a material
    //   walk through the table that stops at a callback's 0.
    void use_sides();
    // The records, tables and globals cleared again.
    void clear_sides();
    GuestVa current_dict = 0;
    bool refuse_texture = false, refuse_surface = false;
    std::vector<uint32_t> converted;
    GuestVa side_dictionary(const std::vector<std::string>& names, uint32_t refs = 1);
    std::vector<GuestVa>& side_textures(GuestVa dictionary);
    GuestVa side_texture(GuestVa dictionary, const std::string& name);  // 0 when it holds none
    GuestVa engine_texture(const std::string& name, uint32_t refs = 1, GuestVa surface = 0);
    // A surface of these fields; its pixels (height x stride bytes) and palette (1024 bytes) placed.
    GuestVa surface(uint32_t width, uint32_t height, uint32_t depth, uint8_t format_byte, uint32_t stride);
    static constexpr uint32_t kSurfPixels = 0x04, kSurfPalette = 0x08, kSurfWidth = 0x0C, kSurfHeight = 0x10,
                              kSurfDepth = 0x14, kSurfStride = 0x18, kSurfFormat = 0x23;
    static constexpr uint32_t kTexName = 0x10, kTexRefs = 0x50, kTexFilter = 0x54, kTexAddressU = 0x58,
                              kTexAddressV = 0x5C;
    // The group model: group() has `members` member records and `records` layer records (0: no
    // layer block); model(i, j) installs a model whose geometry holds these materials as entry j of
    // layer record i; a material holds its texture.
    GuestVa group(uint32_t members, uint32_t records);
    GuestVa model(GuestVa group, uint32_t record, uint32_t entry, const std::vector<GuestVa>& materials);
    // A model of no group whose geometry holds these materials, and a model installed as entry j
    // of layer record i.
    GuestVa loose_model(const std::vector<GuestVa>& materials);
    void install(GuestVa group, uint32_t record, uint32_t entry, GuestVa model);
    GuestVa material(GuestVa texture);
    GuestVa group_member(GuestVa group, uint32_t k) const { return groups_.at(group).members.at(k); }

private:
    struct SideGroup {
        uint32_t records = 0;
        std::vector<GuestVa> members;
        std::map<std::pair<uint32_t, uint32_t>, GuestVa> models;
    };
    std::map<GuestVa, std::vector<GuestVa>> side_dicts_;
    std::map<GuestVa, SideGroup> groups_;
    std::map<GuestVa, std::vector<GuestVa>> geometry_materials_;

    struct Stream {
        std::string name;
        std::vector<uint32_t> chunks;
        GuestVa reads = 0;
    };
    GuestVa next_ = setup_test::kRecords;
    std::vector<Dictionary> dictionaries_;
    std::vector<Stream> scripts_;
    std::vector<size_t> open_;  // the script of each stream opened, parallel to streams_opened
};
