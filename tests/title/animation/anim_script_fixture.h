#pragma once
// Fixture of the script-set, controller and interpreter tests: the animation fixture with the
// set slots, the controller list, the opcode table and the speed factor cleared, a writer of
// script-set files with a small assembler for the byte code, and the built-in handlers placed at
// opcode numbers of the tests' choosing.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/animation/anim_fixture.h"

namespace anim_test {
// Opcode numbers the tests give the built-in handlers (the title image's numbering is its own).
enum Op : uint8_t {
    kOpDelay = 1,
    kOpRandomDelay,
    kOpStop,
    kOpSetAnim,
    kOpWaitBlend,
    kOpJump,
    kOpBranchIfState,
    kOpTestAnimList,
    kOpWaitWhileFalse,
    kOpEmpty,       // EmptyStub's entry among the handlers: goes on
    kOpReturnZero,  // ReturnZero's: ends the step
    kOpStopCopy,    // AnimOpStop's second entry
};

// A script-set file: its scripts' byte code (written with the assembler below), the names of
// its animations and its parts with their mirror partners (0xFFFF: none).
struct SetPart {
    uint16_t partner;
    std::string name;
};
struct SetWriter {
    std::vector<uint32_t> starts;
    std::vector<uint8_t> code;
    std::vector<std::string> anims;
    std::vector<SetPart> parts;

    // The next opcode written starts a new script.
    SetWriter& script() {
        starts.push_back(here());
        return *this;
    }
    uint32_t here() const { return static_cast<uint32_t>(code.size()); }
    SetWriter& u8(uint8_t v) {
        code.push_back(v);
        return *this;
    }
    SetWriter& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    SetWriter& i32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    SetWriter& f32(float v);
    SetWriter& op(uint8_t o) { return u8(o); }
    SetWriter& op(uint8_t o, std::initializer_list<uint16_t> operands) {
        op(o);
        for (uint16_t v : operands) u16(v);
        return *this;
    }
    // A custom opcode with its argument count and arguments.
    SetWriter& custom(uint8_t o, const std::vector<int32_t>& args) {
        op(o).u8(static_cast<uint8_t>(args.size()));
        for (int32_t a : args) i32(static_cast<uint32_t>(a));
        return *this;
    }
    // The file: the header, the start table, the code, the animation table and (at an odd
    // offset) the part table.
    std::vector<uint8_t> bytes() const;
};
inline constexpr uint32_t kSetFileStarts = 24;
}  // namespace anim_test

class AnimScriptTest : public AnimTest {
protected:
    void SetUp() override;
    // The set written as a file of the folder.
    void write_set(const std::string& name, const anim_test::SetWriter& w) { write_file(name, w.bytes()); }
    // A controller on the set file of that name (AnimControllerCreate).
    GuestVa create(const std::string& name) { return call(gva::AnimControllerCreate, {text(name)}); }
    static GuestVa channel(GuestVa controller, uint32_t i) { return controller + 8 + 80 * i; }
    static GuestVa record(GuestVa controller, uint32_t i) { return load32(controller + 176) + 56 * i; }
    // One tick of the controller's channels.
    void tick(GuestVa controller) { call(gva::AnimControllerRunChannels, {controller}); }
    // Puts a handler at an opcode number.
    static void place(uint8_t op, GuestVa handler) { store32(anim::kOpcodeTable + 4 * op, handler); }
};
