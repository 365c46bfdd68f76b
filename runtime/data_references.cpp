/*
 * Turns a path string into an alias-type data reference whose handle holds the absolute path as
 * text, and reads such a path back. QTNewDataReferenceFromFullPathCFString resolves the path with
 * FullPath, requires that ParseAbsolutePath accepts it, and stores it in a new handle.
 * FindDataReferencePath accepts only alias-type references whose handle text still parses as an
 * absolute path.
 */
#include "runtime/data_references.h"

#include "runtime/errors.h"
#include "runtime/file_system.h"
#include "runtime/handles.h"
#include "runtime/no_throw.h"
#include "runtime/path_location.h"
#include "runtime/text_objects.h"

namespace tarnwick::runtime {
namespace {

bool IsKnownPathStyle(QTPathStyle style) {
    return style == kQTNativeDefaultPathStyle || style == kQTPOSIXPathStyle;
}

}  // namespace

std::optional<std::string> FindDataReferencePath(Handle dataRef, OSType dataRefType) {
    const HandleBlock block = FindHandleBlock(dataRef);
    // A null block means the handle is null or unknown.
    if (block.data == nullptr || dataRefType != kAliasDataRefType) {
        return std::nullopt;
    }
    std::string path(block.data, block.size);
    if (!ParseAbsolutePath(path)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace tarnwick::runtime

using namespace tarnwick::runtime;

// The flags are reserved: no flag changes what is made.
extern "C" OSErr QTNewDataReferenceFromFullPathCFString(CFStringRef filePath, QTPathStyle pathStyle,
                                                        std::uint32_t, Handle* outDataRef,
                                                        OSType* outDataRefType) {
    // Only the native default and POSIX path styles are accepted; any other style is paramErr.
    if (outDataRef == nullptr || outDataRefType == nullptr || !IsKnownPathStyle(pathStyle)) {
        return paramErr;
    }
    *outDataRef = nullptr;
    *outDataRefType = 0;
    const std::string* text = FindTextObject(filePath);
    if (text == nullptr) {
        return paramErr;
    }
    // memFullErr is the result given should the body throw.
    return NoThrow<OSErr>(memFullErr, [&] {
        OSErr error = noErr;
        const std::optional<std::string> path = FullPath(*text, error);
        if (!path) {
            // FullPath has set error to the reason, such as dirNFErr or couldNotResolveDataRef.
            return error;
        }
        if (!ParseAbsolutePath(*path)) {
            return couldNotResolveDataRef;
        }
        Handle handle = NewHandleHolding(*path);
        if (handle == nullptr) {
            return memFullErr;
        }
        *outDataRef = handle;
        *outDataRefType = kAliasDataRefType;
        return noErr;
    });
}
