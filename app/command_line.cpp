#include "app/command_line.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

std::int32_t ParseLenientNumber(const char* text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    while (std::isspace(static_cast<unsigned char>(*text))) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    std::int64_t magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > kMax + 1) {
            magnitude = kMax + 1;  // already beyond either limit; keep it from growing
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax) {
        return static_cast<std::int32_t>(kMax);
    }
    if (value < kMin) {
        return static_cast<std::int32_t>(kMin);
    }
    return static_cast<std::int32_t>(value);
}

namespace {

// A file whose name begins with "-" stays reachable as "./-name" or after "--"; a negative
// number stays a number.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-' &&
           (argument[1] == '-' || std::isalpha(static_cast<unsigned char>(argument[1])));
}

constexpr std::string_view kSoundOption = "--sound";

// The value of --sound, given after "=" or as the next argument, which it then takes.
std::optional<std::string> SoundValue(const std::string& option,
                                      const std::vector<std::string>& arguments,
                                      std::size_t& next) {
    if (option.size() > kSoundOption.size()) {
        return option.substr(kSoundOption.size() + 1);
    }
    if (next == arguments.size()) {
        return std::nullopt;
    }
    return arguments[next++];
}

bool IsSoundOption(const std::string& option) {
    return option == kSoundOption ||
           (option.starts_with(kSoundOption) && option[kSoundOption.size()] == '=');
}

// Applies one option, taking its value from the arguments at next when it has one; the request
// it settles, none for a flag.
std::optional<Request> ApplyOption(const std::string& option,
                                   const std::vector<std::string>& arguments, std::size_t& next,
                                   CommandLine& command) {
    if (IsSoundOption(option)) {
        const std::optional<std::string> value = SoundValue(option, arguments, next);
        command.statedSound = value ? ParseSoundFormat(*value) : std::nullopt;
        if (!command.statedSound) {
            command.unknownOption =
                option == kSoundOption && value ? option + " " + *value : option;
            return Request::BadValue;
        }
        command.sound = SoundChoice::Stated;
        return std::nullopt;
    }
    if (option == "--no-sound") {
        command.sound = SoundChoice::None;
        command.statedSound.reset();
        return std::nullopt;
    }
    if (option == "--help" || option == "-h") {
        return Request::Help;
    }
    if (option == "--version") {
        return Request::Version;
    }
    if (option == "--self-contained" || option == "-s") {
        command.selfContained = true;
        return std::nullopt;
    }
    if (option == "--thorough") {
        command.thorough = true;
        return std::nullopt;
    }
    command.unknownOption = option;
    return Request::UnknownOption;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    bool optionsEnded = false;
    for (std::size_t next = 0; next < arguments.size();) {
        const std::string& argument = arguments[next++];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && IsOption(argument)) {
            if (const std::optional<Request> settled =
                    ApplyOption(argument, arguments, next, command)) {
                command.request = *settled;
                return command;
            }
        } else {
            command.positionals.push_back(argument);
        }
    }
    command.request = command.positionals.size() >= 4 ? Request::Repair : Request::Usage;
    return command;
}

std::string MakeOutputPath(const std::string& sourcePath) {
    // Windows takes either slash between folders; elsewhere a backslash is part of a name.
    const char* separators = std::filesystem::path::preferred_separator == '\\' ? "/\\" : "/";
    const std::size_t lastSeparator = sourcePath.find_last_of(separators);
    const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const std::size_t dot = sourcePath.rfind('.');
    // A dot in a folder's name, or one that only leads the name, cuts nothing.
    if (dot == std::string::npos || dot <= nameStart) {
        return sourcePath + "-new.mov";
    }
    return sourcePath.substr(0, dot) + "-new.mov";
}

namespace {

// Paths arrive as UTF-8 (bytes, where the system's names are bytes).
std::filesystem::path FromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8From(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string MakeOutputPathAt(const std::string& sourcePath, const std::string& givenPath) {
    std::error_code error;
    if (!std::filesystem::is_directory(FromUtf8(givenPath), error)) {
        return givenPath;
    }
    const std::string usualName = MakeOutputPath(Utf8From(FromUtf8(sourcePath).filename()));
    return Utf8From(FromUtf8(givenPath) / FromUtf8(usualName));
}
