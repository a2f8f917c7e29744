// The GPU vertex-program path's background compiler: one thread with a context of its own in
// the device's share group. A shader is handed over only once the worker's fence has
// signalled, so the device's context never sees a program the driver has not finished.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

#include "host/platform/host_thread.h"
#include "host/platform/process_limits.h"
#include "host/render/d3d11_gpu_vs.h"
#include "host/render/d3d11_gpu_vs_table.h"

namespace {
struct Job {
    GvsProgram* program;
    char* text;
};

struct Compiler {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stop = false;
    bool started = false;
    bool refused = false;  // the system refused the thread: compiles stay on the caller's
    HostThreadHandle thread = 0;
    gfx::Device* dev = nullptr;
    gfx::Worker* worker = nullptr;
};
// Never destroyed: at exit the thread may still wait for work.
Compiler& g_compiler = *new Compiler;

void run(void*) {
    Compiler& c = g_compiler;
    gfx::Device* dev = c.dev;
    gfx::Worker* worker = c.worker;
    const bool current = worker->MakeCurrent();
    if (!current) gvs_log("GPU VS worker context: compiles fail\n");
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(c.lock);
            c.wake.wait(hold, [&] { return c.stop || !c.jobs.empty(); });
            if (c.stop) break;
            job = c.jobs.front();
            c.jobs.pop_front();
        }
        gfx::Shader* shader = current ? gvs_compile(dev, job.program->hash, job.text) : nullptr;
        std::free(job.text);
        if (current) worker->Finish();
        gvs_program_publish(job.program, shader);
    }
    delete worker;  // releases the context on this thread
}
}  // namespace

bool gvs_worker_ready(gfx::Device* dev) {
    Compiler& c = g_compiler;
    if (c.started) return true;
    if (c.refused || !dev) return false;
    gfx::Worker* worker = nullptr;
    if (gfx::failed(dev->CreateWorker(&worker))) return false;
    c.stop = false;
    c.dev = dev;
    c.worker = worker;
    int error = 0;
    c.thread = host_thread_start_joinable(size_t{8} << 20, run, nullptr, "gpu-vs-compile", &error);
    if (!c.thread) {
        delete worker;  // its context was never made current anywhere
        c.worker = nullptr;
        c.refused = true;
        gvs_log("GPU VS worker thread could not be started (%s): programs compile on the drawing thread\n",
                platform::thread_error_cause(error).c_str());
        return false;
    }
    c.started = true;
    return true;
}

bool gvs_worker_queue(gfx::Device* dev, GvsProgram* p, char* text) {
    Compiler& c = g_compiler;
    if (!gvs_worker_ready(dev)) return false;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.jobs.push_back(Job{p, text});
    }
    c.wake.notify_one();
    return true;
}

void gvs_worker_stop() {
    Compiler& c = g_compiler;
    c.refused = false;  // a new device tries again
    if (!c.started) return;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.stop = true;
        for (const Job& j : c.jobs) std::free(j.text);
        c.jobs.clear();
    }
    c.wake.notify_one();
    host_thread_join(std::exchange(c.thread, 0));
    c.started = false;
}
