// Files on Windows. A new file has a hidden name beside its path until it is complete and on the
// disk, then is moved into place. Bytes copied into a new file pass through the process.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/errors.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {
namespace {

// The first call only measures and the second fills the string. Empty text returns at once because
// a zero length makes the call fail. Text that is not valid UTF-8 makes the measuring call return
// 0, so the result is empty.
std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

// Any code not listed becomes ioErr. Both "exists" codes must give dupFNErr: CreateFileBeside
// tries another hidden name on it, and Place asks whether to replace.
OSErr ErrorFromLastError(DWORD number) {
    switch (number) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return dupFNErr;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return dirNFErr;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return permErr;
        case ERROR_WRITE_PROTECT:
            return vLckdErr;
        case ERROR_FILENAME_EXCED_RANGE:
            return bdNamErr;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return dskFulErr;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return memFullErr;
        default:
            return ioErr;
    }
}

// Positions a handle's file pointer; the error when it cannot.
OSErr MovePointer(HANDLE file, std::uint64_t offset) {
    // The offset is counted from the file's start and cast to a signed 64-bit value.
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN)
               ? noErr
               : ErrorFromLastError(GetLastError());
}

// Owns the handle and closes it when destroyed.
class WindowsSourceFile : public SourceFile {
  public:
    explicit WindowsSourceFile(HANDLE file) : file_(file) {}
    ~WindowsSourceFile() override { CloseHandle(file_); }

    // A read that fails, or finds the file ending early, is readErr whatever the reason.
    OSErr ReadAt(std::uint64_t offset, char* bytes, std::size_t size) override {
        // Each chunk is read at an explicit offset, split into low and high 32 bits. For example,
        // offset 0x100000010 gives OffsetHigh 1 and Offset 0x10. A chunk is at most 1 GiB because
        // the count is a DWORD. A read of 0 bytes means the file ended early.
        while (size > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
            DWORD got = 0;
            if (!ReadFile(file_, bytes, chunk, &got, &at) || got == 0) {
                return readErr;
            }
            bytes += got;
            offset += got;
            size -= got;
        }
        return noErr;
    }

  private:
    HANDLE file_;
};

// A new file with a hidden name beside its path, removed unless it is placed. (A process ended
// from outside before that leaves it.)
class WindowsNewFile : public NewFile {
  public:
    // Takes ownership of the handle, which is opened with no sharing.
    WindowsNewFile(HANDLE file, std::string hiddenPath, std::string path)
        : file_(file), hiddenPath_(std::move(hiddenPath)), path_(std::move(path)) {}
    // Place sets placed_ only on success, so the hidden file is deleted both when Place is never
    // called and when it fails.
    ~WindowsNewFile() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
        if (!placed_) {
            DeleteFileW(WideFromUtf8(hiddenPath_).c_str());
        }
    }

    // Writes at the file pointer in chunks of at most 1 GiB. A call that succeeds but writes
    // nothing is taken as a full disk.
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

    // The copy passes through copyBuffer_, using this file's own Write.
    OSErr AppendFrom(SourceFile& source, std::uint64_t offset, std::uint64_t size) override {
        return AppendInPieces(source, offset, size, *this, copyBuffer_);
    }

    // A positioned write moves the file pointer, which is put back at the end after it.
    OSErr WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) override {
        // The pointer is read by moving it 0 bytes from where it is. For example, after 1000 bytes
        // are written, end is 1000. WriteAt(0, …) writes at 0 and then goes back to 1000, so the
        // next Write still appends. A write error is reported before an error in moving back.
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

    // SetEndOfFile cuts at the pointer, so the pointer is moved first and stays at the new end,
    // where later Writes continue.
    OSErr TruncateTo(std::uint64_t size) override {
        if (const OSErr error = MovePointer(file_, size); error != noErr) {
            return error;
        }
        return SetEndOfFile(file_) ? noErr : ErrorFromLastError(GetLastError());
    }

    // Each error code is saved right after its own call, because the next call may overwrite
    // GetLastError. The handle is marked invalid before returning, so the destructor never closes
    // it again. A flush error is reported first.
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
        // Without MOVEFILE_REPLACE_EXISTING any existing entry makes the move fail; what stands
        // there is judged right before it is replaced.
        OSErr error = Move(0);
        // An empty check leaves dupFNErr, and the existing entry is kept.
        if (error == dupFNErr && mayReplace) {
            error = mayReplace(path_);
            if (error == noErr) {
                error = Move(MOVEFILE_REPLACE_EXISTING);
            }
        }
        placed_ = error == noErr;
        return error;
    }

  private:
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been written to disk.
    OSErr Move(DWORD flags) {
        const BOOL moved = MoveFileExW(WideFromUtf8(hiddenPath_).c_str(),
                                       WideFromUtf8(path_).c_str(), MOVEFILE_WRITE_THROUGH | flags);
        return moved ? noErr : ErrorFromLastError(GetLastError());
    }

    HANDLE file_;
    std::unique_ptr<char[]> copyBuffer_;
    std::string hiddenPath_;
    std::string path_;
    bool placed_ = false;
};

}  // namespace

// error starts as couldNotResolveDataRef, so every early return carries it. The bytes are taken as
// UTF-8. lexically_normal then removes "." and ".." as text, without looking at the disk:
// "C:\a\b\..\c" becomes "C:\a\c".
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

// The reparse-point test comes before the folder test, so a junction to a folder counts as a Link.
// Anything that is not a folder counts as a File.
EntryKind LookUpEntry(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? EntryKind::NameTooLong
                                                            : EntryKind::Missing;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

// Others may still read and write the file, but not delete or rename it while it is open.
std::unique_ptr<SourceFile> OpenForReading(const std::string& path, OSErr& error) {
    const HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ErrorFromLastError(GetLastError());
        return nullptr;
    }
    error = noErr;
    return std::make_unique<WindowsSourceFile>(file);
}

// The separator is kept, so "D:\a.mov" asks about "D:\", the drive's root. A path with no
// separator asks about the working folder. The first value is the space available to this caller.
std::optional<std::uint64_t> FreeSpaceBeside(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator + 1);
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(WideFromUtf8(folder).c_str(), &available, nullptr, nullptr)) {
        return std::nullopt;
    }
    return available.QuadPart;
}

std::unique_ptr<SourceFile> OpenRegularFile(const std::string& path) {
    // Others may go on reading, writing or renaming the file meanwhile; a link is opened as
    // itself and then refused.
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Every failure gives null without a reason.
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    // GetFileType refuses pipes and devices, and the attribute test refuses folders and links.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<WindowsSourceFile>(file);
}

// At most 100 names are tried, and only dupFNErr leads to another try. After 100 taken names the
// result is null, with dupFNErr in error.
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
