#include "bitstream/file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <limits>

int SeekStream(std::FILE* stream, std::int64_t offset, int origin) {
#ifdef _WIN32
    return _fseeki64(stream, offset, origin);
#else
    return fseeko(stream, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t TellStream(std::FILE* stream) {
#ifdef _WIN32
    return _ftelli64(stream);
#else
    return static_cast<std::int64_t>(ftello(stream));
#endif
}

std::size_t ReadFileAt(std::FILE* stream, std::uint64_t offset, unsigned char* buffer,
                       std::size_t count, bool& failed) {
    failed = false;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        failed = true;
        return 0;
    }
#ifdef _WIN32
    // A read with an offset on a handle opened for ordinary reading waits for its bytes; only the
    // end of the file ends it without bytes and without failing.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!ReadFile(handle, buffer, wanted, &got, &at)) {
        failed = GetLastError() != ERROR_HANDLE_EOF;
        return failed ? 0 : got;
    }
    return got;
#else
    ssize_t got = 0;
    do {
        got = pread(fileno(stream), buffer, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        failed = true;
        return 0;
    }
    return static_cast<std::size_t>(got);
#endif
}

namespace {

#ifdef _WIN32
// The 8-bit file calls read a name in the process's code page, which is UTF-8 only where the
// program's manifest is honoured (Windows 10 version 1903 on); the wide call reads it the same
// everywhere. A name that is not UTF-8 yields an empty one, which names no file.
std::wstring WideFromUtf8(const char* path) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (length <= 1) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}
#endif

bool IsScannableFile(std::FILE* stream) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0) {
        return false;
    }
#else
    struct stat status;
    if (fstat(fileno(stream), &status) != 0) {
        return false;
    }
#endif
#ifdef S_ISBLK
    if (S_ISBLK(status.st_mode)) {
        return true;
    }
#endif
    return S_ISREG(status.st_mode);
}

}  // namespace

std::FILE* OpenScannableFile(const char* path) {
#ifdef _WIN32
    const std::wstring widePath = WideFromUtf8(path);
    std::FILE* stream = widePath.empty() ? nullptr : _wfopen(widePath.c_str(), L"rb");
    if (stream == nullptr) {
        return nullptr;
    }
#else
    // Without O_NONBLOCK the open of a named pipe waits for a writer; the flag is cleared again
    // once the file is known to be one that can be scanned.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
#endif
    if (!IsScannableFile(stream)) {
        std::fclose(stream);
        return nullptr;
    }
#ifndef _WIN32
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return stream;
}
