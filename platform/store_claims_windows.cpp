// Claims on Windows: an open handle. A run's claim shares reading, writing and deletion, so that
// its own store and placement go on; a left-over file is taken with a handle that shares only
// deletion, which Windows refuses while any other handle reads or writes the file.
#include <windows.h>

#include "platform/store_claims.h"
#include "platform/wide_text.h"

namespace tarnwick::platform {

std::unique_ptr<StoreClaim> StoreClaim::Open(const std::string& path, bool onlyLeftOver) {
    const DWORD share =
        onlyLeftOver ? FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file =
        CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return std::unique_ptr<StoreClaim>(new StoreClaim(file, size));
}

StoreClaim::~StoreClaim() {
    CloseHandle(file_);
}

ReadAllAtFunction StoreClaim::Reader() const {
    return [file = file_](std::uint64_t offset, char* bytes, std::size_t count) {
        return ReadAllAt(file, offset, bytes, count);
    };
}

void ClaimWhileWritten(NativeFile) {}  // the writing handle is the claim

}  // namespace tarnwick::platform
