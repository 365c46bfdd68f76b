// The report's one table from the writer's failure to the user's reason, over a recording
// stand-in for the movie services: the writer names the failure of the step that failed.
#include <gtest/gtest.h>

#include <string>

#include "app/repair_report.h"
#include "movie/quicktime_movie.h"
#include "tests/movie/recording_movie_services.h"
#include "tests/support/temp_files.h"

namespace {

// The movie is stored in a folder of the test's own.
bool CreateAndAddTrack(CQuickTimeMovie& movie) {
    static const tarnwick::test::TempDir dir;
    return movie.CreateMovieFile(tarnwick::test::Utf8FromPath(dir / "take-new.mov").c_str()) &&
           movie.AddVideoTrack(1920, 1080, FourCharCode('V', 'X', 'H', 'D'), "Vellix HD", 25,
                               "take.mov");
}

// The app tells the user why the movie could not be made from the error the services answer,
// which the writer names as its failure.
TEST(RepairReport, TheServicesErrorSaysWhyTheMovieWasNotMade) {
    struct Case {
        const char* failing;
        OSErr error;
        MovieFailure failure;
        const char* reason;  // null: the could-not-create line gives none
    };
    const Case cases[] = {
        {"CreateMovieStorage", dupFNErr, MovieFailure::OtherFile,
         "a file this tool did not make is there"},
        {"CreateMovieStorage", notAFileErr, MovieFailure::Folder, "a folder is there"},
        {"CreateMovieStorage", deviceNotFileErr, MovieFailure::Device, "a device is there"},
        {"CreateMovieStorage", pipeNotFileErr, MovieFailure::PipeOrSocket,
         "a pipe or socket is there"},
        {"CreateMovieStorage", bdNamErr, MovieFailure::NameTooLong,
         "the name is too long for its folder"},
        {"CreateMovieStorage", permErr, MovieFailure::NoPermission, "no permission to write there"},
        {"CreateMovieStorage", vLckdErr, MovieFailure::ReadOnly, "the disk is read-only"},
        {"CreateMovieStorage", -108, MovieFailure::Unknown, nullptr},
        {"QTNewDataReferenceFromFullPathCFString", dirNFErr, MovieFailure::NoFolder,
         "no such folder"},
        {"AddMovieToStorage", dskFulErr, MovieFailure::DiskFull, "the disk is full"},
        {"AddMovieToStorage", fsDataTooBigErr, MovieFailure::FileTooLarge,
         "the file grew past the limit this system allows"},
        {"AddMovieToStorage", dupFNErr, MovieFailure::OtherFile,
         "a file this tool did not make is there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " " + std::to_string(c.error));
        StartRecording();
        Recording().failing[c.failing] = c.error;
        CQuickTimeMovie movie;
        const bool made =
            CreateAndAddTrack(movie) && movie.Close(OldMovie::Replace) == StoreResult::Stored;
        EXPECT_FALSE(made);
        EXPECT_EQ(movie.LastFailure(), c.failure);
        const char* reason = NotCreatedReason(movie.LastFailure());
        EXPECT_EQ(reason == nullptr ? "(none)" : std::string(reason),
                  c.reason == nullptr ? "(none)" : std::string(c.reason));
    }
    StartRecording();
    CQuickTimeMovie movie;
    EXPECT_TRUE(CreateAndAddTrack(movie) && movie.Close(OldMovie::Replace) == StoreResult::Stored);
    EXPECT_EQ(movie.LastFailure(), MovieFailure::None);
    EXPECT_EQ(NotCreatedReason(movie.LastFailure()), nullptr);
}

}  // namespace
