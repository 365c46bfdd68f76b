/*
 * Table-driven checks of how the program reads what it is given: numbers read leniently, the
 * command line turned into a request with its flags, positionals and offending option, the output
 * path made beside the source, and the frame-rate table of a repair job. Each test walks a local
 * array of cases through one call and compares every field it cares about. Failures carry the
 * case's name or input through SCOPED_TRACE or a streamed message, so one failing row is found
 * without counting rows.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/movie_repair.h"

namespace {

// Expected rules: leading blanks, tabs and newlines are skipped, one sign is taken, digits are
// read up to the first non-digit, no digits give 0, and anything beyond the 32-bit range clamps to
// its limit, e.g. "2147483648" gives 2147483647. The least value is written -2147483647 - 1
// because the literal 2147483648 does not fit an int.
TEST(ParseLenientNumber, ReadsLeadingDigitsAndClampsToThe32BitRange) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"2048", 2048},
        {"  -25", -25},
        {"+7", 7},
        {"25fps", 25},
        {"fps", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
        {"99999999999999999999999", 2147483647},
        {"12 34", 12},
        {"\t\n 5", 5},
    };
    // The text is quoted in the message so the empty and whitespace-only inputs still show which
    // case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLenientNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// Expected rules: options may stand anywhere until the first "--", after which every argument, a
// second "--" included, is positional. An argument is an option only when a dash is followed by a
// letter or a second dash, so "-5", "-.5" and "-" stay arguments while "--5" is unknown. Short
// options do not bundle, options take no "=value", and the first help, version or unknown option
// decides the request. Fewer than four positionals ask for the usage, and any beyond four are
// kept.
TEST(ParseCommandLine, OptionsStandAnywhereBeforeTheEndOfOptionsAndNumbersStayArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Request request;
        bool selfContained;
        // Expected to hold only the positionals met before the option that decided the request,
        // e.g. three, not four, when "-take.mov" is read as an unknown option.
        std::vector<std::string> positionals;  // as far as the request reads them
        // Empty unless the request is UnknownOption, and then the option exactly as written.
        const char* unknownOption;
    };
    // Four positionals of a plain repair, used both as input and as the expected positionals once
    // the options are taken out.
    const std::vector<std::string> run = {"2048", "1152", "25000", "take.mov"};
    const Case cases[] = {
        {"FourArgumentsRepair", run, Request::Repair, false, run, ""},
        {"FewerThanFourAskForTheUsage",
         {"2048", "1152", "25000"},
         Request::Usage,
         false,
         {"2048", "1152", "25000"},
         ""},
        {"NoArgumentsAskForTheUsage", {}, Request::Usage, false, {}, ""},
        {"AFifthNamesTheMovieAndASixthIsKept",
         {"2048", "1152", "25000", "take.mov", "out.mov", "extra"},
         Request::Repair,
         false,
         {"2048", "1152", "25000", "take.mov", "out.mov", "extra"},
         ""},
        {"LongHelp", {"--help"}, Request::Help, false, {}, ""},
        {"ShortHelp", {"-h"}, Request::Help, false, {}, ""},
        {"HelpAfterTheArguments",
         {"2048", "1152", "25000", "take.mov", "--help"},
         Request::Help,
         false,
         {"2048", "1152", "25000", "take.mov"},
         ""},
        {"Version", {"--version"}, Request::Version, false, {}, ""},
        {"SelfContainedFirst",
         {"--self-contained", "2048", "1152", "25000", "take.mov"},
         Request::Repair,
         true,
         run,
         ""},
        {"ShortSelfContainedBetweenTheNumbers",
         {"2048", "-s", "1152", "25000", "take.mov"},
         Request::Repair,
         true,
         run,
         ""},
        {"SelfContainedAfterTheMovie",
         {"2048", "1152", "25000", "take.mov", "out.mov", "--self-contained"},
         Request::Repair,
         true,
         {"2048", "1152", "25000", "take.mov", "out.mov"},
         ""},
        {"SelfContainedWithTooFewArgumentsAsksForTheUsage",
         {"-s", "2048", "1152", "25000"},
         Request::Usage,
         true,
         {"2048", "1152", "25000"},
         ""},
        {"UnknownLongOption", {"--bogus"}, Request::UnknownOption, false, {}, "--bogus"},
        {"UnknownShortOption", {"-x"}, Request::UnknownOption, false, {}, "-x"},
        {"UnknownOptionAfterTheArguments",
         {"2048", "1152", "25000", "take.mov", "--frmaes"},
         Request::UnknownOption,
         false,
         {"2048", "1152", "25000", "take.mov"},
         "--frmaes"},
        {"ADashNameBeforeTheEndOfOptionsIsAnOption",
         {"2048", "1152", "25000", "-take.mov"},
         Request::UnknownOption,
         false,
         {"2048", "1152", "25000"},
         "-take.mov"},
        {"ShortOptionsDoNotBundle", {"-sh"}, Request::UnknownOption, false, {}, "-sh"},
        {"AnOptionTakesNoValue", {"--help=all"}, Request::UnknownOption, false, {}, "--help=all"},
        {"ALongOptionOfDigitsIsUnknown", {"--5"}, Request::UnknownOption, false, {}, "--5"},
        {"HelpBeforeAnUnknownOptionDecides", {"--help", "--bogus"}, Request::Help, false, {}, ""},
        {"AnUnknownOptionBeforeHelpDecides",
         {"--bogus", "--help"},
         Request::UnknownOption,
         false,
         {},
         "--bogus"},
        {"VersionBeforeHelpDecides", {"--version", "-h"}, Request::Version, false, {}, ""},
        {"NegativeNumbersAreArguments",
         {"-5", "-480", "-25000", "take.mov"},
         Request::Repair,
         false,
         {"-5", "-480", "-25000", "take.mov"},
         ""},
        {"ADashAndNoLetterIsAnArgument",
         {"-.5", "-", "+25000", "take.mov"},
         Request::Repair,
         false,
         {"-.5", "-", "+25000", "take.mov"},
         ""},
        {"AnEmptyArgumentIsAnArgument",
         {"", "1152", "25000", "take.mov"},
         Request::Repair,
         false,
         {"", "1152", "25000", "take.mov"},
         ""},
        {"ADashNameAfterTheEndOfOptions",
         {"--", "2048", "1152", "25000", "-take.mov"},
         Request::Repair,
         false,
         {"2048", "1152", "25000", "-take.mov"},
         ""},
        {"ADashNameThroughItsFolder",
         {"2048", "1152", "25000", "./-take.mov"},
         Request::Repair,
         false,
         {"2048", "1152", "25000", "./-take.mov"},
         ""},
        {"OptionsCountBeforeTheEndOfOptionsOnly",
         {"-s", "2048", "--", "1152", "25000", "--help", "-s"},
         Request::Repair,
         true,
         {"2048", "1152", "25000", "--help", "-s"},
         ""},
        {"ASecondEndOfOptionsIsAnArgument",
         {"2048", "--", "1152", "25000", "--"},
         Request::Repair,
         false,
         {"2048", "1152", "25000", "--"},
         ""},
    };
    // SCOPED_TRACE puts the case's name on every failed expectation inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine command = ParseCommandLine(c.arguments);
        EXPECT_EQ(command.request, c.request);
        EXPECT_EQ(command.selfContained, c.selfContained);
        EXPECT_EQ(command.positionals, c.positionals);
        EXPECT_EQ(command.unknownOption, c.unknownOption);
    }
}

// Expected rules: the sound is searched for unless told otherwise, and "--sound" takes its format
// either as the next argument or after "=". "--no-sound" chooses none, and the last choice on the
// line holds. A format that cannot be read, an empty one or a missing one gives BadValue and
// leaves the choice at Search. "--soundtrack" is unknown, so option names must match whole.
TEST(ParseCommandLine, ReadsTheSoundChoiceAndRefusesAValueItCannotRead) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Request request;
        SoundChoice sound;
        // The stated format is compared through DescribeSoundFormat's text, so one string checks
        // rate, channels, sample size, float-ness and byte order together.
        const char* stated;  // the format stated, in the report's words
        // The option and its value as the user gave them: joined by a space when the value was the
        // next argument, kept as one word when it followed "=".
        const char* badValue;
    };
    // Short local names keep each row of the table on few lines.
    constexpr SoundChoice Search = SoundChoice::Search;
    constexpr SoundChoice Stated = SoundChoice::Stated;
    const Case cases[] = {
        {"TheSoundIsSearchedForUnlessToldOtherwise",
         {"2048", "1152", "25000", "take.mov"},
         Request::Repair,
         Search,
         "",
         ""},
        {"AFormatAsTheNextArgument",
         {"--sound", "48000:2:s24le", "2048", "1152", "25000", "take.mov"},
         Request::Repair,
         Stated,
         "48000 Hz, 2 channels, 24-bit little-endian",
         ""},
        {"AFormatAfterAnEqualsSign",
         {"2048", "1152", "25000", "take.mov", "--sound=44100:1:f32be"},
         Request::Repair,
         Stated,
         "44100 Hz, 1 channel, 32-bit float big-endian",
         ""},
        {"NoSound",
         {"--no-sound", "2048", "1152", "25000", "take.mov"},
         Request::Repair,
         SoundChoice::None,
         "",
         ""},
        {"TheLastChoiceHolds",
         {"--no-sound", "--sound", "48000:2:s16be", "2048", "1152", "25000", "take.mov"},
         Request::Repair,
         Stated,
         "48000 Hz, 2 channels, 16-bit big-endian",
         ""},
        {"AFormatItCannotRead",
         {"--sound", "48000:2:u8", "2048", "1152", "25000", "take.mov"},
         Request::BadValue,
         Search,
         "",
         "--sound 48000:2:u8"},
        {"AnEmptyFormat", {"--sound=", "2048"}, Request::BadValue, Search, "", "--sound="},
        {"NoFormatAtAll",
         {"2048", "1152", "25000", "take.mov", "--sound"},
         Request::BadValue,
         Search,
         "",
         "--sound"},
        {"ALongerNameIsAnotherOption",
         {"--soundtrack"},
         Request::UnknownOption,
         Search,
         "",
         "--soundtrack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine command = ParseCommandLine(c.arguments);
        EXPECT_EQ(command.request, c.request);
        EXPECT_EQ(command.sound, c.sound);
        // statedSound is optional: no stated format compares as the empty string.
        EXPECT_EQ(command.statedSound ? DescribeSoundFormat(*command.statedSound) : "", c.stated);
        // The bad value is reported through the same unknownOption field that names unknown
        // options.
        EXPECT_EQ(command.unknownOption, c.badValue);
    }
}

// "--thorough" sets the flag only before the end of options and never counts as a positional;
// after "--" it is an ordinary argument.
TEST(ParseCommandLine, TriesEveryPieceOfABadRunOnlyWhenAskedTo) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool thorough;
        std::vector<std::string> positionals;
    } cases[] = {
        {"ProbesByDefault",
         {"2048", "1152", "25000", "take.mov"},
         false,
         {"2048", "1152", "25000", "take.mov"}},
        {"ThoroughAnywhereBeforeTheEndOfOptions",
         {"2048", "1152", "--thorough", "25000", "t.mov"},
         true,
         {"2048", "1152", "25000", "t.mov"}},
        {"ThoroughAfterTheEndOfOptionsIsAnArgument",
         {"2048", "1152", "25000", "--", "--thorough"},
         false,
         {"2048", "1152", "25000", "--thorough"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine command = ParseCommandLine(c.arguments);
        EXPECT_EQ(command.request, Request::Repair);
        EXPECT_EQ(command.thorough, c.thorough);
        EXPECT_EQ(command.positionals, c.positionals);
    }
}

// Expected rules: the file name, not any folder, is cut before its last dot and "-new.mov" is
// added in the source's folder, e.g. "clip.MOV" gives "clip-new.mov". A dot that leads the name
// does not count, so ".mov" gives ".mov-new.mov" while ".take.mov" gives ".take-new.mov".
TEST(MakeOutputPath, CutsTheFileNameBeforeItsLastDotAndStaysBesideTheSource) {
    // The platform's preferred separator decides the one case whose answer differs. Elsewhere than
    // Windows, "D:\clips.old\take" is a single file name whose last dot follows "clips", giving
    // "D:\clips-new.mov".
    const bool windows = std::filesystem::path::preferred_separator == '\\';
    const struct {
        const char* what;
        const char* source;
        const char* output;
    } cases[] = {
        {"a name with an extension", "/media/card/clip.MOV", "/media/card/clip-new.mov"},
        {"the last of several dots", "take.final.mov", "take.final-new.mov"},
        {"a name without a dot", "take", "take-new.mov"},
        {"a dot in a folder's name only", "proj.v2/TAKE", "proj.v2/TAKE-new.mov"},
        {"a folder of dots above", "../plain/TAKE", "../plain/TAKE-new.mov"},
        {"a name whose only dot leads it", ".mov", ".mov-new.mov"},
        {"a leading dot in a folder", "clips/.hidden", "clips/.hidden-new.mov"},
        {"a hidden name with an extension", ".take.mov", ".take-new.mov"},
        {"a Windows path with an extension", "D:\\clips\\take.mov", "D:\\clips\\take-new.mov"},
        // A backslash separates folders on Windows only; elsewhere it is part of the name.
        {"a dot in a Windows folder's name", "D:\\clips.old\\take",
         windows ? "D:\\clips.old\\take-new.mov" : "D:\\clips-new.mov"},
        {"forward slashes on Windows", "D:/clips.old/take", "D:/clips.old/take-new.mov"},
    };
    for (const auto& c : cases) {
        // Both the description and the source are streamed, so a failure shows which path broke.
        EXPECT_EQ(MakeOutputPath(c.source), c.output) << c.what << ": " << c.source;
    }
}

// Known rates map to a time scale and sample duration: 25000 gives 25/1, and 29970 or 59940 give
// 30000/1001 or 60000/1001. Both 23976 and 23980 map to 24000/1001. An unknown rate, 0 or a
// negative one returns false and leaves 24/1.
TEST(SetFrameRate, MapsTheRateTableAndKeeps24FpsOtherwise) {
    const struct {
        std::int32_t rate;
        bool known;
        std::uint16_t timeScale;
        std::int32_t duration;
    } cases[] = {
        {23976, true, 24000, 1001}, {23980, true, 24000, 1001}, {24000, true, 24, 1},
        {25000, true, 25, 1},       {29970, true, 30000, 1001}, {30000, true, 30, 1},
        {48000, true, 48, 1},       {50000, true, 50, 1},       {59940, true, 60000, 1001},
        {60000, true, 60, 1},       {25, false, 24, 1},         {0, false, 24, 1},
        {-25000, false, 24, 1},
    };
    for (const auto& c : cases) {
        // A new job for each case, so no case sees the time scale set by the one before.
        CMovieRepair job;
        EXPECT_EQ(job.SetFrameRate(c.rate), c.known) << c.rate;
        EXPECT_EQ(job.TimeScale(), c.timeScale) << c.rate;
        EXPECT_EQ(job.SampleDuration(), c.duration) << c.rate;
    }
}

}  // namespace
