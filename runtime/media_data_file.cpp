/*
 * Builds a movie file that holds its own samples. Create writes a head whose data size is 0,
 * Append writes each sample after the data so far and moves end_, and DropFrom cuts the last
 * sample off again. Store writes the movie, rewrites the head with the real data size and finishes
 * the file. A failure kept in failure_ answers every later Append and Store, and after Store both
 * answer paramErr.
 */
#include "runtime/media_data_file.h"

#include "runtime/buffered_file_sink.h"
#include "runtime/errors.h"
#include "runtime/movie_file_writer.h"

namespace tarnwick::runtime {

// The head is written with a data size of 0 for now; its length becomes dataStart_, where the
// first sample goes.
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

// Example: with end_ at 100, a 40-byte sample gets placedAt 100 and end_ becomes 140; if the write
// fails, the file is cut back to 100 and the error is kept.
OSErr MediaDataFile::Append(const char* bytes, std::uint64_t size, std::uint64_t& placedAt) {
    if (failure_ != noErr || stored_) {
        return stored_ ? paramErr : failure_;
    }
    const OSErr error = file_->Write(bytes, static_cast<std::size_t>(size));
    if (error == noErr) {
        placedAt = end_;
        end_ += size;
        return noErr;
    }
    // The movie is lost; the space of what was written of the sample is given back at once.
    file_->TruncateTo(end_);
    failure_ = error;
    return error;
}

// end_ moves back even when the cut fails; that failure then stops every later Append and Store.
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
    // Set before anything is written, so a second Store answers paramErr even if this one fails.
    stored_ = true;
    BufferedFileSink sink(*file_);
    OSErr error = writeMovie(sink);
    if (error == noErr) {
        error = sink.Flush();
    }
    std::string head;
    StringSink headSink(head);
    // The data size counts only the samples: end_ minus the head's length.
    WriteMediaDataHead(end_ - dataStart_, headSink);
    if (error == noErr) {
        error = file_->WriteAt(0, head.data(), head.size());
    }
    if (error == noErr) {
        error = file_->Finish();
    }
    return error;
}

}  // namespace tarnwick::runtime
