// Save folders as a user may copy them in by hand: the input gives a save folder's name (its
// first byte the length, up to 63 bytes) and the bytes of its SaveMeta.xbx (the rest). The save
// search of the system library lists the folder with the name the file holds (its first 128
// UTF-16 units up to a zero; a folder whose file holds none is not a save), the search ends
// after it, and a save made under that name is found again in the same folder; the host's
// reading of the same file for its log keeps to printable one-line text of 127 characters.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/save_root.h"
#include "host/core/guest_heap.h"
#include "host/kernel/file_io.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/xbox_paths.h"
#include "host/platform/log.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/support/temp_folder.h"
#include "title/console/system/system_names.h"

namespace {
constexpr GuestVa kStackTop = 0x00F00000, kHeapStart = 0x01000000, kHeapEnd = 0x02000000;
constexpr GuestVa kRoot = 0x00300000, kRecord = 0x00301000, kPath = 0x00302000, kName = 0x00303000;
constexpr uint32_t kRecordFolder = 0x140, kRecordName = 0x244, kNameUnits = 128, kMaxPath = 260;
constexpr char kDefaultFolder[] = "0123456789AB";

// One folder for the whole run, removed when the fuzzer exits.
const std::string& scratch() {
    static const TempFolder folder("save_meta_fuzz_");
    return folder.path();
}
std::string user_data() { return scratch() + "/save/UserData"; }

void set_up() {
    // The kernel's own lines below errors are off (its trace of every export, the warning for
    // each file a search does not find); standard error stays as it is.
    log_set_level(LogChannel::kernel, kLogError);
    fuzz_guest_start(kStackTop);
    guest_heap().configure(kHeapStart, kHeapEnd, true);
    store32(kProcessHeapWordVa, kProcessHeapHandle);
    g_kernel_hooks.heap_alloc = heap_alloc;
    g_kernel_hooks.heap_free = heap_free;
    kernel_data_set_toolkit_base(kDefaultToolkitBase);
    kernel_data_exports_init();
    kernel_threads_connect();
    std::filesystem::create_directories(scratch() + "/game");
    init_paths((scratch() + "/game").c_str(), (scratch() + "/save").c_str());
    kernel_files_connect();
    cpu.fs_base = 0x4000;
    guest_write(kRoot, "U:\\", 4);
}

uint32_t call_stdcall(GuestVa routine, std::initializer_list<uint32_t> args) {
    uint32_t eax = 0;
    guest_call(routine, args, kGuestCallRestoreEsp, &eax);
    return eax;
}

// A name a folder of the host can have.
bool usable_folder_name(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos && n.find('\0') == std::string::npos;
}

// The name the search gives for the file's bytes: its first 256 bytes as UTF-16 units up to a
// zero unit, 128 at most.
std::u16string expected_name(const uint8_t* data, size_t size) {
    std::u16string s;
    for (size_t i = 0; i < 2 * kNameUnits && i < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

// The guest text at va, which must end within max bytes.
std::string guest_text(GuestVa va, uint32_t max) {
    std::string s;
    for (uint32_t i = 0; i < max; ++i) {
        const char c = static_cast<char>(load8(va + i));
        if (c == 0) return s;
        s.push_back(c);
    }
    FUZZ_CHECK(false);
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > 4096) return 0;
    const size_t k = size > 0 ? data[0] & 63 : 0;
    std::string folder(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), std::min(k, size - (size > 0)));
    if (!usable_folder_name(folder)) folder = kDefaultFolder;
    const size_t meta_at = std::min(size, 1 + k);
    const uint8_t* meta = data + meta_at;
    const size_t meta_size = size - meta_at;

    // The host's log line for the folder reads the first 126 bytes.
    const std::string logged = save_meta_name(meta, std::min<size_t>(meta_size, 126));
    FUZZ_CHECK(logged.size() <= 127);
    for (char c : logged) FUZZ_CHECK(c != 0 && c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 128);

    std::error_code ec;
    std::filesystem::remove_all(user_data(), ec);
    std::filesystem::create_directories(user_data() + "/" + folder, ec);
    if (ec) return 0;
    {
        std::ofstream f(user_data() + "/" + folder + "/SaveMeta.xbx", std::ios::binary);
        f.write(reinterpret_cast<const char*>(meta), static_cast<std::streamsize>(meta_size));
    }
    // A folder of a save whose file is missing is not listed. (Not beside a folder whose name
    // differs from it in letter case only: the console's names ignore case, so the two would be
    // one folder to the title.)
    if (strcasecmp(folder.c_str(), kDefaultFolder) != 0)
        std::filesystem::create_directories(user_data() + "/" + kDefaultFolder, ec);

    const std::u16string want = expected_name(meta, meta_size);
    test_guest_clear(kRecord, 0x400);
    const uint32_t search = call_stdcall(gva::SysFindFirstSaveGame, {kRoot, kRecord});
    if (search == 0xFFFFFFFFu) return 0;
    // The one save: the name of its file, and its folder path with a backslash at the end.
    std::u16string name;
    for (uint32_t i = 0; i <= kNameUnits; ++i) {
        const char16_t c = load16(kRecord + kRecordName + 2 * i);
        if (c == 0) break;
        FUZZ_CHECK(i < kNameUnits);
        name.push_back(c);
    }
    FUZZ_CHECK(!want.empty() && name == want);
    const std::string path = guest_text(kRecord + kRecordFolder, kMaxPath);
    FUZZ_CHECK(path.rfind("U:\\", 0) == 0 && path.size() > 4 && path.back() == '\\');
    FUZZ_CHECK(call_stdcall(gva::SysFindNextSaveGame, {search, kRecord}) == 0);
    FUZZ_CHECK(call_stdcall(gva::SysFindSaveGameClose, {search}) == 1);

    // A save made under the name lands in a folder of its own that holds the same name.
    guest_write(kName, name.c_str(), static_cast<uint32_t>(2 * (name.size() + 1)));
    test_guest_clear(kPath, kMaxPath);
    const uint32_t made = call_stdcall(gva::SysCreateSaveGame, {kRoot, kName, 1, 0, kPath, kMaxPath});
    if (made != 0) return 0;
    const std::string made_path = guest_text(kPath, kMaxPath);
    FUZZ_CHECK(made_path.rfind("U:\\", 0) == 0 && made_path.back() == '\\');
    const uint32_t again = call_stdcall(gva::SysCreateSaveGame, {kRoot, kName, 1, 0, kPath, kMaxPath});
    FUZZ_CHECK(again == 0 && guest_text(kPath, kMaxPath) == made_path);
    return 0;
}
