#include "tests/support/muxed_takes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

#include "tests/support/ffprobe_report.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_runs.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

std::uint64_t BigEndianAt(const std::vector<char>& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

struct Atom {
    std::string_view type;
    std::size_t start;  // of its header
    std::size_t body;   // where its contents begin
    std::size_t end;
};

// The atoms that follow one another in bytes [begin, end), as ffmpeg writes them (32-bit
// sizes; a size of 1 gives a 64-bit one); stops at one that cannot be.
std::vector<Atom> AtomsIn(const std::vector<char>& bytes, std::size_t begin, std::size_t end) {
    std::vector<Atom> atoms;
    for (std::size_t at = begin; at + 8 <= end;) {
        std::uint64_t size = BigEndianAt(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1 && at + 16 <= end) {
            size = BigEndianAt(bytes, at + 8, 8);
            header = 16;
        }
        if (size < header || size > end - at) {
            break;
        }
        atoms.push_back({std::string_view(bytes.data() + at + 4, 4), at, at + header, at + size});
        at += size;
    }
    return atoms;
}

// The first atom of that type, by value: the list it was found in is often a temporary.
std::optional<Atom> Child(const std::vector<Atom>& atoms, std::string_view type) {
    for (const Atom& atom : atoms) {
        if (atom.type == type) {
            return atom;
        }
    }
    return std::nullopt;
}

std::vector<char> FileChars(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The entry count of a sound track's chunk offset table; -1 when trak is no sound track.
std::int64_t SoundChunksOfTrack(const std::vector<char>& bytes, const Atom& trak) {
    const std::optional<Atom> mdia = Child(AtomsIn(bytes, trak.body, trak.end), "mdia");
    if (mdia == std::nullopt) {
        return -1;
    }
    const std::vector<Atom> media = AtomsIn(bytes, mdia->body, mdia->end);
    const std::optional<Atom> hdlr = Child(media, "hdlr");
    const std::optional<Atom> minf = Child(media, "minf");
    // The handler's subtype follows its version, flags and component type.
    if (hdlr == std::nullopt || minf == std::nullopt || hdlr->body + 12 > hdlr->end ||
        std::string_view(bytes.data() + hdlr->body + 8, 4) != "soun") {
        return -1;
    }
    const std::optional<Atom> stbl = Child(AtomsIn(bytes, minf->body, minf->end), "stbl");
    if (stbl == std::nullopt) {
        return -1;
    }
    const std::vector<Atom> table = AtomsIn(bytes, stbl->body, stbl->end);
    std::optional<Atom> offsets = Child(table, "stco");
    offsets = offsets != std::nullopt ? offsets : Child(table, "co64");
    if (offsets == std::nullopt || offsets->body + 8 > offsets->end) {
        return -1;
    }
    return static_cast<std::int64_t>(BigEndianAt(bytes, offsets->body + 4, 4));
}

}  // namespace

void CutBeforeMovieAtom(const fs::path& path, const fs::path& cut) {
    const std::vector<char> bytes = FileChars(path);
    const std::vector<Atom> atoms = AtomsIn(bytes, 0, bytes.size());
    const std::optional<Atom> movie = Child(atoms, "moov");
    ASSERT_NE(movie, std::nullopt) << "no movie atom, or an atom the muxer should not write";
    std::ofstream(cut, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(movie->start));
}

std::int64_t CountSoundChunks(const fs::path& movie) {
    const std::vector<char> bytes = FileChars(movie);
    const std::vector<Atom> atoms = AtomsIn(bytes, 0, bytes.size());
    const std::optional<Atom> moov = Child(atoms, "moov");
    if (moov == std::nullopt) {
        return -1;
    }
    for (const Atom& atom : AtomsIn(bytes, moov->body, moov->end)) {
        if (atom.type == "trak") {
            if (const std::int64_t chunks = SoundChunksOfTrack(bytes, atom); chunks >= 0) {
                return chunks;
            }
        }
    }
    return -1;
}

void MakeMuxedTake(const fs::path& take, const MuxedSound& sound, MuxedTake& made, int frames,
                   const std::string& fpsX1000) {
    std::vector<MuxedTrack> tracks;
    MakeMuxedTakeWithTracks(take, {sound}, made, tracks, frames, fpsX1000);
}

namespace {

// ffmpeg's arguments for one sound input: its offset and length, and aevalsrc's source. Sound
// without a length of its own is cut where the pictures end (-shortest).
std::vector<std::string> SoundInput(const MuxedSound& sound) {
    std::vector<std::string> input = {"-itsoffset", std::to_string(sound.startSeconds)};
    if (sound.seconds > 0) {
        input.insert(input.end(), {"-t", std::to_string(sound.seconds)});
    }
    input.insert(input.end(),
                 {"-f", "lavfi", "-i",
                  "aevalsrc=" + sound.expression + ":s=" + std::to_string(sound.rate) +
                      ":c=" + sound.layout + ":n=" + std::to_string(sound.samplesPerPacket)});
    return input;
}

}  // namespace

void MakeMuxedTakeWithTracks(const fs::path& take, const std::vector<MuxedSound>& sounds,
                             MuxedTake& made, std::vector<MuxedTrack>& tracks, int frames,
                             const std::string& fpsX1000) {
    const TempDir dir;
    GenerateDamagedMovie(dir / "camera.mov",
                         {"--frames", std::to_string(frames), "--frame-bytes", "20000"});
    ASSERT_EQ(RunTool(dir.path(), {"-s", "1920", "1080", fpsX1000, "camera.mov"}).exitCode, 0);
    const ProbeReport pictures = ProbeMovieWithDefaults(dir / "camera-new.mov");
    ASSERT_TRUE(pictures.ok) << pictures.output;
    ASSERT_EQ(pictures.packets.size(), static_cast<std::size_t>(frames));
    made.frameHashes = VideoPacketHashes(pictures);

    const fs::path muxed = dir / "muxed.mov";
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-i",
                                        (dir / "camera-new.mov").string()};
    for (const MuxedSound& sound : sounds) {
        const std::vector<std::string> input = SoundInput(sound);
        command.insert(command.end(), input.begin(), input.end());
    }
    command.insert(command.end(), {"-map", "0:v"});
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        command.insert(command.end(), {"-map", std::to_string(i + 1) + ":a"});
    }
    command.insert(command.end(), {"-c:v", "copy", "-c:a", "pcm_" + sounds[0].rawFormat});
    if (std::all_of(sounds.begin(), sounds.end(),
                    [](const MuxedSound& sound) { return sound.seconds == 0; })) {
        command.push_back("-shortest");
    }
    command.push_back(muxed.string());
    ASSERT_EQ(RunProgram(command).exitCode, 0);
    made.soundHash = DecodedSoundHash(muxed, sounds[0].rawFormat, false);
    ASSERT_NE(made.soundHash, "");
    const ProbeReport probed = ProbeMovieWithDefaults(muxed);
    const std::vector<ProbedStream> streams = StreamsOfType(probed, "audio");
    ASSERT_EQ(streams.size(), sounds.size()) << probed.output;
    made.soundChannels = streams[0].channels;
    made.soundSampleFrames = streams[0].durationTs;
    made.soundChunks = CountSoundChunks(muxed);
    ASSERT_GT(made.soundChunks, 0);
    tracks.clear();
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        tracks.push_back({DecodedSoundBytes(muxed, sounds[i].rawFormat, false, static_cast<int>(i)),
                          streams[i].channels, std::max(0.0, streams[i].startTime)});
        ASSERT_FALSE(tracks.back().samples.empty());
    }
    CutBeforeMovieAtom(muxed, take);
}

}  // namespace tarnwick::test
