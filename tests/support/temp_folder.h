#pragma once
// A fresh folder under /tmp for one test, removed with everything in it when the test ends. If
// the test moved the process into it, the working folder it started in is put back first, so the
// folder can go and later tests start where they expect.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class TempFolder {
public:
    // The folder is "/tmp/<prefix>XXXXXX"; path() is empty if it could not be made.
    explicit TempFolder(const std::string& prefix) {
        std::string name = "/tmp/" + prefix + "XXXXXX";
        if (mkdtemp(name.data()) != nullptr) path_ = std::move(name);
        std::error_code ec;
        cwd_ = std::filesystem::current_path(ec);
    }
    ~TempFolder() { remove(); }
    TempFolder(TempFolder&& other) noexcept
        : path_(std::exchange(other.path_, {})), cwd_(std::move(other.cwd_)) {}
    TempFolder& operator=(TempFolder&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
            cwd_ = std::move(other.cwd_);
        }
        return *this;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Hands the folder over to a caller that removes it itself.
    std::string release() { return std::exchange(path_, {}); }

private:
    void remove() noexcept {
        if (path_.empty()) return;
        std::error_code ec;
        if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }

    std::string path_;
    std::filesystem::path cwd_;
};
