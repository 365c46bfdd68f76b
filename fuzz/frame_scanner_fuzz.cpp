// The frame scanner on arbitrary file contents and start offsets, checked against a plain
// reference scan that states the scanner's rule as simply as it can be said.
//
// Input: a flags byte, a 16-bit start-offset selector, a hole-tail byte, a 32-bit seed for the
// run lengths of the in-memory search, then the file's contents. With flag bit 0 the contents
// follow a hole of zero bytes that ends that many bytes before the scanner's first read-block
// boundary, so that frames straddle its blocks.
//
// Checked: the in-memory search fed in runs of any length, with every signature finder the
// processor runs; and the file reader driven as a repair run drives it (each search from the end
// of the frame before), with the bytes read after each frame, the file size, and a repeated search
// after the end of the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bitstream/frame_header.h"
#include "bitstream/frame_search.h"
#include "bitstream/vellix_bitstream.h"
#include "fuzz/check.h"
#include "fuzz/scratch_folder.h"

namespace {

using tarnwick::fuzz::Check;
using tarnwick::fuzz::ScratchFolder;

using Word = std::array<std::uint8_t, 4>;

constexpr Word kStart = {0x00, 0x01, 0x00, 0x09};
constexpr Word kFirstEnd = {0x00, 0x04, 0x0C, 0x0C};
constexpr Word kSecondEnd = {0x00, 0x18, 0x00, 0x00};
constexpr std::int32_t kType = 3;

// The file as the scanner sees it: a hole of zero bytes, then the contents.
struct VirtualFile {
    std::uint64_t hole = 0;
    std::vector<std::uint8_t> contents;

    std::uint64_t Size() const { return hole + contents.size(); }
    std::uint8_t At(std::uint64_t position) const {
        return position < hole ? 0 : contents[position - hole];
    }
    // The word at position; false when fewer than 4 bytes are left there.
    bool WordAt(std::uint64_t position, Word& word) const {
        if (position > Size() || Size() - position < 4) {
            return false;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            word[i] = At(position + i);
        }
        return true;
    }
};

struct ScanResult {
    bool found = false;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::int32_t type = 0;
    bool operator==(const ScanResult&) const = default;
};

// The end of the candidate whose start word lies at start, one word at a time from there: a first
// end word followed at once by the second closes it, and the word after a first end word is
// consumed either way.
std::optional<std::uint64_t> EndFrom(const VirtualFile& file, std::uint64_t start) {
    std::uint64_t position = start + 4;
    Word word;
    while (file.WordAt(position, word)) {
        position += 4;
        if (word == kFirstEnd) {
            if (!file.WordAt(position, word)) {
                break;
            }
            position += 4;
            if (word == kSecondEnd) {
                return position;
            }
        }
    }
    return std::nullopt;
}

// Whether the header read from a start word on reads, from the bytes the search shows its check.
bool HeaderReadsAt(const VirtualFile& file, std::uint64_t start) {
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(kHeaderBlockSize, file.Size() - start));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = file.At(start + i);
    }
    return HeaderGivesFrameSize(bytes.data(), bytes.size());
}

// Every start word at any offset from offset on begins a candidate; the frame is the candidate
// that ends first, from the last start word reaching that end whose header reads, else the first.
ScanResult ReferenceScan(const VirtualFile& file, std::uint64_t offset) {
    ScanResult result;
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> candidates;
    std::optional<std::uint64_t> end;
    std::uint64_t position = offset;
    // Zero bytes hold no start word: the search of the hole begins with its last three bytes.
    if (file.hole >= 3 && position < file.hole - 3) {
        position = file.hole - 3;
    }
    for (Word word; file.WordAt(position, word); ++position) {
        if (word == kStart) {
            candidates.emplace_back(position, EndFrom(file, position));
            const std::optional<std::uint64_t>& reached = candidates.back().second;
            if (reached && (!end || *reached < *end)) {
                end = reached;
            }
        }
    }
    if (candidates.empty()) {
        return result;
    }
    result.type = kType;
    result.start = candidates.front().first;
    if (!end) {
        return result;
    }
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> lastReading;
    for (const auto& [start, reached] : candidates) {
        if (reached == end) {
            first = first.value_or(start);
            if (HeaderReadsAt(file, start)) {
                lastReading = start;
            }
        }
    }
    result.found = true;
    result.start = lastReading.value_or(*first);
    result.end = *end;
    return result;
}

// A small generator for run lengths, so that a run boundary falls anywhere.
struct RunLengths {
    std::uint32_t state;
    std::size_t Next() {
        state = state * 1664525u + 1013904223u;
        return 1 + (state >> 24) % 17;
    }
};

// The in-memory search from offset over the file's bytes, fed in runs copied into blocks of
// exactly their size, longer where the search asks for more.
ScanResult SearchInMemory(const VirtualFile& file, std::uint64_t offset, SignatureFinder find,
                          RunLengths runs) {
    const std::uint64_t size = offset <= file.Size() ? file.Size() - offset : 0;
    FrameSearch search(HeaderGivesFrameSize, find);
    std::uint64_t fed = 0;
    std::size_t more = 0;
    for (;;) {
        const std::size_t count = std::min<std::uint64_t>(runs.Next() + more, size - fed);
        const bool last = fed + count == size;
        auto block = std::make_unique<std::uint8_t[]>(count);
        for (std::size_t i = 0; i < count; ++i) {
            block[i] = file.At(offset + fed + i);
        }
        const std::size_t examined = search.Feed(block.get(), count, last);
        Check(examined <= count);
        fed += examined;
        if (search.IsComplete()) {
            break;
        }
        if (last) {
            Check(examined == count);
            break;
        }
        more = examined < count ? more * 2 + 64 : 0;
    }
    ScanResult result;
    if (search.HasStart()) {
        result.start = offset + search.Start();
        result.type = kType;
    }
    if (search.IsComplete()) {
        Check(search.End() == fed);
        result.found = true;
        result.end = offset + search.End();
    }
    return result;
}

// Writes the file the reader opens: the hole as a hole, then the contents.
void WriteFile(const std::string& path, const VirtualFile& file) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(fd >= 0);
    Check(ftruncate(fd, static_cast<off_t>(file.Size())) == 0);
    const auto written =
        pwrite(fd, file.contents.data(), file.contents.size(), static_cast<off_t>(file.hole));
    Check(written == static_cast<ssize_t>(file.contents.size()));
    close(fd);
}

ScanResult SearchFile(vellix_bitstream& reader, std::uint64_t offset) {
    ScanResult result;
    result.found = reader.FindNextFrame(offset, result.start, result.end, result.type);
    return result;
}

// After a frame, the reader stands at its end: the next bytes read are the file's from there.
void CheckReadAfter(vellix_bitstream& reader, const VirtualFile& file, std::uint64_t end) {
    std::uint8_t bytes[16];
    const std::uint32_t got = reader.Read(bytes, sizeof bytes);
    Check(got == std::min<std::uint64_t>(sizeof bytes, file.Size() - end));
    for (std::uint32_t i = 0; i < got; ++i) {
        Check(bytes[i] == file.At(end + i));
    }
    Check(reader.Tell() == end + got);
}

// Every frame from offset on, each search starting at the end of the frame before.
void CheckReader(const std::string& path, const VirtualFile& file, std::uint64_t offset) {
    vellix_bitstream reader(path.c_str());
    Check(reader.IsOpen());
    Check(reader.GetSize() == file.Size());
    const ScanResult first = SearchFile(reader, offset);
    ScanResult found = first;
    for (std::uint64_t from = offset;;) {
        const ScanResult expected = ReferenceScan(file, from);
        Check(found == expected);
        if (!found.found) {
            break;
        }
        Check(found.end - found.start >= 12 && (found.end - found.start) % 4 == 0);
        CheckReadAfter(reader, file, found.end);
        from = found.end;
        found = SearchFile(reader, from);
    }
    Check(SearchFile(reader, offset) == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    static const ScratchFolder scratch("fuzz-scan");
    if (size < 8) {
        return 0;
    }
    VirtualFile file;
    file.contents.assign(input + 8, input + size);
    if (input[0] & 1) {
        file.hole = kReadBlockSize - input[3];
    }
    const std::uint64_t selector = (std::uint64_t{input[1]} << 8) | input[2];
    const std::uint64_t base = file.hole > 64 ? file.hole - 64 : 0;
    const std::uint64_t offset = base + selector % (file.Size() - base + 72);
    RunLengths runs{(std::uint32_t{input[4]} << 24) | (std::uint32_t{input[5]} << 16) |
                    (std::uint32_t{input[6]} << 8) | input[7]};

    const ScanResult expected = ReferenceScan(file, offset);
    if (file.hole == 0) {
        for (const NamedSignatureFinder& finder : RunnableSignatureFinders()) {
            Check(SearchInMemory(file, offset, finder.find, runs) == expected);
        }
        Check(SearchInMemory(file, offset, FindSignature, runs) == expected);
    }
    const std::string path = scratch.File("take.mov");
    WriteFile(path, file);
    CheckReader(path, file, offset);
    return 0;
}
