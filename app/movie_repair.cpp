#include "app/movie_repair.h"

#include <array>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "app/quicktime_init.h"
#include "app/same_file.h"
#include "app/stop_request.h"

namespace {

constexpr OSType kCodecType = FourCharCode('V', 'X', 'H', 'D');
constexpr const char* kCompressorName = "Vellix HD";
constexpr std::size_t kHeaderBlockSize = 4096;
constexpr std::uint16_t kWidthTag = 20;
constexpr std::uint16_t kHeightTag = 21;
// The header stores 1080 lines as 544, rounded up to whole macroblock rows.
constexpr std::uint16_t kPaddedHeight = 544;
constexpr std::uint16_t kVisibleHeight = 540;

const char* TypeLabel(FrameType type) {
    switch (type) {
        case 1:
        case 3:
            return "I";
        case 2:
            return "P";
        default:
            return "";
    }
}

// A side the movie's unsigned 16-bit size fields hold, and that shows a picture.
bool IsStorableSide(std::int32_t side) {
    return side >= 1 && side <= 0xFFFF;
}

// Someone watching a slow card learns that the tool has not hung; standard output keeps its lines.
void ShowBadRegion(const BadRegion& region) {
    if (region.end == 0) {
        std::fprintf(stderr, "Reading around unreadable bytes from file position %" PRId64 "...\n",
                     static_cast<std::int64_t>(region.begin));
    } else {
        std::fprintf(
            stderr, "Read around unreadable bytes from file position %" PRId64 " to %" PRId64 "\n",
            static_cast<std::int64_t>(region.begin), static_cast<std::int64_t>(region.end));
    }
}

// What the user is told stands in the movie's way; null when nothing more is known.
const char* NotCreatedReason(CQuickTimeMovie::Failure failure) {
    using Failure = CQuickTimeMovie::Failure;
    switch (failure) {
        case Failure::NotAMovieOfOurs:
            return "a file this tool did not make is there";
        case Failure::Folder:
            return "a folder is there";
        case Failure::Device:
            return "a device is there";
        case Failure::PipeOrSocket:
            return "a pipe or socket is there";
        case Failure::NameTooLong:
            return "the name is too long for its folder";
        case Failure::NoSuchFolder:
            return "no such folder";
        case Failure::NoPermission:
            return "no permission to write there";
        case Failure::ReadOnlyDisk:
            return "the disk is read-only";
        case Failure::DiskFull:
            return "the disk is full";
        default:
            return nullptr;
    }
}

float PercentPassed(FileOffset end, FileOffset sourceSize) {
    if (sourceSize == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<double>(end) * 100.0 / static_cast<double>(sourceSize));
}

// The folder part of a path as the user gave it, for messages.
std::string FolderForMessage(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
        return ".";
    }
    return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

}  // namespace

void CMovieRepair::ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                             std::int32_t height, std::int32_t frameRate) {
    CQuickTimeInit quickTime;
    frameWidth_ = static_cast<std::uint16_t>(width);
    frameHeight_ = static_cast<std::uint16_t>(height);
    frameRate_ = frameRate;
    Announce(inputPath, outputPath, width, height);
    SetFrameRate(frameRate_);  // a rate outside the table keeps 24 fps

    vellix_bitstream source(inputPath);
    // A source named through this process's own descriptor (/proc/self/fd/0) must still be
    // found by its movie once the run has ended.
    if (!source.IsOpen() || !CQuickTimeMovie::CanReferTo(inputPath)) {
        ReportError("ERROR:  Could not open: %s\n", inputPath);
        return;
    }
    RescueFrames(source, inputPath, outputPath, width, height);
}

void CMovieRepair::Announce(const char* inputPath, const char* outputPath, std::int32_t width,
                            std::int32_t height) {
    std::printf("Input file: %s\n", inputPath);
    std::printf("Destination file: %s\n", outputPath);
    std::printf("Creating reference movie width: %d height: %d fps: %f\n", width, height,
                frameRate_ / 1000.0);
}

// A movie replaces an earlier one only when it holds a whole scan with frames in it: a run that
// placed none, or that the user stopped, keeps the earlier rescue. Nor is any movie stored that
// would point into a file other than the one scanned.
void CMovieRepair::RescueFrames(vellix_bitstream& source, const char* inputPath,
                                const char* outputPath, std::int32_t width, std::int32_t height) {
    using OldMovie = CQuickTimeMovie::OldMovie;
    CQuickTimeMovie movie(kind_);
    // The output never takes the source's place, even when a link makes them one file.
    if (NamesSameFile(inputPath, outputPath)) {
        ReportError("ERROR:  Could not create: %s (it is the source)\n", outputPath);
        return;
    }
    if (!movie.CreateMovieFile(outputPath)) {
        ReportNotCreated(outputPath, movie.LastFailure());
        return;
    }
    source.SetBadRegionObserver(ShowBadRegion);
    const FileOffset sourceSize = source.GetSize();
    if (!HasRoomForFrames(movie, sourceSize, outputPath)) {
        movie.Discard();
        return;
    }
    const std::optional<std::int64_t> frames =
        ScanIntoMovie(source, movie, inputPath, width, height, sourceSize);
    if (!frames) {
        StoreMovie(movie, outputPath, OldMovie::Keep);
        return;
    }
    ReportUnreadableBytes(source, inputPath);
    ReportStop();
    std::int64_t stored = 0;
    if (movieLost_) {
        // The disk filled up while the frames were copied: those listed above are in no movie.
        movie.Discard();
        ReportNotCreated(outputPath, movie.LastFailure());
    } else if (!source.IsUnchangedAtPath()) {
        ReportError(
            "ERROR:  %s changed during the run (replaced, or its size changed): no movie "
            "was stored\n",
            inputPath);
        movie.Discard();
    } else if (StoreMovie(movie, outputPath,
                          *frames > 0 && stopSignal_ == 0 ? OldMovie::Replace : OldMovie::Keep)) {
        stored = *frames;
    }
    std::printf("ProcessQT extracted: %d frames\n", static_cast<std::int32_t>(stored));
}

std::optional<std::int64_t> CMovieRepair::ScanIntoMovie(vellix_bitstream& source,
                                                        CQuickTimeMovie& movie,
                                                        const char* inputPath, std::int32_t width,
                                                        std::int32_t height,
                                                        FileOffset sourceSize) {
    const StopRequest stop;
    const std::optional<FoundFrame> first = ScanFirstFrame(source);
    const FileOffset headerStart = source.Tell();
    TrackSize track = ReadTrackSize(source, width, height);
    if (first && track.headerCut) {
        ReportError("ERROR:  Could not read the frame header at file position %" PRId64
                    " of %s: the movie has the command line's size\n",
                    static_cast<std::int64_t>(headerStart), inputPath);
    }
    if (!movie.AddVideoTrack(track.width, track.height, kCodecType, kCompressorName, timeScale_,
                             inputPath)) {
        ReportError("ERROR:  Could not video track\n");
        return std::nullopt;
    }
    return ReferenceFrames(source, movie, first, sourceSize, stop);
}

bool CMovieRepair::StoreMovie(CQuickTimeMovie& movie, const char* outputPath,
                              CQuickTimeMovie::OldMovie oldMovie) {
    switch (movie.Close(oldMovie)) {
        case CQuickTimeMovie::StoreResult::Stored:
            return true;
        case CQuickTimeMovie::StoreResult::OldMovieKept:
            ReportError("ERROR:  Nothing was stored: %s keeps the earlier movie\n", outputPath);
            return false;
        case CQuickTimeMovie::StoreResult::Failed:
            break;
    }
    // The disk filled up or the folder went away: the frames listed above are in no movie.
    ReportNotCreated(outputPath, movie.LastFailure());
    return false;
}

// The first complete frame is a frame like any other; the header block that follows it also
// gives the frame size.
std::optional<CMovieRepair::FoundFrame> CMovieRepair::ScanFirstFrame(vellix_bitstream& source) {
    FoundFrame first;
    if (!source.FindNextFrame(0, first.start, first.end, first.type)) {
        ReportError("ERROR:  parsing Vellix bitstream failed\n");
        return std::nullopt;
    }
    return first;
}

// The header block that follows the first frame gives the frame size in tags 20 and 21; the
// track is twice as wide and twice as high. Without both, or when the doubled size does not fit
// the movie's 16-bit fields, the command line's size holds, in its low 16 bits; when that is so
// because bytes of the header could not be read, the user is told.
CMovieRepair::TrackSize CMovieRepair::ReadTrackSize(vellix_bitstream& source, std::int32_t width,
                                                    std::int32_t height) {
    std::array<unsigned char, kHeaderBlockSize> header;
    auto length = static_cast<std::int32_t>(source.Read(header.data(), kHeaderBlockSize));
    const bool found = FindHeaderTag(header.data(), length, kWidthTag, &frameWidth_) &&
                       FindHeaderTag(header.data(), length, kHeightTag, &frameHeight_);
    if (found) {
        if (frameHeight_ == kPaddedHeight) {
            frameHeight_ = kVisibleHeight;
        }
        const std::int32_t headerWidth = 2 * std::int32_t{frameWidth_};
        const std::int32_t headerHeight = 2 * std::int32_t{frameHeight_};
        if (IsStorableSide(headerWidth) && IsStorableSide(headerHeight)) {
            width = headerWidth;
            height = headerHeight;
        }
    }
    return {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
            !found && source.LastReadCut()};
}

// The frames are a part of the source, often nearly all of it: with less free space than the
// source holds, the copy would most likely fill the disk after a long run.
bool CMovieRepair::HasRoomForFrames(const CQuickTimeMovie& movie, FileOffset sourceSize,
                                    const char* outputPath) {
    if (kind_ != MovieKind::SelfContained) {
        return true;
    }
    const std::optional<std::uint64_t> freeSpace = movie.FreeSpace();
    if (!freeSpace || *freeSpace >= sourceSize) {
        return true;
    }
    ReportError("ERROR:  Not enough space for the movie: %" PRIu64
                " bytes free in %s, the damaged movie holds %" PRIu64 " bytes\n",
                *freeSpace, FolderForMessage(outputPath).c_str(),
                static_cast<std::uint64_t>(sourceSize));
    return false;
}

// References the first frame, when there is one, and every complete frame after it until the
// user asks to stop or the movie is lost; returns how many the movie holds. A request that comes
// once the last search has ended stops nothing: the scan is whole.
std::int64_t CMovieRepair::ReferenceFrames(vellix_bitstream& source, CQuickTimeMovie& movie,
                                           const std::optional<FoundFrame>& first,
                                           FileOffset sourceSize, const StopRequest& stop) {
    std::int64_t placed = 0;
    LeftOutFrames leftOut;
    FoundFrame frame;
    bool placing = true;
    if (first) {
        frame = *first;
        placing = PlaceFrame(movie, frame, sourceSize, placed, leftOut);
    }
    while (placing && (stopSignal_ = stop.Signal()) == 0 &&
           source.FindNextFrame(frame.end, frame.start, frame.end, frame.type)) {
        placing = PlaceFrame(movie, frame, sourceSize, placed, leftOut);
    }
    stoppedAt_ = frame.end;
    ReportLeftOutFrames(leftOut);
    return placed;
}

bool CMovieRepair::PlaceFrame(CQuickTimeMovie& movie, const FoundFrame& frame,
                              FileOffset sourceSize, std::int64_t& placed, LeftOutFrames& leftOut) {
    const FramePlacement placement =
        movie.AddFrame(frame.start, frame.end, frame.type, sampleDuration_);
    if (placement == FramePlacement::MovieUnwritable) {
        movieLost_ = true;
        return false;
    }
    if (placement != FramePlacement::Placed) {
        if (leftOut.count++ == 0) {
            leftOut.firstStart = frame.start;
        }
        leftOut.tooLarge |= placement == FramePlacement::TooLarge;
        leftOut.movieFull |= placement == FramePlacement::MovieFull;
        leftOut.unreadable |= placement == FramePlacement::Unreadable;
        return true;
    }
    ++placed;
    std::printf("Frame %" PRId64 " [%s frame] at file position %" PRId64 "  %.1f%% complete\n",
                placed, TypeLabel(frame.type), static_cast<std::int64_t>(frame.start),
                PercentPassed(frame.end, sourceSize));
    return true;
}

// No frame is counted that is not in the movie: those it refused are named here, once.
void CMovieRepair::ReportLeftOutFrames(const LeftOutFrames& leftOut) {
    if (leftOut.count == 0) {
        return;
    }
    std::string why;
    for (const auto& [applies, reason] :
         {std::pair{leftOut.tooLarge, "a frame of 4 GiB or more"},
          std::pair{leftOut.movieFull, "the movie is full"},
          std::pair{leftOut.unreadable, "bytes that could not be read"}}) {
        if (applies) {
            why += (why.empty() ? "" : " and ") + std::string(reason);
        }
    }
    ReportError("ERROR:  Could not add %" PRId64
                " frames to the movie, first at file position %" PRId64 ": %s\n",
                leftOut.count, static_cast<std::int64_t>(leftOut.firstStart), why.c_str());
}

// The frames in bytes the source would not give up are missing from the movie; the user learns
// how much could not be read and where it begins.
void CMovieRepair::ReportUnreadableBytes(const vellix_bitstream& source, const char* inputPath) {
    if (source.UnreadableBytes() > 0) {
        ReportError("ERROR:  Could not read %" PRId64
                    " bytes of %s, first at file position %" PRId64 "\n",
                    static_cast<std::int64_t>(source.UnreadableBytes()), inputPath,
                    static_cast<std::int64_t>(source.FirstUnreadableOffset()));
    }
}

void CMovieRepair::ReportStop() {
    if (stopSignal_ != 0) {
        ReportError("ERROR:  Stopped at file position %" PRId64 " by %s\n",
                    static_cast<std::int64_t>(stoppedAt_), StopRequest::SignalName(stopSignal_));
    }
}

// The could-not-create line, with the reason when the movie services gave one.
void CMovieRepair::ReportNotCreated(const char* outputPath, CQuickTimeMovie::Failure failure) {
    const char* reason = NotCreatedReason(failure);
    if (reason == nullptr) {
        ReportError("ERROR:  Could not create: %s\n", outputPath);
    } else {
        ReportError("ERROR:  Could not create: %s (%s)\n", outputPath, reason);
    }
}

void CMovieRepair::ReportError(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    reportedError_ = true;
}
