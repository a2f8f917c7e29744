#include "tests/title/files/files_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/guest_window.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"
#include "title/syslib/syslib_names.h"

namespace {
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
}  // namespace

TestHeap::TestHeap() {
    auto log = [this](GuestVa va, unsigned n) {
        Call c{va, {}};
        for (unsigned i = 0; i < n; ++i) c.arg[i] = sarg(i);
        calls.push_back(c);
    };
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleAlloc, [this, log] {
        log(gva::TitleAlloc, 6);
        cpu.eax = allocate(sarg(1));
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleRealloc, [this, log] {
        log(gva::TitleRealloc, 7);
        GuestVa old = sarg(0);
        uint32_t size = sarg(2);
        GuestVa b = allocate(size);
        if (b != 0 && old != 0) {
            uint32_t keep = std::min(size, live[old]);
            for (uint32_t i = 0; i < keep; ++i) store8(b + i, load8(old + i));
            live.erase(old);
        }
        cpu.eax = b;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFree, [this, log] {
        log(gva::TitleFree, 1);
        live.erase(sarg(0));
        ret();
    }));
}

GuestVa TestHeap::allocate(uint32_t size) {
    if (refuse) return 0;
    GuestVa b = next;
    next += (size + 31) & ~15u;  // at least 16 bytes of 0xCD after every block
    std::memset(test_guest_window() + b, 0xCD, next - b);
    live[b] = size;
    return b;
}

void FilesTest::SetUp() {
    test_guest_window();
    guest_cpu_reset();
    test_guest_clear(kFilesStackTop - 0x10000, 0x10000);
    test_guest_clear(kScratch, 0x10000);
    test_guest_clear(kOnceFlag, 4);
    test_guest_clear(loader::kDefaultGroup, 0x30);
    cpu.esp = kFilesStackTop;
    for (GuestVa va : {gva::SetOnceFlag, gva::EmptyStub}) {
        mark_fakes.push_back(std::make_unique<ScopedFake>(va, [this, va] {
            marks.push_back(va);
            ret();
        }));
    }
    heap = std::make_unique<TestHeap>();
}

void FilesTest::TearDown() {
    heap.reset();
    mark_fakes.clear();
    fakes.clear();
}

std::string LoaderFilesTest::host_path(const std::string& guest_path) const {
    std::string p = root + "/";
    for (char c : guest_path) p += c == '\\' ? '/' : c == ':' ? '/' : c;
    return p;
}

void LoaderFilesTest::make_file(const std::string& guest_path, uint32_t bytes) {
    std::filesystem::path p = host_path(guest_path);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

void LoaderFilesTest::SetUp() {
    FilesTest::SetUp();
    char tmpl[] = "/tmp/loader_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysCreateFile, [this] {
        Create c{text_at(sarg(0)), sarg(1), sarg(2), sarg(4), sarg(5)};
        creates.push_back(c);
        int fd = c.disposition == 2 ? ::open(host_path(c.path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                    : ::open(host_path(c.path).c_str(), O_RDONLY);
        cpu.eax = 0xFFFFFFFFu;
        if (fd >= 0) {
            cpu.eax = 0x100 + static_cast<uint32_t>(creates.size());
            handles[cpu.eax] = fd;
        }
        ret(28);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysFindFirstFile, [this] {
        searches.push_back(text_at(sarg(0)));
        cpu.eax = 0xFFFFFFFFu;
        if (std::filesystem::exists(host_path(searches.back()))) {
            cpu.eax = 0x800 + static_cast<uint32_t>(searches.size());
            handles[cpu.eax] = -1;
        }
        ret(8);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetFileSize, [this] {
        struct stat st {};
        cpu.eax = handles.count(sarg(0)) && fstat(handles[sarg(0)], &st) == 0 ? static_cast<uint32_t>(st.st_size)
                                                                                : 0xFFFFFFFFu;
        ret(8);
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SysCloseHandle, [this] {
        ++closes;
        auto it = handles.find(sarg(0));
        cpu.eax = it != handles.end();
        if (it != handles.end()) {
            if (it->second >= 0) ::close(it->second);
            handles.erase(it);
        }
        ret(4);
    }));
    call_guest(gva::SizeLoaderPools, {0x1});
}

void LoaderFilesTest::TearDown() {
    for (auto& [h, fd] : handles)
        if (fd >= 0) ::close(fd);
    std::filesystem::remove_all(root);
    FilesTest::TearDown();
}
