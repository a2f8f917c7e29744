// Under AddressSanitizer, the leak check runs at exit, after EGL has unloaded Mesa's driver: the
// driver's own one-time allocations then show up as leaks from an unknown module, which no
// suppression can name. Keeping the driver loaded lets tests/lsan.supp name it. ThreadSanitizer
// ends the process when a library that tests/tsan.supp leaves out is unloaded.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <dlfcn.h>

#include <initializer_list>

namespace {
struct KeepDriversLoaded {
    KeepDriversLoaded() {
        for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libEGL_mesa.so.0"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
} keep_drivers_loaded;
}  // namespace
#endif
