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

// A track's kind (its handler's subtype: "vide", "soun") and its sample table.
struct TrackTables {
    std::string_view kind;
    Atom stbl;
};

std::optional<TrackTables> TablesOfTrack(const std::vector<char>& bytes, const Atom& trak) {
    const std::optional<Atom> mdia = Child(AtomsIn(bytes, trak.body, trak.end), "mdia");
    if (mdia == std::nullopt) {
        return std::nullopt;
    }
    const std::vector<Atom> media = AtomsIn(bytes, mdia->body, mdia->end);
    const std::optional<Atom> hdlr = Child(media, "hdlr");
    const std::optional<Atom> minf = Child(media, "minf");
    // The handler's subtype follows its version, flags and component type.
    if (hdlr == std::nullopt || minf == std::nullopt || hdlr->body + 12 > hdlr->end) {
        return std::nullopt;
    }
    const std::optional<Atom> stbl = Child(AtomsIn(bytes, minf->body, minf->end), "stbl");
    if (stbl == std::nullopt) {
        return std::nullopt;
    }
    return TrackTables{std::string_view(bytes.data() + hdlr->body + 8, 4), *stbl};
}

// The chunk offset table of a sample table, and the size of each offset; nullopt without one.
std::optional<std::pair<Atom, int>> ChunkOffsets(const std::vector<char>& bytes, const Atom& stbl) {
    const std::vector<Atom> table = AtomsIn(bytes, stbl.body, stbl.end);
    for (const auto& [type, size] : {std::pair{"stco", 4}, std::pair{"co64", 8}}) {
        if (const std::optional<Atom> offsets = Child(table, type);
            offsets != std::nullopt && offsets->body + 8 <= offsets->end) {
            return std::pair{*offsets, size};
        }
    }
    return std::nullopt;
}

// The entry count of a sound track's chunk offset table; -1 when trak is no sound track.
std::int64_t SoundChunksOfTrack(const std::vector<char>& bytes, const Atom& trak) {
    const std::optional<TrackTables> tables = TablesOfTrack(bytes, trak);
    if (tables == std::nullopt || tables->kind != "soun") {
        return -1;
    }
    const auto offsets = ChunkOffsets(bytes, tables->stbl);
    if (offsets == std::nullopt) {
        return -1;
    }
    return static_cast<std::int64_t>(BigEndianAt(bytes, offsets->first.body + 4, 4));
}

// Where the samples of a sample table lie, each chunk's samples back to back from its offset
// (stco or co64, stsc, stsz): one span a sample, or one a chunk when wholeChunks. Empty when a
// table is missing or runs past its atom.
std::vector<Frame> SampleSpans(const std::vector<char>& bytes, const Atom& stbl, bool wholeChunks) {
    const std::vector<Atom> table = AtomsIn(bytes, stbl.body, stbl.end);
    const std::optional<Atom> stsc = Child(table, "stsc");
    const std::optional<Atom> stsz = Child(table, "stsz");
    const auto offsets = ChunkOffsets(bytes, stbl);
    if (stsc == std::nullopt || stsz == std::nullopt || offsets == std::nullopt ||
        stsc->body + 8 > stsc->end || stsz->body + 12 > stsz->end) {
        return {};
    }
    const std::uint64_t chunks = BigEndianAt(bytes, offsets->first.body + 4, 4);
    const std::uint64_t runs = BigEndianAt(bytes, stsc->body + 4, 4);
    const std::uint64_t sampleSize = BigEndianAt(bytes, stsz->body + 4, 4);
    const std::uint64_t samples = BigEndianAt(bytes, stsz->body + 8, 4);
    if (offsets->first.body + 8 + chunks * offsets->second > offsets->first.end ||
        stsc->body + 8 + runs * 12 > stsc->end ||
        (sampleSize == 0 && stsz->body + 12 + samples * 4 > stsz->end)) {
        return {};
    }
    std::vector<Frame> spans;
    std::uint64_t sample = 0;
    std::uint64_t run = 0;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        // Each run of stsc gives the samples of the chunks from its first (counted from 1) on.
        while (run + 1 < runs &&
               BigEndianAt(bytes, stsc->body + 8 + (run + 1) * 12, 4) <= chunk + 1) {
            ++run;
        }
        const std::uint64_t inChunk = BigEndianAt(bytes, stsc->body + 8 + run * 12 + 4, 4);
        std::uint64_t at =
            BigEndianAt(bytes, offsets->first.body + 8 + chunk * offsets->second, offsets->second);
        const std::uint64_t chunkStart = at;
        for (std::uint64_t i = 0; i < inChunk && sample < samples; ++i, ++sample) {
            const std::uint64_t size =
                sampleSize != 0 ? sampleSize : BigEndianAt(bytes, stsz->body + 12 + sample * 4, 4);
            if (!wholeChunks) {
                spans.push_back({at, at + size});
            }
            at += size;
        }
        if (wholeChunks) {
            spans.push_back({chunkStart, at});
        }
    }
    return spans;
}

// Where the muxer put the samples of a movie it wrote: its first video track's, and each sound
// track's chunks.
MuxedLayout LayoutOfMovie(const fs::path& movie) {
    const std::vector<char> bytes = FileChars(movie);
    const std::optional<Atom> moov = Child(AtomsIn(bytes, 0, bytes.size()), "moov");
    MuxedLayout layout;
    if (moov == std::nullopt) {
        return layout;
    }
    for (const Atom& atom : AtomsIn(bytes, moov->body, moov->end)) {
        const std::optional<TrackTables> tables =
            atom.type == "trak" ? TablesOfTrack(bytes, atom) : std::nullopt;
        if (tables != std::nullopt && tables->kind == "soun") {
            layout.soundChunks.push_back(SampleSpans(bytes, tables->stbl, true));
        } else if (tables != std::nullopt && tables->kind == "vide" && layout.frames.empty()) {
            layout.frames = SampleSpans(bytes, tables->stbl, false);
        }
    }
    return layout;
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

// Makes the take, and when layout is given reads where the muxer put its samples into it.
void MuxTake(const fs::path& take, const std::vector<MuxedSound>& sounds, MuxedTake& made,
             std::vector<MuxedTrack>& tracks, MuxedLayout* layout, int frames,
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
    if (layout != nullptr) {
        *layout = LayoutOfMovie(muxed);
        ASSERT_EQ(layout->frames.size(), static_cast<std::size_t>(frames));
        ASSERT_EQ(layout->soundChunks.size(), sounds.size());
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            std::uint64_t bytes = 0;
            for (const Frame& chunk : layout->soundChunks[i]) {
                bytes += chunk.end - chunk.start;
            }
            ASSERT_EQ(bytes, tracks[i].samples.size()) << "the chunks of track " << i + 1;
        }
    }
    CutBeforeMovieAtom(muxed, take);
}

}  // namespace

void MakeMuxedTakeWithTracks(const fs::path& take, const std::vector<MuxedSound>& sounds,
                             MuxedTake& made, std::vector<MuxedTrack>& tracks, int frames,
                             const std::string& fpsX1000) {
    MuxTake(take, sounds, made, tracks, nullptr, frames, fpsX1000);
}

void MakeMuxedTakeWithLayout(const fs::path& take, const std::vector<MuxedSound>& sounds,
                             MuxedTake& made, std::vector<MuxedTrack>& tracks, MuxedLayout& layout,
                             int frames, const std::string& fpsX1000) {
    MuxTake(take, sounds, made, tracks, &layout, frames, fpsX1000);
}

}  // namespace tarnwick::test
