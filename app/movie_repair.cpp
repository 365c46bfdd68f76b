#include "app/movie_repair.h"

#include "app/frame_scan.h"
#include "app/quicktime_init.h"
#include "app/same_file.h"
#include "app/scanned_samples.h"
#include "movie/quicktime_movie.h"

namespace {

using Ending = RepairOutcome::Ending;

}  // namespace

void CMovieRepair::ProcessQT(const char* inputPath, const char* outputPath, std::int32_t width,
                             std::int32_t height, std::int32_t frameRate) {
    // Beside a device or a descriptor's name (/dev/stdin) the movie would land among the system's
    // device files, or nowhere.
    if (!movieNamed_ && (NamesDevice(inputPath) || NamesDescriptor(inputPath))) {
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
    if (NamesPipeOrSocket(inputPath)) {
        RepairOutcome outcome;
        outcome.ending = Ending::SourceIsStream;
        return outcome;
    }
    vellix_bitstream source(inputPath);
    // A source named through this process's own descriptor (/proc/self/fd/0) must still be
    // found by its movie once the run has ended.
    if (!source.IsOpen() || !CQuickTimeMovie::CanReferTo(inputPath)) {
        return RepairOutcome{};  // Ending::NotOpened
    }
    return RescueTake(source, inputPath, outputPath, width, height);
}

RepairOutcome CMovieRepair::RescueTake(vellix_bitstream& source, const char* inputPath,
                                       const char* outputPath, std::int32_t width,
                                       std::int32_t height) {
    ScannedSamples samples(source);
    CQuickTimeMovie movie(kind_, &samples);
    Take take(movie, report_, source, inputPath, outputPath, SettingsOfTake(width, height));
    if (take.Prepare()) {
        source.SetBadRegionObserver(RepairReport::ShowBadRegion);
        source.SetThorough(thorough_);
        ScanInto(source, take);
    }
    return take.Outcome();
}

// The user's request to stop lives as long as the scan: the movie is stored after it.
void CMovieRepair::ScanInto(vellix_bitstream& source, Take& take) {
    std::optional<ScanEnd> scanned;
    {
        FrameScan scan(source);
        const OpeningFrames opening = scan.FindOpening();
        if (!opening.first && !opening.searchStopped) {
            report_.NoFirstFrame();
        }
        if (take.Begin(opening)) {
            scanned = scan.Run(opening, take);
        }
    }
    if (scanned) {
        take.Finish(*scanned);
    } else {
        take.FinishWithoutTrack();
    }
}

TakeSettings CMovieRepair::SettingsOfTake(std::int32_t width, std::int32_t height) const {
    TakeSettings settings;
    settings.kind = kind_;
    settings.width = width;
    settings.height = height;
    settings.timeScale = timeScale_;
    settings.sampleDuration = sampleDuration_;
    settings.soundChoice = soundChoice_;
    settings.statedSound = statedSound_;
    return settings;
}
