#include "runtime/media_data_file.h"

#include "runtime/buffered_file_sink.h"
#include "runtime/errors.h"
#include "runtime/movie_file_writer.h"

namespace tarnwick::runtime {

std::unique_ptr<MediaDataFile> MediaDataFile::Create(const std::string& moviePath, OSErr& error) {
    std::unique_ptr<NewFile> file = CreateFileAt(moviePath, error);
    if (!file) {
        return nullptr;
    }
    std::string head;
    StringSink sink(head);
    WriteMediaDataHead(0, sink);
    error = file->Write(head.data(), head.size());
    if (error != noErr) {
        return nullptr;
    }
    return std::unique_ptr<MediaDataFile>(new MediaDataFile(std::move(file), head.size()));
}

MediaDataFile::MediaDataFile(std::unique_ptr<NewFile> file, std::uint64_t dataStart)
    : file_(std::move(file)), dataStart_(dataStart), end_(dataStart) {}

OSErr MediaDataFile::Append(const std::string& sourcePath, std::uint64_t offset, std::uint64_t size,
                            std::uint64_t& placedAt) {
    if (failure_ != noErr || stored_) {
        return stored_ ? paramErr : failure_;
    }
    if (OpenSource(sourcePath) != noErr) {
        return readErr;
    }
    const OSErr error = file_->AppendFrom(*source_, offset, size);
    if (error == noErr) {
        placedAt = end_;
        end_ += size;
        return noErr;
    }
    // What was appended of the sample goes again, so the next one starts where this one did.
    const OSErr cut = file_->TruncateTo(end_);
    if (error != readErr && error != userCanceledErr) {
        failure_ = error;
    } else if (cut != noErr) {
        failure_ = cut;
    }
    return error;
}

void MediaDataFile::DropFrom(std::uint64_t placedAt) {
    if (const OSErr cut = file_->TruncateTo(placedAt); cut != noErr) {
        failure_ = cut;
    }
    end_ = placedAt;
}

OSErr MediaDataFile::Store(const std::function<OSErr(ByteSink&)>& writeMovie) {
    if (failure_ != noErr || stored_) {
        return stored_ ? paramErr : failure_;
    }
    stored_ = true;
    BufferedFileSink sink(*file_);
    OSErr error = writeMovie(sink);
    if (error == noErr) {
        error = sink.Flush();
    }
    std::string head;
    StringSink headSink(head);
    WriteMediaDataHead(end_ - dataStart_, headSink);
    if (error == noErr) {
        error = file_->WriteAt(0, head.data(), head.size());
    }
    if (error == noErr) {
        error = file_->Finish();
    }
    return error;
}

OSErr MediaDataFile::OpenSource(const std::string& sourcePath) {
    if (source_ && sourcePath == sourcePath_) {
        return noErr;
    }
    OSErr error = noErr;
    source_ = OpenForReading(sourcePath, error);
    sourcePath_ = source_ ? sourcePath : std::string();
    return error;
}

}  // namespace tarnwick::runtime
