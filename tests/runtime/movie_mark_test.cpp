// The marks by which the tool knows its own movies: found in a movie as the tool marks it and as
// earlier versions' runtime marked it, missing from every other file, and looked for with a few
// small reads however large the file.
#include "movie/movie_mark.h"
#include "tests/support/atom_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "movie/movie_placement.h"
#include "movie/quicktime_movie.h"
#include "tests/support/temp_files.h"

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

const std::string kFileType = Atom("ftyp", "qt  \0\0\0\0qt  ");
const std::string kMark = Atom("Tnwk", "Tarnwick reference movie");
const std::string kMovieHeader = Atom("mvhd", std::string(100, '\0'));

bool CarriesMovieMark(PieceFile& file) {
    return ::CarriesMovieMark([&file](std::uint64_t offset, char* bytes, std::size_t size) {
        return file.ReadAllAt(offset, bytes, size);
    });
}

PieceFile FileOf(const std::string& bytes) {
    PieceFile file(bytes.size());
    file.Put(0, bytes);
    return file;
}

TEST(MovieMark, IsFoundOnlyWhereTheToolOrTheRuntimePutsIt) {
    struct Case {
        const char* what;
        std::string bytes;
        bool marked;
    };
    const std::string markedMovie = Atom("moov", kMovieHeader + Atom("udta", kMark));
    const Case cases[] = {
        {"a movie with the mark", kFileType + markedMovie + Atom("mdat", ""), true},
        {"a user data list ended by a zero word",
         kFileType + Atom("moov", kMovieHeader + Atom("udta", kMark + std::string(4, '\0'))), true},
        {"a movie without user data", kFileType + Atom("moov", kMovieHeader), false},
        {"a mark with other text",
         kFileType + Atom("moov", Atom("udta", Atom("Tnwk", "Tarnwick reference mov!"))), false},
        {"the mark in a track's user data",
         kFileType + Atom("moov", Atom("trak", Atom("udta", kMark))), false},
        {"no file type atom first", markedMovie, false},
        {"a movie atom that runs past the file's end",
         kFileType + markedMovie.substr(0, markedMovie.size() - 1), false},
        {"an atom smaller than its header", BigEndian(4, 4) + "ftyp" + markedMovie, false},
        {"the tool's mark after the media data",
         kFileType + Atom("moov", kMovieHeader) + Atom("mdat", "") + ToolMarkAtom(), true},
        {"the tool's mark with other text",
         kFileType + Atom("moov", kMovieHeader) + Atom("free", "Tarnwick made this movi!"), false},
        {"the tool's mark inside the movie atom",
         kFileType + Atom("moov", kMovieHeader + ToolMarkAtom()), false},
        {"a text file", "notes about the shoot\n", false},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        PieceFile file = FileOf(c.bytes);
        EXPECT_EQ(CarriesMovieMark(file), c.marked) << c.what;
    }
}

// Media data of several GiB before the movie atom (a 64-bit size), and files of another kind
// that large: only atom headers and the mark are read.
TEST(MovieMark, AFileOfManyGiBCostsAFewSmallReads) {
    constexpr std::uint64_t kMediaData = 5ull << 30;
    const std::string movie = Atom("moov", kMovieHeader + Atom("udta", kMark));
    PieceFile marked(kFileType.size() + kMediaData + movie.size());
    marked.Put(0, kFileType + BigEndian(1, 4) + "mdat" + BigEndian(kMediaData, 8));
    marked.Put(kFileType.size() + kMediaData, movie);
    EXPECT_TRUE(CarriesMovieMark(marked));
    EXPECT_LT(marked.bytesRead, 100u);

    PieceFile toTheEnd(4ull << 30);  // an atom of size 0 runs to the end of the file
    toTheEnd.Put(0, kFileType + BigEndian(0, 4) + "mdat");
    EXPECT_FALSE(CarriesMovieMark(toTheEnd));
    EXPECT_LT(toTheEnd.bytesRead, 100u);

    PieceFile zeros(4ull << 30);
    EXPECT_FALSE(CarriesMovieMark(zeros));
    EXPECT_LE(zeros.bytesRead, 8u);
}

// Through the platform: the movie the tool stores carries the mark; an entry that is no regular
// file is never opened for it, and a link is not followed.
TEST(MovieMark, AStoredMovieCarriesItAndOnlyARegularFileIsRead) {
    TempDir dir;
    WriteFileBytes(dir / "take.mov", PatternBytes(64, 1));
    {
        CQuickTimeMovie movie;
        ASSERT_TRUE(movie.CreateMovieFile(Utf8FromPath(dir / "take-new.mov").c_str()));
        ASSERT_TRUE(movie.AddVideoTrack(2048, 1152, FourCharCode('V', 'X', 'H', 'D'), "Vellix HD",
                                        25, Utf8FromPath(dir / "take.mov").c_str()));
        ASSERT_EQ(movie.AddFrame(0, 16, 1), FramePlacement::Placed);
        ASSERT_EQ(movie.Close(CQuickTimeMovie::OldMovie::Replace),
                  CQuickTimeMovie::StoreResult::Stored);
    }
    fs::create_symlink("take-new.mov", dir / "link.mov");
    ASSERT_EQ(mkfifo((dir / "pipe.mov").c_str(), 0644), 0);
    EXPECT_TRUE(IsMarkedMovie(Utf8FromPath(dir / "take-new.mov")));
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(dir / "take.mov")));
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(dir / "link.mov")));
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(dir / "pipe.mov")));  // and does not wait for a writer
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(dir.path())));
    EXPECT_FALSE(IsMarkedMovie(Utf8FromPath(dir / "missing.mov")));
}

}  // namespace
}  // namespace tarnwick::test
