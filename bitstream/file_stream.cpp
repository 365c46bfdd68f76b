#include "bitstream/file_stream.h"

#include <sys/types.h>
#ifdef _WIN32
#include <sys/stat.h>

#include <string>

#include "platform/wide_text.h"
#else
#include <unistd.h>
#endif

#include <limits>

#include "platform/file_reads.h"

namespace platform = tarnwick::platform;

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
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        failed = true;
        return 0;
    }
    return platform::ReadAt(platform::NativeFileOf(stream), offset, buffer, count, failed);
}

#ifdef _WIN32

namespace {

bool IsScannableFile(std::FILE* stream) {
    struct _stat64 status;
    if (_fstat64(_fileno(stream), &status) != 0) {
        return false;
    }
#ifdef S_ISBLK
    if (S_ISBLK(status.st_mode)) {
        return true;
    }
#endif
    return S_ISREG(status.st_mode);
}

}  // namespace

std::FILE* OpenScannableFile(const char* path) {
    const std::wstring widePath = platform::WideFromUtf8(path);
    std::FILE* stream = widePath.empty() ? nullptr : _wfopen(widePath.c_str(), L"rb");
    if (stream != nullptr && !IsScannableFile(stream)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

#else

std::FILE* OpenScannableFile(const char* path) {
    const int fd = platform::OpenFileToRead(path, platform::LinkAtEnd::Follow,
                                            platform::Accepted::RegularFileOrBlockDevice);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

#endif
