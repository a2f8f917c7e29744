/*
 * Turns a script set described in memory into the bytes of a set file, and prepares guest memory
 * for the tests that run such sets. Sections are appended in file order, and each one's offset is
 * patched into the zeroed header just before its first byte is added. The fixture's set-up clears
 * the tables, initialises the bank and only then places the opcode handlers, since a later clear
 * would wipe them.
 */
#include "tests/title/animation/anim_script_fixture.h"

#include <cstring>

#include "tests/support/guest_window.h"

using namespace anim_test;

namespace anim_test {
SetWriter& SetWriter::f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return i32(bits);
}

std::vector<uint8_t> SetWriter::bytes() const {
    std::vector<uint8_t> out(kSetFileStarts, 0);
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto word = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    word(anim::kFileStarts, kSetFileStarts);
    word(anim::kFileScriptCount, static_cast<uint32_t>(starts.size()));
    for (uint32_t s : starts) put(s);
    // With two scripts the code starts at 24 + 2 * 4 = 32.
    word(anim::kFileCode, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), code.begin(), code.end());

    word(anim::kFileAnims, static_cast<uint32_t>(out.size()));
    put(static_cast<uint32_t>(anims.size()));
    uint32_t at = 0;
    // Name offsets count from the first name, terminators included: walk, run and jump sit at 0, 5
    // and 9.
    for (const std::string& a : anims) {
        put(at);
        put(0xEEEEEEEEu);  // the loader's word
        at += static_cast<uint32_t>(a.size() + 1);
    }
    for (const std::string& a : anims) out.insert(out.end(), a.c_str(), a.c_str() + a.size() + 1);

    out.push_back(0x77);  // the part table at an odd offset
    word(anim::kFileParts, static_cast<uint32_t>(out.size()));
    put(static_cast<uint32_t>(parts.size()));
    at = 0;
    for (const SetPart& p : parts) {
        put(at);
        put(0xEEEEEEEEu);
        // Two partner bytes, the name and its terminator: after root the next part starts at 7.
        at += static_cast<uint32_t>(2 + p.name.size() + 1);
    }
    for (const SetPart& p : parts) {
        out.push_back(static_cast<uint8_t>(p.partner));
        out.push_back(static_cast<uint8_t>(p.partner >> 8));
        out.insert(out.end(), p.name.c_str(), p.name.c_str() + p.name.size() + 1);
    }
    return out;
}
}  // namespace anim_test

void AnimScriptTest::SetUp() {
    AnimTest::SetUp();
    test_guest_clear(anim::kSets, anim::kSetTotal * anim::kSetBytes);
    test_guest_clear(anim::kControllerList, 8);
    test_guest_clear(anim::kOpcodeTable, 4 * 256);
    storef32(anim::kSpeedScale, 1.0f);
    call(gva::AnimBankInit);
    const std::pair<uint8_t, GuestVa> handlers[] = {
        {kOpDelay, gva::AnimOpDelay},
        {kOpRandomDelay, gva::AnimOpRandomDelay},
        {kOpStop, gva::AnimOpStop},
        {kOpSetAnim, gva::AnimOpSetAnim},
        {kOpWaitBlend, gva::AnimOpWaitBlend},
        {kOpJump, gva::AnimOpJump},
        {kOpBranchIfState, gva::AnimOpBranchIfState},
        {kOpTestAnimList, gva::AnimOpTestAnimList},
        {kOpWaitWhileFalse, gva::AnimOpWaitWhileFalse},
        {kOpEmpty, 0x013A0E},
        {kOpReturnZero, 0x0137C8},
        {kOpStopCopy, 0x015B98},
    };
    for (const auto& [op, handler] : handlers) place(op, handler);
}
