// What the platform files share: the placement of new files.
#include "runtime/file_system.h"

namespace tarnwick::runtime {

OSErr PlaceAt(const std::string& from, const std::string& to, const ReplaceCheck& mayReplace,
              OSErr (*fromSystem)(unsigned long)) {
    using Outcome = platform::PlaceResult::Outcome;
    OSErr refusal = dupFNErr;
    platform::EntryCheck check;
    if (mayReplace) {
        check = [&](const std::string& path) {
            refusal = mayReplace(path);
            return refusal == noErr;
        };
    }
    const platform::PlaceResult result = platform::PlaceFile(from, to, check);
    switch (result.outcome) {
        case Outcome::Placed:
            return noErr;
        case Outcome::Taken:
            return dupFNErr;
        case Outcome::Refused:
            return refusal;
        case Outcome::Failed:
            break;
    }
    return fromSystem(result.systemError);
}

}  // namespace tarnwick::runtime
