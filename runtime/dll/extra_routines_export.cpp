// The export through which our QuickTime.qts declares the extra routines it serves: their
// selectors, ended by 0. The program's loader reads it when it binds the library.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "movie/extra_routines.h"

namespace {

constexpr std::size_t kExtraCount = std::size(kExtraRoutines);

struct SelectorList {
    std::uint32_t selectors[kExtraCount + 1];
};

constexpr SelectorList ListExtraRoutines() {
    SelectorList list{};
    for (std::size_t i = 0; i < kExtraCount; ++i) {
        list.selectors[i] = static_cast<std::uint32_t>(kExtraRoutines[i]);
    }
    return list;
}

}  // namespace

extern "C" const SelectorList QuickTimeExtraRoutines = ListExtraRoutines();
