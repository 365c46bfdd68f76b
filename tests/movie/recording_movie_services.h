// A test-only answer to the movie services: it records every call with its arguments, in a form
// a test can compare line by line, and fails the routines a test names. A movie it stores is a
// small file at the path of the first data reference made (the movie's), as a library's would be.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "movie/extra_routines.h"
#include "movie/movie_services.h"

struct MovieServiceRecording {
    // One line per call, e.g. "NewMovieTrack(movie, 0x7800000, 0x4380000, 0)". References are
    // written by name: movie, track, media, handler, text, outputRef, sourceRef, description; a
    // second storage is keepingHandler with spareMovie. Every track after the first is a sound
    // track: the first of them is soundTrack with its media soundMedia, the handle made between
    // the two soundDescription and a data reference made after it soundRef; the second is
    // soundTrack2, soundMedia2, soundDescription2 and soundRef2, and so on, whether the tracks
    // before it got their media or not. Any other handle is sampleBytes.
    std::vector<std::string> calls;
    // Routines that fail: their OSErr result, or a null reference for routines that return one.
    std::map<std::string, OSErr> failing;
    // How many samples the media takes; every further one is refused as a full movie would.
    std::size_t samplesTaken = SIZE_MAX;
    // Copies refused one by one: the result of the copy call of that number, counted from 0.
    std::map<std::size_t, OSErr> copyRefusals;
    std::size_t copiesAsked = 0;
    // The extra routines this QuickTime does not serve (ServesExtraRoutine answers false); asking
    // is no call and is not recorded.
    std::vector<RoutineSelector> unserved;
    // What DataHGetFreeSpace64 answers.
    std::uint64_t freeSpace = UINT64_MAX;
    // Every sample record handed over, as received, by reference or for a copy (which has no
    // offset): the video media's and the sound media's.
    std::vector<SampleReference64Record> samples;
    std::vector<SampleReference64Record> soundChunks;
    // The bytes of every copied sample, in the order they were handed over.
    std::vector<std::string> copiedBytes;
    // The sample descriptions as they stood at EndMediaEdits: the video's, and each sound
    // track's by its place among them.
    ImageDescription description{};
    std::vector<SoundDescriptionV2> soundDescriptions;
    // What the samples handed over last, which GetMediaDuration answers: the video media's, and
    // each sound media's by its place.
    TimeValue mediaDuration = 0;
    std::vector<TimeValue> soundDurations;
};

// Starts a new recording; the previous one is forgotten.
MovieServiceRecording& StartRecording();
MovieServiceRecording& Recording();
