#pragma once
// Runs a console tool as the installer does: its standard output read line by line, its exit
// code checked.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

struct ToolRun {
    int exit_code = -1;  // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if any
    std::vector<std::string> lines;
    std::string errors;  // what it wrote to standard error

    std::string last() const { return lines.empty() ? std::string() : lines.back(); }
    std::string text() const;  // all lines, for failure messages
};

class ToolProcess {
public:
    // env entries "NAME=value" are added to the test's own environment, in place of a variable
    // of the same name; cwd (when not empty) is the tool's working folder. With stdout_room, the
    // tool's standard output holds that many bytes until the test reads: a write that does not
    // fit then waits, which holds the tool still at a known line.
    ToolProcess(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}, const std::string& cwd = {}, size_t stdout_room = 0);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of standard output; false at its end or after timeout_ms.
    bool next_line(std::string* line, int timeout_ms = 30000);
    // SIGKILL returns once the tool is gone.
    void kill(int signo);
    // Reads the rest, waits for the end (killing the tool after timeout_ms) and returns all.
    ToolRun finish(int timeout_ms = 60000);

private:
    bool pump(int timeout_ms);

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    size_t filler_ = 0;  // bytes at the start of standard output that the test put there
    std::string pending_;
    ToolRun run_;
    size_t handed_ = 0;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}, const std::string& cwd = {}, int timeout_ms = 60000);

// A fresh temporary folder, removed with everything in it at the end of the scope.
class TempDir : public TempFolder {
public:
    TempDir();
    std::string operator/(const std::string& name) const { return path() + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// Opens a pipe's reading end once the deadline has passed and holds it, so that code blocked
// opening the pipe to write comes back (what it writes stays in the pipe, up to the pipe's size)
// and the test fails instead of hanging the suite; rescued() says whether it had to.
class FifoRescue {
public:
    explicit FifoRescue(std::string path, int deadline_ms = 10000);
    ~FifoRescue();
    FifoRescue(const FifoRescue&) = delete;
    FifoRescue& operator=(const FifoRescue&) = delete;
    bool rescued() const { return rescued_; }

private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool ending_ = false;
    std::atomic<bool> rescued_{false};
    int fd_ = -1;
    std::thread thread_;
};
