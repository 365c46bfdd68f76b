// New files over the platform's.
#include "runtime/file_system.h"
#include "movie/result_codes.h"

namespace tarnwick::runtime {

// error is set from the platform's code whether or not a file was made, and a null platform file
// gives a null result.
std::unique_ptr<NewFile> CreateFileAt(const std::string& path, OSErr& error) {
    platform::SystemError systemError = 0;
    std::unique_ptr<platform::NewFileAtPath> file =
        platform::NewFileAtPath::Create(path, systemError);
    error = ResultCodeOf(systemError);
    return file ? std::make_unique<NewFile>(std::move(file)) : nullptr;
}

// Each method forwards to the platform file and turns its system error into an OSErr through
// ResultCodeOf.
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

}  // namespace tarnwick::runtime
