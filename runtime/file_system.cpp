// New files over the platform's, and the plain way of copying between files, which tries a
// failed read again.
#include <algorithm>

#include "platform/file_errors.h"
#include "platform/stop_flag.h"
#include "runtime/file_system.h"

namespace tarnwick::runtime {

using platform::ResultCodeOf;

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

std::unique_ptr<NewFile> CreateFileAt(const std::string& path, OSErr& error) {
    platform::SystemError systemError = 0;
    std::unique_ptr<platform::NewFileAtPath> file =
        platform::NewFileAtPath::Create(path, systemError);
    error = ResultCodeOf(systemError);
    return file ? std::make_unique<NewFile>(std::move(file)) : nullptr;
}

OSErr NewFile::Write(const char* bytes, std::size_t size) {
    return ResultCodeOf(file_->Write(bytes, size));
}

OSErr NewFile::WriteAt(std::uint64_t offset, const char* bytes, std::size_t size) {
    return ResultCodeOf(file_->WriteAt(offset, bytes, size));
}

OSErr NewFile::TruncateTo(std::uint64_t size) {
    return ResultCodeOf(file_->TruncateTo(size));
}

OSErr NewFile::Finish() {
    return ResultCodeOf(file_->Finish());
}

// What the system does not copy by itself goes through the process, in pieces of at most the
// buffer's size (made 1 MiB at the first use), so that no sample is held whole.
OSErr NewFile::AppendFrom(SourceFile& source, std::uint64_t offset, std::uint64_t size) {
    if (const OSErr error = CopyWithinSystem(source, offset, size, file_->Native());
        error != noErr) {
        return error;
    }
    constexpr std::size_t kPieceSize = 1 << 20;
    if (!copyBuffer_) {
        copyBuffer_ = std::make_unique<char[]>(kPieceSize);
    }
    while (size > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, kPieceSize));
        if (const OSErr error = ReadPersistently(source, offset, copyBuffer_.get(), piece);
            error != noErr) {
            return error;
        }
        if (const OSErr error = Write(copyBuffer_.get(), piece); error != noErr) {
            return error;
        }
        offset += piece;
        size -= piece;
    }
    return noErr;
}

}  // namespace tarnwick::runtime
