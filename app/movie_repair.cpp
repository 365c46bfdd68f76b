#include "app/movie_repair.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/quicktime_init.h"
#include "app/same_file.h"
#include "app/scanned_samples.h"
#include "app/sound_placement.h"
#include "app/stop_request.h"
#include "bitstream/frame_header.h"

namespace {

using Ending = RepairOutcome::Ending;
using Store = RepairOutcome::Store;

// A side the movie's unsigned 16-bit size fields hold, and that shows a picture.
bool IsStorableSide(std::int32_t side) {
    return side >= 1 && side <= 0xFFFF;
}

}  // namespace

void CMovieRepair::ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                             std::int32_t height, std::int32_t frameRate) {
    if (!movieNamed_ && NamesDevice(inputPath)) {
        outcome_.ending = Ending::NoMovieNamed;
        report_.Conclude(outcome_, inputPath, outputPath);
        return;
    }
    CQuickTimeInit quickTime;
    frameRate_ = frameRate;
    report_.Opening(inputPath, outputPath, width, height, frameRate_);
    SetFrameRate(frameRate_);  // a rate outside the table keeps 24 fps
    // Known before anything is opened: a QuickTime that cannot copy frames makes no
    // self-contained movie, however the run would go.
    if (kind_ == MovieKind::SelfContained && quickTime.Ready() &&
        !CQuickTimeMovie::CanCopySamples()) {
        outcome_.ending = Ending::CannotCopy;
    } else {
        outcome_ = Run(inputPath, outputPath, width, height);
    }
    report_.Conclude(outcome_, inputPath, outputPath);
}

RepairOutcome CMovieRepair::Run(const char* inputPath, const char* outputPath, std::int32_t width,
                                std::int32_t height) {
    vellix_bitstream source(inputPath);
    // A source named through this process's own descriptor (/proc/self/fd/0) must still be
    // found by its movie once the run has ended.
    if (!source.IsOpen() || !CQuickTimeMovie::CanReferTo(inputPath)) {
        return RepairOutcome{};  // Ending::NotOpened
    }
    return RescueFrames(source, inputPath, outputPath, width, height);
}

// A movie replaces an earlier one only when it holds a whole scan with frames in it: a run that
// placed none, or that the user stopped, keeps the earlier rescue. Nor is any movie stored that
// would point into a file other than the one scanned.
RepairOutcome CMovieRepair::RescueFrames(vellix_bitstream& source, const char* inputPath,
                                         const char* outputPath, std::int32_t width,
                                         std::int32_t height) {
    using OldMovie = CQuickTimeMovie::OldMovie;
    RepairOutcome outcome;
    ScannedSamples samples(source);
    CQuickTimeMovie movie(kind_, &samples);
    // The output never takes the source's place, even when a link makes them one file, or a
    // second view of its folder shows it under another device and file number.
    if (NamesSameFile(inputPath, outputPath) || HoldsSameContent(inputPath, outputPath)) {
        outcome.ending = Ending::OutputIsSource;
        return outcome;
    }
    if (!movie.CreateMovieFile(outputPath)) {
        outcome.ending = Ending::NotCreated;
        outcome.movieError = movie.LastError();
        return outcome;
    }
    source.SetBadRegionObserver(RepairReport::ShowBadRegion);
    source.SetThorough(thorough_);
    outcome.sourceSize = source.GetSize();
    if (!HasRoomForFrames(movie, outcome)) {
        movie.Discard();
        outcome.ending = Ending::NoRoom;
        return outcome;
    }
    // The bytes between frames are logged only where the sound is to be searched for.
    StretchLog stretches(
        [&source](std::uint64_t position, unsigned char* buffer, std::size_t count) {
            return source.CopyBytesAt(position, buffer, count);
        });
    StretchLog* logged = soundChoice_ == SoundChoice::None ? nullptr : &stretches;
    std::optional<ScannedFrames> scanned =
        ScanIntoMovie(source, movie, inputPath, width, height, outcome.sourceSize, logged);
    if (!scanned) {
        outcome.ending = Ending::NoTrack;
        StoreMovie(movie, OldMovie::Keep, outcome);
        return outcome;
    }
    outcome.ending = Ending::Scanned;
    outcome.stopSignal = scanned->end.stopSignal;
    report_.ScanEnded(scanned->end, inputPath);
    if (logged != nullptr && !scanned->movieLost) {
        AddSound(source, movie, stretches, inputPath, *scanned, outcome);
        scanned->movieLost = outcome.store == Store::MovieLost;
    }
    if (scanned->movieLost) {
        // The disk filled up while the frames were copied: those listed above are in no movie.
        movie.Discard();
        outcome.store = Store::MovieLost;
        outcome.movieError = movie.LastError();
    } else if (!source.IsUnchangedAtPath()) {
        movie.Discard();
        outcome.store = Store::SourceChanged;
    } else {
        StoreMovie(
            movie,
            scanned->placed > 0 && outcome.stopSignal == 0 ? OldMovie::Replace : OldMovie::Keep,
            outcome);
        if (outcome.store == Store::Stored) {
            outcome.framesStored = scanned->placed;
        }
    }
    return outcome;
}

std::optional<CMovieRepair::ScannedFrames> CMovieRepair::ScanIntoMovie(
    vellix_bitstream& source, CQuickTimeMovie& movie, const char* inputPath, std::int32_t width,
    std::int32_t height, FileOffset sourceSize, StretchLog* stretches) {
    const StopRequest stop;
    source.SetStopCheck([&stop] { return stop.Signal() != 0; });
    const OpeningFrames opening = ScanOpeningFrames(source);
    const TrackSize track = ReadTrackSize(source, opening, width, height);
    if (opening.first && track.headerCut) {
        report_.HeaderUnreadable(track.headerStart, inputPath);
    }
    std::optional<ScannedFrames> scanned;
    if (movie.AddVideoTrack(track.width, track.height, kVellixCodecType, kVellixCompressorName,
                            timeScale_, inputPath)) {
        scanned = PlaceFrames(source, movie, opening, sourceSize, stop, stretches);
    } else {
        report_.NoTrack();
    }
    source.SetStopCheck(nullptr);
    return scanned;
}

void CMovieRepair::StoreMovie(CQuickTimeMovie& movie, CQuickTimeMovie::OldMovie oldMovie,
                              RepairOutcome& outcome) {
    switch (movie.Close(oldMovie)) {
        case CQuickTimeMovie::StoreResult::Stored:
            outcome.store = Store::Stored;
            return;
        case CQuickTimeMovie::StoreResult::OldMovieKept:
            outcome.store = Store::OldMovieKept;
            return;
        case CQuickTimeMovie::StoreResult::Failed:
            // The disk filled up or the folder went away.
            outcome.store = Store::Failed;
            outcome.movieError = movie.LastError();
            return;
    }
}

// The first complete frame is a frame like any other. The second tells the frame size: its
// header, where the first frame's header comes right after the frame start word, and where sound
// between the frames leaves the bytes after the first frame no header.
CMovieRepair::OpeningFrames CMovieRepair::ScanOpeningFrames(vellix_bitstream& source) {
    OpeningFrames opening;
    FoundFrame frame;
    if (!source.FindNextFrame(0, frame.start, frame.end, frame.type)) {
        if (!source.SearchStopped()) {
            report_.NoFirstFrame();
        }
        return opening;
    }
    opening.first = frame;
    if (source.FindNextFrame(frame.end, frame.start, frame.end, frame.type)) {
        opening.second = frame;
    }
    return opening;
}

// The header block that opens the second frame (or, without one, follows the first) may give the
// frame size. Without it, or when that size does not fit the movie's 16-bit fields, the command
// line's size holds, in its low 16 bits; when that is so because bytes of the header could not be
// read, the user is told.
CMovieRepair::TrackSize CMovieRepair::ReadTrackSize(vellix_bitstream& source,
                                                    const OpeningFrames& opening,
                                                    std::int32_t width, std::int32_t height) {
    const FileOffset headerStart = opening.second  ? opening.second->start
                                   : opening.first ? opening.first->end
                                                   : source.GetSize();
    std::array<unsigned char, kHeaderBlockSize> header;
    const std::size_t length = source.CopyBytesAt(headerStart, header.data(), header.size());
    const std::optional<FrameSize> headerSize =
        FrameSizeFromHeader(header.data(), static_cast<std::int32_t>(length));
    if (headerSize && IsStorableSide(headerSize->width) && IsStorableSide(headerSize->height)) {
        width = headerSize->width;
        height = headerSize->height;
    }
    const bool cut = length < header.size() && headerStart + length < source.GetSize();
    return {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
            !headerSize && cut, headerStart};
}

// The frames are a part of the source, often nearly all of it: with less free space than the
// source holds, the copy would most likely fill the disk after a long run.
bool CMovieRepair::HasRoomForFrames(const CQuickTimeMovie& movie, RepairOutcome& outcome) {
    if (kind_ != MovieKind::SelfContained) {
        return true;
    }
    const std::optional<std::uint64_t> freeSpace = movie.FreeSpace();
    if (!freeSpace || *freeSpace >= outcome.sourceSize) {
        return true;
    }
    outcome.freeSpace = *freeSpace;
    return false;
}

// Places the opening frames, when there are any, and every complete frame after them until the
// user asks to stop (heard between frames, in a search, and in a copy that tries a failing read
// again) or the movie is lost, logging the bytes between them. A request that comes
// once the last search has ended stops nothing: the scan is whole.
CMovieRepair::ScannedFrames CMovieRepair::PlaceFrames(
    vellix_bitstream& source, CQuickTimeMovie& movie, const OpeningFrames& opening,
    FileOffset sourceSize, const StopRequest& stop, StretchLog* stretches) {
    ScannedFrames scanned;
    FoundFrame frame;
    FileOffset previousEnd = 0;
    bool placing = true;
    auto place = [&] {
        if (stretches != nullptr) {
            stretches->Add(previousEnd, frame.start);
        }
        previousEnd = frame.end;
        placing = PlaceFrame(movie, frame, sourceSize, scanned);
    };
    for (const std::optional<FoundFrame>& found : {opening.first, opening.second}) {
        if (found && placing) {
            frame = *found;
            place();
        }
    }
    const bool searchOn = opening.second.has_value();
    while (searchOn && placing && (scanned.end.stopSignal = stop.Signal()) == 0 &&
           source.FindNextFrame(frame.end, frame.start, frame.end, frame.type)) {
        place();
    }
    // A search or a copy the user stopped is a scan stopped, not the end of the file.
    if (scanned.end.stopSignal == 0 && (source.SearchStopped() || scanned.copyStopped)) {
        scanned.end.stopSignal = stop.Signal();
    }
    if (stretches != nullptr && placing && scanned.end.stopSignal == 0) {
        stretches->AddAfterLastFrame(previousEnd, sourceSize);
    }
    // The end of the last frame found; the start of one whose copy was stopped.
    scanned.end.stoppedAt = scanned.copyStopped ? frame.start : previousEnd;
    scanned.end.unreadableBytes = source.UnreadableBytes();
    scanned.end.firstUnreadable = source.FirstUnreadableOffset();
    return scanned;
}

bool CMovieRepair::PlaceFrame(CQuickTimeMovie& movie, const FoundFrame& frame,
                              FileOffset sourceSize, ScannedFrames& scanned) {
    // The frame after frames left out holds their time as well: the pictures after them, and
    // the sound beside them, stay in step.
    const std::int64_t held = std::min<std::int64_t>(
        scanned.framesSincePlaced, std::numeric_limits<std::int32_t>::max() / sampleDuration_ - 1);
    const FramePlacement placement = movie.AddFrame(
        frame.start, frame.end, static_cast<std::int32_t>(sampleDuration_ * (1 + held)));
    if (placement == FramePlacement::MovieUnwritable) {
        scanned.movieLost = true;
        return false;
    }
    if (placement == FramePlacement::Stopped) {
        scanned.copyStopped = true;
        return false;
    }
    if (placement != FramePlacement::Placed) {
        LeftOutFrames& leftOut = scanned.end.leftOut;
        if (leftOut.count++ == 0) {
            leftOut.firstStart = frame.start;
        }
        leftOut.tooLarge |= placement == FramePlacement::TooLarge;
        leftOut.movieFull |= placement == FramePlacement::MovieFull;
        leftOut.unreadable |= placement == FramePlacement::Unreadable;
        ++scanned.framesSincePlaced;
        return true;
    }
    scanned.framesSincePlaced = 0;
    ++scanned.placed;
    report_.FramePlaced(scanned.placed, frame.start, frame.end, sourceSize);
    return true;
}

// The sound beside the frames placed, also those of a scan the user stopped (its sound ends with
// the last frame found). The search says nothing for a take without sound, and why where it
// cannot be sure.
void CMovieRepair::AddSound(const vellix_bitstream& source, CQuickTimeMovie& movie,
                            const StretchLog& stretches, const char* inputPath,
                            const ScannedFrames& scanned, RepairOutcome& outcome) {
    const std::int64_t frames = scanned.placed + scanned.end.leftOut.count;
    if (frames == 0) {
        return;
    }
    const double pictureSeconds =
        static_cast<double>(frames) * sampleDuration_ / static_cast<double>(timeScale_);
    const FoundSound sound = FindSound(stretches, pictureSeconds, statedSound_);
    if (sound.outcome == FoundSound::Outcome::NoSound) {
        return;
    }
    if (sound.outcome == FoundSound::Outcome::NoneAdded) {
        report_.NoSoundAdded(sound.reason);
        return;
    }
    SoundAdded& added = outcome.sound;
    added.format = sound.format;
    if (!movie.AddSoundTrack(sound.format, inputPath)) {
        report_.NoSoundTrack();
        return;
    }
    added.track = true;
    SoundPlacement placement(movie, sound, stretches.LongestZeros(), added);
    if (!placement.PlaceAll([&source](std::uint64_t start, std::uint64_t end) {
            return source.NoneGivenUp(start, end);
        })) {
        outcome.store = Store::MovieLost;
        outcome.movieError = movie.LastError();
    }
    report_.SoundLost(added);
}
