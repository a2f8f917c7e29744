// The animation script interpreter over script sets from the input (the input is the set file):
// a controller made on the set with a second channel beside its first, the set's scripts started
// in turn on both, and 32 ticks of the controller's channels run, with a bank of four animations
// (30, 31, 61 and 1 frames, named "a30", "a31", "a61", "a1") loaded for the set's names to meet.
// Every built-in opcode handler stands at a number of the table (kOps, the title image's own
// numbering is not known), the other built-in numbers end the step, and the custom numbers go to
// a handler that answers with its first argument. A step ends within the interpreter's bound of
// opcodes and every channel stays in its controller; then the controller and the set are
// released and the bank unloaded.
//
// The operand bytes of an opcode at the end of the file are read past it, from the guard bytes
// after the heap block, as the title reads them: the interpreter checks the opcode's own
// position only. No write may reach the guard bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/bump_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/app_shell_names.h"
#include "title/flow/file_names.h"
#include "title/flow/flow_names.h"

using namespace anim;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kSetFileName = 0x00500000, kBankName = 0x00500100, kOwner = 0x00510000;
constexpr GuestVa kSetHandle = 0x00500200, kBankHandle = 0x00500210;
constexpr GuestVa kHeap = 0x01000000;
constexpr uint32_t kHeapBytes = 0x02000000, kSlack = 0x1000;  // guard bytes after every block
constexpr uint32_t kFileLimit = 0x00100000, kTicks = 32, kCallLimit = 2000000;
// Fuzz routines at title addresses nothing else uses: the custom opcodes' handler, the script
// callback.
constexpr GuestVa kCustomHandler = 0x0D3000, kCallback = 0x0D3004;
constexpr GuestVa kEmptyHandler = 0x013A0E, kReturnZeroHandler = 0x0137C8, kStopCopy = 0x015B98;

// The handlers by opcode number, from 1.
const GuestVa kOps[] = {
    gva::AnimOpDelay, gva::AnimOpRandomDelay, gva::AnimOpStop, gva::AnimOpSetAnim, gva::AnimOpWaitBlend,
    gva::AnimOpJump, gva::AnimOpBranchIfState, gva::AnimOpTestAnimList, gva::AnimOpWaitWhileFalse, kEmptyHandler,
    kReturnZeroHandler, kStopCopy, gva::AnimOpSetTime, gva::AnimOpSetRandomTime, gva::AnimOpSkipTime,
    gva::AnimOpSkipRandomTime, gva::AnimOpSetTimeF, gva::AnimOpRunToFrame, gva::AnimOpRunFrames,
    gva::AnimOpRunToFrameIn, gva::AnimOpRunToRandomFrameIn, gva::AnimOpRunFramesCb, gva::AnimOpRunToFrameCb,
    gva::AnimOpRunToRandomFrameRandomTime, gva::AnimOpRunToFrameAtRate, gva::AnimOpRunFramesAtRate,
    gva::AnimOpWaitTime, gva::AnimOpSetPending, gva::AnimOpDropPending, gva::AnimOpSwitchAnimPending,
    gva::AnimOpSwitchAnim, gva::AnimOpSwitchAnimAtFrame, gva::AnimOpSwitchAnimRandomFrame, gva::AnimOpSwitchAnimRandom,
    gva::AnimOpSwitchAnimKeepPhase, gva::AnimOpSwitchAnimCarryPhase,
};

// The files: the set from the input, the bank built once.
struct File {
    const uint8_t* data = nullptr;
    uint32_t size = 0, position = 0;
    bool open = false;
};
std::map<GuestVa, File> g_files;
std::vector<uint8_t> g_bank;
uint32_t g_calls = 0, g_random = 1;

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
void count_call() { FUZZ_CHECK(++g_calls < kCallLimit); }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// An ANI3 blob of version 1 (no key step): four animations without tracks, no name list.
std::vector<uint8_t> bank_blob() {
    std::vector<uint8_t> out;
    const std::pair<const char*, uint32_t> anims[] = {{"a30", 30}, {"a31", 31}, {"a61", 61}, {"a1", 1}};
    put_u32(out, kAni3Magic);
    put_u32(out, 0x3F800000);  // 1.0f
    put_u32(out, 4);
    for (const auto& [name, frames] : anims) {
        out.push_back(static_cast<uint8_t>(std::strlen(name)));
        out.insert(out.end(), name, name + std::strlen(name));
    }
    put_u32(out, 0);
    for (const auto& [name, frames] : anims) {
        put_u32(out, frames);
        put_u32(out, 0);
    }
    return out;
}

void fake_open() {
    count_call();
    const std::string name(reinterpret_cast<const char*>(guest_memory_base + fuzz_arg(0)));
    const GuestVa handle = name == "ANIM\\fuzz.can" ? kBankHandle : kSetHandle;
    File& f = g_files[handle];
    if (handle == kBankHandle) f.data = g_bank.data(), f.size = static_cast<uint32_t>(g_bank.size());
    FUZZ_CHECK(!f.open);
    f.open = true;
    f.position = 0;
    ret_eax(handle);
}
File& open_file() {
    const auto it = g_files.find(fuzz_arg(0));
    FUZZ_CHECK(it != g_files.end() && it->second.open);
    return it->second;
}
void fake_close() {
    open_file().open = false;
    ret_eax(0);
}
void fake_seek() {
    File& f = open_file();
    const int64_t base = fuzz_arg(2) == 0 ? 0 : fuzz_arg(2) == 1 ? f.position : f.size;
    f.position = static_cast<uint32_t>(base + static_cast<int32_t>(fuzz_arg(1)));
    ret_eax(0);
}
void fake_tell() { ret_eax(open_file().position); }
// (buffer, size, count, file): whole items from the position.
void fake_read() {
    const auto it = g_files.find(fuzz_arg(3));
    FUZZ_CHECK(it != g_files.end() && it->second.open);
    File& f = it->second;
    const uint32_t item = fuzz_arg(1), count = fuzz_arg(2);
    if (item == 0) return ret_eax(0);
    const uint64_t left = f.position < f.size ? f.size - f.position : 0;
    const uint32_t items = static_cast<uint32_t>(std::min<uint64_t>(count, left / item));
    std::memcpy(guest_memory_base + fuzz_arg(0), f.data + f.position, items * item);
    f.position += items * item;
    ret_eax(items);
}

uint32_t next_random() {
    g_random ^= g_random << 13, g_random ^= g_random >> 17, g_random ^= g_random << 5;
    return g_random;
}

void set_up() {
    fuzz_guest_start(kStackTop);
    g_bank = bank_blob();
    bump_heap::set_up(kHeap, kHeapBytes, kSlack);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::TitleFileOpen, fake_open},
        {gva::TitleFileClose, fake_close},
        {gva::TitleFileRead, fake_read},
        {gva::TitleFileSeek, fake_seek},
        {gva::TitleFileTell, fake_tell},
        {gva::CrtRand, [] { count_call(), ret_eax(next_random() & 0x7FFF); }},
        {gva::GetVideoRefreshRate, [] { ret_eax(60); }},
        {gva::PlayerMoveTicks, [] { count_call(), ret_eax(next_random() % 40); }},
        {gva::ObjGetFloat460, [] { fld(1.5), ret(); }},
        // (controller, set, channel, arguments): the state word is the first argument.
        {kCustomHandler, [] { count_call(), ret_eax(load32(fuzz_arg(3))); }},
        {kCallback, [] { count_call(), ret_eax(next_random() % 20); }},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    // The title constants the handlers read.
    storef64(kKeyStepVersion, 1.5);
    storef32(kUnit, 1.0f);
    storef32(kRateNumerator, 6.0f);
    storef32(kRateDenominator, 5.0f);
    storef32(kZero, 0.0f);
    storef32(0x2311DC, 2.0f);   // the divisor of the owner's time
    storef32(0x2311E0, -1.0f);  // the end tolerance
    guest_write(kBankOpenMode, "rb", 3);
    guest_write(kSetOpenMode, "rb", 3);
    guest_write(kSetFileName, "ANIM\\SCRIPTS\\fuzz.asd", 22);
    guest_write(kBankName, "ANIM\\fuzz.can", 14);
    for (uint32_t op = 0; op < 256; ++op) {
        const GuestVa handler = op >= kFirstCustomOpcode ? kCustomHandler
                                : op >= 1 && op <= std::size(kOps) ? kOps[op - 1]
                                                                     : kReturnZeroHandler;
        store32(kOpcodeTable + 4 * op, handler);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > kFileLimit) return 0;
    g_files.clear();
    g_files[kSetHandle] = {data, static_cast<uint32_t>(size)};
    bump_heap::reset();
    g_calls = 0;
    g_random = 0x2545F491u ^ static_cast<uint32_t>(size);
    std::memset(guest_memory_base + kSets, 0, kSetTotal * kSetBytes);
    store32(kControllerList, 0);
    store32(kScriptCallback, kCallback);
    storef32(kSpeedScale, 1.0f);
    std::memset(guest_memory_base + kOwner, 0, 0x400);
    fuzz_call(gva::AnimBankInit, {});
    FUZZ_CHECK(fuzz_call(gva::AnimBankLoad, {kBankName}) == 1);

    const GuestVa c = fuzz_call(gva::AnimControllerCreate, {kSetFileName});
    FUZZ_CHECK(c != 0);
    store32(c + kCtlOwner, kOwner);
    const GuestVa set = load32(c + kCtlSet);
    if (set != 0) {
        fuzz_call(gva::AnimControllerAddChannel, {c, 2});
        FUZZ_CHECK(load_s32(c + kCtlChannelCount) == 2);
        const uint32_t scripts = load32(set + kSetScriptCount);
        for (uint32_t tick = 0; tick < kTicks; ++tick) {
            // Every eighth tick the next script starts on both channels (channel 0 first runs
            // from the code's start).
            if (tick % 8 == 4 && scripts > 0) fuzz_call(gva::AnimPlay, {c, (tick / 8) % scripts, 0xFFFF});
            fuzz_call(gva::AnimControllerRunChannels, {c});
            FUZZ_CHECK(load_s32(c + kCtlChannelCount) == 2 && load32(c + kCtlSet) == set);
        }
    }
    fuzz_call(gva::AnimControllerRelease, {c});
    FUZZ_CHECK(load32(kControllerList) == 0);
    fuzz_call(gva::AnimBankUnloadAll, {});
    for (const auto& [handle, f] : g_files) FUZZ_CHECK(!f.open);
    FUZZ_CHECK(bump_heap::guards_hold());
    return 0;
}
