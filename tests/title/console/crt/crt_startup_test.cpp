// The title's entry point on a synthetic image, booted as the program boots: the TLS index,
// the main thread made by the kernel, the TLS copy, the process heap, the fiber routines, the
// initialisers in table order and TitleMain, then the host's normal end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/boot.h"
#include "host/core/fibers.h"
#include "host/core/memory_layout.h"
#include "host/core/translated.h"
#include "title/description/title_description.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_layout.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xbe_builder.h"
#include "title/console/system/system_names.h"

// Guest addresses the test needs as gva names. The first three routines are replaced with fakes
// before the boot; the fiber routine is called as it stands.
GUEST_EXTERN(TitleMain, 0x0738A0)
GUEST_EXTERN(InitOverlayBlockStatic, 0x1E7E40)
GUEST_EXTERN(InitCameraViewDefs, 0x1E7E50)
GUEST_EXTERN(hook_convert_thread_to_fiber, 0x1D017F)

namespace fs = std::filesystem;

namespace {

// Global because the function run in the child takes no arguments; the test sets it before
// starting the child.
std::string g_dir;
char g_arg0[] = "talvero_zuzaze";

void fake_init(const char* name) {
    std::printf("[TEST] initialiser %s\n", name);
    ret();
}

// Takes the place of the title's main routine and reports the state the boot left for it. It
// prints its findings instead of asserting, since it runs in the child and the parent only reads
// the output.
void fake_title_main() {
    const uint32_t size = guest_memory_state().tls_size;
    const int32_t index = static_cast<int32_t>(load32(kTitleTlsIndexVa));
    // The index is negative and counts words: -17 gives -68, so the block starts 68 bytes below
    // the address held at fs_base + 4. The unsigned multiplication wraps, and the addition wraps
    // back to the right address.
    const GuestVa block = load32(cpu.fs_base + 4) + 4 * static_cast<uint32_t>(index);
    bool template_copied = true;
    // Starts at 4 because the first word holds the per-thread area's address, tested below for
    // being nonzero. Template byte i is 0xA0 + i, so offset 4 must read 0xA4.
    for (uint32_t i = 4; i < test_title::kTlsEnd - test_title::kTlsStart; ++i)
        template_copied &= load8(block + i) == 0xA0 + i;
    // Past the template's end, the rest of the block up to tls_size must be zero.
    for (uint32_t i = test_title::kTlsEnd - test_title::kTlsStart; i < size; ++i) template_copied &= load8(block + i) == 0;
    std::printf("[TEST] TitleMain: index %d for %u bytes, template %s, per-thread area %s, heap %08X\n", index, size,
                template_copied ? "copied" : "wrong", load32(block) ? "set" : "missing", load32(kProcessHeapWordVa));
    // The fiber routines sit under the hooks: the thread becomes a fiber recorded in its TLS.
    push32(0);
    call(gva::hook_convert_thread_to_fiber, 0x073900);
    std::printf("[TEST] fiber %s\n", cpu.eax && cpu.eax == guest_current_fiber() ? "current" : "wrong");
    cpu.eax = 0;
    ret();
}

void boot_synthetic_title() {
    setenv("ZUZAZE_LOG", "0", 1);
    setenv("LOCALAPPDATA", g_dir.c_str(), 1);
    unsetenv("ZUZAZE_AC97_READY");
    // A code of its own, so a failed chdir shows as an exit other than the expected 0.
    if (chdir(g_dir.c_str()) != 0) std::_Exit(90);
    // The replacements must be in the table before boot_main, which runs the title to its end
    // before it returns.
    dispatch_replace(gva::TitleMain, fake_title_main);
    dispatch_replace(gva::InitOverlayBlockStatic, [] { fake_init("overlay"); });
    dispatch_replace(gva::InitCameraViewDefs, [] { fake_init("camera"); });
    char* argv[] = {g_arg0, nullptr};
    std::_Exit(boot_main(1, argv));
}

}  // namespace

TEST(CrtStartup, RunsTheMainThreadThroughTheKernelAndEndsCleanly) {
    const TempFolder folder("crt_startup_");
    g_dir = folder.path();
    fs::create_directories(g_dir + "/game_files");
    // The synthetic title with its TLS index word where the real title has it.
    std::vector<uint8_t> image = test_title_image();
    const uint32_t index_field = XbeBuilder::kTlsOffset + 8;
    // Writes the address low byte first, as the guest reads a 32-bit word.
    for (int i = 0; i < 4; ++i) image[index_field + i] = static_cast<uint8_t>(kTitleTlsIndexVa >> (8 * i));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the child opens it.
    std::ofstream(g_dir + "/game_files/default.xbe", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    const ChildResult r = run_in_child(boot_synthetic_title);
    const std::string& out = r.output;
    EXPECT_TRUE(r.exited(0)) << out;
    char main_line[160];
    std::snprintf(main_line, sizeof main_line,
                  "[TEST] TitleMain: index -17 for 68 bytes, template copied, per-thread area set, heap %08X",
                  kProcessHeapHandle);
    // Each line is searched from the start of the output, and its first occurrence must not lie
    // before that of the line above it in this list.
    const std::string order[] = {"Entry point: 0x001D5723", "PsCreateSystemThreadEx #1", "[TEST] initialiser overlay",
                                 "[TEST] initialiser camera", main_line, "[TEST] fiber current",
                                 "PsCreateSystemThreadEx: main thread returned", "Game returned. Cleaning up..."};
    size_t last = 0;
    for (const std::string& line : order) {
        const size_t at = out.find(line);
        // Must stop the test here: npos stored in last would make every later order check fail
        // too.
        ASSERT_NE(at, std::string::npos) << "missing: " << line << "\n" << out;
        EXPECT_GE(at, last) << "out of order: " << line << "\n" << out;
        last = at;
    }
    // Searches again from one past the first match, so an initialiser run twice is caught.
    EXPECT_EQ(out.find("[TEST] initialiser overlay", out.find("[TEST] initialiser overlay") + 1), std::string::npos);
}
