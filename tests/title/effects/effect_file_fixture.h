#pragma once
// Effect files written by the tests, and the loader's neighbours behind them. An EffectFile is a
// list of kinds, each a program of commands (an opcode and operand bytes at their offsets in the
// command); kind 0's program starts with the EffectParams command the loader and the emitter read.
// The writer lays the block out as the title's files do (entry offsets and command offsets in
// 16-bit units from their own words) and can break any of it for the refusal tests.
//
// EffectFilesTest serves the engine's file streams from a temporary folder (a stream per open,
// every open counted), the title heap from the counting TestHeap of the loader's tests, and the
// texture dictionary from a table of known names (each read gives a fresh 96-byte record, each
// destroy is logged), with the four mip-level switches as plain state.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/title/effects/effects_fixture.h"
#include "tests/title/files/files_fixture.h"

namespace effect_file {
struct Command {
    uint32_t op = 0;
    std::vector<uint8_t> bytes;  // the whole command, opcode included

    explicit Command(uint32_t opcode, uint32_t size = 16);
    Command& u8(uint32_t at, uint8_t v);
    Command& u16(uint32_t at, uint16_t v);
    Command& u32(uint32_t at, uint32_t v);
    Command& f32(uint32_t at, float v);
    Command& text(uint32_t at, const std::string& s);
    Command& vec(uint32_t at, const std::array<float, 3>& v);
};

// The emitter's and the group's settings (offsets into EffectParams, the command's +4 on).
struct Params {
    std::array<float, 3> offset{};
    float inherit = 0;
    uint32_t size_word = 0;
    uint8_t blend = 0, spread = 0, shape = 0, mode = 0;
    uint32_t duration = 0;
    int8_t draw_kind = 0;
    float rate = 1;
    std::string texture;
    std::array<float, 3> axis{};
    std::array<float, 4> velocity{};
    std::array<uint32_t, 4> shape_words{};  // +112..+124 as words (f32 bits, or the point count)
    std::vector<std::array<float, 2>> points;  // from +116 on (the point count is set from them)
    bool point_count_from_points = true;
    // The first command's opcode: none of the interpreter's.
    uint32_t opcode = 0x0100;
};
Command params_command(const Params& p);
uint32_t bits(float v);

struct Kind {
    uint16_t lifetime = 100, word4 = 0, period = 1;
    std::vector<Command> program;
    int count = -1;  // the head's command count; -1: the program's size
};

struct EffectFile {
    Params params;
    std::vector<Kind> kinds{Kind{}};
    uint16_t word4 = 0;
    int entry_count = -1;  // -1: the number of kinds

    // The data block: the reference count 0, the word +4, the entry count, the entry offsets, each
    // entry's head, command offsets and commands (kind 0's program led by the params command).
    std::vector<uint8_t> block() const;
    // The file: the block's byte count, then the block.
    std::vector<uint8_t> file() const;
};

// An effect file of a block: its byte count, then the block.
std::vector<uint8_t> with_size_word(const std::vector<uint8_t>& block);

// Where things lie in a block built by block(): entry i's head and the commands of its program
// (offsets from the block's start).
struct Layout {
    std::vector<uint32_t> entries;
    std::vector<std::vector<uint32_t>> commands;
};
Layout layout_of(const EffectFile& f);
}  // namespace effect_file

class EffectFilesTest : public EffectsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the file under `name` in the folder.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
    void write_file(const std::string& name, const effect_file::EffectFile& f) { write_file(name, f.file()); }
    // LoadEffectGroup of `name` (placed in guest memory), its answer.
    GuestVa load(const std::string& name);
    // The texture record the dictionary gives for `name` from now on.
    void know_texture(const std::string& name) { known_textures.push_back(name); }
    // Every group record back in its pool (the free list holds all 125).
    size_t free_groups() const;

    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<TestHeap> heap;
    unsigned opens = 0, open_streams = 0;
    std::vector<std::string> opened;  // names of every open asked for
    std::vector<std::string> known_textures;
    std::vector<std::pair<std::string, GuestVa>> textures_read;
    std::vector<GuestVa> textures_destroyed;
    uint32_t mipmapping = 0, auto_mipmapping = 1;
    std::vector<std::pair<std::string_view, uint32_t>> mip_calls;  // ("get"/"set"[-auto], value)

private:
    std::map<GuestVa, std::pair<std::vector<uint8_t>, size_t>> streams_;
    GuestVa next_stream_ = 0x00600000, next_texture_ = 0x00680000;
};
