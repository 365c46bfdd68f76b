/*
 * Turns the user's RATE:CHANNELS:LAYOUT text into a SoundFormat, and a format back into the
 * report's words. Parsing splits at the first two colons, reads both numbers whole and looks the
 * layout name up in a fixed table; any failed part or out-of-range value gives nothing.
 */
#include "sound/sound_format.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

struct NamedLayout {
    std::string_view name;
    std::int16_t bytesPerSample;
    SampleEncoding encoding;
    bool bigEndian;
};

// ParseSoundFormat takes the entry whose name equals the text after the second colon exactly, so
// "S16BE" matches none.
constexpr NamedLayout kLayouts[] = {
    {"s16be", 2, SampleEncoding::Integer, true}, {"s16le", 2, SampleEncoding::Integer, false},
    {"s24be", 3, SampleEncoding::Integer, true}, {"s24le", 3, SampleEncoding::Integer, false},
    {"s32be", 4, SampleEncoding::Integer, true}, {"s32le", 4, SampleEncoding::Integer, false},
    {"f32be", 4, SampleEncoding::Float, true},   {"f32le", 4, SampleEncoding::Float, false},
};

// The whole of text as a decimal number; nothing when anything else is in it.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a leading minus but no plus or spaces, and fails beyond int32; "48k" stops
    // short of the end, so it fails too.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<SoundFormat> ParseSoundFormat(std::string_view text) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == text.npos ? text.npos : text.find(':', first + 1);
    // Fewer than two colons fails; a third colon stays in the layout name, which then matches
    // nothing.
    if (second == text.npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> rate = WholeNumber(text.substr(0, first));
    const std::optional<std::int32_t> channels =
        WholeNumber(text.substr(first + 1, second - first - 1));
    const std::string_view layoutName = text.substr(second + 1);
    const auto* layout = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                      [&](const NamedLayout& l) { return l.name == layoutName; });
    // "4000:2:s16le" fails here, its rate being below 8000.
    if (!rate || !channels || layout == std::end(kLayouts) || *rate < kLowestStatedRate ||
        *rate > kHighestStatedRate || *channels < 1 || *channels > kMostChannels) {
        return std::nullopt;
    }
    return SoundFormat{*rate, static_cast<std::int16_t>(*channels), layout->bytesPerSample,
                       layout->encoding, layout->bigEndian};
}

std::string DescribeSoundFormat(const SoundFormat& format) {
    std::string text = std::to_string(format.rate) + " Hz, " + std::to_string(format.channels) +
                       (format.channels == 1 ? " channel, " : " channels, ") +
                       std::to_string(8 * format.bytesPerSample) + "-bit";
    if (format.encoding == SampleEncoding::Float) {
        text += " float";
    }
    return text + (format.bigEndian ? " big-endian" : " little-endian");
}
