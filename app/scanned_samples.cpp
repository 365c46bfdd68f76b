/*
 * Reads sample bytes through the scan's reader and maps its read-again result onto the sample
 * source's three outcomes.
 */
#include "app/scanned_samples.h"

SampleRead ScannedSamples::Read(std::uint64_t start, std::uint64_t end, unsigned char* into) {
    switch (reader_.ReadBytesAgain(start, end, into)) {
        case ReadAgainResult::kRead:
            return SampleRead::Read;
        case ReadAgainResult::kStopped:
            return SampleRead::Stopped;
        // A given-up read breaks to the final return, Unreadable.
        case ReadAgainResult::kGivenUp:
            break;
    }
    return SampleRead::Unreadable;
}
