#include "app/take.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/same_file.h"
#include "bitstream/frame_header.h"
#include "sound/sound_placement.h"

namespace {

using Ending = RepairOutcome::Ending;
using Store = RepairOutcome::Store;

// A side the movie's unsigned 16-bit size fields hold, and that shows a picture.
bool IsStorableSide(std::int32_t side) {
    return side >= 1 && side <= 0xFFFF;
}

}  // namespace

Take::Take(TakeWriter& writer, RepairReport& report, vellix_bitstream& source,
           const char* sourcePath, const char* outputPath, TakeSettings settings)
    : writer_(writer),
      report_(report),
      source_(source),
      sourcePath_(sourcePath),
      outputPath_(outputPath),
      settings_(std::move(settings)),
      stretches_(
          [&source](std::uint64_t position, unsigned char* buffer, std::size_t count) {
              return source.CopyBytesAt(position, buffer, count);
          },
          [&source](std::uint64_t start, std::uint64_t end) {
              return source.NoneGivenUp(start, end);
          }) {}

// The output never takes the source's place, even when a link makes them one file, or a second
// view of its folder shows it under another device and file number.
bool Take::Prepare() {
    if (NamesSameFile(sourcePath_.c_str(), outputPath_.c_str()) ||
        HoldsSameContent(sourcePath_.c_str(), outputPath_.c_str())) {
        outcome_.ending = Ending::OutputIsSource;
        return false;
    }
    RepairReport::LeftoversFound(writer_.ClearLeftovers(outputPath_.c_str(), sourcePath_.c_str()));
    if (!writer_.CreateMovieFile(outputPath_.c_str())) {
        outcome_.ending = Ending::NotCreated;
        outcome_.movieFailure = writer_.LastFailure();
        return false;
    }
    outcome_.sourceSize = source_.GetSize();
    if (!HasRoomForFrames()) {
        writer_.Discard();
        outcome_.ending = Ending::NoRoom;
        return false;
    }
    return true;
}

// The frames are a part of the source, often nearly all of it: with less free space than the
// source holds, the copy would most likely fill the disk after a long run.
bool Take::HasRoomForFrames() {
    if (settings_.kind != MovieKind::SelfContained) {
        return true;
    }
    const std::optional<std::uint64_t> freeSpace = writer_.FreeSpace();
    if (!freeSpace || *freeSpace >= outcome_.sourceSize) {
        return true;
    }
    outcome_.freeSpace = *freeSpace;
    return false;
}

bool Take::Begin(const OpeningFrames& opening) {
    SetFrameSize(opening);
    if (opening.first && opening.headerCut) {
        report_.HeaderUnreadable(opening.headerStart, sourcePath_.c_str());
    }
    if (!writer_.AddVideoTrack(width_, height_, kVellixCodecType, kVellixCompressorName,
                               settings_.timeScale, sourcePath_.c_str())) {
        report_.NoTrack();
        return false;
    }
    return true;
}

// Without a size in the header, or when that size does not fit the movie's 16-bit fields, the
// command line's size holds, in its low 16 bits.
void Take::SetFrameSize(const OpeningFrames& opening) {
    std::int32_t width = settings_.width;
    std::int32_t height = settings_.height;
    const std::optional<FrameSize>& header = opening.headerSize;
    if (header && IsStorableSide(header->width) && IsStorableSide(header->height)) {
        width = header->width;
        height = header->height;
    }
    width_ = static_cast<std::uint16_t>(width);
    height_ = static_cast<std::uint16_t>(height);
}

FrameTaken Take::TakeFrame(const FoundFrame& frame, FileOffset stretchStart) {
    if (settings_.soundChoice != SoundChoice::None) {
        stretches_.Add(stretchStart, frame.start, FramesTaken());
    }
    return PlaceFrame(frame);
}

void Take::TakeLastStretch(FileOffset start, FileOffset end) {
    if (settings_.soundChoice != SoundChoice::None) {
        stretches_.AddAfterLastFrame(start, end, FramesTaken());
    }
}

// Shows the frame's progress line only when the movie took it.
FrameTaken Take::PlaceFrame(const FoundFrame& frame) {
    // The frame after frames left out holds their time as well: the pictures after them, and
    // the sound beside them, stay in step.
    const std::int32_t duration = settings_.sampleDuration;
    const std::int64_t held = std::min<std::int64_t>(
        framesSincePlaced_, std::numeric_limits<std::int32_t>::max() / duration - 1);
    const FramePlacement placement =
        writer_.AddFrame(frame.start, frame.end, static_cast<std::int32_t>(duration * (1 + held)));
    if (placement == FramePlacement::MovieUnwritable) {
        movieLost_ = true;
        return FrameTaken::NoMore;
    }
    if (placement == FramePlacement::Stopped) {
        return FrameTaken::CopyStopped;
    }
    if (placement != FramePlacement::Placed) {
        LeaveOut(frame, placement);
        return FrameTaken::GoOn;
    }
    framesSincePlaced_ = 0;
    ++placed_;
    report_.FramePlaced(placed_, frame.start, frame.end, outcome_.sourceSize);
    return FrameTaken::GoOn;
}

// The frames the movie refused are told together, after the scan.
void Take::LeaveOut(const FoundFrame& frame, FramePlacement placement) {
    if (leftOut_.count++ == 0) {
        leftOut_.firstStart = frame.start;
    }
    leftOut_.tooLarge |= placement == FramePlacement::TooLarge;
    leftOut_.movieFull |= placement == FramePlacement::MovieFull;
    leftOut_.unreadable |= placement == FramePlacement::Unreadable;
    ++framesSincePlaced_;
}

// A movie replaces an earlier one only when it holds a whole scan with frames in it: a take that
// placed none, or that the user stopped, keeps the earlier rescue. Nor is any movie stored that
// would point into a file other than the one scanned.
void Take::Finish(ScanEnd scan) {
    outcome_.ending = Ending::Scanned;
    outcome_.stopSignal = scan.stopSignal;
    scan.leftOut = leftOut_;
    report_.ScanEnded(scan, sourcePath_.c_str());
    if (settings_.soundChoice != SoundChoice::None && !movieLost_) {
        AddSound();
        movieLost_ = outcome_.store == Store::MovieLost;
    }
    if (movieLost_) {
        // The disk filled up while the frames were copied: those listed above are in no movie.
        writer_.Discard();
        outcome_.store = Store::MovieLost;
        outcome_.movieFailure = writer_.LastFailure();
    } else if (!source_.IsUnchangedAtPath()) {
        writer_.Discard();
        outcome_.store = Store::SourceChanged;
    } else {
        StoreMovie(placed_ > 0 && outcome_.stopSignal == 0 ? OldMovie::Replace : OldMovie::Keep);
        if (outcome_.store == Store::Stored) {
            outcome_.framesStored = placed_;
        }
    }
}

void Take::FinishWithoutTrack() {
    outcome_.ending = Ending::NoTrack;
    StoreMovie(OldMovie::Keep);
}

void Take::StoreMovie(OldMovie oldMovie) {
    switch (writer_.Close(oldMovie)) {
        case StoreResult::Stored:
            outcome_.store = Store::Stored;
            return;
        case StoreResult::OldMovieKept:
            outcome_.store = Store::OldMovieKept;
            return;
        case StoreResult::Failed:
            // The disk filled up or the folder went away.
            outcome_.store = Store::Failed;
            outcome_.movieFailure = writer_.LastFailure();
            return;
    }
}

// The sound beside the frames found, also those of a scan the user stopped (its sound ends with
// the last frame found). The search says nothing for a take without sound, and why where it
// cannot be sure.
void Take::AddSound() {
    if (FramesTaken() == 0) {
        return;
    }
    const double framesPerSecond =
        static_cast<double>(settings_.timeScale) / settings_.sampleDuration;
    const FoundSound sound = FindSound(stretches_, framesPerSecond, settings_.statedSound);
    if (sound.outcome == FoundSound::Outcome::NoSound) {
        return;
    }
    if (sound.outcome == FoundSound::Outcome::NoneAdded) {
        RepairReport::NoSoundAdded(sound.reason);
        return;
    }
    PlaceSound(sound);
}

// Track by track, each after the one before: a self-contained movie holds each track's copies
// together.
void Take::PlaceSound(const FoundSound& sound) {
    outcome_.sound.resize(sound.tracks.size());
    for (std::size_t track = 0; track < sound.tracks.size(); ++track) {
        outcome_.sound[track].format = sound.format;
        if (!writer_.AddSoundTrack(sound.format, sourcePath_.c_str())) {
            report_.NoSoundTrack();
            outcome_.sound.clear();
            return;
        }
        outcome_.sound[track].track = true;
    }
    for (std::size_t track = 0; track < sound.tracks.size(); ++track) {
        if (!PlaceSoundTrack(sound, track)) {
            outcome_.store = Store::MovieLost;
            outcome_.movieFailure = writer_.LastFailure();
            return;
        }
    }
}

bool Take::PlaceSoundTrack(const FoundSound& sound, std::size_t track) {
    SoundAdded& added = outcome_.sound[track];
    const auto placeChunk = [this, track](std::uint64_t start, std::uint64_t end) {
        switch (writer_.AddSoundChunk(track, start, end)) {
            case FramePlacement::Placed:
                return ChunkResult::Placed;
            case FramePlacement::MovieUnwritable:
                return ChunkResult::MovieLost;
            default:
                return ChunkResult::Refused;
        }
    };
    SoundPlacement placement(placeChunk, sound, track, stretches_.LongestZeros(), added);
    const bool placed = placement.PlaceAll(
        [this](std::uint64_t start, std::uint64_t end) { return source_.NoneGivenUp(start, end); });
    report_.SoundLost(added, track + 1, sound.tracks.size());
    return placed;
}

std::uint32_t Take::FramesTaken() const {
    return static_cast<std::uint32_t>(placed_ + leftOut_.count);
}
