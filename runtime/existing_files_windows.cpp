// Existing files on Windows: what a path names, and the files opened to read from it.
// "." and ".." are removed from a path as text, as Windows itself does.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_errors.h"
#include "platform/file_reads.h"
#include "platform/wide_text.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {
namespace {

using platform::WideFromUtf8;

class WindowsSourceFile : public SourceFile {
  public:
    explicit WindowsSourceFile(HANDLE file) : file_(file) {}
    ~WindowsSourceFile() override { CloseHandle(file_); }

    // A read that fails, or finds the file ending early, is readErr whatever the reason.
    OSErr ReadAt(std::uint64_t offset, char* bytes, std::size_t size) override {
        return platform::ReadAllAt(file_, offset, bytes, size) ? noErr : readErr;
    }

  private:
    HANDLE file_;
};

}  // namespace

std::optional<std::string> FullPath(const std::string& path, OSErr& error) {
    namespace fs = std::filesystem;
    error = couldNotResolveDataRef;
    if (path.empty()) {
        return std::nullopt;
    }
    std::error_code code;
    const fs::path absolute = fs::absolute(fs::path(std::u8string(path.begin(), path.end())), code);
    if (code) {
        return std::nullopt;
    }
    error = noErr;
    const std::u8string normal = absolute.lexically_normal().u8string();
    return std::string(normal.begin(), normal.end());
}

std::unique_ptr<SourceFile> OpenForReading(const std::string& path, OSErr& error) {
    const HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = platform::ResultCodeOf(GetLastError());
        return nullptr;
    }
    error = noErr;
    return std::make_unique<WindowsSourceFile>(file);
}

}  // namespace tarnwick::runtime
