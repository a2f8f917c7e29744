// The GPU vertex-program path's background compiler: one thread with a context of its own in
// the device's share group. A shader is handed over only once the worker's fence has
// signalled, so the device's context never sees a program the driver has not finished.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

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
    std::thread thread;
};
// Never destroyed: at exit the thread may still wait for work, and destroying a thread that
// was not joined would end the process.
Compiler& g_compiler = *new Compiler;

void run(gfx::Device* dev, gfx::Worker* worker) {
    const bool current = worker->MakeCurrent();
    if (!current) gvs_log("GPU VS worker context: compiles fail\n");
    Compiler& c = g_compiler;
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

bool gvs_worker_queue(gfx::Device* dev, GvsProgram* p, char* text) {
    Compiler& c = g_compiler;
    if (!c.started) {
        gfx::Worker* worker = nullptr;
        if (!dev || gfx::failed(dev->CreateWorker(&worker))) return false;
        c.stop = false;
        c.thread = std::thread(run, dev, worker);
        c.started = true;
    }
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.jobs.push_back(Job{p, text});
    }
    c.wake.notify_one();
    return true;
}

void gvs_worker_stop() {
    Compiler& c = g_compiler;
    if (!c.started) return;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        c.stop = true;
        for (const Job& j : c.jobs) std::free(j.text);
        c.jobs.clear();
    }
    c.wake.notify_one();
    c.thread.join();
    c.started = false;
}
