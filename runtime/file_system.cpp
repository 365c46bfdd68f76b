// What the platform files share: the placement of new files, and the plain way of copying
// between files, which tries a failed read again.
#include <algorithm>

#include "platform/stop_flag.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

OSErr PlaceAt(const std::string& from, const std::string& to, const ReplaceCheck& mayReplace,
              OSErr (*fromSystem)(unsigned long)) {
    using Outcome = platform::PlaceResult::Outcome;
    OSErr refusal = dupFNErr;
    platform::EntryCheck check;
    if (mayReplace) {
        check = [&](const std::string& path) {
            refusal = mayReplace(path);
            return refusal == noErr;
        };
    }
    const platform::PlaceResult result = platform::PlaceFile(from, to, check);
    switch (result.outcome) {
        case Outcome::Placed:
            return noErr;
        case Outcome::Taken:
            return dupFNErr;
        case Outcome::Refused:
            return refusal;
        case Outcome::Failed:
            break;
    }
    return fromSystem(result.systemError);
}

namespace {

// A read of the source that fails is tried again in 4 KiB pieces, each twice, as the scan tries a
// failing card: a frame the scan could read is not lost to one failed read of the copy. A card
// that fails slowly makes that hundreds of slow reads for one frame: the user's stop is heard
// between them.
OSErr ReadPersistently(SourceFile& source, std::uint64_t offset, char* bytes, std::size_t size) {
    if (source.ReadAt(offset, bytes, size) == noErr) {
        return noErr;
    }
    constexpr std::uint64_t kRetryPiece = 4096;
    for (std::size_t done = 0; done < size;) {
        if (platform::StopFlagRaised()) {
            return userCanceledErr;
        }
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
