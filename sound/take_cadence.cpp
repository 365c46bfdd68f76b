#include "sound/take_cadence.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A stretch follows the cadence when its bytes for each frame since the last stretch are within
// this factor of the typical stretch's: others hold lost pictures, a hole or reserved space.
constexpr double kCadenceFactor = 1.6;

// A stretch whose bytes tell the cadence: sound amid the pictures, all of it read.
bool TellsTheCadence(const Stretch& stretch) {
    return HoldsSound(stretch) && !stretch.unreadable;
}

template <typename T>
T Middle(std::vector<T> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The stretches of the cadence in file order: each one's sound and, after the first, the frames
// since the one before.
struct CadenceSamples {
    std::vector<std::uint64_t> lengths;
    std::vector<std::uint32_t> apart;
    std::vector<double> perFrame;  // bytes for each of the frames since the stretch before
    std::uint32_t firstFrame = 0;
};

CadenceSamples SamplesOf(const StretchLog& log) {
    CadenceSamples samples;
    const Stretch* previous = nullptr;
    for (std::size_t i = 0; i < log.Stretches().size(); ++i) {
        const Stretch& stretch = log.Stretches()[i];
        if (!TellsTheCadence(stretch) || log.ZerosBeforeTheFirstFrame(i)) {
            continue;
        }
        const std::uint64_t sound = stretch.Length() - PaddingOf(stretch);
        samples.lengths.push_back(sound);
        if (previous == nullptr) {
            samples.firstFrame = stretch.frame;
        } else if (stretch.frame > previous->frame) {
            samples.apart.push_back(stretch.frame - previous->frame);
            samples.perFrame.push_back(static_cast<double>(sound) / samples.apart.back());
        }
        previous = &stretch;
    }
    return samples;
}

// Zeros before the first frame as long as a chunk are its silence: the sound begins there.
std::uint32_t FirstFrameOfSound(const StretchLog& log, const CadenceSamples& samples,
                                std::uint64_t chunkLength) {
    const Stretch& first = log.Stretches().front();
    const bool silence = log.ZerosBeforeTheFirstFrame(0) && TellsTheCadence(first) &&
                         AboutAChunk(first.Length(), chunkLength);
    return silence ? first.frame : samples.firstFrame;
}

// The bytes a second over the stretches within kCadenceFactor of the typical, and nearly the
// least of those the typical frames apart (a chunk cut short now and then does not count).
void MeasureRate(const CadenceSamples& samples, double framesPerSecond, Cadence& cadence) {
    const double typical = Middle(samples.perFrame);
    double bytes = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint64_t> regular;
    for (std::size_t i = 0; i < samples.perFrame.size(); ++i) {
        const double perFrame = samples.perFrame[i];
        if (perFrame < typical / kCadenceFactor || perFrame > typical * kCadenceFactor) {
            continue;
        }
        const double sound = perFrame * samples.apart[i];
        bytes += sound;
        frames += samples.apart[i];
        cadence.longest = std::max(cadence.longest, sound);
        if (samples.apart[i] == cadence.framesApart) {
            regular.push_back(static_cast<std::uint64_t>(std::llround(sound)));
        }
    }
    cadence.seconds = static_cast<double>(frames) / framesPerSecond;
    cadence.bytesPerSecond = bytes / cadence.seconds;
    if (!regular.empty()) {
        const auto tenth = regular.begin() + static_cast<std::ptrdiff_t>(regular.size() / 10);
        std::nth_element(regular.begin(), tenth, regular.end());
        cadence.shortestChunk = *tenth;
    }
}

}  // namespace

bool HoldsSound(const Stretch& stretch) {
    return !stretch.frameRemains && !stretch.afterLastFrame;
}

Cadence CadenceOf(const StretchLog& log, double framesPerSecond) {
    Cadence cadence;
    const CadenceSamples samples = SamplesOf(log);
    if (samples.lengths.empty()) {
        return cadence;
    }
    cadence.chunkLength = Middle(samples.lengths);
    cadence.shortestChunk = cadence.chunkLength;
    cadence.firstFrame = FirstFrameOfSound(log, samples, cadence.chunkLength);
    if (!samples.perFrame.empty()) {
        cadence.framesApart = Middle(samples.apart);
        MeasureRate(samples, framesPerSecond, cadence);
    }
    return cadence;
}

std::int64_t SilenceFor(const Cadence& cadence, const SoundLayout& layout,
                        std::uint32_t framesApart, double framesPerSecond) {
    const double bytes = cadence.bytesPerSecond > 0
                             ? cadence.bytesPerSecond * framesApart / framesPerSecond
                             : static_cast<double>(cadence.chunkLength);
    return std::llround(bytes / layout.format.BytesPerFrame() / layout.tracks);
}

// The sound begins with the stretch before the first frame of the first stretch of sound, less the
// cadence's frames apart (a chunk lies after the pictures of its time).
std::int64_t LeadingSilence(const Cadence& cadence, const SoundFormat& format,
                            double framesPerSecond) {
    if (cadence.firstFrame <= cadence.framesApart) {
        return 0;
    }
    const double seconds = (cadence.firstFrame - cadence.framesApart) / framesPerSecond;
    return std::llround(seconds * format.rate);
}
