/*
 * Creates scratch folders under the system temporary folder that are removed with their contents
 * on destruction, plus helpers that convert paths to and from UTF-8, list a folder's entries, read
 * or write whole files as bytes, and make reproducible pseudo-random bytes from a seed.
 */
#include "tests/support/temp_files.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace tarnwick::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    // A name already taken just makes create_directory return false and the loop try another; any
    // other failure to create throws from create_directory, and 100 taken names throw below.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("tarnwick-test-" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // Every call here takes this error code, so the destructor never throws, even when the folder
    // is already gone.
    std::error_code ignored;
    // Tests may leave folders without write permission behind; give it back before removing.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // Symlinks are skipped so no permission change reaches outside the folder; permissions are
        // added before the iterator descends, so a locked subfolder can then be listed.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

fs::path TempDir::operator/(std::string_view utf8Name) const {
    return path_ / PathFromUtf8(utf8Name);
}

fs::path PathFromUtf8(std::string_view utf8) {
    // Going through u8string makes the bytes read as UTF-8 rather than in the native narrow
    // encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::set<std::string> EntryNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Names come back through string(), in the native narrow encoding, not through
        // Utf8FromPath.
        names.insert(entry.path().filename().string());
    }
    return names;
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void WriteFileText(const fs::path& path, std::string_view text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint32_t seed) {
    // The engine turns a zero seed into 1, so without the added 1 seeds 0 and 1 would give the
    // same bytes.
    std::minstd_rand generator(seed + 1);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) {
        // Only the low 8 bits of each draw are kept.
        byte = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

}  // namespace tarnwick::test
