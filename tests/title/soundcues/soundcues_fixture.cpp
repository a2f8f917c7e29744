/*
 * Builds the simulated guest machine in which sound-cue routines are tested: it lays out their
 * memory, replaces the engine routines they call with host functions, and reads the results back.
 * SetUp clears guest memory, writes the constants and installs the engine fakes; the model and
 * ready helpers then add further answers on top. Each fake logs its call and arguments in calls
 * before it returns to the guest code, and queries such as calls_of, order and requests filter
 * that log. Many answers are read from fixture members at call time, so a test can change the
 * scene between two calls.
 */
#include "tests/title/soundcues/soundcues_fixture.h"

#include <bit>
#include <cstring>
#include <utility>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/console/crt/crt_names.h"
#include "title/math/math_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)
GUEST_EXTERN(GetBallMode, 0x08AF70)
GUEST_EXTERN(GetMatchSlot6, 0x098020)
GUEST_EXTERN(GetBallVec9X, 0x097CE0)
GUEST_EXTERN(GetBallVec9Z, 0x097CF6)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace cuefix {
namespace {
// Reads the stack while a fake is standing in for a routine: the return address is at esp, so
// argument 0 is at esp + 4 and argument 2 at esp + 12. It has to run before ret() moves esp.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// The history ring of a CueList as the cue code reads it.
bool in_history(GuestVa list, uint32_t cue) {
    // A null list counts as having no history. A list without a ring is covered by the loop below,
    // because write_cue_list gives it length 0.
    if (list == 0) return false;
    const GuestVa ring = load32(list + 4);
    for (int32_t k = 0; k < load_s16(list + 10); ++k)
        if (load32(ring + 4 * static_cast<uint32_t>(k)) == cue) return true;
    return false;
}
// Entries are 8 bytes apart and the cue is the first word of each, so index 3 is read at 24 bytes
// into the entry array. The index is not range-checked.
uint32_t entry_cue(GuestVa list, int32_t index) { return load32(load32(list) + 8 * static_cast<uint32_t>(index)); }
}  // namespace

void set_sound_object(GuestVa object) { store32(kSoundObjectWord, object); }

// A bank record is 8 bytes, the name pointer first and the object second. Bank 2, for instance,
// has its name at offset 16 and its object at offset 20.
void set_bank(uint32_t bank, GuestVa object, GuestVa name) {
    store32(kBankTable + 8 * bank, name);
    store32(kBankTable + 8 * bank + 4, object);
}

// Returns the object word itself, which is zero after SetUp until something stores an object for
// this bank.
GuestVa bank_loaded(uint32_t bank) { return load32(kBankTable + 8 * bank + 4); }

void set_sound_id(uint32_t id, int16_t bank, int16_t number) {
    store16(kSoundIdTable + 4 * id, static_cast<uint16_t>(bank));
    store16(kSoundIdTable + 4 * id + 2, static_cast<uint16_t>(number));
}

// The table pointer is stored again on each call, so groups meant to be seen together must be
// written with the same table address. An entry is three 16-bit words, which puts group 2 at table
// + 12.
void set_group(GuestVa table, int32_t group, int16_t bank, int16_t first, int16_t last) {
    store32(kGroupTablePointer, table);
    const GuestVa entry = table + 6 * static_cast<uint32_t>(group);
    store16(entry, static_cast<uint16_t>(bank));
    store16(entry + 2, static_cast<uint16_t>(first));
    store16(entry + 4, static_cast<uint16_t>(last));
}

// Lays out one contiguous block: a 16-byte header, the 8-byte entries, then the 4-byte ring slots.
// Three ids and a ring of 2 give entries at +16, the ring at +40 and a returned size of 48, which
// cue_list uses to advance its allocation.
uint32_t write_cue_list(GuestVa at, const CueListSpec& spec) {
    // An empty id list still reserves one zeroed entry, so the entry pointer in the header refers
    // to memory inside the block.
    const uint32_t entries = static_cast<uint32_t>(spec.ids.size()) > 0 ? static_cast<uint32_t>(spec.ids.size()) : 1;
    const GuestVa entry_array = at + 16, ring = entry_array + 8 * entries;
    test_guest_clear(at, 16 + 8 * entries + 4 * spec.ring);
    store32(at + 0, entry_array);
    // A ring of length 0 gets a null pointer rather than the address just past the entries, which
    // is how cue_history and the RecordCueInHistory model recognise a list without history.
    store32(at + 4, spec.ring != 0 ? ring : 0);
    // The count can be overridden to differ from the number of ids written, which lets a test
    // present a header that disagrees with its entries.
    store16(at + 8, static_cast<uint16_t>(spec.count.value_or(static_cast<int16_t>(spec.ids.size()))));
    store16(at + 10, static_cast<uint16_t>(spec.ring));
    store16(at + 12, static_cast<uint16_t>(spec.write_index));
    store16(at + 14, static_cast<uint16_t>(spec.category));
    for (uint32_t i = 0; i < spec.ids.size(); ++i) {
        store32(entry_array + 8 * i, static_cast<uint32_t>(spec.ids[i]));
        store32(entry_array + 8 * i + 4, 0xC0DE0000u | i);  // the word no cue routine reads
    }
    // Ring slots beyond the given history are filled with -1, so a slot not yet used does not look
    // like cue 0. History values beyond the ring length are dropped.
    for (uint32_t k = 0; k < spec.ring; ++k)
        store32(ring + 4 * k, static_cast<uint32_t>(k < spec.history.size() ? spec.history[k] : -1));
    return 16 + 8 * entries + 4 * spec.ring;
}

// Values come back in slot order, not in order of age; cue_write_index tells where the next write
// goes. A null ring gives an empty vector.
std::vector<int32_t> cue_history(GuestVa list) {
    std::vector<int32_t> out;
    const GuestVa ring = load32(list + 4);
    for (int32_t k = 0; ring != 0 && k < load_s16(list + 10); ++k)
        out.push_back(load_s32(ring + 4 * static_cast<uint32_t>(k)));
    return out;
}

int16_t cue_write_index(GuestVa list) { return load_s16(list + 12); }

GuestVa cue_slot_address(unsigned k) { return kCueSlots + kCueSlotBytes * k; }

// The offsets here and in read_cue_slot must stay in step, since tests write a slot, run guest
// code and compare what is read back. The words at +20 and +40 are floats and the others are
// 32-bit integers.
void write_cue_slot(unsigned k, const CueSlot& s) {
    const GuestVa a = cue_slot_address(k);
    store32(a + 0, static_cast<uint32_t>(s.mark));
    store32(a + 4, static_cast<uint32_t>(s.state));
    store32(a + 8, s.instance);
    store32(a + 12, static_cast<uint32_t>(s.cue));
    store32(a + 16, static_cast<uint32_t>(s.category));
    storef32(a + 20, s.delay);
    store32(a + 24, static_cast<uint32_t>(s.priority));
    store32(a + 28, static_cast<uint32_t>(s.sound_word));
    store32(a + 32, static_cast<uint32_t>(s.tag));
    store32(a + 36, static_cast<uint32_t>(s.word36));
    storef32(a + 40, s.level);
}

CueSlot read_cue_slot(unsigned k) {
    const GuestVa a = cue_slot_address(k);
    CueSlot s;
    s.mark = load_s32(a + 0);
    s.state = load_s32(a + 4);
    s.instance = load32(a + 8);
    s.cue = load_s32(a + 12);
    s.category = load_s32(a + 16);
    s.delay = static_cast<float>(loadf32(a + 20));
    s.priority = load_s32(a + 24);
    s.sound_word = load_s32(a + 28);
    s.tag = load_s32(a + 32);
    s.word36 = load_s32(a + 36);
    s.level = static_cast<float>(loadf32(a + 40));
    return s;
}

void set_team_cue_word(uint32_t t, uint32_t offset, uint32_t value) { store32(team_cue_record(t) + offset, value); }

// The cue queue and the cue histories.
bool operator==(const CueSlot& a, const CueSlot& b) {
    // Both floats are compared exactly, without tolerance, so a slot counts as unchanged just when
    // its delay and level are numerically equal. A NaN in either makes a slot unequal even to
    // itself.
    return a.mark == b.mark && a.state == b.state && a.instance == b.instance && a.cue == b.cue && a.category == b.category &&
           a.delay == b.delay && a.priority == b.priority && a.sound_word == b.sound_word && a.tag == b.tag &&
           a.word36 == b.word36 && a.level == b.level;
}

std::ostream& operator<<(std::ostream& out, const CueSlot& s) {
    // The stream stays in hexadecimal once switched, so it is set back to decimal directly after
    // the instance address; otherwise the cue and the later integers would print in hex.
    return out << "{mark " << s.mark << ", state " << s.state << ", instance 0x" << std::hex << s.instance << std::dec
               << ", cue " << s.cue << ", category " << s.category << ", delay " << s.delay << ", priority " << s.priority
               << ", +28 " << s.sound_word << ", tag " << s.tag << ", +36 " << s.word36 << ", level " << s.level << "}";
}

void set_recent_sounds(const std::array<int32_t, 3>& words, int16_t write_index) {
    for (uint32_t k = 0; k < 3; ++k) store32(kRecentSounds + 4 * k, static_cast<uint32_t>(words[k]));
    store16(kRecentWriteIndex, static_cast<uint16_t>(write_index));
}

std::array<int32_t, 3> recent_sounds() {
    return {load_s32(kRecentSounds), load_s32(kRecentSounds + 4), load_s32(kRecentSounds + 8)};
}

int16_t recent_write_index() { return load_s16(kRecentWriteIndex); }
}  // namespace cuefix

using namespace cuefix;

// Reinterprets the stored bits instead of converting the number: an argument word of 0x3F800000
// reads as 1.0.
float SoundCuesTest::Call::argf(unsigned n) const { return std::bit_cast<float>(arg[n]); }

// The order matters: the guest window comes before any memory access, the clears come before the
// constants and texts that must survive them, and the engine fakes go in last. The ready helpers
// rely on this state and install their own fakes over it.
void SoundCuesTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    test_guest_clear(kStackTop - 0x10000, 0x10000);
    test_guest_clear(kScratch, kScratchBytes);
    // The lengths of this clear and the next are address differences, so kInstances must lie below
    // kBankObjects, and kBankObjects below the end of the sound object record.
    test_guest_clear(kInstances, kBankObjects - kInstances);
    test_guest_clear(kBankObjects, kSoundObjectRecord + kSoundObjectBytes - kBankObjects);
    // The length is 312 bank records of 8 bytes plus 5814 sound-id records of 4 bytes, 25752 bytes
    // in all, counted from the start of the bank table. The same two counts bound the loops in
    // sound_ready.
    test_guest_clear(kBankTable, 8 * 312 + 4 * 5814);
    test_guest_clear(kCueStateFirst, kCueStateEnd - kCueStateFirst);
    test_guest_clear(kTeamCueTable, kTeamCueBytes * 128);
    test_guest_clear(kPlayerRecords, kPlayerBytes * kPlayerCount);
    store32(kGroupTablePointer, 0);
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    // In the x87 control word this value masks all six exceptions, selects 53-bit precision and
    // rounds to nearest. Float results of the guest code depend on it.
    cpu.x87_control = 0x027F;
    storef32(kLevelStepAt, kLevelStep);
    storef32(kLevelTopAt, kLevelTop);
    storef32(kLevelPerStepAt, kLevelPerStep);
    storef32(kLevelFloorAt, kLevelFloor);
    storef32(kFrameStepAt, kFrameStep);
    store32(kBankLoadMarker, 0xFFFFFFFFu);
    // The team records were cleared above, so a longer format text would spill into the first of
    // them and leave it non-zero at the start of a test.
    static_assert(sizeof(kPathFormat) <= kTeamCueTable - kBankPathFormat, "the format ends where the team records begin");
    put_text(kBankPathFormat, kPathFormat);
    store32(kSoundSetting, static_cast<uint32_t>(kDefaultSetting));
    engine_fakes();
}

// Removes the newest fake first. Some addresses are faked twice, such as SndPlayWithParams by
// engine_fakes and then plays_need_bank, and the layers have to come off in the reverse of the
// order they went on.
void SoundCuesTest::TearDown() {
    while (!fakes_.empty()) fakes_.pop_back();
}

std::vector<SoundCuesTest::Call> SoundCuesTest::calls_of(GuestVa va) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.va == va) out.push_back(c);
    return out;
}

// Gives the addresses of the logged calls in the order they were made, across all routines, for
// tests that check sequence rather than arguments.
std::vector<GuestVa> SoundCuesTest::order() const {
    std::vector<GuestVa> out;
    for (const Call& c : calls) out.push_back(c.va);
    return out;
}

// Copies as many stack words as a Call holds, whatever the routine really takes, so the higher
// entries may be unrelated stack contents. It must run before ret(), while esp still points at the
// return address.
void SoundCuesTest::record(GuestVa va, uint32_t eax, std::string text) {
    Call c{va, {}, eax, std::move(text)};
    for (unsigned i = 0; i < c.arg.size(); ++i) c.arg[i] = sarg(i);
    calls.push_back(std::move(c));
}

void SoundCuesTest::fake(GuestVa va, std::function<void()> body) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, std::move(body)));
}

void SoundCuesTest::answer(GuestVa va, uint32_t eax, uint32_t pops) {
    answer(va, [eax](const Call&) { return eax; }, pops);
}

// The call is logged first so that the callable can look at its arguments, and the answer is then
// written to the last log entry. The callable therefore must not cause another logged call, or the
// answer would land in the wrong entry.
void SoundCuesTest::answer(GuestVa va, std::function<uint32_t(const Call&)> eax, uint32_t pops) {
    fake(va, [this, va, f = std::move(eax), pops] {
        record(va, 0);
        calls.back().answer = f(calls.back());
        answer_eax(calls.back().answer);
        ret(pops);
    });
}

// A float result is returned on the x87 stack and not in eax, so the answer field of the log entry
// stays 0.
void SoundCuesTest::answer_float(GuestVa va, float value) {
    fake(va, [this, va, value] {
        record(va, 0);
        fld(value);
        ret();
    });
}

void SoundCuesTest::sound_on() { set_sound_object(kSoundObjectRecord); }
void SoundCuesTest::sound_off() { set_sound_object(0); }

// Spreads the ids over the banks by remainder and uses the id itself as its number: id 313 belongs
// to bank 1 with number 313. The largest id, 5813, fits the 16-bit field.
void SoundCuesTest::sound_ready() {
    sound_on();
    for (uint32_t b = 0; b < 312; ++b) set_bank(b, bank_object(b));
    for (uint32_t id = 0; id < 5814; ++id) set_sound_id(id, static_cast<int16_t>(id % 312), static_cast<int16_t>(id));
}

// Takes the next block and does not reuse released ones, so an instance address identifies one
// play for the whole test. Playing state lives in the host map instances, while index, flags and
// parameters go to guest memory where the cue code can read them.
GuestVa SoundCuesTest::make_instance(uint32_t number, uint32_t flags, bool started) {
    const GuestVa inst = next_instance_;
    next_instance_ += snd::kInstBytes;
    test_guest_clear(inst, snd::kInstBytes);
    store32(inst + snd::kInstIndex, number);
    store32(inst + snd::kInstFlags, flags);
    instances[inst] = Instance{started, started, false, 0};
    return inst;
}

// An address that make_instance did not hand out, zero included, reports as not active.
bool SoundCuesTest::active(GuestVa inst) const {
    const auto it = instances.find(inst);
    return it != instances.end() && it->second.active;
}

void SoundCuesTest::queue_rand(std::initializer_list<uint32_t> values) {
    rand_answers.insert(rand_answers.end(), values);
}

// Rounds the list size up to a multiple of 16 so that the next scratch object starts aligned: a
// list of 44 bytes advances the cursor by 48. The scratch cursor is shared with text and
// cue_list_run.
GuestVa SoundCuesTest::cue_list(const CueListSpec& spec) {
    const GuestVa at = next_scratch_;
    next_scratch_ += (write_cue_list(at, spec) + 15) & ~15u;
    return at;
}

GuestVa SoundCuesTest::text(const std::string& s) {
    const GuestVa at = next_scratch_;
    put_text(at, s);
    // The added 16 leaves room for the terminator before rounding down: 15 characters take 16
    // bytes, 16 characters take 32.
    next_scratch_ += (static_cast<uint32_t>(s.size()) + 16) & ~15u;
    return at;
}

// Covers plays, instance calls, sound object calls, bank loads, waits and random numbers. The
// fakes share the instances map and the pending completion, so a play, a later query and a release
// all see the same state.
void SoundCuesTest::engine_fakes() {
    using namespace snd;
    // Plays and creations: (object, number, then each routine's own words); the positions of the
    // slot, priority, level, pan, ratio and flags words (-1: the routine has none).
    struct Shape {
        GuestVa va;
        int slot, priority, level, pan, ratio, flags;
        bool started;
    };
    for (const Shape s : {Shape{gva::SndSetPlay, 2, 3, -1, -1, -1, 4, true},
                          Shape{gva::SndSetPlayWithLevel, 2, 3, 4, -1, -1, 5, true},
                          Shape{gva::SndPlayWithParams, 2, 3, 4, 5, 6, 7, true},
                          Shape{gva::SndSetPrepare, 2, 3, -1, -1, -1, 4, false}}) {
        // The shape is captured by value because the fake outlives the loop. One body serves all
        // four routines; they differ in where each argument sits and in whether the new instance
        // counts as started.
        fake(s.va, [this, s] {
            record(s.va, 0);
            // A refused play is still logged but creates no instance and answers 0, so a test can
            // check how the caller deals with a failed play.
            if (refuse_plays) {
                answer_eax(0);
                return ret();
            }
            const GuestVa inst = make_instance(sarg(1), sarg(static_cast<unsigned>(s.flags)), s.started);
            store32(inst + kInstSlot, sarg(static_cast<unsigned>(s.slot)));
            store32(inst + kInstPriority, sarg(static_cast<unsigned>(s.priority)));
            // Level, pan and ratio are copied as raw words, which keeps the float bits exactly as
            // the caller passed them. Where a routine has no such argument, the field keeps the
            // zero from make_instance.
            if (s.level >= 0) store32(inst + kInstLevelA, sarg(static_cast<unsigned>(s.level)));
            if (s.pan >= 0) store32(inst + kInstPanA, sarg(static_cast<unsigned>(s.pan)));
            if (s.ratio >= 0) store32(inst + kInstRatioA, sarg(static_cast<unsigned>(s.ratio)));
            calls.back().answer = inst;
            answer_eax(inst);
            ret();
        });
    }
    fake(gva::SndSetQueue, [this] {
        record(gva::SndSetQueue, kQueueWord);
        answer_eax(kQueueWord);
        ret();
    });
    // Instance calls.
    auto on_instance = [this](GuestVa va, std::function<uint32_t(GuestVa, Instance&)> act) {
        fake(va, [this, va, act = std::move(act)] {
            record(va, 0);
            // Calls on an unknown instance act on this temporary: queries answer 0, and pause,
            // resume or release leave nothing behind in the map.
            Instance none{false, false, false, 0};
            const auto it = instances.find(sarg(0));
            calls.back().answer = act(sarg(0), it != instances.end() ? it->second : none);
            answer_eax(calls.back().answer);
            ret();
        });
    };
    on_instance(gva::SndInstanceSetLevel, [](GuestVa inst, Instance&) {
        store32(inst + kInstLevelA, sarg(1));
        return 0u;
    });
    on_instance(gva::SndInstanceSetPitch, [](GuestVa inst, Instance&) {
        store32(inst + kInstRatioA, sarg(1));
        return 0u;
    });
    on_instance(gva::SndInstanceIsActive, [](GuestVa, Instance& i) { return i.active ? 1u : 0u; });
    on_instance(gva::SndInstanceInActiveList, [](GuestVa, Instance& i) { return i.listed ? 1u : 0u; });
    on_instance(gva::SndInstancePause, [](GuestVa, Instance& i) {
        i.paused = true;
        return 0u;
    });
    on_instance(gva::SndInstanceResume, [](GuestVa, Instance& i) {
        i.paused = false;
        return 0u;
    });
    // The entry stays in the map with its release count raised, so a test can see a second release
    // of the same instance.
    on_instance(gva::SndInstanceRelease, [](GuestVa, Instance& i) {
        i.active = i.listed = false;
        ++i.releases;
        return 0u;
    });
    // Sound object calls.
    fake(gva::SndBankSetField476, [this] {
        record(gva::SndBankSetField476, 0);
        store32(sarg(0) + 476, sarg(1));
        ret();
    });
    fake(gva::ObjGetFloat464, [this] {
        record(gva::ObjGetFloat464, 0);
        fld(loadf32(sarg(0) + 464));
        ret();
    });
    // Marks every instance inactive and unlisted, whichever object is passed, and leaves the
    // release counts alone, so a stop can be told apart from individual releases.
    fake(gva::SndBankStopAll, [this] {
        record(gva::SndBankStopAll, 0);
        for (auto& [inst, state] : instances) state.active = state.listed = false;
        store32(sarg(0) + kBankManagerWord, 0);
        ret();
    });
    fake(gva::SndBankGetBufferBytes, [this] {
        record(gva::SndBankGetBufferBytes, load32(sarg(0) + kBankBufferBytes));
        answer_eax(calls.back().answer);
        ret();
    });
    fake(gva::SndBankShutdown, [this] {
        record(gva::SndBankShutdown, shutdown_answer);
        answer_eax(shutdown_answer);
        ret();
    });
    // Bank loads and releases. A completion runs as the engine runs it: called with the bank
    // object it built, on the loading task's stack.
    auto complete = [this](GuestVa done) {
        // Stays 0 when load_builds_bank is off, and the completion is then called with a null
        // object, as for a failed load. Otherwise each load takes a fresh block, so two loads do
        // not share an object.
        last_loaded_object = 0;
        if (load_builds_bank) {
            last_loaded_object = next_loaded_;
            next_loaded_ += kBankObjectBytes;
        }
        guest::HostRoutine rt;
        completion_answers.push_back(call_cdecl_indirect(rt, done, gva::SndSetLoad, {last_loaded_object}));
    };
    // The path text is copied at the time of the call, before the caller can reuse its buffer. The
    // completion runs before the load returns with kInside, or is held for a later TaskWait with
    // kAtWait; in any other mode it is dropped. A new load also discards a completion still
    // pending.
    fake(gva::SndSetLoad, [this, complete] {
        record(gva::SndSetLoad, 0, text_at(sarg(1)));
        waits_since_load_ = 0;
        pending_done_ = 0;
        if (load_completion == LoadCompletion::kInside) complete(sarg(2));
        if (load_completion == LoadCompletion::kAtWait) pending_done_ = sarg(2);
        answer_eax(0);
        ret();
    });
    fake(gva::SndSetDestroy, [this] {
        record(gva::SndSetDestroy, release_answer);
        answer_eax(release_answer);
        ret();
    });
    fake(gva::TaskWait, [this, complete] {
        record(gva::TaskWait, 0);
        // Waits are counted just while a completion is pending. With complete_at_wait at 2, the
        // first wait returns with nothing done and the second runs the completion.
        if (pending_done_ != 0 && ++waits_since_load_ == complete_at_wait) {
            const GuestVa done = pending_done_;
            // Cleared before the call because the completion may itself start a load, whose new
            // pending completion must not be wiped afterwards.
            pending_done_ = 0;
            complete(done);
        }
        answer_eax(0);
        ret();
    });
    fake(gva::CrtRand, [this] {
        uint32_t r = 0;
        // Running out of scripted values fails the test but still answers 0, so the guest routine
        // can finish and the log stays usable.
        if (rand_answers.empty()) {
            ADD_FAILURE() << "unscripted rand()";
        } else {
            r = rand_answers.front();
            rand_answers.pop_front();
        }
        record(gva::CrtRand, r);
        answer_eax(r);
        ret();
    });
}

// Replaces the three history routines with host versions working on the same guest lists, so their
// callers can be tested without them. Must be called after the fakes it is meant to override.
void SoundCuesTest::model_cue_history() {
    answer(gva::IsCueInHistory, [](const Call& c) { return in_history(c.arg[0], c.arg[1]) ? 1u : 0u; });
    answer(gva::NextFreshCue, [](const Call& c) {
        const GuestVa list = c.arg[0];
        const int32_t count = load_s16(list + 8);
        int32_t index = static_cast<int32_t>(c.arg[1]);
        uint32_t cue = entry_cue(list, index);
        // Steps forward from the given index, wrapping at the count, until a cue is not in the
        // history. With 3 entries and index 1 it tries 2, 0 and 1, so if all are recent the result
        // is the starting entry again. The index must begin below the count.
        for (int32_t tries = 0; tries < count; ++tries) {
            if (++index == count) index = 0;
            cue = entry_cue(list, index);
            if (!in_history(list, cue)) break;
        }
        return cue;
    });
    answer(gva::RecordCueInHistory, [](const Call& c) {
        const GuestVa list = c.arg[0], ring = list != 0 ? load32(list + 4) : 0;
        if (ring == 0) return 0u;
        const int16_t length = load_s16(list + 10);
        int16_t at = load_s16(list + 12);
        // A write index outside the ring restarts at slot 0. With length 3 and index 2 the cue
        // goes to slot 2 and the stored index wraps to 0, overwriting the oldest value next.
        if (at < 0 || at >= length) at = 0;
        store32(ring + 4 * static_cast<uint32_t>(at), c.arg[1]);
        if (++at == length) at = 0;
        store16(list + 12, static_cast<uint16_t>(at));
        return 0u;
    });
}

void SoundCuesTest::model_players() {
    answer(gva::GetPlayer, [](const Call& c) {
        const int32_t i = static_cast<int32_t>(c.arg[0]);
        return i >= 0 && i < static_cast<int32_t>(kPlayerCount) ? player_record(static_cast<uint32_t>(i)) : 0u;
    });
    // Accepts just the exact start address of one of the player records; a pointer into the middle
    // of a record is not a player.
    answer(gva::IsPlayer, [](const Call& c) {
        for (uint32_t i = 0; i < kPlayerCount; ++i)
            if (c.arg[0] == player_record(i)) return 1u;
        return 0u;
    });
}

// The cue queue and the cue histories.
void SoundCuesTest::watch(GuestVa va) {
    // Filled in after the fake is installed, because previous() is asked of the installed fake.
    // The shared pointer lets the lambda, created earlier, see the value.
    auto real = std::make_shared<GuestFn>(nullptr);
    fake(va, [this, va, real] {
        record(va, 0);
        // An index is kept rather than a reference, because the routine passed on to may log
        // further calls and make the vector reallocate.
        const size_t at = calls.size() - 1;
        if (*real == nullptr) {
            ADD_FAILURE() << "no routine to pass the call at 0x" << std::hex << va << " on to";
            return ret();
        }
        (*real)();
        // No ret() follows on this path, since the routine passed on to has already returned to
        // the caller by itself. Its eax is what the log keeps.
        calls[at].answer = cpu.eax;
    });
    *real = fakes_.back()->previous();
}

// Writes the list addresses followed by a zero word that ends the run. Two lists take 12 bytes and
// advance the scratch cursor by 16. A null list inside the vector would end the run early for a
// reader that stops at zero.
GuestVa SoundCuesTest::cue_list_run(const std::vector<GuestVa>& lists) {
    const GuestVa at = next_scratch_;
    for (uint32_t n = 0; n < lists.size(); ++n) store32(at + 4 * n, lists[n]);
    store32(at + 4 * static_cast<uint32_t>(lists.size()), 0);
    next_scratch_ += (4 * static_cast<uint32_t>(lists.size()) + 4 + 15) & ~15u;
    return at;
}

// The audio-cue state, the ball zone, the per-frame match audio and the crowd.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(RandomChance256, 0x0CA820)

float cuefix::cue_constant(GuestVa at) {
    for (const TitleConstant& c : kCueConstants)
        if (c.at == at) return c.value;
    ADD_FAILURE() << "no fixture constant at 0x" << std::hex << at;
    return 0.0f;
}

void cuefix::write_cue_constants() {
    for (const TitleConstant& c : kCueConstants) storef32(c.at, c.value);
    // This constant is a double in guest memory and so is written apart from the float table.
    storef64(kAheadSplitAt, kAheadSplit);
}

// Computes the level expected for the default setting: the division drops any partial step, and
// each step short of ten lowers the level by kLevelPerStep. Ten steps give kLevelTop, seven give
// kLevelTop less three times kLevelPerStep.
double cuefix::default_setting_level() {
    const int32_t steps = kDefaultSetting / static_cast<int32_t>(kLevelStep);
    return static_cast<double>(kLevelTop) - static_cast<double>(kLevelPerStep) * static_cast<double>(10 - steps);
}

void SoundCuesTest::match_ready() {
    write_cue_constants();
    model_match();
    // Players 0 to 10 go to side 0 and the rest to side 1, all at the origin, so a test has to
    // move just the players it cares about.
    for (uint32_t i = 0; i < kPlayerCount; ++i) place_player(i, i < 11 ? 0 : 1, 0.0f, 0.0f);
}

void SoundCuesTest::answer_float(GuestVa va, std::function<float(const Call&)> value) {
    fake(va, [this, va, f = std::move(value)] {
        record(va, 0);
        fld(f(calls.back()));
        ret();
    });
}

void SoundCuesTest::queue_chances(std::initializer_list<uint32_t> values) {
    chance_answers.insert(chance_answers.end(), values);
}

// The lambdas read scene when called, so changing a field between two guest calls changes the next
// answer without reinstalling anything.
void SoundCuesTest::model_match() {
    model_players();
    answer(gva::GetGameState, [this](const Call&) { return scene.game_state; });
    answer(gva::GetMatchSituation, [this](const Call&) { return scene.situation; });
    answer(gva::GetMatchPeriod, [this](const Call&) { return scene.period; });
    answer(gva::GetMatchPhase, [this](const Call&) { return scene.phase; });
    answer(gva::GetBallOwner, [this](const Call&) { return static_cast<uint32_t>(scene.owner); });
    answer(gva::GetLastBallOwner, [this](const Call&) { return static_cast<uint32_t>(scene.last_owner); });
    answer(gva::PeriodSwapsEnds, [this](const Call&) { return scene.swaps; });
    answer_float(gva::GetBallX, [this](const Call&) { return scene.ball_x; });
    answer_float(gva::GetBallZ, [this](const Call&) { return scene.ball_z; });
    answer(gva::UnpackFlowStamp, [this](const Call& c) {
        // Nothing is written unless all three output pointers are non-null; the minutes go to the
        // first and zero to the other two.
        if (c.arg[0] != 0 && c.arg[1] != 0 && c.arg[2] != 0) {
            store32(c.arg[0], scene.minutes);
            store32(c.arg[1], 0);
            store32(c.arg[2], 0);
        }
        return 0u;
    });
    answer(gva::RandomChance256, [this](const Call&) {
        // As with rand(), an unscripted draw is reported as a failure and answered with 0, which
        // keeps the routine running to its end.
        if (chance_answers.empty()) {
            ADD_FAILURE() << "unscripted RandomChance256";
            return 0u;
        }
        const uint32_t r = chance_answers.front();
        chance_answers.pop_front();
        return r;
    });
}

// Overwrites just the index, the two coordinates, the active word and the side of the record;
// other fields keep what the test put there.
void SoundCuesTest::place_player(uint32_t i, uint32_t side, float x, float z, bool active) {
    const GuestVa rec = player_record(i);
    store32(rec + 0, i);
    storef32(rec + 236, x);
    storef32(rec + 244, z);
    store32(rec + 684, active ? 1u : 0u);
    store32(rec + kPlayerSide, side);
}

// Takes over from the SndPlayWithParams fake of engine_fakes, which creates an instance whatever
// object it gets. Here a null object in argument 0 is refused with 0. The refuse_plays switch has
// no effect on this version.
void SoundCuesTest::plays_need_bank() {
    answer(gva::SndPlayWithParams, [this](const Call& c) {
        if (c.arg[0] == 0) return 0u;
        const GuestVa inst = make_instance(c.arg[1], c.arg[7]);
        store32(inst + snd::kInstSlot, c.arg[2]);
        store32(inst + snd::kInstPriority, c.arg[3]);
        store32(inst + snd::kInstLevelA, c.arg[4]);
        store32(inst + snd::kInstPanA, c.arg[5]);
        store32(inst + snd::kInstRatioA, c.arg[6]);
        return inst;
    });
}

// The match cue driver, the goal cues and the clock cues.
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowWordM, 0x0E9CBE)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(UnpackAddedTime, 0x0EA37E)
GUEST_EXTERN(IsSetupEffectSetListed, 0x16296F)
GUEST_EXTERN(TeamGetStat0, 0x15AFCD)
GUEST_EXTERN(TeamGetStat1, 0x15B001)
GUEST_EXTERN(TeamGetStat2, 0x15B035)
GUEST_EXTERN(TeamGetStat3, 0x15B069)
GUEST_EXTERN(TeamGetStat4, 0x15B09D)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)
GUEST_EXTERN(ResetTimedSlots, 0x0E447A)

void cuefix::write_driver_table(const std::array<uint32_t, 13>& codes) {
    // The code is the table index and the position in codes selects the body: if codes[0] is 5,
    // entry 5 gets body 0. Entries for unlisted codes are left alone, and a repeated code keeps
    // the later body.
    for (uint32_t k = 0; k < 13; ++k) store32(kDriverTable + 4 * codes[k], kDriverBodies[k]);
}

// Sets a flag word and a number together: stage 0 clears both, and stage 2 gives flag 1 with
// number 57. The stage must be 0 to 4, as it indexes the array directly.
void SoundCuesTest::set_stage(uint32_t stage) {
    constexpr int32_t kNumbers[] = {0, 10, 57, 61, 70};
    store32(0x368338, stage == 0 ? 0u : 1u);
    store32(0x368340, static_cast<uint32_t>(kNumbers[stage]));
}

void SoundCuesTest::cue_driver_ready() {
    match_ready();
    store32(kRoarSetting, static_cast<uint32_t>(kRoarSettingValue));
    answer(gva::GetSideScore, [this](const Call& c) { return c.arg[0] < 2 ? static_cast<uint32_t>(flow.score[c.arg[0]]) : 0u; });
    answer(gva::CrowdSetOfSide, [this](const Call& c) { return c.arg[0] < 2 ? flow.team[c.arg[0]] : 0u; });
    answer(gva::GetFlowWordM, [this](const Call&) { return flow.word_m; });
    // Replaces the answer installed by model_match, so from here on the time comes from flow.clock
    // and scene.minutes is no longer used.
    answer(gva::UnpackFlowStamp, [this](const Call& c) { return unpack_clock(c, flow.clock); });
    answer(gva::IsSetupEffectSetListed, [this](const Call&) { return flow.setup_listed; });
    const GuestVa stats[] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3, gva::TeamGetStat4};
    for (unsigned k = 0; k < 5; ++k)
        answer(stats[k], [this, k](const Call& c) {
            // Teams are looked up by the value passed as argument 0, and k picks the stat. A team
            // without an entry in flow.strength answers 0 for all five.
            const auto it = flow.strength.find(c.arg[0]);
            return it != flow.strength.end() ? static_cast<uint32_t>(it->second[k]) : 0u;
        });
    answer(gva::ChooseBetweenCueLists, [this](const Call&) {
        // An empty script is accepted here and answers 0, unlike the random-number fakes, which
        // fail the test.
        if (flow.between.empty()) return 0u;
        const uint32_t r = flow.between.front();
        flow.between.pop_front();
        return r;
    });
    cue_request_fakes();
    // The answer is the list address plus one, so a cue played later can be traced to the list it
    // was picked from.
    answer(gva::PickCueAvoidRecent, [](const Call& c) { return c.arg[0] + 1; });
    answer(gva::ResetAudioCueState, [](const Call&) {
        for (const GuestVa held : {kHeldRoarWord, kHeldSummaryWord, kHeldClosingWord, kAmbienceWord}) store32(held, 0);
        return 0u;
    });
    answer(gva::ResetTimedSlots, 0);
}

// Shared by the flow-stamp and added-time fakes, which differ just in the pair passed. It writes
// the pair and a zero third word, and writes nothing if any pointer is null.
uint32_t SoundCuesTest::unpack_clock(const Call& c, const std::array<uint32_t, 2>& clock) {
    if (c.arg[0] != 0 && c.arg[1] != 0 && c.arg[2] != 0) {
        store32(c.arg[0], clock[0]);
        store32(c.arg[1], clock[1]);
        store32(c.arg[2], 0);
    }
    return 0u;
}

// Adds its answers without calling another setup helper, so the match model and the driver fakes
// have to be installed separately.
void SoundCuesTest::goal_and_clock_fakes() {
    answer(gva::GetFlowWordH, [this](const Call&) { return flow.word_h; });
    answer(gva::UnpackAddedTime, [this](const Call& c) { return unpack_clock(c, flow.added); });
    answer(gva::GetMatchSlot7, [this](const Call&) { return static_cast<uint32_t>(flow.slot7); });
    answer(gva::ShowTimedSlot, 0);
    answer(gva::BallVec6ZOutsideBand, [this](const Call&) { return ball_outside; });
    answer(gva::Slot7PlayerOnOtherSide, [this](const Call&) { return own_goal; });
}

// Brings calls with different argument orders into one form. The three pick routines supply list,
// float and word from arguments 0 to 2; QueueCueRequest has its floats in arguments 2 and 5, and
// its argument 1 goes into the last field.
std::vector<SoundCuesTest::CueRequest> SoundCuesTest::requests() const {
    std::vector<CueRequest> out;
    for (const Call& c : calls) {
        if (c.va == gva::PickRandomCue || c.va == gva::PickRandomCueWithLevel || c.va == gva::PickRandomCueFromLists)
            out.push_back({c.va, c.arg[0], c.argf(1), c.arg[2]});
        else if (c.va == gva::QueueCueRequest)
            out.push_back({c.va, c.arg[0], c.argf(2), c.arg[3], c.arg[4], c.argf(5), c.arg[1]});
    }
    return out;
}

// Lists the cue lists of direct picks in call order. Queued requests and picks from several lists
// are left out; requests() includes them.
std::vector<GuestVa> SoundCuesTest::picked() const {
    std::vector<GuestVa> out;
    for (const Call& c : calls)
        if (c.va == gva::PickRandomCue || c.va == gva::PickRandomCueWithLevel) out.push_back(c.arg[0]);
    return out;
}

// The restart, situation and resumption cues.
GUEST_EXTERN(IsRestartPenalty, 0x0E9E38)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)
GUEST_EXTERN(GetBallY, 0x0E08A0)
GUEST_EXTERN(IsValidPlayerIndex, 0x088CCB)

void cuefix::write_situation_table(const std::array<uint32_t, 5>& kinds) {
    for (uint32_t k = 0; k < 5; ++k) store32(kSituationTable + 4 * kinds[k], kSituationBodies[k]);
}

void cuefix::write_resume_table(const std::array<unsigned, 8>& bodies) {
    // The reverse of the situation table: the entry is fixed and bodies[i] chooses the body, so
    // several entries can share one.
    for (uint32_t i = 0; i < 8; ++i) store32(kResumeTable + 4 * i, kResumeBodies[bodies[i]]);
}

// Starts from cue_driver_ready and adds to it, so its scene and flow answers remain in force where
// they are not replaced.
void SoundCuesTest::restart_cues_ready() {
    cue_driver_ready();
    for (const TitleConstant& c : kSituationConstants) storef32(c.at, c.value);
    answer(gva::IsRestartPenalty, [this](const Call&) { return restart.restart_flag; });
    answer(gva::GetFlowSideCount6, [this](const Call& c) { return c.arg[0] < 2 ? restart.count6[c.arg[0]] : 0u; });
    answer(gva::GetFlowSideCount7, [this](const Call& c) { return c.arg[0] < 2 ? restart.count7[c.arg[0]] : 0u; });
    answer_float(gva::GetBallY, [this](const Call&) { return restart.ball_y; });
    answer(gva::IsValidPlayerIndex, [this](const Call& c) { return c.arg[0] < restart.valid_below ? 1u : 0u; });
    model_crowd_sets();
    answer(gva::IsCueCategoryIdle, [this](const Call&) { return restart.category3_idle; });
    answer(gva::CancelLowerCueRequests, 0);
    answer(gva::CancelQueuedCueOfList, 0);
    auto real = std::make_shared<GuestFn>(nullptr);
    fake(gva::ResetCueTimers, [this, real] {
        record(gva::ResetCueTimers, 0);
        // The switch is read on each call, so one test can use both behaviours. The routine passed
        // on to returns to the guest itself, and ret() is needed just when it is skipped or
        // absent.
        if (restart.real_timer_reset && *real != nullptr) return (*real)();
        ret();
    });
    *real = fakes_.back()->previous();
}

// Builds on match_ready and not on cue_driver_ready, so the score, clock and team-stat answers of
// the driver are not installed here.
void SoundCuesTest::open_play_ready() {
    match_ready();
    cue_request_fakes();
    model_crowd_sets();
    for (const TitleConstant& c : kOpenPlayConstants) storef32(c.at, c.value);
    answer(gva::GetPrevBallOwner, [this](const Call&) { return static_cast<uint32_t>(open_play.prev_owner); });
    answer(gva::CueListIsPlaying, [this](const Call& c) { return c.arg[0] == open_play.playing_list ? 1u : 0u; });
    answer(gva::GetBallMode, [this](const Call&) { return open_play.ball_mode; });
    // Copies the vector out of guest memory during the call, as the caller may keep it in
    // temporary storage. Both vector fakes write the same field, so it holds the vector of the
    // latest call.
    auto seen = [this](GuestVa v) {
        open_play.flight = {static_cast<float>(loadf32(v)), static_cast<float>(loadf32(v + 4)),
                            static_cast<float>(loadf32(v + 8))};
    };
    answer_float(gva::Vec3Length, [this, seen](const Call& c) {
        seen(c.arg[0]);
        return open_play.flight_length;
    });
    answer_float(gva::Vec3AngleXZ, [this, seen](const Call& c) {
        seen(c.arg[0]);
        return open_play.angle;
    });
    answer(gva::GetMatchSlot6, [this](const Call&) { return static_cast<uint32_t>(open_play.slot6); });
    answer_float(gva::GetBallVec9X, [this](const Call&) { return open_play.vec9_x; });
    answer_float(gva::GetBallVec9Z, [this](const Call&) { return open_play.vec9_z; });
    for (const GuestVa logged :
         {gva::UpdateBallZoneFlags, gva::ResetBallZoneState, gva::CancelCueRequestsOfPriority, gva::CancelQueuedCueOfList})
        answer(logged, 0);
}

void SoundCuesTest::cue_request_fakes() {
    // The first argument becomes the number of the new instance. Because refuse_plays is read at
    // call time, a test can let one play succeed and refuse the next.
    for (const GuestVa play : {gva::PlaySfx, gva::PlayCue})
        answer(play, [this](const Call& c) { return refuse_plays ? 0u : make_instance(c.arg[0]); });
    for (const GuestVa req : {gva::PickRandomCue, gva::PickRandomCueWithLevel, gva::QueueCueRequest, gva::PickRandomCueFromLists})
        answer(req, 0);
}

void SoundCuesTest::model_crowd_sets() {
    answer(gva::CrowdSetOfPlayer, [this](const Call& c) {
        if (c.arg[0] >= kPlayerCount) return 0u;
        // The side is read from the player record, so it follows place_player. A non-zero second
        // argument selects the player's own team and zero the opposing one: side 1 with argument 0
        // gives team 0.
        const uint32_t side = load32(player_record(c.arg[0]) + kPlayerSide);
        return flow.team[c.arg[1] != 0 ? side & 1 : (side & 1) ^ 1];
    });
}

// The cue ring and the sounds of animation events, of the flow and of the screens.
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)

void cuefix::write_ring_search_table(const std::array<GuestVa, 4>& labels) {
    for (uint32_t k = 0; k < 4; ++k) store32(kRingSearchTable + 4 * k, labels[k]);
}

// Uses model_match directly, so neither the cue constants nor the player positions of match_ready
// are written.
void SoundCuesTest::screen_sounds_ready() {
    model_match();
    cue_request_fakes();
    answer(gva::TitleGetTickCount, [this](const Call&) { return tick_count; });
    answer(gva::GetFlowWordH, [this](const Call&) { return flow.word_h; });
}
