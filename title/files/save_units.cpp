// The nine storage units of the save storage: unit 0 is the console's own disk ("U"), units 1
// to 8 the memory-unit slots (never given a letter in this title). Each record keeps the root
// text, a display name, the space figures in blocks of 16 KB, the selected save folder and the
// state of a running save-file transfer; this file starts them, refreshes figures and names,
// handles a rescan, lists a unit's saves and answers the small queries.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/console/usb/usb_names.h"
#include "title/files/save_names.h"
#include "title/files/save_units.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)

using namespace saves;

namespace {
// Keeps nine fixed records in guest memory and answers callers from them. StorageRecordsReset
// leads to InitUnitRecords, which prepares each record before SetUnitDrive writes a drive letter
// into it and has RefreshUnitInfo query space and build the name. The first byte of the root text
// decides whether a unit counts as mounted, while the separate drive byte decides whether it is
// ready. RequestStorageRescan only raises a shared word, which RescanStorageDevices later consumes
// by running CheckUnitRemoval on units 1 to 8. Most queries just read the fields these steps left
// behind.
constexpr uint32_t kShortNameLength = 10;
constexpr uint32_t kWideNameChars = 32;
}  // namespace

namespace guest {
namespace {
// The routines whose only work is a value: a standard frame around it.
template <typename Body>
void framed(Body body) {
    frame_enter();
    cpu.eax = body();
    frame_leave();
    ret();
}

// StorageUnitIndex hands its argument back unchanged, so this is no range check; a caller that
// needs one must also ask IsValidUnitIndex.
uint32_t unit_index(Routine& rt, uint32_t value, GuestVa from) {
    return call_cdecl(rt, gva::StorageUnitIndex, from, {value});
}

// The low 32 bits of value / divisor through the run-time's 64-bit division.
uint32_t udiv64(Routine& rt, uint64_t value, uint32_t divisor, GuestVa from) {
    // The stack takes each 64-bit operand low word first, so the trailing 0 is the high half of
    // the divisor.
    return call_stdcall(rt, gva::CrtUDiv64, from,
                        {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32), divisor, 0});
}

// A block count as text, or the over-limit text above 50000 blocks.
void format_blocks(Routine& rt, GuestVa dest, GuestVa format, uint32_t blocks, GuestVa from) {
    if (blocks <= kBlockLimit)
        call_cdecl(rt, gva::CrtSprintf, from, {dest, format, blocks});
    else
        call_stdcall(rt, gva::SysStrCopy, from, {dest, load32(kOverLimitWord)});
}

// The field goes back to the invalid handle at once, since CloseUnitSearch and SetUnitDrive take
// any other value for an open search and would close it again.
void close_save_search(Routine& rt, GuestVa rec, GuestVa from) {
    call_stdcall(rt, gva::SysFindSaveGameClose, from, {load32(rec + kUnitSearch)});
    store32(rec + kUnitSearch, kInvalidHandle);
}
}  // namespace

// The limit is tested before the byte is loaded, so nothing at va + limit or beyond is read. An
// answer equal to limit therefore means that no terminator was found, which callers use to refuse
// a text.
uint32_t text_length_within(GuestVa va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && load8(va + n) != 0) ++n;
    return n;
}

void copy_into_field(Routine& rt, GuestVa dest, GuestVa src, uint32_t field, GuestVa from) {
    // The strict comparison keeps a byte for the terminator: in a 20-byte field a text of 19 is
    // copied whole, while one of 20 is cut to 19.
    if (call_cdecl(rt, gva::CrtStrlen, from, {src}) < field) {
        call_cdecl(rt, gva::CrtStrcpy, from, {dest, src});
    } else {
        call_cdecl(rt, gva::CrtStrncpy, from, {dest, src, field - 1});
        // strncpy writes no terminator when it cuts a text, so the last byte of the field is set
        // by hand.
        store8(dest + field - 1, 0);
    }
}

void refresh_unit_space(Routine& rt, uint32_t unit, GuestVa total_format, GuestVa free_format, GuestVa from) {
    const GuestVa rec = unit_record(unit);
    const uint32_t esp0 = cpu.esp;
    // Room for three 64-bit results on the guest stack, because GetUnitSpace writes through guest
    // addresses. The saved esp is put back at the end whether or not the query succeeded.
    cpu.esp -= 24;
    const GuestVa total = cpu.esp, used = cpu.esp + 8, free = cpu.esp + 16;
    if (call_cdecl(rt, gva::GetUnitSpace, from, {unit, total, used, free}) == 1) {
        uint32_t t = udiv64(rt, load64(total), kBlockBytes, from);
        uint32_t u = udiv64(rt, load64(used), kBlockBytes, from);
        // Free is the difference of the two whole-block counts, so the three figures add up: 100
        // blocks in total with 40.5 used gives u = 40 and f = 60.
        const uint32_t f = t - u;
        // The texts are made before the clamp below, so a total above the limit still gets the
        // over-limit text and not the number 50000.
        format_blocks(rt, rec + kUnitTotalText, total_format, t, from);
        format_blocks(rt, rec + kUnitFreeText, free_format, f, from);
        if (t > kBlockLimit) {
            t = kBlockLimit;
            // The clamp keeps the free figure and shrinks the used one. A total of 60000 with
            // 25000 used has 35000 free, so it becomes 50000 with 15000 used, a fraction of 0.3.
            // If free alone exceeds the limit, used becomes 0.
            u = f <= kBlockLimit ? kBlockLimit - f : 0;
        }
        store32(rec + kUnitTotalBlocks, t);
        // Free is stored without a clamp and can exceed the stored total; GetUnitFreeBytes applies
        // the limit itself.
        store32(rec + kUnitFreeBlocks, f);
        // A unit with no blocks at all is not used at all (the title divides 0 by 0).
        if (t != 0) {
            rt.fld(static_cast<double>(u));
            rt.fdiv(static_cast<double>(t));
        } else {
            rt.fldz();
        }
        // Both branches leave one value on the floating-point stack, and this store pops it, so
        // the stack stays balanced.
        rt.fstp_f32(rec + kUnitUsedFraction);
    }
    cpu.esp = esp0;
}
}  // namespace guest

GUEST_FUNCTION(StorageUnitIndex, 0x07DF20) {
    framed([] { return arg32(0); });
}

GUEST_FUNCTION(CloseUnitSearch, 0x07DF47) {
    frame_enter();
    const GuestVa rec = unit_record(arg32(0));
    if (load32(rec + kUnitSearch) != kInvalidHandle) close_save_search(*this, rec, gva::CloseUnitSearch);
    frame_leave();
    ret();
}

// The order matters: an open search belongs to the old drive and is closed first, and the refresh
// comes last because it queries through the new root text. Only the first byte of the root
// changes, so letter 0 makes it an empty text and the unit unmounted.
GUEST_FUNCTION(SetUnitDrive, 0x07DF86) {
    frame_enter();
    call_cdecl(*this, gva::CloseUnitSearch, gva::SetUnitDrive, {arg32(0)});
    const GuestVa rec = unit_record(arg32(0));
    store8(rec + kUnitDrive, static_cast<uint8_t>(arg32(1)));
    store8(rec + kUnitRoot, static_cast<uint8_t>(arg32(1)));
    call_cdecl(*this, gva::RefreshUnitInfo, gva::SetUnitDrive, {arg32(0)});
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetUnitSpace, 0x07DFC7) {
    frame_enter(24);
    const GuestVa a = cpu.ebp - 24, b = cpu.ebp - 16, c = cpu.ebp - 8;
    const GuestVa rec = unit_record(arg32(0));
    cpu.eax = 0;
    // An unmounted unit never reaches the system call. On either failure the answer is 0 and the
    // caller's three outputs are left unwritten.
    if (load8(rec + kUnitRoot) != 0 &&
        call_stdcall(*this, gva::SysGetDiskFreeSpace, gva::GetUnitSpace, {rec + kUnitRoot, a, b, c}) != 0) {
        store64(arg32(1), load64(b));
        store64(arg32(3), load64(a));
        // The system reports free and total bytes; used is worked out here as total minus free.
        store64(arg32(2), load64(b) - load64(a));
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(RefreshUnitInfo, 0x07E050) {
    // Locals: the wide name, the name as bytes (with room past its 32 characters for the
    // terminator the conversion may not write), the shortened name, and a formatted name.
    frame_enter(0x40 + 0x40 + 0x40 + 0x100);
    const GuestVa wide = cpu.ebp - 0x40, text = cpu.ebp - 0x80, shortened = cpu.ebp - 0xC0,
                  formatted = cpu.ebp - 0x1C0;
    const uint32_t unit = arg32(0);
    const GuestVa rec = unit_record(unit);
    // Cleared before the query because refresh_unit_space changes nothing when it fails; an
    // unmounted unit thus ends with 0 blocks, though its space texts and used fraction keep their
    // former values.
    store32(rec + kUnitTotalBlocks, 0);
    store32(rec + kUnitFreeBlocks, 0);
    store8(rec + kUnitFolder, 0);
    store32(rec + kUnitPendingIo, 0);
    refresh_unit_space(*this, unit, kTotalFormat, kFreeFormat, gva::RefreshUnitInfo);

    GuestVa name = formatted;
    if (unit == 0) {
        call_cdecl(*this, gva::CrtSprintf, gva::RefreshUnitInfo, {formatted, kUnit0Name});
    } else if (call_cdecl(*this, gva::IsUnitMounted, gva::RefreshUnitInfo, {unit}) == 0) {
        call_cdecl(*this, gva::CrtSprintf, gva::RefreshUnitInfo, {formatted, kMuUnmountedName});
    } else if (call_stdcall(*this, gva::SysGetMemoryUnitName, gva::RefreshUnitInfo,
                            {load8(rec + kUnitRoot), wide, kWideNameChars}) == 0 &&
               load16(wide) != 0) {
        // UnitNameToText writes at most bytes 0 to 31, so a zero at byte 32 ends a name that fills
        // all 32 characters. It has to be in place before the length is taken.
        store8(text + kWideNameChars, 0);
        call_cdecl(*this, gva::UnitNameToText, gva::RefreshUnitInfo, {text, wide});
        if (call_cdecl(*this, gva::CrtStrlen, gva::RefreshUnitInfo, {text}) > kShortNameLength) {
            call_cdecl(*this, gva::CrtStrncpy, gva::RefreshUnitInfo, {shortened, text, kShortNameLength});
            // strcat looks for the terminator that strncpy does not write when it cuts, so it is
            // stored between the two calls. A 12-character name keeps its first 10 and gains the
            // suffix.
            store8(shortened + kShortNameLength, 0);
            call_cdecl(*this, gva::CrtStrcat, gva::RefreshUnitInfo, {shortened, kShortNameSuffix});
            call_cdecl(*this, gva::CrtStrcpy, gva::RefreshUnitInfo, {text, shortened});
        }
        name = text;
    } else {
        // Memory units are numbered from 1, two to a port: unit 1 is port 1 slot 0, unit 2 is port
        // 1 slot 1, and unit 8 gives (7 >> 1) + 1 = port 4, slot 1.
        const uint32_t port = ((unit - 1) >> 1) + 1, slot = (unit - 1) & 1;
        call_cdecl(*this, gva::CrtSprintf, gva::RefreshUnitInfo,
                   {formatted, slot ? kMuSlot1Format : kMuSlot0Format, port});
    }
    copy_into_field(*this, rec + kUnitName, name, kNameBytes, gva::RefreshUnitInfo);
    frame_leave();
    ret();
}

// Halves the number as given, with UnitSlotIndex supplying the remainder: 5 gives 2 and 1.
// RefreshUnitInfo takes 1 off the unit before it makes the same split.
GUEST_FUNCTION(UnitPortIndex, 0x07E3DA) {
    framed([] { return arg32(0) >> 1; });
}

GUEST_FUNCTION(UnitSlotIndex, 0x07E3E4) {
    framed([] { return arg32(0) & 1; });
}

// Reads the root text, not the drive byte that IsUnitReady uses. CheckUnitRemoval clears only the
// drive byte, so a unit can still count as mounted when it is no longer ready.
GUEST_FUNCTION(IsUnitMounted, 0x07E3FD) {
    framed([] { return load8(unit_record(arg32(0)) + kUnitRoot) != 0 ? 1u : 0u; });
}

GUEST_FUNCTION(StorageRecordsReset, 0x07E41F) {
    frame_enter();
    call(gva::InitUnitRecords, gva::StorageRecordsReset);
    store32(kSpareWord, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(InitUnitRecords, 0x07E433) {
    frame_enter();
    for (uint32_t unit = 0; unit < kUnitCount; ++unit) {
        const GuestVa rec = unit_record(unit);
        // Must come before SetUnitDrive below, which would otherwise take whatever the field held
        // for an open search and close it.
        store32(rec + kUnitSearch, kInvalidHandle);
        // SetUnitDrive replaces only the first character, so the rest of the root text has to be
        // in place from the template first.
        copy_into_field(*this, rec + kUnitRoot, load32(kRootTemplateWord), kRootBytes, gva::InitUnitRecords);
        store8(rec + kUnitFolder, 0);
        store32(rec + kUnitPendingIo, 0);
        store32(rec + kUnitFlags, 0);
        store8(rec + kUnitChange, 0);
    }
    call_cdecl(*this, gva::SetUnitDrive, gva::InitUnitRecords, {0, 'U'});
    for (uint32_t unit = 1; unit < kUnitCount; ++unit)
        call_cdecl(*this, gva::SetUnitDrive, gva::InitUnitRecords, {unit, 0});
    store32(kTransferUnit, 0);
    store32(kWriteEvent, 0);
    store32(kSaveIoState, kIoIdle);
    frame_leave();
    ret();
}

// The saves of a unit as a table of list entries, at most 4096. A save whose name does not fit
// an entry's name field is left out; a table that could not be had or filled is handed out
// with a count of 0.
GUEST_FUNCTION(ListUnitSaves, 0x07E529) {
    frame_enter(kSearchRecordBytes + 0x104);
    const GuestVa record = cpu.ebp - kSearchRecordBytes, name = record - 0x104;
    const uint32_t unit = unit_index(*this, arg32(0), gva::ListUnitSaves);
    const GuestVa rec = unit_record(unit);
    cpu.eax = 0;
    if (call_cdecl(*this, gva::IsUnitMounted, gva::ListUnitSaves, {unit}) == 0) {
        frame_leave();
        ret();
        return;
    }

    uint32_t n = 0;
    store32(rec + kUnitSearch,
            call_stdcall(*this, gva::SysFindFirstSaveGame, gva::ListUnitSaves, {rec + kUnitRoot, record}));
    if (load32(rec + kUnitSearch) != kInvalidHandle) {
        // A successful first search has already found one save, so the count goes up before the
        // next one is asked for.
        do ++n;
        while (call_stdcall(*this, gva::SysFindNextSaveGame, gva::ListUnitSaves, {load32(rec + kUnitSearch), record}) !=
               0);
        close_save_search(*this, rec, gva::ListUnitSaves);
    }
    const GuestVa table_out = arg32(3), count_out = arg32(4);
    if (n == 0) {
        store32(count_out, 0);
        store32(table_out, 0);
    } else {
        if (n > kMaxListEntries) n = kMaxListEntries;
        // The table output is also an input: it must hold 0 or a table from an earlier call, which
        // is then resized instead of a new one being allocated.
        const GuestVa old = load32(table_out);
        const GuestVa table =
            old != 0 ? call_cdecl(*this, gva::TitleRealloc, gva::ListUnitSaves, {old, 0, n * kListEntryBytes, 4})
                     : call_cdecl(*this, gva::TitleAlloc, gva::ListUnitSaves, {0, n * kListEntryBytes, 4, 0, 0, 0});
        // Set before anything can fail, so a missing table or a failed second search leaves a
        // count of 0.
        store32(count_out, 0);
        if (table != 0) {
            store32(table_out, table);
            store32(rec + kUnitSearch,
                    call_stdcall(*this, gva::SysFindFirstSaveGame, gva::ListUnitSaves, {rec + kUnitRoot, record}));
            if (load32(rec + kUnitSearch) != kInvalidHandle) {
                uint32_t filled = 0;
                // The record stays as the last save found when the search ends early, so the
                // remaining rounds repeat it, as the title's list does.
                for (uint32_t i = 0; i < n; ++i) {
                    call_cdecl(*this, gva::SysStrFormat, gva::ListUnitSaves,
                               {name, kListNameFormat, record + kRecordName});
                    if (call_cdecl(*this, gva::CrtStrlen, gva::ListUnitSaves, {name}) < kEntryTextBytes) {
                        // The entry index moves only for a save that is kept, so the table has no
                        // gaps: if the second of three saves is left out, the third goes into
                        // entry 1 and the count is 2.
                        const GuestVa entry = table + kListEntryBytes * filled++;
                        call_cdecl(*this, gva::CrtStrcpy, gva::ListUnitSaves, {entry + kEntryName, name});
                        // Unlike the name, a folder text that is too long is cut to its field and
                        // does not drop the save.
                        copy_into_field(*this, entry + kEntryFolder, record + kRecordFolder, kEntryTextBytes,
                                        gva::ListUnitSaves);
                        store32(entry + 0x40, 0);
                        store32(entry + 0x44, 0);
                        store32(entry + kEntryHeader, 0);
                    }
                    call_stdcall(*this, gva::SysFindNextSaveGame, gva::ListUnitSaves,
                                 {load32(rec + kUnitSearch), record});
                }
                store32(count_out, filled);
                close_save_search(*this, rec, gva::ListUnitSaves);
            }
        }
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// Sleeps briefly, then scans all nine records. The highest-numbered unit with a non-zero value
// wins: with units 2 and 5 pending, unit 5's value is returned, and 0 means none is pending.
GUEST_FUNCTION(PollUnitPendingIo, 0x07E861) {
    frame_enter();
    call_stdcall(*this, gva::SysSleep, gva::PollUnitPendingIo, {1, 1});
    uint32_t result = 0;
    for (uint32_t unit = 0; unit < kUnitCount; ++unit)
        if (const uint32_t pending = load32(unit_record(unit) + kUnitPendingIo)) result = pending;
    cpu.eax = result;
    frame_leave();
    ret();
}

GUEST_FUNCTION(RescanStorageDevices, 0x07E8C6) {
    frame_enter();
    if (load32(kRescanRequest) == 1) {
        // The request is cleared before the units are checked, so one raised during the checks
        // survives for the next call.
        store32(kRescanRequest, 0);
        for (uint32_t unit = 1; unit < kUnitCount; ++unit)
            call_cdecl(*this, gva::CheckUnitRemoval, gva::RescanStorageDevices, {unit});
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(CheckUnitRemoval, 0x07E90A) {
    frame_enter();
    const GuestVa rec = unit_record(arg32(0));
    // The whole word is compared with 1, so a unit with further flag bits set is not unmounted
    // here. The port and slot are needed for the call and may be cleared only after it.
    if (load32(rec + kUnitFlags) == 1)
        call_stdcall(*this, gva::UsbMuUnmount, gva::CheckUnitRemoval,
                     {load32(rec + kUnitPort), load32(rec + kUnitSlot)});
    store32(rec + kUnitPort, 0);
    store32(rec + kUnitSlot, 0);
    // These fields are cleared whatever the flags were, while the root text, name and space
    // figures stay as they are.
    store8(rec + kUnitDrive, 0);
    store32(rec + kUnitFlags, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsUnitRemovalPending, 0x07E993) {
    framed([] { return load32(unit_record(arg32(0)) + kUnitFlags) == 1 ? 1u : 0u; });
}

GUEST_FUNCTION(RequestStorageRescan, 0x07E9AF) {
    frame_enter();
    store32(kRescanRequest, 1);
    frame_leave();
    ret();
}

GUEST_FUNCTION(UnitReadyCode, 0x07E9BE) {
    framed([this] { return call_cdecl(*this, gva::IsUnitReady, gva::UnitReadyCode, {arg32(0)}) != 0 ? 2u : 0u; });
}

GUEST_FUNCTION(IsUnitReady, 0x07E9E6) {
    framed([this] {
        const uint32_t unit = unit_index(*this, arg32(0), gva::IsUnitReady);
        // The range test comes first so that an index of 9 or more never reads past the records.
        return call_cdecl(*this, gva::IsValidUnitIndex, gva::IsUnitReady, {unit}) != 0 &&
                       load8(unit_record(unit) + kUnitDrive) != 0
                   ? 1u
                   : 0u;
    });
}

GUEST_FUNCTION(GetUnitChangeFlag, 0x07EA2C) {
    // The byte is sign-extended, so a stored 0xFF comes back as 0xFFFFFFFF.
    framed([] { return static_cast<uint32_t>(load_s8(unit_record(arg32(0)) + kUnitChange)); });
}

// Reads and clears in one call, so a change is reported once; GetUnitChangeFlag looks without
// clearing.
GUEST_FUNCTION(TakeUnitChangeFlag, 0x07EA41) {
    framed([] {
        const GuestVa flag = unit_record(arg32(0)) + kUnitChange;
        const uint32_t value = static_cast<uint32_t>(load_s8(flag));
        store8(flag, 0);
        return value;
    });
}

GUEST_FUNCTION(ClearUnitChangeFlag, 0x07EA6F) {
    frame_enter();
    store8(unit_record(arg32(0)) + kUnitChange, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetStorageSpareWord, 0x07EAA2) {
    framed([] { return load32(kSpareWord); });
}

GUEST_FUNCTION(ClearStorageSpareWord, 0x07EAAC) {
    framed([] {
        store32(kSpareWord, 0);
        return 0u;
    });
}

GUEST_FUNCTION(GetUnitFreeBytes, 0x07EAC0) {
    framed([this] {
        const uint32_t unit = unit_index(*this, arg32(0), gva::GetUnitFreeBytes);
        if (call_cdecl(*this, gva::IsUnitReady, gva::GetUnitFreeBytes, {unit}) == 0) return 0u;
        const uint32_t blocks = load32(unit_record(unit) + kUnitFreeBlocks);
        // The limit keeps the product within 32 bits: 50000 blocks of 16384 bytes are 819,200,000,
        // whereas 262,144 blocks would wrap to 0.
        return (blocks >= kBlockLimit ? kBlockLimit : blocks) * kBlockBytes;
    });
}

GUEST_FUNCTION(IsValidUnitIndex, 0x07EB23) {
    // The comparison is unsigned, so a negative index such as -1 is refused as well.
    framed([this] { return unit_index(*this, arg32(0), gva::IsValidUnitIndex) < kUnitCount ? 1u : 0u; });
}

GUEST_FUNCTION(GetUnitNameText, 0x07EB43) {
    framed([this] {
        const uint32_t unit = unit_index(*this, arg32(0), gva::GetUnitNameText);
        // The answer points into the unit's record and is no copy, so the text changes when
        // RefreshUnitInfo next runs.
        return call_cdecl(*this, gva::IsUnitMounted, gva::GetUnitNameText, {unit}) != 0 ? unit_record(unit) + kUnitName
                                                                                        : kUnmountedName;
    });
}

GUEST_FUNCTION(IsStorageUnitMounted, 0x07EB7F) {
    framed([this] {
        const uint32_t unit = unit_index(*this, arg32(0), gva::IsStorageUnitMounted);
        return call_cdecl(*this, gva::IsUnitMounted, gva::IsStorageUnitMounted, {unit}) != 0 ? 1u : 0u;
    });
}

GUEST_FUNCTION(GetUnitClusterSize, 0x07F9FC) {
    framed([this] {
        return call_stdcall(*this, gva::SysGetAllocationUnitSize, gva::GetUnitClusterSize,
                            {unit_record(arg32(0)) + kUnitRoot});
    });
}

GUEST_FUNCTION(TestUnitFlags4, 0x07FA15) {
    // Answers the masked bit itself, 4 or 0, so callers should test for non-zero and not for 1.
    // TestUnitFlags8 likewise gives 8 or 0.
    framed([] { return load32(unit_record(arg32(0)) + kUnitFlags) & 4; });
}

GUEST_FUNCTION(TestUnitFlags8, 0x07FA2C) {
    framed([] { return load32(unit_record(arg32(0)) + kUnitFlags) & 8; });
}

// Gives two results: the free block count through the second argument, and the address of the
// matching text in the record as the return value. GetStorageUnitTotal does the same for the
// total.
GUEST_FUNCTION(GetStorageUnitInfo, 0x07FA43) {
    framed([] {
        const GuestVa rec = unit_record(arg32(0));
        store32(arg32(1), load32(rec + kUnitFreeBlocks));
        return rec + kUnitFreeText;
    });
}

GUEST_FUNCTION(GetStorageUnitTotal, 0x07FA6A) {
    framed([] {
        const GuestVa rec = unit_record(arg32(0));
        store32(arg32(1), load32(rec + kUnitTotalBlocks));
        return rec + kUnitTotalText;
    });
}

GUEST_FUNCTION(GetStorageUnitFlag, 0x07FA91) {
    // Only the low byte is the answer; the upper 24 bits keep what eax held. With eax 0x12345678
    // and a drive byte of 0x55 the result is 0x12345655.
    framed([] { return (cpu.eax & 0xFFFFFF00u) | load8(unit_record(arg32(0)) + kUnitDrive); });
}

// A memory unit's wide name as bytes: characters outside the allowed set show as "<"; at most
// 32 bytes, the terminator included when the name has one within them.
GUEST_FUNCTION(UnitNameToText, 0x07FAA5) {
    frame_enter();
    uint32_t i = 0;
    while (i < kWideNameChars) {
        const uint16_t c = load16(arg32(1) + 2 * i);
        if (c == 0) {
            store8(arg32(0) + i, 0);
            ++i;
            break;
        }
        const bool allowed = call_cdecl(*this, gva::IsUnitNameChar, gva::UnitNameToText, {c}) == 1;
        store8(arg32(0) + i, allowed ? static_cast<uint8_t>(c) : '<');
        ++i;
    }
    // The count includes the terminator when one was written: "AB" gives 3, while a name of 32
    // characters gives 32 and has no terminator.
    cpu.eax = i;
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsUnitNameChar, 0x07FB1F) {
    framed([] {
        const uint32_t c = arg32(0) & 0xFFFF;
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return 1u;
        for (uint32_t k = 0; k < 13; ++k)
            if (static_cast<uint32_t>(load_s8(kExtraNameChars + k)) == c) return 1u;
        return 0u;
    });
}
