// The title's movie reader over generated files: ReadAviHeader over the file's first 4,096 bytes,
// then the movie list streamed as the player streams it (Init, Start, a run of ReadAviChunks
// steps with asynchronous reads that finish a few polls later, records taken and released, the
// sound read out), Reset and Destruct. Input byte 0 chooses a raw file (the rest of the input)
// or one generated from the input's ops (pictures, sound, 'rec ' lists, JUNK, unknown chunks,
// sizes past their record, the buffer or 2^32, bursts of more than 256 records, a truncated last
// block); bytes 1-4 drive the consumer, the reads' delays and refusals, a loader error and the
// file's cut. The header buffer lies between inaccessible pages and every heap block ends at one;
// every copy, fill and 32-bit read must lie inside a live block (or the harness's own buffers),
// every record handed out inside the records and its picture inside the buffer, in order; a step
// must end; everything taken must be given back. Any breach aborts.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guarded_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kPlayer = 0x00500000, kReader = kPlayer + kPlayerReader,
                  kSoundOut = 0x00600000, kHeader = 0x00800000, kHeap = 0x01000000;
constexpr uint32_t kPage = guarded_heap::kPage, kSlotBytes = 0x200000, kSlots = 8, kSoundOutBytes = 0x80000;
constexpr uint32_t kBufferBytes = 0x80000, kMaxSteps = 3000;
// The reader's file routines, at title addresses nothing else uses.
constexpr GuestVa kRead = 0x0D6000, kSeek = 0x0D6004, kTell = 0x0D6008, kQueueRead = 0x0D600C, kCancel = 0x0D6010,
                  kIsDone = 0x0D6014, kRelease = 0x0D6018;
constexpr uint32_t kFile = 0xF11E, kRequest = 0x7E0;

std::string g_file;
uint32_t g_position = 0;
// The read in flight: its destination, size and the polls left before it is done.
struct Pending {
    bool live = false;
    GuestVa dst = 0;
    uint32_t n = 0, polls = 0;
} g_read;
const uint8_t* g_control = nullptr;  // bytes 1..4 of the input
uint32_t g_reads = 0, g_steps = 0, g_word_reads = 0;
bool g_error = false;
GuestFn g_read_u32 = nullptr;

void ret_eax(uint32_t v, uint32_t pops = 0) {
    cpu.eax = v;
    ret(pops);
}
using guarded_heap::inside;

// The header parse reads its buffer (guarded by pages); the stream parse only live blocks.
bool g_streaming = false;
void fake_read_u32() {
    ++g_word_reads;
    FUZZ_CHECK(!g_streaming || inside(fuzz_arg(0), 4));
    g_read_u32();
}
void fake_fill_table() {
    const GuestVa table = fuzz_arg(1);
    const std::pair<uint32_t, GuestVa> slots[] = {
        {loader::kFnRead, kRead},       {loader::kFnSeek, kSeek},     {loader::kFnTell, kTell},
        {loader::kFnQueueRead, kQueueRead}, {loader::kFnCancel, kCancel}, {loader::kFnIsDone, kIsDone},
        {loader::kFnRelease, kRelease}};
    std::memset(guest_memory_base + table, 0, 84);
    store32(table, fuzz_arg(0));
    for (const auto& [slot, va] : slots) store32(table + slot, va);
    ret_eax(0);
}
uint32_t copy_file(GuestVa dst, uint32_t n) {
    const uint32_t got = g_position < g_file.size() ? std::min<uint32_t>(n, g_file.size() - g_position) : 0;
    FUZZ_CHECK(got == 0 || inside(dst, got));
    std::memcpy(guest_memory_base + dst, g_file.data() + g_position, got);
    g_position += got;
    return got;
}
void fake_read() {
    FUZZ_CHECK(fuzz_arg(1) == 1 && fuzz_arg(3) == kFile && !g_read.live);
    ret_eax(copy_file(fuzz_arg(0), fuzz_arg(2)));
}
void fake_seek() {
    FUZZ_CHECK(fuzz_arg(0) == kFile && !g_read.live);
    g_position = fuzz_arg(2) == 2 ? static_cast<uint32_t>(g_file.size()) + fuzz_arg(1) : fuzz_arg(1);
    ret_eax(0);
}
void fake_tell() { ret_eax(g_position); }
void fake_queue_read() {
    FUZZ_CHECK(!g_read.live && load32(kReaderRequest) == 0);  // one read in flight
    const uint32_t n = fuzz_arg(1);
    // Whole sectors, but for the file's last bytes short of one, read alone.
    const bool tail = n < 0x800 && uint64_t{g_position} + n == g_file.size();
    FUZZ_CHECK(n > 0 && (n % 0x800 == 0 || tail) && n <= 0xF000 && fuzz_arg(2) == 1 && fuzz_arg(3) == kFile);
    FUZZ_CHECK(uint64_t{g_position} + n <= g_file.size());  // nothing past the file
    const uint8_t c = g_control[1];
    if ((c & 0x0F) != 0 && ++g_reads % (c & 0x0F) == 0 && (c & 0x80) != 0) return ret_eax(0);  // no request
    g_read = {true, fuzz_arg(0), n, static_cast<uint32_t>((c >> 4) & 3)};
    FUZZ_CHECK(inside(g_read.dst, n));
    ret_eax(kRequest);
}
void fake_is_done() {
    FUZZ_CHECK(fuzz_arg(0) == kRequest && g_read.live);
    if (g_error) return ret_eax(0);  // after a failed operation nothing finishes
    if (g_read.polls > 0) {
        --g_read.polls;
        return ret_eax(0);
    }
    copy_file(g_read.dst, g_read.n);
    ret_eax(1);
}
void fake_release() {
    FUZZ_CHECK(fuzz_arg(0) == kRequest && g_read.live);
    g_read.live = false;
    ret_eax(0);
}
void fake_nothing() { ret_eax(0); }
void fake_sleep() { ret_eax(0, 8); }
void fake_loader_word() { ret_eax(g_error ? 1 : 0); }

void set_up() {
    fuzz_guest_start(kStackTop);
    // The header buffer between inaccessible pages; every heap block ends at one.
    FUZZ_CHECK(mprotect(guest_memory_base + kHeader - kPage, kPage, PROT_NONE) == 0);
    FUZZ_CHECK(mprotect(guest_memory_base + kHeader + kAviHeaderBytes, kPage, PROT_NONE) == 0);
    guarded_heap::set_up(kHeap, kSlotBytes, kSlots);
    guarded_heap::g_buffers = {{kSoundOut, kSoundOutBytes}};
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::FillFileFuncTable, fake_fill_table}, {kRead, fake_read},
        {kSeek, fake_seek},                  {kTell, fake_tell},
        {kQueueRead, fake_queue_read},       {kCancel, fake_nothing},
        {kIsDone, fake_is_done},             {kRelease, fake_release},
        {gva::SysSleep, fake_sleep},         {gva::RunFileRequests, fake_nothing},
        {gva::GetFileLoaderWord, fake_loader_word},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    g_read_u32 = dispatch_replace(gva::ReadU32LE, fake_read_u32);
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
std::string chunk(const char* fourcc, uint32_t n, uint32_t declared, uint8_t fill) {
    std::string s(fourcc, 4);
    put32(s, declared);
    s.append(n + (n & 1), static_cast<char>(fill));
    return s;
}

// A file from the input's ops: a header the title accepts, then the movie list.
std::string generated_file(const uint8_t* p, const uint8_t* end, bool sound, uint32_t& pictures) {
    std::string list;
    pictures = 0;
    auto byte = [&] { return p < end ? *p++ : uint8_t{0}; };
    while (p < end && list.size() < 0x800000) {
        const uint8_t op = byte();
        const uint32_t a = byte(), b = byte();
        switch (op & 7) {
            case 0: list += chunk(op & 8 ? "00db" : "00dc", (a | b << 8) & 0x7FFF, (a | b << 8) & 0x7FFF, 0x11), ++pictures; break;
            case 1: list += chunk("01wb", a * 16 + (op >> 4), a * 16 + (op >> 4), 0x22); break;
            case 2: {
                std::string rec = "rec " + chunk("01wb", a * 8, a * 8, 0x33) + chunk("00dc", b << 7, b << 7, 0x44);
                std::string l = "LIST";
                put32(l, static_cast<uint32_t>(rec.size()));
                list += l + rec;
                ++pictures;
                break;
            }
            case 3: list += chunk("JUNK", a, a, 0); break;
            case 4: list += chunk("ix00", a, a, 0x55); break;
            case 5: {  // a size past its record, the buffer or 2^32
                const uint32_t declared = a << 24 | b << 16 | uint32_t{byte()} << 8 | byte();
                list += chunk(op & 8 ? "01wb" : op & 16 ? "LIST" : "00dc", a, declared, 0x66);
                break;
            }
            case 6: for (uint32_t i = 0; i < 200 + a; ++i) list += chunk(b & 1 ? "01wb" : "JUNK", 1, 1, 0x77); break;
            case 7: {  // a 'rec ' list with a chunk running past it
                std::string rec = "rec " + chunk("00dc", a, a + b + 1, 0x88) + chunk("01wb", b, b, 0x99);
                std::string l = "LIST";
                put32(l, static_cast<uint32_t>(rec.size()));
                list += l + rec;
                ++pictures;
                break;
            }
        }
    }
    // The header: main header, video list, the optional sound list, a JUNK pad to 2,044, "movi".
    std::string hdrl = "hdrl" + chunk("avih", 56, 56, 0);
    std::string strh = "vids" + std::string("MVDV") + std::string(12, '\0');
    put32(strh, 2), put32(strh, 25), put32(strh, 0), put32(strh, pictures);
    strh.append(56 - strh.size(), '\0');
    std::string video = "strl" + std::string("strh");
    put32(video, 56);
    video += strh + chunk("strf", 40, 40, 0);
    std::string l = "LIST";
    put32(l, static_cast<uint32_t>(video.size()));
    hdrl += l + video;
    if (sound) {
        std::string audio = "strl" + std::string("strh");
        put32(audio, 56);
        audio += "auds" + std::string(52, '\0') + chunk("strf", 18, 18, 0);
        l = "LIST";
        put32(l, static_cast<uint32_t>(audio.size()));
        hdrl += l + audio;
    }
    std::string file = "RIFF";
    put32(file, 0);
    file += "AVI LIST";
    put32(file, static_cast<uint32_t>(hdrl.size()));
    file += hdrl;
    file += chunk("JUNK", 2036 - 8 - file.size(), 2036 - 8 - file.size(), 0);
    file += "LIST";
    put32(file, static_cast<uint32_t>(list.size() + 4));
    file += "movi" + list;
    return file;
}

// The player's way to find the movie list: "movi" at a 4-byte offset of the header, else 2,048.
uint32_t movie_list_offset() {
    for (uint32_t at = 0; at < kAviHeaderBytes; at += 4)
        if (load32(kHeader + at) == kMovi) return at + 4;
    return 2048;
}

void stream() {
    g_streaming = true;
    uint32_t eax = 0;
    auto this_call = [&](GuestVa routine, std::initializer_list<uint32_t> args) {
        cpu.ecx = kReader;
        const uint32_t esp = cpu.esp;
        guest_call(routine, args, kGuestCallRestoreEsp, &eax);
        FUZZ_CHECK(cpu.esp == esp);
        return eax;
    };
    this_call(gva::AviReaderConstruct, {});
    const bool sound = load8(kPlayer + kPlayerHasSound) != 0;
    FUZZ_CHECK((this_call(gva::AviReaderInit, {kBufferBytes, sound ? 1u : 0u}) & 0xFF) == 1);
    const GuestVa buffer = load32(kReader + kReaderBuffer), records = load32(kReader + kReaderRecords);
    this_call(gva::AviReaderStart, {kFile, movie_list_offset()});
    this_call(gva::AviReaderSetFrameCount, {load32(kPlayer + kPlayerVideoHeader + 32)});

    const uint8_t consumer = g_control[0] >> 2, error_at = g_control[2];
    uint32_t next_picture = 0;
    for (g_steps = 0; g_steps < kMaxSteps; ++g_steps) {
        if (error_at != 0 && g_steps == error_at * 8u) g_error = true;
        if (g_error && g_steps > error_at * 8u + 4) break;
        g_word_reads = 0;
        this_call(gva::ReadAviChunks, {kFile, 0xF000});
        FUZZ_CHECK(g_word_reads <= 2 * kBufferBytes / 8 + 16);  // the parse of a step ends
        const uint32_t take = (consumer >> ((g_steps & 3) * 2)) & 3;
        for (uint32_t i = 0; i < take + 1; ++i) {
            const GuestVa r = this_call(gva::AviReaderNextRecord, {});
            if (r == 0) break;
            FUZZ_CHECK(r >= records && r < records + kRecordCount * kRecordBytes && (r - records) % kRecordBytes == 0);
            const GuestVa picture = load32(r + kRecordPictureData);
            if (picture != 0) {
                const uint32_t n = load32(r + kRecordPictureSize);
                FUZZ_CHECK(picture >= buffer && uint64_t{picture} - buffer + n <= kBufferBytes);
                // In file order; a record whose damaged LIST size takes in a second picture keeps
                // only its last.
                FUZZ_CHECK(load32(r + kRecordPictureNumber) >= next_picture);
                next_picture = load32(r + kRecordPictureNumber) + 1;
            }
            this_call(gva::AviReaderReleaseRecord, {});
        }
        const uint32_t n = this_call(gva::AviReaderAudioAvailable, {});
        FUZZ_CHECK(n < kSoundRingBytes);
        if (n != 0) this_call(gva::AviReaderReadAudio, {kSoundOut, 0, n});
        if (load32(kReader + kReaderPictures) >= load32(kReader + kReaderTotalPictures) &&
            this_call(gva::AviReaderNextRecord, {}) == 0)
            break;
    }
    this_call(gva::AviReaderReset, {kFile});
    this_call(gva::AviReaderDestruct, {});
    FUZZ_CHECK(guarded_heap::g_live.empty());
    g_streaming = false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size < 5) return 0;
    g_control = data;
    const uint8_t* body = data + 5;
    const uint8_t* end = data + size;
    uint32_t pictures = 0;
    g_file = (data[0] & 1) ? generated_file(body, end, (data[0] & 2) != 0, pictures)
                           : std::string(reinterpret_cast<const char*>(body), end - body);
    if (data[3] & 0x80) g_file.resize(g_file.size() * (data[3] & 0x7F) / 128);  // the last block cut short
    g_position = 0;
    g_read = {};
    g_reads = 0;
    g_error = false;
    guarded_heap::g_live.clear();

    // The header, and the player's bytes it may not touch.
    std::memset(guest_memory_base + kHeader, 0, kAviHeaderBytes);
    std::memcpy(guest_memory_base + kHeader, g_file.data(), std::min<size_t>(g_file.size(), kAviHeaderBytes));
    std::memset(guest_memory_base + kPlayer, 0x5A, kPlayerBytes);
    cpu.ecx = kPlayer;
    uint32_t accepted = 0;
    guest_call(gva::ReadAviHeader, {kHeader}, kGuestCallRestoreEsp, &accepted);
    struct Region {
        uint32_t from, n;
    } written[] = {{kPlayerHasSound, 1}, {kPlayerSoundFormat, 18}, {kPlayerVideoHeader, 52},
                   {kPlayerSoundHeader, 52}, {kPlayerInputFormat, 52}};
    for (uint32_t i = 0; i < kPlayerBytes; ++i) {
        bool may = false;
        for (const Region& r : written) may = may || (i >= r.from && i < r.from + r.n);
        FUZZ_CHECK(may || load8(kPlayer + i) == 0x5A);
    }
    if ((accepted & 0xFF) != 0) stream();
    return 0;
}
