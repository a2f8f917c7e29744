/*
 * Builds ANI3 blobs in host memory and sets up the guest state that the animation tests run on.
 * Ani3Writer turns its animations and tracks into bytes, which a test either hands to the parser
 * at a guest address or writes to the temporary folder and loads as a bank. File calls made by the
 * guest land in fakes that share open_files and positions, both keyed by handle. SetUp has to come
 * first, since the other helpers rely on its stack, heap and fakes.
 */
#include "tests/title/animation/anim_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/math/math_fixture.h"
#include "title/animation/anim_bank_bound.h"
#include "title/flow/file_names.h"
#include "title/flow/flow_names.h"

using namespace anim_test;

namespace anim_test {
namespace {
// Low byte first whatever the host's byte order: 0x0102 goes out as 02 01 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_f32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}
// The length is a single byte and no terminator follows, so a name has to stay within 255
// characters.
void put_name(std::vector<uint8_t>& out, const std::string& s) {
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}
}  // namespace

Ani3Track track(uint32_t part, uint8_t type, std::vector<uint8_t> keys, std::vector<float> params) {
    Ani3Track t;
    t.part = part;
    t.type = type;
    t.keys = std::move(keys);
    t.params = std::move(params);
    return t;
}

// bytes() writes extra_length and extra independently, so a test can change the length afterwards
// to get a blob whose length word disagrees with its data.
Ani3Track with_extra(Ani3Track t, std::vector<uint8_t> extra) {
    t.type |= 0x80;
    t.extra_length = static_cast<int32_t>(extra.size());
    t.extra = std::move(extra);
    return t;
}

// Frames, keys and parameters are written as given, with no check that they agree. An empty writer
// yields 20 bytes at version 2 and 16 at version 1, the difference being the key step.
std::vector<uint8_t> Ani3Writer::bytes() const {
    std::vector<uint8_t> out;
    put_u32(out, anim::kAni3Magic);
    put_f32(out, version);
    if (version > kVersionLimit) put_u32(out, static_cast<uint32_t>(key_step));
    put_u32(out, static_cast<uint32_t>(anims.size()));
    for (const Ani3Anim& a : anims) put_name(out, a.name);
    put_u32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& n : names) put_name(out, n);
    for (const Ani3Anim& a : anims) {
        put_u32(out, static_cast<uint32_t>(a.frames));
        put_u32(out, static_cast<uint32_t>(a.tracks.size()));
        for (const Ani3Track& t : a.tracks) {
            put_u32(out, t.part);
            out.push_back(t.type);
            // Bit 7 only marks the extra block, so it is masked off before the comparison: 0x86
            // counts as type 6 and gets its parameters.
            if (version > kVersionLimit && (t.type & 0x7F) > 3)
                for (float p : t.params) put_f32(out, p);
            out.insert(out.end(), t.keys.begin(), t.keys.end());
            if (t.type & 0x80) {
                put_u32(out, static_cast<uint32_t>(t.extra_length));
                out.insert(out.end(), t.extra.begin(), t.extra.end());
            }
        }
    }
    return out;
}

std::vector<uint8_t> key_area(const std::vector<float>& full_key, const std::vector<std::vector<uint8_t>>& steps,
                              unsigned record_bytes) {
    std::vector<uint8_t> out;
    for (float f : full_key) put_f32(out, f);
    for (const auto& s : steps) {
        std::vector<uint8_t> record = s;
        // Gives every step the same stride: 7 bytes become 8 with a trailing zero, and a longer
        // step is cut.
        record.resize(record_bytes, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

std::vector<uint8_t> position_keys(const std::vector<float>& xyz) {
    std::vector<uint8_t> out;
    for (float f : xyz) put_f32(out, f);
    return out;
}
}  // namespace anim_test

namespace {
// On entry to a fake esp points at the return address, so argument 0 lies at esp + 4; read
// arguments before ret().
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
constexpr GuestVa kFileEntries = 0x339E98;  // the title's open-file table: handles are entries
}  // namespace

void AnimTest::SetUp() {
    math_fixture_write_constants();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    test_guest_clear(kStackTop - 0x10000, 0x10000);
    test_guest_clear(kText, 0x10000);
    test_guest_clear(anim::kRecords, 0x3382E0 - anim::kRecords);
    storef64(anim::kKeyStepVersion, kVersionLimit);
    storef32(anim::kUnit, kOne);
    storef32(anim::kRateNumerator, kRateTermA);
    storef32(anim::kRateDenominator, kRateTermB);
    put_text(anim::kBankOpenMode, "rb");
    heap = std::make_unique<TestHeap>();
    ASSERT_FALSE(folder.path().empty());

    // The blocking file routines over the folder: a handle is an entry of the title's file table.
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFileOpen, [this] {
        std::string name = text_at(sarg(0));
        for (char& c : name)
            if (c == '\\') c = '/';
        std::ifstream in(folder.path() + "/" + name, std::ios::binary);
        answer_eax(0);
        if (in) {
            // Handles go round twenty 12-byte entries, so the 21st successful open gets the first
            // entry again. No more than twenty files may be open at once, or an open one loses its
            // contents.
            const GuestVa handle = kFileEntries + 12 * (opens % 20);
            // The whole file is copied at opening; later changes on disk are not seen through this
            // handle.
            open_files[handle] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
            positions[handle] = 0;
            ++opens;
            answer_eax(handle);
        }
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFileClose, [this] {
        // erase gives 1 for an open handle, which becomes 0, and closing an unknown handle gives
        // -1. Only successful closes are counted, so closes can be compared with opens.
        answer_eax(open_files.erase(sarg(0)) ? 0 : 0xFFFFFFFFu);
        closes += cpu.eax == 0;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFileSeek, [this] {
        const auto f = open_files.find(sarg(0));
        answer_eax(1);
        if (f != open_files.end()) {
            // Origin 0 is the start, 1 the current position, anything else the end. The offset is
            // signed: -4 from the end of a 100-byte file gives 96.
            const int64_t base = sarg(2) == 0 ? 0 : sarg(2) == 1 ? positions[sarg(0)] : f->second.size();
            positions[sarg(0)] = static_cast<uint32_t>(base + static_cast<int32_t>(sarg(1)));
            answer_eax(0);
        }
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFileTell, [this] {
        // Closing leaves the entry in positions, so open_files decides whether the handle is
        // valid.
        answer_eax(open_files.count(sarg(0)) ? positions[sarg(0)] : 0xFFFFFFFFu);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFileRead, [this] {
        const auto f = open_files.find(sarg(3));
        answer_eax(0);
        if (f != open_files.end() && sarg(1) != 0) {
            uint32_t& pos = positions[sarg(3)];
            uint64_t bytes = uint64_t{sarg(1)} * sarg(2);
            // Only whole items are delivered. With 18 bytes left, a request for 10 items of 4 is
            // cut from 40 bytes to 18, giving 4 items and moving the position by 16. A position at
            // or past the end gives 0.
            bytes = std::min<uint64_t>(bytes, pos < f->second.size() ? f->second.size() - pos : 0);
            if (read_cap >= 0) bytes = std::min<uint64_t>(bytes, static_cast<uint64_t>(read_cap));
            const uint32_t items = static_cast<uint32_t>(bytes / sarg(1));
            for (uint32_t i = 0; i < items * sarg(1); ++i) store8(sarg(0) + i, f->second[pos + i]);
            pos += items * sarg(1);
            answer_eax(items);
        }
        ret();
    }));
}

void AnimTest::refuse_heap_request(unsigned k) {
    // One count shared by both fakes, and held by them because it must outlive this call. Only
    // request k fails; those after it pass through again.
    auto requests = std::make_shared<unsigned>(0);
    for (GuestVa va : {gva::TitleAlloc, gva::TitleRealloc}) {
        // Looked up before the fake goes in, otherwise pass_on would lead back to the fake itself.
        const GuestFn routine = dispatch_lookup(va);
        refusals.push_back(std::make_unique<ScopedFake>(va, [requests, k, routine] {
            if (++*requests == k) {
                answer_eax(0);
                ret();
                return;
            }
            pass_on(routine);
        }));
    }
}

void AnimTest::TearDown() {
    // Closes a bound the test may have left open, then undoes the set-up in reverse, the refusals
    // first because they pass on to the routines beneath them.
    anim::blob_bound_close();
    refusals.clear();
    fakes.clear();
    heap.reset();
}

GuestVa AnimTest::text(const std::string& s) {
    const GuestVa va = next_text_;
    put_text(va, s);
    // Rounds up to 16 bytes with room for the terminator: 15 characters take 16 bytes, 16 take 32.
    next_text_ += (static_cast<uint32_t>(s.size()) + 16) & ~15u;
    return va;
}

GuestVa AnimTest::parse(const std::vector<uint8_t>& blob, bool bounded, uint32_t offset) {
    const GuestVa at = kBlob + offset;
    for (size_t i = 0; i < blob.size(); ++i) store8(at + static_cast<GuestVa>(i), blob[i]);
    // The bound covers this one call only and is closed straight after it, so it cannot affect a
    // later parse.
    if (bounded) anim::blob_bound_open(at, static_cast<uint32_t>(blob.size()));
    const GuestVa bank = call(gva::AnimBankParse, {at});
    anim::blob_bound_close();
    return bank;
}

uint32_t AnimTest::add_name(const std::string& name) {
    call(gva::AnimNamePoolReserve, {static_cast<uint32_t>(name.size() + 1)});
    return call(gva::AnimRegisterName, {text(name)});
}

std::vector<uint32_t> AnimTest::load_bank(const Ani3Writer& w) {
    std::vector<uint32_t> ids;
    for (const Ani3Anim& a : w.anims) ids.push_back(add_name(a.name));
    const std::string file = "bank" + std::to_string(banks_++) + ".can";
    write_file(file, w.bytes());
    // A failed load is reported but the ids are still returned, since a fatal assertion needs a
    // void function.
    EXPECT_EQ(call(gva::AnimBankLoad, {text(file)}), 1u);
    return ids;
}

void AnimTest::write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Subfolders are written with '/', because the open fake turns the guest's backslashes into
    // that before looking here.
    std::filesystem::path p = folder.path() + "/" + name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
