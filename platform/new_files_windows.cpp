// New files on Windows: made at their path at once (CREATE_NEW, which fails on any existing
// name, a link included) and deleted again unless finished. A process ended from outside before
// that leaves the file.
#include <windows.h>

#include <string>
#include <utility>

#include "platform/new_files.h"
#include "platform/wide_text.h"

namespace tarnwick::platform {
namespace {

// Places the file pointer offset bytes from the start, where the next WriteFile goes.
SystemError MovePointer(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

}  // namespace

SystemError WriteAll(NativeFile file, const void* bytes, std::size_t size) {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // Each call asks for at most 0x40000000 bytes so the count fits WriteFile's DWORD; the
        // loop writes the rest in later calls.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr)) {
            return GetLastError();
        }
        // A call that succeeds but takes nothing counts as a full disk, which also ends a loop
        // that would not advance.
        if (written == 0) {
            return ERROR_DISK_FULL;
        }
        at += written;
        size -= written;
    }
    return 0;
}

SystemError SyncFile(NativeFile file) {
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

std::unique_ptr<NewFileAtPath> NewFileAtPath::Create(const std::string& path, SystemError& error) {
    // Share mode 0 keeps any other handle from opening the file while it is written; CREATE_NEW
    // fails when any entry already stands at path.
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<NewFileAtPath>(new NewFileAtPath(file, path, true));
}

NewFileAtPath::NewFileAtPath(NativeFile file, std::string path, bool named)
    : file_(file), path_(std::move(path)), named_(named) {}

NewFileAtPath::~NewFileAtPath() {
    Close();
    // This also runs after a failed Finish, whose handle is already closed, so the file at path is
    // deleted.
    if (!finished_) {
        DeleteFileW(WideFromUtf8(path_).c_str());
    }
}

void NewFileAtPath::Close() {
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

SystemError NewFileAtPath::Write(const void* bytes, std::size_t size) {
    return WriteAll(file_, bytes, size);
}

// A positioned write moves the file pointer, which is put back at the end after it.
SystemError NewFileAtPath::WriteAt(std::uint64_t offset, const void* bytes, std::size_t size) {
    LARGE_INTEGER end{};
    // Moving by zero from the current position reads where Write appends next.
    if (!SetFilePointerEx(file_, LARGE_INTEGER{}, &end, FILE_CURRENT)) {
        return GetLastError();
    }
    SystemError error = MovePointer(file_, offset);
    if (error == 0) {
        error = WriteAll(file_, bytes, size);
    }
    // The pointer goes back even when the write failed, and the write's error is returned before
    // this one.
    const SystemError back = MovePointer(file_, static_cast<std::uint64_t>(end.QuadPart));
    return error != 0 ? error : back;
}

SystemError NewFileAtPath::TruncateTo(std::uint64_t size) {
    if (const SystemError error = MovePointer(file_, size); error != 0) {
        return error;
    }
    // SetEndOfFile cuts at the pointer, which stays at size, so Write appends there next.
    return SetEndOfFile(file_) ? 0 : GetLastError();
}

SystemError NewFileAtPath::Finish() {
    SystemError error = SyncFile(file_);
    // The handle is closed even when the sync failed. GetLastError is read at once, before another
    // call replaces it.
    const bool closed = CloseHandle(file_) != 0;
    const DWORD closeError = GetLastError();
    file_ = INVALID_HANDLE_VALUE;
    // A close error counts only when the sync succeeded; otherwise the sync's error is the one
    // returned.
    if (error == 0 && !closed) {
        error = closeError;
    }
    finished_ = error == 0;
    return error;
}

}  // namespace tarnwick::platform
