// Worker contexts: an EGL context in the device's share group, for compiling shaders on
// another thread while the device's own context keeps drawing.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "host/platform/gfx_gl.h"

namespace gfx {
namespace {

// Owns the context but not the display. MakeCurrent has to run on the thread that will compile,
// because a context is current per thread.
class EglWorker final : public Worker {
public:
    EglWorker(EGLDisplay dpy, EGLContext ctx) : dpy_(dpy), ctx_(ctx) {}
    ~EglWorker() override {
        // Frees only the calling thread from the context; while it is current on another thread,
        // EGL puts off the actual destruction.
        if (eglGetCurrentContext() == ctx_) eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy_, ctx_);
    }
    bool MakeCurrent() override { return eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx_) == EGL_TRUE; }
    // Blocks until the GPU has completed everything this context issued, so that another context
    // can then use the results. The context must be current here.
    void Finish() override {
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (!fence) {
            glFinish();
            return;
        }
        GLenum r;
        do {
            // Waits in rounds of one second. The flush bit sends the fence to the GPU, without
            // which the wait might never end; a failed wait leaves the loop as well.
            r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
        } while (r == GL_TIMEOUT_EXPIRED);
        glDeleteSync(fence);
    }

private:
    EGLDisplay dpy_;
    EGLContext ctx_;
};

}  // namespace

HRESULT create_worker(const EglHandles& egl, Worker** out) {
    *out = nullptr;
    if (!egl.display || !egl.context) return E_FAIL;
    // Passing the device's context as the share context makes shaders and programs visible to
    // both.
    EGLContext ctx = eglCreateContext(egl.display, EGL_NO_CONFIG_KHR, egl.context, kGlContextAttributes);
    if (ctx == EGL_NO_CONTEXT) return DXGI_ERROR_UNSUPPORTED;
    *out = new EglWorker(egl.display, ctx);
    return S_OK;
}

}  // namespace gfx
