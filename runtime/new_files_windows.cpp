// New files on Windows, written and then placed at their path.
// A new file has a hidden name beside its path until it is complete and on the disk, then is
// moved into place.
// A file made in place (for the documented stand-in) is written under its path from the start.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/paths.h"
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

// What both kinds of new file do through their handle until they are placed.
class HandleNewFile : public NewFile {
  public:
    explicit HandleNewFile(HANDLE file) : file_(file) {}
    ~HandleNewFile() override { CloseFile(); }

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

  protected:
    void CloseFile() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
    }

    // Forces the contents to the disk and closes the file; the first error.
    OSErr FlushAndClose() {
        const bool flushed = FlushFileBuffers(file_) != 0;
        const DWORD flushError = GetLastError();
        const bool closed = CloseHandle(file_) != 0;
        const DWORD closeError = GetLastError();
        file_ = INVALID_HANDLE_VALUE;
        if (!flushed) {
            return ErrorFromLastError(flushError);
        }
        return closed ? noErr : ErrorFromLastError(closeError);
    }

  private:
    HANDLE file_;
};

// A new file with a hidden name beside its path, removed unless it is placed. (A process ended
// from outside before that leaves it.)
class HiddenNewFile : public HandleNewFile {
  public:
    HiddenNewFile(HANDLE file, std::string hiddenPath, std::string path)
        : HandleNewFile(file), hiddenPath_(std::move(hiddenPath)), path_(std::move(path)) {}
    ~HiddenNewFile() override {
        if (!placed_) {
            CloseFile();
            DeleteFileW(WideFromUtf8(hiddenPath_).c_str());
        }
    }

    OSErr Place(const ReplaceCheck& mayReplace) override {
        OSErr error = FlushAndClose();
        if (error == noErr) {
            error = PlaceAt(hiddenPath_, path_, mayReplace, &ErrorFromLastError);
        }
        placed_ = error == noErr;
        return error;
    }

  private:
    std::string hiddenPath_;
    std::string path_;
    bool placed_ = false;
};

// A file written under its own path: placing it only forces it to the disk, and whatever was
// written stays, placed or not.
class InPlaceNewFile : public HandleNewFile {
  public:
    using HandleNewFile::HandleNewFile;

    OSErr Place(const ReplaceCheck&) override { return FlushAndClose(); }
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
            return std::make_unique<HiddenNewFile>(file, hiddenPath, path);
        }
        error = ErrorFromLastError(GetLastError());
        if (error != dupFNErr) {
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<NewFile> CreateFileInPlace(const std::string& path, OSErr& error) {
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ErrorFromLastError(GetLastError());
        return nullptr;
    }
    error = noErr;
    return std::make_unique<InPlaceNewFile>(file);
}

}  // namespace tarnwick::runtime
