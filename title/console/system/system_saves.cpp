// The system library's save-game routines over the kernel's file exports. A save is a folder
// of the storage root ("U:\" for the hard disk) named by 12 hexadecimal digits derived from
// the save's wide name; the name itself is kept in a small file of ours in the folder, so the
// search can give it back. Also here: free space and allocation unit of a root, and the
// memory-unit name query (no memory unit ever mounts on this host).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "title/common/guest_bounds.h"
#include "title/console/system/system_names.h"
#include "title/console/system/system_state.h"

namespace guest::system {
namespace {
constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kFileListDirectory = 1;
constexpr uint32_t kOptionDirectory = 0x1, kOptionNonDirectory = 0x40;
constexpr uint32_t kFileOpen = 1, kFileOpenIf = 3, kFileOverwriteIf = 5;
constexpr uint32_t kAttributeDirectory = 0x10;

constexpr uint32_t kErrorSuccess = 0, kErrorNoMoreFiles = 18, kErrorInvalidParameter = 87,
                   kErrorInsufficientBuffer = 122, kErrorCannotMake = 82, kErrorDeviceNotConnected = 1167;
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;

// The search record: the find data, the folder path at +0x140 (260 bytes), the wide name at
// +0x244 (128 characters).
constexpr uint32_t kRecordSize = 844, kRecordFolder = 0x140, kRecordName = 0x244;
constexpr uint32_t kNameChars = 128;
constexpr uint32_t kMaxPath = 260;
constexpr char kMetaFile[] = "SaveMeta.xbx";

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

std::u16string wide_text(GuestVa va) {
    std::u16string s;
    for (uint32_t i = 0; i < kNameChars; ++i) {
        const char16_t c = load16(va + 2 * i);
        if (!c) break;
        s.push_back(c);
    }
    return s;
}

std::string root_text(GuestVa root) {
    std::string s(reinterpret_cast<const char*>(guest_ptr(root)), bounds::string_length(root));
    if (s.size() > kMaxPath) s.resize(kMaxPath);
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

// Opens or creates a folder or file of a host-built path; the handle or 0.
uint32_t open_path(const std::string& path, uint32_t access, uint32_t disposition, uint32_t options, GuestVa from) {
    const uint32_t esp0 = cpu.esp;
    const GuestVa text = system::push_text(path.data(), static_cast<uint32_t>(path.size()));
    const uint32_t h = system::open_path(text, access, disposition, options, nullptr, from);
    cpu.esp = esp0;
    return h;
}

void close_handle(uint32_t handle, GuestVa from) {
    push32(handle);
    kernel_call_export(KernelExport::NtClose, from);
}

// The name kept in a save folder ("" when it has none).
std::u16string read_meta(const std::string& folder, GuestVa from) {
    const uint32_t h = open_path(folder + kMetaFile, kGenericRead, kFileOpen, kOptionNonDirectory, from);
    if (!h) return u"";
    const uint32_t esp0 = cpu.esp;
    const GuestVa buffer = system::push_local(2 * kNameChars + 2);
    const int64_t n = system::transfer(KernelExport::NtReadFile, h, buffer, 2 * kNameChars, true, from);
    const std::u16string name = n > 0 ? wide_text(buffer) : u"";
    cpu.esp = esp0;
    close_handle(h, from);
    return name;
}

bool write_meta(const std::string& folder, const std::u16string& name, GuestVa from) {
    const uint32_t h = open_path(folder + kMetaFile, kGenericWrite, kFileOverwriteIf, kOptionNonDirectory, from);
    if (!h) return false;
    const uint32_t esp0 = cpu.esp;
    const uint32_t bytes = static_cast<uint32_t>(2 * name.size());
    const GuestVa buffer = system::push_local(bytes + 2);
    guest_write(buffer, name.data(), bytes);
    const bool ok = system::transfer(KernelExport::NtWriteFile, h, buffer, bytes, true, from) == bytes;
    cpu.esp = esp0;
    close_handle(h, from);
    return ok;
}

// The folder of a save name: 12 hexadecimal digits of a 64-bit FNV-1a hash of the name's
// characters, plus k to step past a folder that another name took.
std::string folder_name(const std::u16string& name, uint32_t k) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char16_t c : name)
        for (int b = 0; b < 2; ++b) {
            h ^= (c >> (8 * b)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    char text[16];
    std::snprintf(text, sizeof text, "%012llX", static_cast<unsigned long long>(((h >> 16) + k) & 0xFFFFFFFFFFFFull));
    return text;
}

// Open save searches: the root folder's handle and the root text.
struct SaveSearch {
    uint32_t dir = 0;
    std::string root;
};
std::mutex g_search_lock;
SaveSearch g_searches[16];

// The next save of a search into the record; false at the end.
bool search_next(uint32_t dir, const std::string& root, bool restart, GuestVa record, GuestVa from) {
    for (;;) {
        const uint32_t esp0 = cpu.esp;
        const GuestVa info = system::push_local(system::kDirectoryEntryBytes);
        const uint32_t status = system::query_directory(dir, info, 0, restart, from);
        restart = false;
        const bool is_dir = (load32(info + 56) & kAttributeDirectory) != 0;
        const std::string entry(reinterpret_cast<const char*>(guest_ptr(info + 64)), load32(info + 60) & 0x1FF);
        cpu.esp = esp0;
        if (failed(status)) return false;
        if (!is_dir) continue;
        const std::string folder = root + entry + "\\";
        const std::u16string name = read_meta(folder, from);
        if (name.empty() || folder.size() >= kMaxPath) continue;
        std::memset(guest_ptr(record), 0, kRecordSize);
        guest_write(record + kRecordFolder, folder.data(), folder.size());
        guest_write(record + kRecordName, name.data(), 2 * name.size());
        store32(record, kAttributeDirectory);
        return true;
    }
}

// FILE_FS_SIZE_INFORMATION of a root: total units, available units, sectors per unit, bytes
// per sector. False when the root cannot be opened.
bool volume_size(GuestVa root, GuestVa info, GuestVa from) {
    const uint32_t h = open_path(root_text(root), kFileListDirectory, kFileOpen, kOptionDirectory, from);
    if (!h) return false;
    const uint32_t esp0 = cpu.esp;
    const GuestVa iosb = system::push_local(8);
    push32(3);  // FileFsSizeInformation
    push32(24);
    push32(info);
    push32(iosb);
    push32(h);
    kernel_call_export(KernelExport::NtQueryVolumeInformationFile, from);
    const bool ok = !failed(cpu.eax);
    cpu.esp = esp0;
    close_handle(h, from);
    return ok;
}
}  // namespace
}  // namespace guest::system

using namespace guest::system;

// DWORD XCreateSaveGame(root, wide name, disposition, flags, path buffer, buffer size): 0 with
// the save's folder path (ending in a backslash) in the buffer; the same name always gives the
// same folder, made on first use.
GUEST_FUNCTION(SysCreateSaveGame, 0xFE100464) {
    const GuestVa root = stack_arg32(0), name_va = stack_arg32(1), buffer = stack_arg32(4);
    const uint32_t size = stack_arg32(5);
    const std::u16string name = name_va ? wide_text(name_va) : u"";
    cpu.eax = kErrorInvalidParameter;
    if (!name.empty() && root) {
        const std::string base = root_text(root);
        cpu.eax = kErrorCannotMake;
        for (uint32_t k = 0; k < 16; ++k) {
            const std::string folder = base + folder_name(name, k) + "\\";
            const std::u16string kept = read_meta(folder, gva::SysCreateSaveGame);
            if (!kept.empty() && kept != name) continue;  // another save's folder
            if (kept.empty()) {
                const uint32_t h = open_path(folder, kFileListDirectory, kFileOpenIf, kOptionDirectory, gva::SysCreateSaveGame);
                if (!h) break;
                close_handle(h, gva::SysCreateSaveGame);
                if (!write_meta(folder, name, gva::SysCreateSaveGame)) break;
            }
            if (folder.size() + 1 > size) {
                cpu.eax = kErrorInsufficientBuffer;
            } else {
                guest_write(buffer, folder.c_str(), folder.size() + 1);
                cpu.eax = kErrorSuccess;
            }
            break;
        }
    }
    ret(24);
}

// HANDLE XFindFirstSaveGame(root, record): the search handle and the first save, or -1.
GUEST_FUNCTION(SysFindFirstSaveGame, 0xFE100458) {
    const GuestVa root = stack_arg32(0), record = stack_arg32(1);
    const std::string base = root_text(root);
    const uint32_t dir = open_path(base, kFileListDirectory, kFileOpen, kOptionDirectory, gva::SysFindFirstSaveGame);
    uint32_t search = kInvalidHandle;
    if (dir && search_next(dir, base, true, record, gva::SysFindFirstSaveGame)) {
        std::lock_guard<std::mutex> g(g_search_lock);
        for (SaveSearch& s : g_searches)
            if (!s.dir) {
                s = {dir, base};
                search = dir;
                break;
            }
    }
    if (search == kInvalidHandle) {
        if (dir) close_handle(dir, gva::SysFindFirstSaveGame);
        system::set_last_error(kErrorNoMoreFiles);
    }
    cpu.eax = search;
    ret(8);
}

// BOOL XFindNextSaveGame(handle, record): non-zero while another save was found.
GUEST_FUNCTION(SysFindNextSaveGame, 0xFE10045C) {
    const uint32_t handle = stack_arg32(0);
    std::string root;
    {
        std::lock_guard<std::mutex> g(g_search_lock);
        for (const SaveSearch& s : g_searches)
            if (s.dir && s.dir == handle) root = s.root;
    }
    cpu.eax = !root.empty() && search_next(handle, root, false, stack_arg32(1), gva::SysFindNextSaveGame) ? 1 : 0;
    if (!cpu.eax) system::set_last_error(kErrorNoMoreFiles);
    ret(8);
}

// BOOL XFindClose(handle) of a save search.
GUEST_FUNCTION(SysFindSaveGameClose, 0xFE100460) {
    const uint32_t handle = stack_arg32(0);
    bool known = false;
    {
        std::lock_guard<std::mutex> g(g_search_lock);
        for (SaveSearch& s : g_searches)
            if (s.dir && s.dir == handle) {
                s = {};
                known = true;
            }
    }
    if (known) close_handle(handle, gva::SysFindSaveGameClose);
    cpu.eax = known ? 1 : 0;
    ret(4);
}

// BOOL GetDiskFreeSpaceExA(root, free to the caller, total, total free): bytes, as three
// 64-bit words.
GUEST_FUNCTION(SysGetDiskFreeSpace, 0xFE100474) {
    const GuestVa root = stack_arg32(0);
    const uint32_t esp0 = cpu.esp;
    const GuestVa info = system::push_local(24);
    cpu.eax = 0;
    if (volume_size(root, info, gva::SysGetDiskFreeSpace)) {
        const uint64_t unit = uint64_t{load32(info + 16)} * load32(info + 20);
        const uint64_t total = load64(info) * unit, available = load64(info + 8) * unit;
        for (uint32_t i = 0; i < 3; ++i)
            if (const GuestVa out = load32(esp0 + 8 + 4 * i)) store64(out, i == 1 ? total : available);
        cpu.eax = 1;
    }
    cpu.esp = esp0;
    ret(16);
}

// DWORD XGetDiskClusterSize(root): the bytes of one allocation unit, 0 when unknown.
GUEST_FUNCTION(SysGetAllocationUnitSize, 0xFE100478) {
    const GuestVa root = stack_arg32(0);
    const uint32_t esp0 = cpu.esp;
    const GuestVa info = system::push_local(24);
    cpu.eax = volume_size(root, info, gva::SysGetAllocationUnitSize) ? load32(info + 16) * load32(info + 20) : 0;
    cpu.esp = esp0;
    ret(4);
}

// DWORD XMUNameFromDriveLetter(drive letter, wide buffer, characters): memory units never
// mount here, so every letter answers ERROR_DEVICE_NOT_CONNECTED with an empty name.
GUEST_FUNCTION(SysGetMemoryUnitName, 0xFE10047C) {
    const GuestVa buffer = stack_arg32(1);
    if (buffer && stack_arg32(2)) store16(buffer, 0);
    cpu.eax = kErrorDeviceNotConnected;
    ret(12);
}
