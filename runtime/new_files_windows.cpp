// New files on Windows, written and then placed at their path.
// A new file has a hidden name beside its path until it is complete and on the disk, then is
// moved into place. Bytes copied into a new file pass through the process.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/paths.h"
#include "platform/stop_flag.h"
#include "platform/wide_text.h"
#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/file_system_windows.h"

namespace tarnwick::runtime {
namespace {

using platform::WideFromUtf8;

// Positions a handle's file pointer; the error when it cannot.
OSErr MovePointer(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN)
               ? noErr
               : ErrorFromLastError(GetLastError());
}

// A new file with a hidden name beside its path, removed unless it is placed. (A process ended
// from outside before that leaves it.)
class WindowsNewFile : public NewFile {
  public:
    WindowsNewFile(HANDLE file, std::string hiddenPath, std::string path)
        : file_(file), hiddenPath_(std::move(hiddenPath)), path_(std::move(path)) {}
    ~WindowsNewFile() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
        if (!placed_) {
            DeleteFileW(WideFromUtf8(hiddenPath_).c_str());
        }
    }

    OSErr Write(const char* bytes, std::size_t size) override {
        while (size > 0) {
            const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!WriteFile(file_, bytes, chunk, &written, nullptr)) {
                return ErrorFromLastError(GetLastError());
            }
            if (written == 0) {
                return dskFulErr;
            }
            bytes += written;
            size -= written;
        }
        return noErr;
    }

    OSErr AppendFrom(SourceFile& source, std::uint64_t offset, std::uint64_t size) override {
        platform::RaiseStopFlagOnConsoleStops();
        return AppendInPieces(source, offset, size, *this, copyBuffer_);
    }

    // A positioned write moves the file pointer, which is put back at the end after it.
    OSErr WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) override {
        LARGE_INTEGER end{};
        if (!SetFilePointerEx(file_, LARGE_INTEGER{}, &end, FILE_CURRENT)) {
            return ErrorFromLastError(GetLastError());
        }
        OSErr error = MovePointer(file_, offset);
        if (error == noErr) {
            error = Write(bytes, size);
        }
        const OSErr back = MovePointer(file_, static_cast<std::uint64_t>(end.QuadPart));
        return error != noErr ? error : back;
    }

    OSErr TruncateTo(std::uint64_t size) override {
        if (const OSErr error = MovePointer(file_, size); error != noErr) {
            return error;
        }
        return SetEndOfFile(file_) ? noErr : ErrorFromLastError(GetLastError());
    }

    OSErr Place(const ReplaceCheck& mayReplace) override {
        const bool flushed = FlushFileBuffers(file_) != 0;
        const DWORD flushError = GetLastError();
        const bool closed = CloseHandle(file_) != 0;
        const DWORD closeError = GetLastError();
        file_ = INVALID_HANDLE_VALUE;
        if (!flushed) {
            return ErrorFromLastError(flushError);
        }
        if (!closed) {
            return ErrorFromLastError(closeError);
        }
        const OSErr error = PlaceAt(hiddenPath_, path_, mayReplace, &ErrorFromLastError);
        placed_ = error == noErr;
        return error;
    }

  private:
    HANDLE file_;
    std::unique_ptr<char[]> copyBuffer_;
    std::string hiddenPath_;
    std::string path_;
    bool placed_ = false;
};

}  // namespace

std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    // The folder with its separator: a drive's root ("C:\\") is then the root, not the drive's
    // working folder.
    const std::string part = platform::FolderPartOf(path);
    const std::string folder = part.empty() ? "." : part;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(WideFromUtf8(folder).c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

std::unique_ptr<NewFile> CreateFileBeside(const std::string& path, OSErr& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hiddenPath = HiddenNameBeside(path);
        // CREATE_NEW fails on any existing name, a link included, so no link is followed.
        const HANDLE file = CreateFileW(WideFromUtf8(hiddenPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            error = noErr;
            return std::make_unique<WindowsNewFile>(file, hiddenPath, path);
        }
        error = ErrorFromLastError(GetLastError());
        if (error != dupFNErr) {
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace tarnwick::runtime
