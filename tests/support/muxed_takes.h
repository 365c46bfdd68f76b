// Takes laid out by an independent muxer, as a camera lays them out: ffmpeg copies the frames of
// a movie the tool made and interleaves sound from its aevalsrc source with them, and the file
// cut before its movie atom is the damaged take. What went in is kept to check a rescue against,
// and where the muxer put each frame and chunk, for tests that damage the take.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tool_runs.h"

namespace tarnwick::test {

// The sound ffmpeg interleaves with the frames.
struct MuxedSound {
    std::string rawFormat;  // ffmpeg's name of the sample format: "s24le" (codec pcm_s24le)
    int rate = 48000;
    std::string layout;           // ffmpeg's channel layout: "mono", "stereo", "5.1"
    int samplesPerPacket = 1601;  // sample frames in each packet of the source (its n=)
    std::string expression;       // aevalsrc's, one per channel with "|" between them
    double startSeconds = 0;      // the sound begins that late (ffmpeg's -itsoffset)
    double seconds = 0;           // and lasts that long (-t); 0: as long as the pictures
};

// One sound track of a damaged take, as the muxer wrote it.
struct MuxedTrack {
    std::vector<std::uint8_t> samples;  // back to back, in the track's raw format
    int channels = 0;
    double startTime = 0;  // seconds after the pictures' start
};

// A damaged take with sound, and what was put in it.
struct MuxedTake {
    std::vector<std::string> frameHashes;  // "MD5:<hex>" of each frame, in order
    std::string soundHash;  // "MD5:<hex>" of the sound's samples, in order (DecodedSoundHash)
    int soundChannels = 0;
    std::int64_t soundSampleFrames = 0;
    std::int64_t soundChunks = 0;  // as the muxer's sample table counts them
};

// Where the muxer put the take's samples, as its sample tables list them: each frame, and each
// sound track's chunks (in the order of its tracks), in file order.
struct MuxedLayout {
    std::vector<Frame> frames;
    std::vector<std::vector<Frame>> soundChunks;
};

// The bytes of path up to its movie atom: the take as a crash leaves it, index gone.
void CutBeforeMovieAtom(const std::filesystem::path& path, const std::filesystem::path& cut);

// The chunks of the first sound track of a movie ffmpeg wrote, as its sample table lists them;
// -1 when it has none.
std::int64_t CountSoundChunks(const std::filesystem::path& movie);

// Writes take: `frames` generated frames of 20000 bytes, rescued by the tool into a
// self-contained movie at fpsX1000, muxed by ffmpeg with sound and cut before the movie atom.
// Reports fatal failures (ASSERT_NO_FATAL_FAILURE around the call) when a step fails.
void MakeMuxedTake(const std::filesystem::path& take, const MuxedSound& sound, MuxedTake& made,
                   int frames = 61, const std::string& fpsX1000 = "29970");

// The same with a sound track for each of sounds, in that order (chunks of each in turn between
// the frames); tracks gets what each holds.
void MakeMuxedTakeWithTracks(const std::filesystem::path& take,
                             const std::vector<MuxedSound>& sounds, MuxedTake& made,
                             std::vector<MuxedTrack>& tracks, int frames,
                             const std::string& fpsX1000);

// The same, with where each frame and each chunk lies in the take. Each track's chunks hold
// exactly its samples.
void MakeMuxedTakeWithLayout(const std::filesystem::path& take,
                             const std::vector<MuxedSound>& sounds, MuxedTake& made,
                             std::vector<MuxedTrack>& tracks, MuxedLayout& layout, int frames,
                             const std::string& fpsX1000);

}  // namespace tarnwick::test
