// Device creation: a surfaceless EGL display (or the display of one EGL device, the layer's
// "adapter"), an OpenGL 4.5 core context with robust buffer access made current on the calling
// thread.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "host/platform/gfx_gl.h"

namespace gfx {
namespace {

// Lists graphics adapters and starts a device on one of them. Counting, describing and opening a
// display go through the same EGL device query, so an index means the same thing in all three
// while the order of that query holds. A replacement list held in g_source takes over counting and
// describing, and create_device then ignores the index. Start-up has a fixed order: display,
// initialisation, API choice, context, make current, and only then GL calls.
const AdapterSource* g_source = nullptr;

// Extension entry points are looked up by name at run time, so callers test the result for null
// before using it.
template <typename Fn>
Fn egl_proc(const char* name) {
    return reinterpret_cast<Fn>(eglGetProcAddress(name));
}

// Writes at most `max` handles and returns how many were written. A missing extension and a failed
// query both give 0, which callers see as having no devices.
uint32_t egl_devices(EGLDeviceEXT* out, uint32_t max) {
    auto query = egl_proc<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    EGLint n = 0;
    if (!query || !query(static_cast<EGLint>(max), out, &n) || n < 0) return 0;
    return static_cast<uint32_t>(n);
}

uint32_t egl_count() {
    EGLDeviceEXT devices[16];
    return egl_devices(devices, 16);
}

bool egl_describe(uint32_t index, AdapterDesc* out) {
    EGLDeviceEXT devices[16];
    if (index >= egl_devices(devices, 16)) return false;
    *out = AdapterDesc{};
    auto query = egl_proc<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    const char* text = nullptr;
    if (query) {
        const char* ext = query(devices[index], EGL_EXTENSIONS);
        // Each string is asked for only when the device lists its extension, since an unsupported
        // name is an EGL error. The order runs from the most telling text to the least, and later
        // lines run only while `text` is still null.
        if (ext && std::strstr(ext, "EGL_EXT_device_query_name")) text = query(devices[index], EGL_RENDERER_EXT);
        if (!text && ext && std::strstr(ext, "EGL_EXT_device_drm")) text = query(devices[index], EGL_DRM_DEVICE_FILE_EXT);
        if (!text && ext && std::strstr(ext, "EGL_MESA_device_software")) text = "software rasterizer";
    }
    std::snprintf(out->description, sizeof out->description, "%s", text ? text : "EGL device");
    return true;
}

EGLDisplay open_display(int adapter) {
    auto get_display = egl_proc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    // Without the platform entry point only the default display can be opened, so a request for a
    // particular device fails here rather than landing on another one.
    if (!get_display) return adapter < 0 ? eglGetDisplay(EGL_DEFAULT_DISPLAY) : EGL_NO_DISPLAY;
    if (adapter < 0) return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLDeviceEXT devices[16];
    if (static_cast<uint32_t>(adapter) >= egl_devices(devices, 16)) return EGL_NO_DISPLAY;
    return get_display(EGL_PLATFORM_DEVICE_EXT, devices[adapter], nullptr);
}

}  // namespace

// Out-of-range buffer reads give zero, as Direct3D 11 guarantees.
const int32_t kGlContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_CONTEXT_OPENGL_ROBUST_ACCESS, EGL_TRUE, EGL_NONE};

// Keeps the pointer, not a copy, so the source must outlive its use here. Null brings back the EGL
// list.
void set_adapter_source(const AdapterSource* source) { g_source = source; }
uint32_t adapter_count() { return g_source ? g_source->count() : egl_count(); }
bool adapter_describe(uint32_t index, AdapterDesc* out) {
    return g_source ? g_source->describe(index, out) : egl_describe(index, out);
}

void egl_destroy(const EglHandles& egl) {
    if (!egl.display) return;
    // The context is released first because EGL puts off destroying a context for as long as it is
    // current.
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (egl.context) eglDestroyContext(egl.display, egl.context);
}

HRESULT create_device(int adapter, Device** device, Context** context, uint32_t* feature_level) {
    *device = nullptr;
    *context = nullptr;
    // A replaced adapter list has no displays behind it: its picks open the default one.
    if (g_source) adapter = -1;
    EGLDisplay dpy = open_display(adapter);
    if (dpy == EGL_NO_DISPLAY) return DXGI_ERROR_NOT_FOUND;
    // EGL's default API is OpenGL ES. Without the bind, eglCreateContext would not make a desktop
    // OpenGL context.
    if (!eglInitialize(dpy, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API)) return DXGI_ERROR_UNSUPPORTED;
    // No config is needed, as the context is only ever made current here without a surface.
    EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, kGlContextAttributes);
    if (ctx == EGL_NO_CONTEXT) return DXGI_ERROR_UNSUPPORTED;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        eglDestroyContext(dpy, ctx);
        return DXGI_ERROR_UNSUPPORTED;
    }
    // glGetString needs a current context, so this can't move above eglMakeCurrent.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (feature_level) *feature_level = kFeatureLevel11_0;
    return make_gl_device(EglHandles{dpy, ctx}, renderer ? renderer : "OpenGL", device, context);
}

}  // namespace gfx
