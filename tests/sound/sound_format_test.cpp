// A format the user states, and the words the report gives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sound/sound_format.h"

namespace {

// Each case pairs a text with the description it must get, or with none when ParseSoundFormat must
// refuse it: a missing or cut encoding, 0 or 9 channels, a rate of 100, a rate with letters, a
// trailing colon, or no text.
TEST(SoundFormat, ReadsWhatTheUserStatesAndRefusesAnythingElse) {
    struct Case {
        const char* text;
        std::optional<std::string> described;
    };
    const Case cases[] = {
        {"48000:2:s16be", "48000 Hz, 2 channels, 16-bit big-endian"},
        {"44100:1:s24le", "44100 Hz, 1 channel, 24-bit little-endian"},
        {"96000:8:f32le", "96000 Hz, 8 channels, 32-bit float little-endian"},
        {"22050:6:s32be", "22050 Hz, 6 channels, 32-bit big-endian"},
        {"48000:2", std::nullopt},
        {"48000:2:s16", std::nullopt},
        {"48000:0:s16be", std::nullopt},
        {"48000:9:s16be", std::nullopt},
        {"100:2:s16be", std::nullopt},
        {"48k:2:s16be", std::nullopt},
        {"48000:2:s16be:", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SoundFormat> format = ParseSoundFormat(c.text);
        // Presence is compared first so that a text parsing when it should be refused, or the
        // reverse, ends the test before an empty *c.described is read.
        ASSERT_EQ(format.has_value(), c.described.has_value());
        if (format) {
            EXPECT_EQ(DescribeSoundFormat(*format), *c.described);
        }
    }
}

}  // namespace
