#include "qtml/runtime_loader.h"

#include <cstddef>

#include "movie/extra_routines.h"
#include "qtml/call_stubs.h"
#include "qtml/library_search.h"

namespace {

constexpr char kLibraryFileName[] = "QuickTime.qts";

// The rest of the binding state; the cells the stubs read are below, with C names.
HMODULE gModule = nullptr;
std::int32_t gInitializationCount = 0;
bool gVersionKnown = false;
bool gVersionOk = false;
// The extra routines the bound library declares, copied: the library may be let go while another
// holder keeps it loaded. More than any library of ours declares are not read.
constexpr std::size_t kMostExtraRoutines = 32;
std::uint32_t gExtraRoutines[kMostExtraRoutines] = {};
std::size_t gExtraRoutineCount = 0;

QuickTimeEntryPoint NotBoundError() {
    return &QuickTimeNotBoundError;
}

// The hook after a failed initialisation: every routine call tries to resolve again.
void ResolveAsHook() {
    ResolveQuickTimeEntryPoints();
}

// Stores one entry point of the loaded library in its slot, found or not. A slot is never left
// empty: a missing entry point is answered by the error routine. True when it was found.
bool BindEntryPoint(const char* name, QuickTimeEntryPoint& slot) {
    const FARPROC found = gModule != nullptr ? GetProcAddress(gModule, name) : nullptr;
    slot = found != nullptr ? reinterpret_cast<QuickTimeEntryPoint>(found) : NotBoundError();
    return found != nullptr;
}

// Reads the list of extra routines the loaded library serves; a library without the export
// serves none.
void ReadExtraRoutines() {
    gExtraRoutineCount = 0;
    const FARPROC found =
        gModule != nullptr ? GetProcAddress(gModule, kExtraRoutinesExport) : nullptr;
    const auto* listed = reinterpret_cast<const std::uint32_t*>(found);
    while (listed != nullptr && gExtraRoutineCount < kMostExtraRoutines &&
           listed[gExtraRoutineCount] != 0) {
        gExtraRoutines[gExtraRoutineCount] = listed[gExtraRoutineCount];
        ++gExtraRoutineCount;
    }
}

void EnterFailedState() {
    if (gModule != nullptr) {
        FreeLibrary(gModule);
        gModule = nullptr;
    }
    QuickTimePreCallHook = &ResolveAsHook;
    gExtraRoutineCount = 0;
    QuickTimeDispatcherSlot = NotBoundError();
    QuickTimeComponentCallSlot = NotBoundError();
    QuickTimeComponentCallWithStorageSlot = NotBoundError();
}

// Loads, binds and initialises the runtime; the first InitializeQTML of the process.
OSErr LoadAndInitialize(std::int32_t flags) {
    gModule = LoadQuickTimeLibrary(kLibraryFileName);
    OSErr result = kQuickTimeLibraryNotLoaded;
    if (gModule != nullptr) {
        result = ResolveQuickTimeEntryPoints();
        if (result == noErr) {
            result = RuntimeInitializeQTML(flags);
        }
    }
    if (result == noErr) {
        ++gInitializationCount;
    } else {
        EnterFailedState();
    }
    return result;
}

bool ReadModuleVersionOk(HMODULE module) {
    char path[261];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return false;
    }
    DWORD versionMS = 0;
    DWORD versionLS = 0;
    GetFileVersionNumbers(path, &versionMS, &versionLS);
    return QuickTimeVersionValue(versionMS, versionLS) >= kQuickTimeVersionThreshold;
}

}  // namespace

extern "C" {

QuickTimeEntryPoint QuickTimePreCallHook = &LoadQuickTimeOnFirstCall;
QuickTimeEntryPoint QuickTimeDispatcherSlot = &QuickTimeNotBoundError;
QuickTimeEntryPoint QuickTimeComponentCallSlot = &QuickTimeNotBoundError;
QuickTimeEntryPoint QuickTimeComponentCallWithStorageSlot = &QuickTimeNotBoundError;

OSErr InitializeQTML(std::int32_t flags) {
    const InitMutexName name = FormatInitMutexName(GetCurrentProcessId());
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.text);
    if (mutex != nullptr) {
        WaitForSingleObject(mutex, INFINITE);
    }
    OSErr result = noErr;
    if (gInitializationCount > 0) {
        ++gInitializationCount;
    } else {
        result = LoadAndInitialize(flags);
    }
    if (mutex != nullptr) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return result;
}

void LoadQuickTimeOnFirstCall() {
    bool loadedHere = false;
    if (gModule == nullptr) {
        gModule = LoadQuickTimeLibrary(kLibraryFileName);
        if (gModule == nullptr) {
            return;
        }
        loadedHere = true;
    }
    ResolveQuickTimeEntryPoints();
    if (!loadedHere || !CheckQuickTimeVersion()) {
        return;
    }
    // A runtime that is already initialised is held by someone else: give back our reference.
    if (RuntimeQTMLIsInitialized() != 0) {
        FreeLibrary(gModule);
        gModule = nullptr;
    }
}

OSErr ResolveQuickTimeEntryPoints() {
    if (!BindEntryPoint("_CallComponentFunctionWithStorage",
                        QuickTimeComponentCallWithStorageSlot) ||
        !BindEntryPoint("_CallComponent", QuickTimeComponentCallSlot) ||
        !BindEntryPoint("theQuickTimeDispatcher", QuickTimeDispatcherSlot)) {
        gExtraRoutineCount = 0;
        return kQuickTimeEntryPointMissing;
    }
    ReadExtraRoutines();
    QuickTimePreCallHook = nullptr;
    return noErr;
}

}  // extern "C"

bool CheckQuickTimeVersion() {
    if (gVersionKnown) {
        return gVersionOk;
    }
    HMODULE module = gModule;
    const bool loadedForCheck = module == nullptr;
    if (loadedForCheck) {
        module = LoadQuickTimeLibrary(kLibraryFileName);
        if (module == nullptr) {
            return gVersionOk;
        }
    }
    gVersionOk = ReadModuleVersionOk(module);
    if (loadedForCheck) {
        FreeLibrary(module);
    }
    gVersionKnown = true;
    return gVersionOk;
}

std::uint32_t QuickTimeVersionValue(DWORD versionMS, DWORD versionLS) {
    return ((versionMS >> 16) & 0xFF) << 24 | (versionMS & 0xFF) << 16 |
           ((versionLS >> 16) & 0xFF) << 8 | (versionLS & 0xFF);
}

InitMutexName FormatInitMutexName(DWORD processId) {
    InitMutexName name{};
    wsprintfA(name.text, "QTMLInitTermMutex%lx", processId);
    return name;
}

std::int32_t QuickTimeInitializationCount() {
    return gInitializationCount;
}

HMODULE QuickTimeModule() {
    return gModule;
}

bool ServesExtraRoutine(RoutineSelector routine) {
    for (std::size_t i = 0; i < gExtraRoutineCount; ++i) {
        if (gExtraRoutines[i] == static_cast<std::uint32_t>(routine)) {
            return true;
        }
    }
    return false;
}
