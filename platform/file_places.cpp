// What both platforms share: the hidden names of files not yet in place.
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/file_places.h"
#include "platform/paths.h"

namespace tarnwick::platform {
namespace {

// Every hidden name is this start, then a decimal number, then the kind's ending.
constexpr std::string_view kHiddenStart = ".tarnwick-";

std::string_view HiddenEnd(HiddenFile kind) {
    return kind == HiddenFile::Store ? ".part" : ".old";
}

// A name passes only if it has the start, at least one character between, the kind's end, and
// nothing but digits between: ".tarnwick-42.part" passes for Store, but ".tarnwick-.part" and
// ".tarnwick-4x.part" fail.
bool IsHiddenName(std::string_view name, HiddenFile kind) {
    const std::string_view end = HiddenEnd(kind);
    if (name.size() <= kHiddenStart.size() + end.size() || !name.starts_with(kHiddenStart) ||
        !name.ends_with(end)) {
        return false;
    }
    const std::string_view number =
        name.substr(kHiddenStart.size(), name.size() - kHiddenStart.size() - end.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string HiddenNameBeside(const std::string& path, HiddenFile kind) {
    // One generator serves the whole process and is seeded once from the system's random source;
    // the number kept is below 10^9, so it has at most nine digits.
    static std::mt19937_64 names{std::random_device{}()};
    return FolderPartOf(path) + std::string(kHiddenStart) + std::to_string(names() % 1000000000) +
           std::string(HiddenEnd(kind));
}

std::optional<std::string> FreeHiddenNameBeside(const std::string& path, HiddenFile kind) {
    // Each of up to a hundred tries draws a new name; only a name LookUpEntry reports as Missing
    // is answered, so NameTooLong counts as taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = HiddenNameBeside(path, kind);
        if (LookUpEntry(hidden) == EntryKind::Missing) {
            return hidden;
        }
    }
    return std::nullopt;
}

std::vector<std::string> HiddenNamesBeside(const std::string& path, HiddenFile kind) {
    const std::string folderPart = FolderPartOf(path);
    std::vector<std::string> hidden;
    std::error_code error;
    // The folder's UTF-8 bytes go in as char8_t, and each entry name comes back out as the same
    // bytes, so the paths returned keep the caller's form.
    const std::filesystem::path folder(
        std::u8string(reinterpret_cast<const char8_t*>(FolderOf(path).c_str())));
    // An error opening or advancing the listing ends the loop, and the names gathered so far are
    // returned.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        const std::string utf8Name(name.begin(), name.end());
        if (IsHiddenName(utf8Name, kind)) {
            hidden.push_back(folderPart + utf8Name);
        }
    }
    return hidden;
}

}  // namespace tarnwick::platform
