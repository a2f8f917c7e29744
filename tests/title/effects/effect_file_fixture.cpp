/*
 * Builds effect files as bytes and stands in for the engine calls that the loader makes while
 * reading them. A Params becomes the first command of kind 0, build() lays out heads, offset
 * tables and commands in one growing buffer, and file() puts the byte count in front. In a test,
 * write_file() stores those bytes in a temporary folder and load() calls the guest's loader, whose
 * opens, reads and closes land in the fakes installed by SetUp(). The fakes share the fixture's
 * stream map, counters and logs, so a test can check afterwards what was asked for and what was
 * given back.
 */
#include "tests/title/effects/effect_file_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"

using namespace effects;
using namespace effects_test;

namespace effect_file {
// Copies the representation instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// A size below 4 is raised to 4 so that the opcode word fits; the operand bytes start as zeros.
Command::Command(uint32_t opcode, uint32_t size) : op(opcode), bytes(size < 4 ? 4 : size) { u32(0, opcode); }

// The wider writers all end here, so a write past the end lengthens the command and leaves zeros
// in any gap.
Command& Command::u8(uint32_t at, uint8_t v) {
    if (bytes.size() < at + 1) bytes.resize(at + 1);
    bytes[at] = v;
    return *this;
}
// Low byte first, the guest's order: 0x1234 is stored as 34 12.
Command& Command::u16(uint32_t at, uint16_t v) { return u8(at, v & 0xFF).u8(at + 1, static_cast<uint8_t>(v >> 8)); }
Command& Command::u32(uint32_t at, uint32_t v) {
    return u16(at, static_cast<uint16_t>(v)).u16(at + 2, static_cast<uint16_t>(v >> 16));
}
Command& Command::f32(uint32_t at, float v) { return u32(at, bits(v)); }
// The loop runs one step past the last character to write the terminating zero.
Command& Command::text(uint32_t at, const std::string& s) {
    for (size_t i = 0; i <= s.size(); ++i) u8(at + static_cast<uint32_t>(i), i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
}
Command& Command::vec(uint32_t at, const std::array<float, 3>& v) { return f32(at, v[0]).f32(at + 4, v[1]).f32(at + 8, v[2]); }

// The order of writes matters, because fields can overlap and the later write wins.
Command params_command(const Params& p) {
    constexpr uint32_t o = kParamsInCommand;
    Command c(p.opcode, o + kParamsBytes);
    c.vec(o + kParamOffset, p.offset).f32(o + kParamInherit, p.inherit).u32(o + kParamSize, p.size_word);
    c.u8(o + kParamBlend, p.blend).u8(o + kParamSpread, p.spread).u8(o + kParamShape, p.shape).u8(o + kParamMode, p.mode);
    c.u32(o + kParamDuration, p.duration).u8(o + kParamDrawKind, static_cast<uint8_t>(p.draw_kind));
    c.f32(o + kParamRate, p.rate);
    c.vec(o + kParamAxis, p.axis);
    for (uint32_t i = 0; i < 4; ++i) c.f32(o + kParamVelocity + 4 * i, p.velocity[i]);
    for (uint32_t i = 0; i < 4; ++i) c.u32(o + kParamShapeArgs + 4 * i, p.shape_words[i]);
    // Points share their place with the shape words written just above, so they replace those they
    // cover. With no points and the flag left on, the shape words stay untouched.
    if (!p.points.empty() || !p.point_count_from_points) {
        // With the flag off, the count word keeps what shape_words put there, so a test can state
        // a count that disagrees with the points.
        if (p.point_count_from_points) c.u32(o + kParamPointCount, static_cast<uint32_t>(p.points.size()));
        for (size_t k = 0; k < p.points.size(); ++k) {
            c.f32(o + kParamPoints + kPointBytes * static_cast<uint32_t>(k), p.points[k][0]);
            c.f32(o + kParamPoints + kPointBytes * static_cast<uint32_t>(k) + 4, p.points[k][1]);
        }
    }
    if (!p.texture.empty()) c.text(o + kParamTexture, p.texture);  // last: a long name runs over the rest
    return c;
}

namespace {
// The block and, beside it, where its entries and commands went.
std::vector<uint8_t> build(const EffectFile& f, Layout* where) {
    std::vector<uint8_t> b;
    // Takes an offset rather than a pointer, since growing the buffer may move it.
    auto put16 = [&](size_t at, uint32_t v) {
        if (b.size() < at + 2) b.resize(at + 2);
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const size_t n = f.kinds.size();
    // Reserves the head and the entry offset table as zeros; the first entry then starts right
    // behind them.
    b.resize(kDataOffsets + 2 * n);
    put16(4, f.word4);
    // A count given by the test changes only this word; the entries written stay the same.
    put16(kDataEntries, f.entry_count < 0 ? static_cast<uint32_t>(n) : static_cast<uint32_t>(f.entry_count));
    Layout layout;
    for (size_t i = 0; i < n; ++i) {
        const Kind& kind = f.kinds[i];
        std::vector<Command> program = kind.program;
        // Inserted into a copy, so the caller's program is unchanged, and before the count below
        // is taken, which therefore includes it.
        if (i == 0) program.insert(program.begin(), params_command(f.params));
        const size_t entry = b.size(), word = kDataOffsets + 2 * i;
        // Counted from the offset word itself, in 16-bit units: an entry 20 bytes past its word is
        // stored as 10.
        put16(word, static_cast<uint32_t>((entry - word) / 2));
        layout.entries.push_back(static_cast<uint32_t>(entry));
        put16(entry + kKindCount, kind.count < 0 ? static_cast<uint32_t>(program.size()) : static_cast<uint32_t>(kind.count));
        put16(entry + kKindLifetime, kind.lifetime);
        put16(entry + kKindWord4, kind.word4);
        put16(entry + kKindPeriod, kind.period);
        const size_t table = entry + kEntryHead;
        // The whole offset table must exist before the first command is appended, as each
        // command's place is read from the buffer's size.
        b.resize(table + 2 * program.size());
        layout.commands.emplace_back();
        for (size_t j = 0; j < program.size(); ++j) {
            const size_t at = b.size();
            put16(table + 2 * j, static_cast<uint32_t>((at - (table + 2 * j)) / 2));
            layout.commands.back().push_back(static_cast<uint32_t>(at));
            b.insert(b.end(), program[j].bytes.begin(), program[j].bytes.end());
            // Offsets count 16-bit units, so an odd-sized command gets a padding byte to keep the
            // next one reachable.
            if (b.size() % 2 != 0) b.push_back(0);
        }
    }
    if (where) *where = layout;
    return b;
}
}  // namespace

std::vector<uint8_t> EffectFile::block() const { return build(*this, nullptr); }

std::vector<uint8_t> with_size_word(const std::vector<uint8_t>& block) {
    const uint32_t n = static_cast<uint32_t>(block.size());
    std::vector<uint8_t> out(4 + block.size());
    // The count is little-endian and leaves out its own four bytes: a block of 0x1234 bytes starts
    // with 34 12 00 00.
    for (uint32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (8 * i));
    std::copy(block.begin(), block.end(), out.begin() + 4);
    return out;
}

std::vector<uint8_t> EffectFile::file() const { return with_size_word(block()); }

Layout layout_of(const EffectFile& f) {
    Layout layout;
    // Runs the same writer as block(), so the offsets cannot drift from the bytes.
    build(f, &layout);
    return layout;
}
}  // namespace effect_file

void EffectFilesTest::SetUp() {
    EffectsTest::SetUp();
    folder = std::make_unique<TempFolder>("effect_files_");
    heap = std::make_unique<TestHeap>();
    // The stack pointer is at the return address, so arguments start at +4. Each request is
    // logged, but only type 2 with an existing file yields a stream; otherwise the answer stays 0.
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngStreamOpen, [this] {
        const std::string name = text_at(load32(cpu.esp + 12));
        opened.push_back(name);
        ++opens;
        answer_eax(0);
        std::ifstream in(folder->path() + "/" + name, std::ios::binary);
        if (load32(cpu.esp + 4) == 2 && in) {
            const GuestVa stream = next_stream_;
            next_stream_ += 0x100;
            streams_[stream] = {std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), 0};
            ++open_streams;
            answer_eax(stream);
        }
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngStreamRead, [this] {
        // Both names are references into the map, so advancing the position lasts until the next
        // read. A handle that is not open makes at() throw.
        auto& [bytes, at] = streams_.at(load32(cpu.esp + 4));
        // Near the end the read is short: 16 bytes asked with 10 left gives 10, then 0.
        const size_t n = std::min<size_t>(load32(cpu.esp + 12), bytes.size() - at);
        if (n != 0) guest_write(load32(cpu.esp + 8), bytes.data() + at, static_cast<uint32_t>(n));
        at += n;
        answer_eax(static_cast<uint32_t>(n));
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngStreamClose, [this] {
        streams_.erase(load32(cpu.esp + 4));
        --open_streams;
        answer_eax(1);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureRead, [this] {
        const std::string name = text_at(load32(cpu.esp + 4));
        answer_eax(0);
        for (const std::string& k : known_textures) {
            if (k != name) continue;
            answer_eax(next_texture_);
            test_guest_clear(next_texture_, 0x60);
            store32(next_texture_, next_texture_ + 0x40);  // its surface
            next_texture_ += 0x100;
        }
        // Logged after the search, so an unknown name is recorded with answer 0.
        textures_read.push_back({name, cpu.eax});
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureDestroy, [this] {
        textures_destroyed.push_back(load32(cpu.esp + 4));
        answer_eax(1);
        ret();
    }));
    // Getters and setters share one log, which shows the order in which the switches were read,
    // changed and restored.
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureGetMipmapping, [this] {
        mip_calls.push_back({"get", mipmapping});
        answer_eax(mipmapping);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureGetAutoMipmapping, [this] {
        mip_calls.push_back({"get-auto", auto_mipmapping});
        answer_eax(auto_mipmapping);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureSetMipmapping, [this] {
        mipmapping = load32(cpu.esp + 4);
        mip_calls.push_back({"set", mipmapping});
        answer_eax(1);
        ret();
    }));
    fakes.emplace_back(std::make_unique<ScopedFake>(gva::EngTextureSetAutoMipmapping, [this] {
        auto_mipmapping = load32(cpu.esp + 4);
        mip_calls.push_back({"set-auto", auto_mipmapping});
        answer_eax(1);
        ret();
    }));
}

void EffectFilesTest::TearDown() {
    // The open fake reads the folder, so no guest file may be opened after this.
    heap.reset();
    folder.reset();
}

void EffectFilesTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps newline bytes as they are; an existing file of that name is replaced.
    std::ofstream out(folder->path() + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

GuestVa EffectFilesTest::load(const std::string& name) {
    // One fixed slot holds the name, so each load overwrites the previous one.
    const GuestVa text = effects_test::kScratch + 0xE000;
    put_text(text, name);
    return call_guest(gva::LoadEffectGroup, {text});
}

size_t EffectFilesTest::free_groups() const {
    size_t n = 0;
    // The bound ends the walk on a looped list: with 125 groups it returns 126, which no intact
    // pool gives.
    for (GuestVa g = load32(kGroupFreeHead); g != 0 && n <= kGroupCount; g = load32(g + kGroupNext)) ++n;
    return n;
}
