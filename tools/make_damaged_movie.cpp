// Writes a damaged movie for trying and testing the tool: Vellix frames with their frame headers
// inside the remains of a QuickTime movie whose index is gone, with junk between the frames, or
// with a take's sound interleaved with them as a camera writes it. kUsage below tells how to call
// it; --help prints that. Without --sound the bytes are those it has always written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: make_damaged_movie OUTPUT [--frames N] [--frame-bytes B] [--header-width W]\n"
    "                                 [--header-height H] [--no-header] [--junk-bytes J]\n"
    "                                 [--gap-before GAP] [--seed S] [--manifest FILE]\n"
    "                                 [--sound RATE:CHANNELS:FORMAT] [--sound-cadence C]\n"
    "                                 [--frame-rate FPSx1000] [--timecode] [--pad P]\n"
    "                                 [--sound-tracks N] [--sound-from FRAME]\n"
    "                                 [--sound-file FILE] [--sound-manifest FILE]\n"
    "       make_damaged_movie --help\n"
    "\n"
    "Writes a damaged movie: Vellix frames with their frame headers inside the remains of a\n"
    "QuickTime movie whose index is gone, with junk between the frames.\n"
    "--gap-before leaves a hole of GAP bytes before the first frame (a sparse file, for frames\n"
    "past 4 GiB). --manifest writes one line \"start end\" per frame, in file order.\n"
    "--sound puts a take's sound between the frames instead of junk, as a camera does:\n"
    "uncompressed chunks of RATE sample frames a second and CHANNELS channels, each a sine\n"
    "of its own pitch at half the full scale; FORMAT is one of s16be s16le s24be s24le\n"
    "s32be s32le f32be f32le. A chunk comes before the frames it goes with.\n"
    "--sound-cadence is frame (one chunk per frame, the default; at 29.97 frames a second\n"
    "and 48 kHz that is 1602, 1601, 1602, 1601, 1602 sample frames over and over), every:N\n"
    "(one chunk per N frames) or half-second. --frame-rate is the pictures' rate the sound\n"
    "follows, times 1000 (default 25000; 23976, 29970 and 59940 are the 1000/1001 rates).\n"
    "--sound-tracks writes N tracks (default 1), each chunk of the cadence as N chunks back\n"
    "to back, one per track, each track with pitches of its own. --sound-from leaves the\n"
    "frames before frame FRAME (counted from 0) without sound, back to back; the sound starts\n"
    "with that frame, from its first sample.\n"
    "--timecode writes a 4-byte timecode sample where the media data begins. --pad puts zeros\n"
    "before each frame so that it starts at a multiple of P bytes. --sound-file writes the\n"
    "sound put in (every chunk, in order), track 1's to FILE and track K's to FILE.K;\n"
    "--sound-manifest one line \"start end\" per chunk of any track, in file order.\n"
    "To write a file whose name begins with '-', give it as ./-name.\n";

enum class Cadence { Frame, EveryFrames, HalfSecond };

constexpr std::uint64_t kMostTracks = 16;

// The take's sound: its format, how its chunks follow the pictures, and the lists that tell what
// went in.
struct Sound {
    bool on = false;
    std::uint32_t rate = 48000;
    std::uint32_t channels = 2;
    std::uint32_t bytesPerSample = 2;
    bool floating = false;
    bool bigEndian = true;
    Cadence cadence = Cadence::Frame;
    std::uint64_t framesPerChunk = 1;  // for EveryFrames
    std::uint64_t fpsX1000 = 25000;
    std::uint32_t tracks = 1;
    std::uint64_t fromFrame = 0;  // the first frame with sound
    bool timecode = false;
    std::string file;
    std::string manifest;
};

struct Options {
    std::string output;
    std::string manifest;
    std::uint64_t frames = 8;
    std::uint64_t frameBytes = 4096;
    std::uint16_t headerWidth = 960;
    std::uint16_t headerHeight = 544;
    bool header = true;
    std::uint64_t junkBytes = 100;
    std::uint64_t gapBefore = 0;
    std::uint32_t seed = 1;
    std::uint64_t pad = 0;
    Sound sound;
};

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kStartWord = 0x00010009;
constexpr std::uint32_t kFirstEndWord = 0x00040C0C;
constexpr std::uint32_t kSecondEndWord = 0x00180000;
// Smallest frame with a header: start word, six header words, the end signature.
constexpr std::uint64_t kSmallestFrame = 36;

void PutWord(Bytes& bytes, std::uint32_t word) {
    bytes.insert(bytes.end(),
                 {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                  static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)});
}

std::uint32_t TagWord(std::int16_t tag, std::uint16_t value) {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(tag)) << 16) | value;
}

// Random words that never form a signature where the scanner could see one.
void PutNoise(Bytes& bytes, std::uint64_t count, std::mt19937& random) {
    for (std::uint64_t i = 0; i < count / 4; ++i) {
        std::uint32_t word = random();
        if (word == kStartWord || word == kFirstEndWord) {
            word ^= 0x80000000u;
        }
        PutWord(bytes, word);
    }
    for (std::uint64_t i = 0; i < count % 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(random() | 0x80));
    }
}

// A frame: the start word, the frame header (a counted payload, the size in tags 20 and 21, an
// optional tag, the header's end), picture data, and the end signature.
Bytes MakeFrame(const Options& options, std::mt19937& random) {
    Bytes frame;
    PutWord(frame, kStartWord);
    if (options.header) {
        PutWord(frame, TagWord(2, 1));
        PutWord(frame, 0x12345678);
        PutWord(frame, TagWord(20, options.headerWidth));
        PutWord(frame, TagWord(21, options.headerHeight));
        PutWord(frame, TagWord(-30, 7));
        PutWord(frame, TagWord(18, 0));
    }
    std::uint64_t used = frame.size() + 8;
    PutNoise(frame, options.frameBytes > used ? options.frameBytes - used : 0, random);
    PutWord(frame, kFirstEndWord);
    PutWord(frame, kSecondEndWord);
    return frame;
}

// What is left of a movie's opening: a file type atom, then the media data atom whose size was
// never written.
Bytes MovieOpening() {
    Bytes bytes;
    PutWord(bytes, 20);
    for (const char* word : {"ftyp", "qt  "}) {
        bytes.insert(bytes.end(), word, word + 4);
    }
    PutWord(bytes, 0x20050300);
    bytes.insert(bytes.end(), {'q', 't', ' ', ' '});
    PutWord(bytes, 0);
    bytes.insert(bytes.end(), {'m', 'd', 'a', 't'});
    return bytes;
}

// The torn start of an index: a movie atom header and a few words of garbage.
Bytes TornIndex(std::mt19937& random) {
    Bytes bytes;
    PutWord(bytes, 0x00100000);
    bytes.insert(bytes.end(), {'m', 'o', 'o', 'v'});
    PutNoise(bytes, 22, random);
    return bytes;
}

// A whole number that is all of text; nothing otherwise.
std::optional<std::uint64_t> WholeNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 12) {
        return std::nullopt;
    }
    return std::strtoull(text.c_str(), nullptr, 10);
}

// A whole number that is all of text and at least 1; 0 otherwise.
std::uint64_t PositiveNumber(const std::string& text) {
    return WholeNumber(text).value_or(0);
}

// RATE:CHANNELS:FORMAT; false when it is not one.
bool SetSoundFormat(Sound& sound, const std::string& value) {
    const std::size_t first = value.find(':');
    const std::size_t second = value.find(':', first == std::string::npos ? first : first + 1);
    if (second == std::string::npos) {
        return false;
    }
    const std::uint64_t rate = PositiveNumber(value.substr(0, first));
    const std::uint64_t channels = PositiveNumber(value.substr(first + 1, second - first - 1));
    const std::string format = value.substr(second + 1);
    if (rate < 2 || rate > 1000000 || channels == 0 || channels > 64 || format.size() != 5 ||
        (format[3] != 'b' && format[3] != 'l') || format[4] != 'e') {
        return false;
    }
    const std::string kind = format.substr(0, 3);
    if (kind != "s16" && kind != "s24" && kind != "s32" && kind != "f32") {
        return false;
    }
    sound.on = true;
    sound.rate = static_cast<std::uint32_t>(rate);
    sound.channels = static_cast<std::uint32_t>(channels);
    sound.bytesPerSample = kind == "s16" ? 2 : kind == "s24" ? 3 : 4;
    sound.floating = kind == "f32";
    sound.bigEndian = format[3] == 'b';
    return true;
}

// frame, every:N or half-second; false when it is none of them.
bool SetCadence(Sound& sound, const std::string& value) {
    if (value == "frame") {
        sound.cadence = Cadence::Frame;
    } else if (value == "half-second") {
        sound.cadence = Cadence::HalfSecond;
    } else if (value.starts_with("every:") && PositiveNumber(value.substr(6)) != 0) {
        sound.cadence = Cadence::EveryFrames;
        sound.framesPerChunk = PositiveNumber(value.substr(6));
    } else {
        return false;
    }
    return true;
}

// The options of the sound layout, which refuse a value they cannot use; false for another name.
bool SetSoundOption(Options& options, const std::string& name, const char* value, bool& valid) {
    Sound& sound = options.sound;
    if (name == "--sound") {
        valid = SetSoundFormat(sound, value);
    } else if (name == "--sound-cadence") {
        valid = SetCadence(sound, value);
    } else if (name == "--frame-rate") {
        sound.fpsX1000 = PositiveNumber(value);
        valid = sound.fpsX1000 != 0;
    } else if (name == "--sound-tracks") {
        const std::uint64_t tracks = PositiveNumber(value);
        sound.tracks = static_cast<std::uint32_t>(tracks);
        valid = tracks != 0 && tracks <= kMostTracks;
    } else if (name == "--sound-from") {
        const std::optional<std::uint64_t> frame = WholeNumber(value);
        sound.fromFrame = frame.value_or(0);
        valid = frame.has_value();
    } else if (name == "--pad") {
        options.pad = PositiveNumber(value);
        valid = options.pad != 0;
    } else if (name == "--sound-file") {
        sound.file = value;
    } else if (name == "--sound-manifest") {
        sound.manifest = value;
    } else {
        return false;
    }
    return true;
}

// Reads one option with its value; false for an unknown name or a value it cannot use.
bool SetOption(Options& options, const std::string& name, const char* value) {
    if (bool valid = true; SetSoundOption(options, name, value, valid)) {
        return valid;
    }
    std::uint64_t number = std::strtoull(value, nullptr, 0);
    if (name == "--frames") {
        options.frames = number;
    } else if (name == "--frame-bytes") {
        options.frameBytes = number < kSmallestFrame ? kSmallestFrame : number & ~3ull;
    } else if (name == "--header-width") {
        options.headerWidth = static_cast<std::uint16_t>(number);
    } else if (name == "--header-height") {
        options.headerHeight = static_cast<std::uint16_t>(number);
    } else if (name == "--junk-bytes") {
        options.junkBytes = number & ~3ull;
    } else if (name == "--gap-before") {
        options.gapBefore = number & ~3ull;
    } else if (name == "--seed") {
        options.seed = static_cast<std::uint32_t>(number);
    } else if (name == "--manifest") {
        options.manifest = value;
    } else {
        return false;
    }
    return true;
}

enum class Parsed { Run, Help, Wrong };

bool AsksForHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// The output comes first and is never an option: a mistyped option must not become a file.
Parsed ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (AsksForHelp(argv[i])) {
            return Parsed::Help;
        }
    }
    if (argc < 2 || argv[1][0] == '-') {
        return Parsed::Wrong;
    }
    options.output = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--no-header") {
            options.header = false;
        } else if (name == "--timecode") {
            options.sound.timecode = true;
        } else if (i + 1 >= argc || !SetOption(options, name, argv[++i])) {
            return Parsed::Wrong;
        }
    }
    return Parsed::Run;
}

// An empty run writes nothing: its data() may be null, which fwrite must not be given.
bool Write(std::FILE* file, const Bytes& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::uint64_t Position(std::FILE* file) {
    return static_cast<std::uint64_t>(ftello(file));
}

// Zeros up to the next multiple of pad, where a frame is to start; none without a pad.
bool PadFrame(std::FILE* file, std::uint64_t pad) {
    if (pad == 0) {
        return true;
    }
    return Write(file, Bytes((pad - Position(file) % pad) % pad, 0));
}

void PutExtent(std::FILE* list, std::uint64_t start, std::uint64_t end) {
    if (list != nullptr) {
        std::fprintf(list, "%llu %llu\n", static_cast<unsigned long long>(start),
                     static_cast<unsigned long long>(end));
    }
}

bool WriteFrame(std::FILE* file, std::FILE* manifest, const Options& options,
                std::mt19937& random) {
    Bytes frame = MakeFrame(options, random);
    if (!PadFrame(file, options.pad)) {
        return false;
    }
    std::uint64_t start = Position(file);
    PutExtent(manifest, start, start + frame.size());
    return Write(file, frame);
}

// Between the first two frames lie zero words, which a frame-header search passes over; between
// later frames, noise.
bool WriteFrames(std::FILE* file, std::FILE* manifest, const Options& options,
                 std::mt19937& random) {
    for (std::uint64_t i = 0; i < options.frames; ++i) {
        if (!WriteFrame(file, manifest, options, random)) {
            return false;
        }
        Bytes junk;
        if (i == 0) {
            junk.resize(options.junkBytes, 0);
        } else if (i % 3 == 1) {
            PutNoise(junk, options.junkBytes, random);
        }
        if (!Write(file, junk)) {
            return false;
        }
    }
    return true;
}

// The pictures' rate as frames per `seconds` seconds: a rate that is a whole number of frames a
// second times 1000/1001, cut to a thousandth, is that exactly (29970 is 30000 frames in 1001
// seconds).
struct FrameRate {
    std::uint64_t frames;
    std::uint64_t seconds;
};

FrameRate RateOf(std::uint64_t fpsX1000) {
    const std::uint64_t whole = (fpsX1000 * 1001 / 1000 + 500) / 1000 * 1000;
    if (fpsX1000 % 1000 != 0 && whole * 1000 / 1001 == fpsX1000) {
        return {whole, 1001};
    }
    return {fpsX1000, 1000};
}

// The sample frames of sound that go with the pictures before frame `index`, to the nearest:
// at 30000/1001 frames a second and 48 kHz that makes the chunks 1602, 1601, 1602, 1601, 1602.
std::uint64_t SamplesBefore(std::uint64_t index, const Sound& sound) {
    const FrameRate rate = RateOf(sound.fpsX1000);
    return (2 * index * rate.seconds * sound.rate + rate.frames) / (2 * rate.frames);
}

struct Chunk {
    std::uint64_t first;  // sample frame
    std::uint64_t count;
};

// The frames that have sound: from the first frame with sound to the last.
std::uint64_t FramesWithSound(const Options& options) {
    return options.frames - std::min(options.frames, options.sound.fromFrame);
}

// The chunks of the take's sound, which lasts exactly as long as the pictures it goes with;
// frame numbers count from the first frame with sound.
std::vector<Chunk> SoundChunks(const Options& options) {
    const Sound& sound = options.sound;
    const std::uint64_t frames = FramesWithSound(options);
    const std::uint64_t total = SamplesBefore(frames, sound);
    std::vector<Chunk> chunks;
    if (sound.cadence == Cadence::HalfSecond) {
        const std::uint64_t half = sound.rate / 2;
        for (std::uint64_t first = 0; first < total; first += half) {
            chunks.push_back({first, std::min(half, total - first)});
        }
        return chunks;
    }
    const std::uint64_t step = sound.cadence == Cadence::Frame ? 1 : sound.framesPerChunk;
    for (std::uint64_t frame = 0; frame < frames; frame += step) {
        const std::uint64_t first = SamplesBefore(frame, sound);
        chunks.push_back({first, SamplesBefore(std::min(frame + step, frames), sound) - first});
    }
    return chunks;
}

// One sample in the sound's format: a full-scale integer of its size, or a float.
void PutSample(Bytes& bytes, double value, const Sound& sound) {
    std::uint32_t bits = 0;
    if (sound.floating) {
        const float sample = static_cast<float>(value);
        std::memcpy(&bits, &sample, sizeof bits);
    } else {
        const double fullScale = static_cast<double>((1u << (8 * sound.bytesPerSample - 1)) - 1);
        bits =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * fullScale)));
    }
    for (std::uint32_t i = 0; i < sound.bytesPerSample; ++i) {
        const std::uint32_t shift = 8 * (sound.bigEndian ? sound.bytesPerSample - 1 - i : i);
        bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
}

// A chunk of one track of the take's sound: each channel of each track a sine of its own pitch
// (440 Hz, 660 Hz, ... on through the channels of the tracks after the first) at half the full
// scale, so a channel or a track put in the wrong place or a sample read the wrong way shows.
Bytes MakeSoundChunk(const Chunk& chunk, const Sound& sound, std::uint32_t track) {
    const double pi = std::acos(-1.0);
    Bytes bytes;
    for (std::uint64_t n = chunk.first; n < chunk.first + chunk.count; ++n) {
        for (std::uint32_t channel = 0; channel < sound.channels; ++channel) {
            const double pitch = 440.0 + 220.0 * (track * sound.channels + channel);
            const double phase = std::fmod(pitch * static_cast<double>(n) / sound.rate, 1.0);
            PutSample(bytes, 0.5 * std::sin(2 * pi * phase), sound);
        }
    }
    return bytes;
}

// Where the sound's chunks go in the file, and the sound put in, in order: a file per track,
// or none.
struct SoundLists {
    std::FILE* manifest = nullptr;
    std::vector<std::FILE*> tracks;
};

// A chunk of the cadence: a chunk of each track in turn, back to back.
bool WriteSoundChunk(std::FILE* file, const SoundLists& lists, const Chunk& chunk,
                     const Sound& sound) {
    for (std::uint32_t track = 0; track < sound.tracks; ++track) {
        const Bytes bytes = MakeSoundChunk(chunk, sound, track);
        const std::uint64_t start = Position(file);
        PutExtent(lists.manifest, start, start + bytes.size());
        if (!Write(file, bytes) || (!lists.tracks.empty() && !Write(lists.tracks[track], bytes))) {
            return false;
        }
    }
    return true;
}

// A timecode sample: the frame count of 01:00:00:00 at 25 frames a second.
Bytes TimecodeSample() {
    Bytes bytes;
    PutWord(bytes, 90000);
    return bytes;
}

// Each chunk comes before the frames it goes with, as a camera writes the sound it has taken
// while it encodes the pictures; no junk but the padding. Frames before the sound began lie back
// to back.
bool WriteFramesWithSound(std::FILE* file, std::FILE* manifest, const SoundLists& lists,
                          const Options& options, std::mt19937& random) {
    const std::vector<Chunk> chunks = SoundChunks(options);
    if (options.sound.timecode && !Write(file, TimecodeSample())) {
        return false;
    }
    const std::uint64_t from = options.sound.fromFrame;
    std::size_t next = 0;
    for (std::uint64_t i = 0; i < options.frames; ++i) {
        for (; i >= from && next < chunks.size() &&
               chunks[next].first <= SamplesBefore(i - from, options.sound);
             ++next) {
            if (!WriteSoundChunk(file, lists, chunks[next], options.sound)) {
                return false;
            }
        }
        if (!WriteFrame(file, manifest, options, random)) {
            return false;
        }
    }
    for (; next < chunks.size(); ++next) {
        if (!WriteSoundChunk(file, lists, chunks[next], options.sound)) {
            return false;
        }
    }
    return true;
}

// A list the options ask for, or none; false when it cannot be opened.
bool OpenList(const std::string& path, const char* mode, std::FILE*& list) {
    list = path.empty() ? nullptr : std::fopen(path.c_str(), mode);
    return path.empty() || list != nullptr;
}

bool CloseList(std::FILE* list) {
    return list == nullptr || std::fclose(list) == 0;
}

// Track 1's sound goes to path, track K's to path.K; none without a path.
bool OpenTrackLists(const std::string& path, const Sound& sound, SoundLists& lists) {
    if (path.empty()) {
        return true;
    }
    for (std::uint32_t track = 1; track <= sound.tracks; ++track) {
        const std::string name = track == 1 ? path : path + "." + std::to_string(track);
        lists.tracks.push_back(std::fopen(name.c_str(), "wb"));
        if (lists.tracks.back() == nullptr) {
            lists.tracks.pop_back();
            return false;
        }
    }
    return true;
}

bool WriteMovie(const Options& options) {
    std::FILE* file = std::fopen(options.output.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::FILE* manifest = nullptr;
    SoundLists lists;
    bool ok = OpenList(options.manifest, "w", manifest) &&
              OpenList(options.sound.manifest, "w", lists.manifest) &&
              OpenTrackLists(options.sound.file, options.sound, lists);
    std::mt19937 random(options.seed);
    ok = ok && Write(file, MovieOpening()) &&
         fseeko(file, static_cast<off_t>(options.gapBefore), SEEK_CUR) == 0 &&
         (options.sound.on ? WriteFramesWithSound(file, manifest, lists, options, random)
                           : WriteFrames(file, manifest, options, random)) &&
         Write(file, TornIndex(random));
    ok = CloseList(manifest) && ok;
    ok = CloseList(lists.manifest) && ok;
    for (std::FILE* track : lists.tracks) {
        ok = CloseList(track) && ok;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    switch (ParseOptions(argc, argv, options)) {
        case Parsed::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Parsed::Wrong:
            std::fputs(kUsage, stderr);
            return 2;
        case Parsed::Run:
            break;
    }
    if (!WriteMovie(options)) {
        std::fprintf(stderr, "make_damaged_movie: could not write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}
