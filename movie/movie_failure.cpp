/*
 * Translates a movie-services result code into the writer's failure kind by scanning a fixed table
 * in order and returning the failure of the first row whose code matches.
 */
#include "movie/movie_failure.h"

namespace {

struct FailureRow {
    OSErr error;
    MovieFailure failure;
};
constexpr FailureRow kFailures[] = {
    {noErr, MovieFailure::None},
    {dupFNErr, MovieFailure::OtherFile},
    {notAFileErr, MovieFailure::Folder},
    {deviceNotFileErr, MovieFailure::Device},
    {pipeNotFileErr, MovieFailure::PipeOrSocket},
    {bdNamErr, MovieFailure::NameTooLong},
    {dirNFErr, MovieFailure::NoFolder},
    {permErr, MovieFailure::NoPermission},
    {vLckdErr, MovieFailure::ReadOnly},
    {dskFulErr, MovieFailure::DiskFull},
    {fsDataTooBigErr, MovieFailure::FileTooLarge},
};

}  // namespace

MovieFailure MovieFailureOf(OSErr error) {
    for (const FailureRow& row : kFailures) {
        if (row.error == error) {
            return row.failure;
        }
    }
    // Any code absent from the table, such as ioErr or readErr, ends here as Unknown.
    return MovieFailure::Unknown;
}
