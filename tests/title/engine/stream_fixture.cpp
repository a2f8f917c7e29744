/*
 * Prepares guest memory and the engine's modules for stream and image tests, and replaces the
 * guest's C file routines with fakes that work on host files. A guest file handle is an index into
 * a table of host files plus a base, and the fakes share that table, the temporary folder and the
 * call records as file-level state. Setup places the jump tables and mode strings before it calls
 * the guest's init routines, then empties the shared state and installs the fakes. Teardown closes
 * leftover files, drops the fakes and releases the folder before the base fixture ends. The
 * remaining helpers move bytes between host vectors, guest memory and files.
 */
#include "tests/title/engine/stream_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "host/core/dispatch.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/temp_folder.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngFileFuncsSetDefaults, 0x1AF98A)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)

using namespace stream_test;

namespace {
// The first file gets handle 0x7000, the next 0x7001. A valid handle is thus never 0, which fopen
// returns on failure.
constexpr GuestVa kHandleBase = 0x7000;
// The strings lie four bytes apart, enough for two letters and the terminating zero.
constexpr GuestVa kModeStrings[4] = {0x3348D0, 0x3348D4, 0x3348D8, 0x3348DC};  // exists, read, write, append
const char* const kModes[4] = {"rb", "rb", "wb", "ab"};

std::optional<TempFolder> g_temp;
std::filesystem::path g_folder;
// Slots are not reused within a test: closing a file leaves a null entry, so a stale handle cannot
// reach a file opened later.
std::vector<std::FILE*> g_files;
std::vector<std::unique_ptr<ScopedFake>> g_fakes;
std::vector<std::string> g_opened;
unsigned g_fclose = 0;

std::string guest_string(GuestVa va) {
    std::string s;
    for (uint8_t c; (c = load8(va)) != 0; ++va) s.push_back(static_cast<char>(c));
    return s;
}

// The subtraction is unsigned, so a handle below the base wraps to a huge index and fails the
// range check: 0 gives 0xFFFF9000. Closed files give null too.
std::FILE* file_of(GuestVa handle) {
    const uint32_t i = handle - kHandleBase;
    return i < g_files.size() ? g_files[i] : nullptr;
}

void fake(GuestVa va, std::function<void()> fn) { g_fakes.push_back(std::make_unique<ScopedFake>(va, std::move(fn))); }

// FILE* fopen(name, mode)
void fake_fopen() {
    std::string name = guest_string(stack_arg32(0));
    // Logged before the separators are changed and before the open is tried, so the list holds the
    // guest's own spelling and includes failed opens.
    g_opened.push_back(name);
    for (char& c : name)
        if (c == '\\') c = '/';
    std::FILE* f = std::fopen((g_folder.string() + "/" + name).c_str(), guest_string(stack_arg32(1)).c_str());
    answer_eax(0);
    if (f) {
        g_files.push_back(f);
        answer_eax(kHandleBase + static_cast<uint32_t>(g_files.size() - 1));
    }
    ret();
}

// size_t fread(buffer, size, count, file) / fwrite(data, size, count, file)
void fake_fread() {
    const uint32_t bytes = stack_arg32(1) * stack_arg32(2);
    std::vector<uint8_t> tmp(bytes);
    std::FILE* f = file_of(stack_arg32(3));
    // Read byte by byte, so a partial last element still reaches the guest buffer. With size 4,
    // count 3 and 10 bytes left, 10 bytes are copied and the answer is 2, as for the standard
    // fread.
    const size_t got = f ? std::fread(tmp.data(), 1, bytes, f) : 0;
    guest_write(stack_arg32(0), tmp.data(), got);
    // An element size of 0 answers 0 instead of dividing by it.
    answer_eax(static_cast<uint32_t>(stack_arg32(1) ? got / stack_arg32(1) : 0));
    ret();
}
void fake_fwrite() {
    const uint32_t bytes = stack_arg32(1) * stack_arg32(2);
    std::vector<uint8_t> tmp(bytes);
    guest_read(stack_arg32(0), tmp.data(), bytes);
    std::FILE* f = file_of(stack_arg32(3));
    const size_t put = f ? std::fwrite(tmp.data(), 1, bytes, f) : 0;
    answer_eax(static_cast<uint32_t>(stack_arg32(1) ? put / stack_arg32(1) : 0));
    ret();
}
// int feof(file), int fseek(file, offset, origin), int fclose(file)
void fake_feof() {
    std::FILE* f = file_of(stack_arg32(0));
    // The host's feof may return any non-zero value; the guest gets 1.
    answer_eax(f && std::feof(f) ? 1 : 0);
    ret();
}
void fake_fseek() {
    std::FILE* f = file_of(stack_arg32(0));
    // The offset is taken as signed, so the guest can seek backwards. An unknown handle answers
    // -1, like a failed seek.
    answer_eax(f && std::fseek(f, static_cast<int32_t>(stack_arg32(1)), static_cast<int>(stack_arg32(2))) == 0 ? 0 : 0xFFFFFFFFu);
    ret();
}
void fake_fclose() {
    // Counted before the handle is looked at, so a close of an unknown handle counts as well.
    ++g_fclose;
    const uint32_t i = stack_arg32(0) - kHandleBase;
    answer_eax(0xFFFFFFFFu);
    if (i < g_files.size() && g_files[i]) {
        answer_eax(std::fclose(g_files[i]) == 0 ? 0 : 0xFFFFFFFFu);
        // Clearing the slot makes a second close answer -1 and keeps TearDown from closing the
        // file again.
        g_files[i] = nullptr;
    }
    ret();
}
}  // namespace

Bytes stream_test::words(std::initializer_list<uint32_t> w) {
    Bytes b;
    // 0x12345678 becomes 78 56 34 12.
    for (uint32_t v : w)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

void stream_test::append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void StreamTest::SetUp() {
    EngineTest::SetUp();
    test_guest_clear(kBlock, 0x20);
    // The entry at offset 4 * k serves stream type k + 1; type 0 has no entry.
    for (unsigned t = 0; t < 5; ++t)
        for (unsigned k = 0; k < 4; ++k) store32(kStreamTables[t] + 4 * k, kStreamCases[t][k]);
    for (unsigned m = 0; m < 4; ++m) put_string(kModeStrings[m], kModes[m]);
    call_guest(gva::EngStringFuncsInit, {});
    call_guest(gva::EngFileFuncsSetDefaults, {});
    // The module's open returns the globals pointer on success and 0 on failure.
    ASSERT_EQ(call_guest(gva::EngStreamModuleOpen, {engine_test::kGlobals, kStreamPartOffset, 4}), engine_test::kGlobals);

    g_temp.emplace("engine_streams_");
    ASSERT_FALSE(g_temp->path().empty());
    g_folder = g_temp->path();
    // These variables outlive a single test, so the records of the test before are dropped here.
    g_files.clear();
    g_opened.clear();
    g_fclose = 0;
    fake(gva::CrtFopen, fake_fopen);
    fake(gva::CrtFread, fake_fread);
    fake(gva::CrtFwrite, fake_fwrite);
    fake(gva::CrtFeof, fake_feof);
    fake(gva::CrtFseek, fake_fseek);
    fake(gva::CrtFclose, fake_fclose);
}

// Leftover files are closed on the host directly, which leaves the fclose count alone, and before
// the folder that holds them is released. The fakes are removed newest first.
void StreamTest::TearDown() {
    for (std::FILE*& f : g_files)
        if (f) std::fclose(f);
    g_files.clear();
    while (!g_fakes.empty()) g_fakes.pop_back();
    g_temp.reset();
    EngineTest::TearDown();
}

// Each call reuses kReadData and kBlock, so a second call overwrites the bytes and the block
// record given to the first.
GuestVa StreamTest::open_read(const Bytes& bytes) {
    put_bytes(kReadData, bytes);
    store32(kBlock + 0, kReadData);
    store32(kBlock + 4, static_cast<uint32_t>(bytes.size()));
    return call_guest(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeRead, kBlock});
}

GuestVa StreamTest::open_write() {
    return call_guest(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeWrite, 0});
}

Bytes StreamTest::close_written(GuestVa stream) {
    // Filler values, so that a close that stores nothing is not mistaken for one that stores an
    // address and a length.
    store32(kBlockOut + 0, 0xCCCCCCCC);
    store32(kBlockOut + 4, 0xCCCCCCCC);
    EXPECT_EQ(call_guest(gva::EngStreamClose, {stream, kBlockOut}), 1u);
    const GuestVa data = load32(kBlockOut + 0);
    Bytes out = guest_bytes(data, load32(kBlockOut + 4));
    // The free routine is taken from its slot in the engine's globals. The bytes were copied out
    // above, since the block is gone after this call; a stream never written has no block to free.
    if (data != 0) call_guest(load32(engine_test::kGlobals + 0x134), {data});
    return out;
}

GuestVa StreamTest::open_file(const std::string& name, uint32_t mode) {
    const GuestVa at = engine_test::kScratch + 0xF000;
    put_string(at, name);
    return call_guest(gva::EngStreamOpen, {eng_stream::kTypeFileName, mode, at});
}

Bytes StreamTest::guest_bytes(GuestVa va, uint32_t n) {
    Bytes b(n);
    // A length of 0 touches no guest memory, so a null address is fine then.
    if (n) guest_read(va, b.data(), n);
    return b;
}

void StreamTest::put_bytes(GuestVa va, const Bytes& bytes) {
    if (!bytes.empty()) guest_write(va, bytes.data(), bytes.size());
}

const std::filesystem::path& StreamTest::folder() { return g_folder; }

// A missing file gives an empty result, the same as an empty file.
Bytes StreamTest::file_bytes(const std::string& name) {
    std::ifstream in(g_folder / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The file is closed on return, so its bytes are on disk before a guest routine opens it.
void StreamTest::write_file(const std::string& name, const Bytes& bytes) {
    std::ofstream out(g_folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

unsigned StreamTest::fclose_calls() { return g_fclose; }
std::vector<std::string>& StreamTest::opened_names() { return g_opened; }

void ImageTest::SetUp() {
    StreamTest::SetUp();
    // The registry and the entry list are made before the image module is opened over them.
    make_registry(0x33497C, 28);
    create_entry_list();
    ASSERT_EQ(call_guest(gva::EngImageModuleOpen, {engine_test::kGlobals, kImagePartOffset, 544}), engine_test::kGlobals);
}

void ImageTest::TearDown() { StreamTest::TearDown(); }

GuestVa ImageTest::part() { return engine_test::kGlobals + kImagePartOffset; }

GuestVa ImageTest::make_image(int32_t width, int32_t height, int32_t depth) {
    const GuestVa image = call_guest(gva::EngImageCreate, {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                           static_cast<uint32_t>(depth)});
    // EXPECT is used because the ASSERT macros need a function returning void.
    EXPECT_NE(image, 0u);
    EXPECT_EQ(call_guest(gva::EngImageAllocatePixels, {image}), image);
    return image;
}
