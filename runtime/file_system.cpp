// What the platform files share: the names of new files that are not yet in place, and the
// plain way of copying between files, which tries a failed read again.
#include <algorithm>
#include <random>

#include "platform/paths.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

std::string HiddenNameBeside(const std::string& path) {
    static std::mt19937_64 names{std::random_device{}()};
    return platform::FolderPartOf(path) + ".tarnwick-" + std::to_string(names() % 1000000000) +
           ".part";
}

namespace {

// A read of the source that fails is tried again in 4 KiB pieces, each twice, as the scan tries a
// failing card: a frame the scan could read is not lost to one failed read of the copy.
OSErr ReadPersistently(SourceFile& source, std::uint64_t offset, char* bytes, std::size_t size) {
    if (source.ReadAt(offset, bytes, size) == noErr) {
        return noErr;
    }
    constexpr std::uint64_t kRetryPiece = 4096;
    for (std::size_t done = 0; done < size;) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - done, kRetryPiece - (offset + done) % kRetryPiece));
        if (source.ReadAt(offset + done, bytes + done, piece) != noErr) {
            if (const OSErr error = source.ReadAt(offset + done, bytes + done, piece);
                error != noErr) {
                return error;
            }
        }
        done += piece;
    }
    return noErr;
}

}  // namespace

OSErr AppendInPieces(SourceFile& source, std::uint64_t offset, std::uint64_t size, NewFile& file,
                     std::unique_ptr<char[]>& buffer) {
    constexpr std::size_t kPieceSize = 1 << 20;
    if (!buffer) {
        buffer = std::make_unique<char[]>(kPieceSize);
    }
    while (size > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, kPieceSize));
        if (const OSErr error = ReadPersistently(source, offset, buffer.get(), piece);
            error != noErr) {
            return error;
        }
        if (const OSErr error = file.Write(buffer.get(), piece); error != noErr) {
            return error;
        }
        offset += piece;
        size -= piece;
    }
    return noErr;
}

}  // namespace tarnwick::runtime
