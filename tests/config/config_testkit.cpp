// Hooks of the settings application's test build (config_testkit: the program's own main and
// window with these hooks), armed by its environment, so that a test can run the program as a
// user does and meet the limits a user's machine sets:
//
//   CONFIG_TESTKIT_FILE_SIZE=<bytes>  the file-size limit (ulimit -f), set before main
//   CONFIG_TESTKIT=<step>             what happens once the window shows:
//     save           Save is clicked
//     out_of_memory  an allocation runs into the address-space limit (ulimit -v) inside the
//                    event loop, as any of the program's own would
//     no_thread      a thread is started past the limit on processes and threads (ulimit -u),
//                    as an ordinary user (root passes that limit)
//
// Every message box that opens is written to standard output as one line, "box: <text>" (its
// line breaks, single or double, as " | "), and closed (No where it asks). After the step the window is closed as
// the user closes it.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings_window.h"

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Before main: the limit holds for all the program does.
const bool g_file_size_set = [] {
    const std::string bytes = env("CONFIG_TESTKIT_FILE_SIZE");
    if (bytes.empty()) return false;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = std::strtoull(bytes.c_str(), nullptr, 10);
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}();

void close_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = dynamic_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        QString text = box->text();
        text.replace("\n\n", "\n").replace('\n', " | ");
        std::printf("box: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        if (QAbstractButton* no = box->button(QMessageBox::No))
            no->click();
        else
            box->done(QMessageBox::Ok);
    }
}

// Lowers the soft limit of resource to value, runs f and puts the limit back before what f throws goes on: the limit runs out at the moment the program
// asks, as on a busy machine, and the box that then tells so can be drawn (Qt draws with threads
// of its own, and waits for them for ever where none can start).
template <typename F>
void with_limit(int resource, rlim_t value, F f) {
    rlimit kept{};
    getrlimit(resource, &kept);
    rlimit lowered = kept;
    lowered.rlim_cur = value;
    setrlimit(resource, &lowered);
    try {
        f();
    } catch (...) {
        setrlimit(resource, &kept);
        throw;
    }
    setrlimit(resource, &kept);
}

void run_out_of_memory() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators end the program where an allocation fails instead of throwing:
    // the program meets here what the C++ library's allocator throws.
    throw std::bad_alloc();
#else
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    with_limit(RLIMIT_AS, now + (rlim_t{64} << 20), [] {
        std::vector<char> more(size_t{1} << 30);
        std::printf("allocated %zu bytes past the limit\n", more.size());
    });
#endif
}

void start_no_thread() {
    // Root passes the limit: the rest of the run is an ordinary user's.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::abort();
    with_limit(RLIMIT_NPROC, 0, [] {
        std::thread([] {}).join();
        std::printf("a thread started past the limit\n");
    });
}

// The step, once the window is there and no box is open.
bool step(const std::string& what) {
    if (QApplication::activeModalWidget()) return false;
    SettingsWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<SettingsWindow*>(w); s && s->isVisible()) window = s;
    if (!window) return false;
    if (what == "save") {
        for (QPushButton* b : window->findChildren<QPushButton*>())
            if (b->text() == "Save") b->click();
    } else if (what == "out_of_memory") {
        run_out_of_memory();
    } else if (what == "no_thread") {
        start_no_thread();
    }
    window->close();
    return true;
}

void arm() {
    const std::string what = env("CONFIG_TESTKIT");
    if (what.empty()) return;
    // Two timers: a box opened by the step runs an event loop of its own, in which the step's
    // timer, still in its call, does not fire again.
    auto* boxes = new QTimer(qApp);
    QObject::connect(boxes, &QTimer::timeout, close_boxes);
    boxes->start(10);
    auto* steps = new QTimer(qApp);
    QObject::connect(steps, &QTimer::timeout, [steps, what] {
        if (step(what)) steps->stop();
    });
    steps->start(10);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(arm)
