// Save headers as a unit gives them: the input is the first file of up to four saves (888 bytes
// each after a count byte; an input cut short gives a read that fails), each read as the storage
// worker reads a header for the unit's list, then looked up as the save and load screens look
// them up, their content lines described line by line, and the list freed. A line stays within
// the caller's 64 bytes, a look-up answers nothing outside the list, a search for a readable save
// ends at one that can be used (or where it began), and nothing of the list stays allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

using namespace storage;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kTable = 0x00400000, kHeaders = 0x00410000, kLine = 0x00420000;
constexpr GuestVa kCategory = 0x00420100, kIndex = 0x00420104, kText = 0x00420200;
constexpr uint32_t kMaxSaves = 4, kLineBytes = 64, kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

const uint8_t* g_data = nullptr;
size_t g_size = 0, g_at = 0;
std::set<GuestVa> g_live;

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
// ReadSaveDataFile(unit, 0, key, file, buffer, bytes): the next bytes of the input; 0 when they
// run out.
void fake_read_file() {
    const GuestVa buffer = fuzz_arg(4);
    const uint32_t bytes = fuzz_arg(5);
    FUZZ_CHECK(bytes == kHeaderBytes);
    const size_t n = std::min<size_t>(bytes, g_size - g_at);
    test_guest_clear(buffer, bytes);
    guest_write(buffer, g_data + g_at, static_cast<uint32_t>(n));
    g_at += n;
    ret_eax(n == bytes ? 1 : 0);
}
void fake_free() {
    FUZZ_CHECK(g_live.erase(fuzz_arg(0)) == 1);
    ret_eax(0);
}

void set_up() {
    fuzz_guest_start(kStackTop);
    guest_write(kText, "text", 5);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::SaveFolderExists, [] { ret_eax(1); }},
        {gva::ReadSaveDataFile, fake_read_file},
        {gva::TitleFree, fake_free},
        {gva::GetText, [] { ret_eax(kText); }},
        {gva::GetNameText, [] { ret_eax(kText); }},
        {gva::LookupTextByCode, [] { ret_eax(kText); }},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
}

GuestVa header_of(uint32_t i) { return kHeaders + kHeaderBytes * i; }

// The line buffer's text ends within its 64 bytes and nothing past them was written.
void check_line() {
    bool ended = false;
    for (uint32_t i = 0; i < kLineBytes && !ended; ++i) ended = load8(kLine + i) == 0;
    FUZZ_CHECK(ended);
    for (uint32_t i = 0; i < kGuard; ++i) FUZZ_CHECK(load8(kLine + kLineBytes + i) == kGuardByte);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size == 0 || size > 1 + kMaxSaves * kHeaderBytes + 64) return 0;
    g_data = data, g_size = size, g_at = 1;
    g_live.clear();
    const uint32_t saves = 1 + data[0] % kMaxSaves;

    // Each header read as the worker reads it for the list (a key of -1: any save).
    test_guest_clear(kTable, saves::kListEntryBytes * kMaxSaves);
    for (uint32_t i = 0; i < saves; ++i) {
        store8(kOpUnit, 0);
        store32(kOpHeader, header_of(i));
        store32(kOpKey, 0xFFFFFFFFu);
        fuzz_call(gva::StorageReadHeaderCase, {});
        const uint32_t state = load32(header_of(i) + kHdrLoadState), result = load32(kOpResult);
        FUZZ_CHECK((state == 1 && result == 10) || (state == 2 && result == 7));
        // A header read whole has a terminated name.
        if (state == 1) FUZZ_CHECK(std::memchr(guest_ptr(header_of(i) + kHdrName), 0, kNameField) != nullptr);
        store32(kTable + saves::kListEntryBytes * i + saves::kEntryHeader, header_of(i));
        g_live.insert(header_of(i));
    }
    g_live.insert(kTable);
    const GuestVa list = unit_list(0);
    test_guest_clear(list, kListBytes);
    store32(list + kListPresent, 1);
    store32(list + kListSettled, 1);
    store32(list + kListListed, 1);
    store32(list + kListCount, saves);
    store32(list + kListTable, kTable);

    // The look-ups.
    FUZZ_CHECK(fuzz_call(gva::CountUnitSaves, {0}) == saves);
    for (uint32_t i = 0; i <= saves; ++i) {
        const GuestVa h = fuzz_call(gva::GetUnitSave, {0, i});
        FUZZ_CHECK(h == (i < saves ? header_of(i) : 0));
        store32(kIndex, 0xEEEEEEEEu);
        FUZZ_CHECK(fuzz_call(gva::CopyUnitSave, {0, i, kIndex}) == h);
        FUZZ_CHECK(load32(kIndex) == (i < saves ? kTable + saves::kListEntryBytes * i : 0xEEEEEEEEu));
        if (i == saves) break;
        const uint32_t key = load32(header_of(i) + kHdrKey);
        const uint32_t at = fuzz_call(gva::FindUnitSaveIndex, {0, key});
        FUZZ_CHECK(key == 0 ? at == 0xFFFFFFFFu : at <= i && load32(header_of(at) + kHdrKey) == key);
        FUZZ_CHECK(fuzz_call(gva::FindUnitSave, {0, key}) == (key == 0 ? 0 : header_of(at)));
    }
    FUZZ_CHECK(fuzz_call(gva::GetUnitSave, {0, 0xFFFFFFFFu}) == 0);

    // The screens' questions, with each save selected in turn.
    store32(screens::profile::kSelectUnit, 0);
    for (uint32_t i = 0; i < saves; ++i) {
        store32(screens::profile::kSelectIndex, i);
        const bool readable = guest::save_readable(header_of(i));
        FUZZ_CHECK(fuzz_call(gva::IsSaveReadable, {0, i}) == (readable ? 1u : 0u));
        const uint32_t lines = fuzz_call(gva::CountSaveContentLines, {});
        FUZZ_CHECK(readable || lines == 0);
        FUZZ_CHECK(lines <= 4 + 12 + 2 * screens::profile::kListEntries);
        for (uint32_t line = 0; line <= lines; ++line) {
            std::memset(guest_ptr(kLine), 0x5A, kLineBytes);
            std::memset(guest_ptr(kLine + kLineBytes), kGuardByte, kGuard);
            store32(kCategory, 0xEEEEEEEEu);
            store32(kIndex, 0xEEEEEEEEu);
            fuzz_call(gva::DescribeSaveContentLine, {line, kLine, kCategory, kIndex});
            check_line();
            // A line of the save names its category and element; the one past the last is empty.
            if (line < lines) {
                FUZZ_CHECK(load32(kCategory) <= 5 && load32(kIndex) < 16);
            } else {
                FUZZ_CHECK(load8(kLine) == 0 && load32(kCategory) == 0xEEEEEEEEu && load32(kIndex) == 0xEEEEEEEEu);
            }
        }
        for (const uint32_t step : {1u, 0xFFFFFFFFu}) {
            const uint32_t to = fuzz_call(gva::StepToReadableSave, {i, step});
            FUZZ_CHECK(to == i || (to < saves && guest::save_readable(header_of(to))));
        }
    }

    fuzz_call(gva::FreeUnitSaveTable, {list});
    FUZZ_CHECK(g_live.empty() && load32(list + kListTable) == 0);
    return 0;
}
