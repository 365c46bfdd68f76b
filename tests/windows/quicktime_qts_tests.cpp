// Our QuickTime.qts as the program meets it: its file version passes the loader's gate, its
// dispatcher sends each selector to its routine with the caller's stack untouched, and it
// answers what it does not know with an error instead of crashing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qtml/call_stubs.h"
#include "qtml/library_search.h"
#include "qtml/runtime_loader.h"
#include "test_runtime_folders.h"

namespace {

constexpr std::uint32_t kBadComponentSelector = 0x80008002u;

class QuickTimeQts : public testing::Test {
  protected:
    explicit QuickTimeQts(const std::string& path = OurQuickTimeQtsPath())
        : module_(LoadLibraryA(path.c_str())) {}

    void SetUp() override {
        ASSERT_NE(module_, nullptr) << OurQuickTimeQtsPath();
        dispatcher_ = reinterpret_cast<QuickTimeEntryPoint>(
            GetProcAddress(module_, "theQuickTimeDispatcher"));
        ASSERT_NE(dispatcher_, nullptr);
        QuickTimePreCallHook = nullptr;
        QuickTimeDispatcherSlot = dispatcher_;
    }

    // Enters the dispatcher the way a stub does, with two argument words on the stack.
    std::uint32_t Dispatch(std::uint32_t selector) const {
        std::uint32_t result = selector;
        asm volatile(
            "pushl $0x22222222\n\t"
            "pushl $0x11111111\n\t"
            "call *%[dispatcher]\n\t"
            "addl $8, %%esp"
            : "+a"(result)
            : [dispatcher] "r"(dispatcher_)
            : "ecx", "edx", "memory", "cc");
        return result;
    }

    HMODULE module_;
    QuickTimeEntryPoint dispatcher_ = nullptr;
};

TEST_F(QuickTimeQts, CarriesAFileVersionThatPassesTheGate) {
    DWORD versionMS = 0;
    DWORD versionLS = 0;
    GetFileVersionNumbers(OurQuickTimeQtsPath().c_str(), &versionMS, &versionLS);
    EXPECT_GE(QuickTimeVersionValue(versionMS, versionLS), kQuickTimeVersionThreshold);
}

TEST_F(QuickTimeQts, SendsEachSelectorToItsRoutine) {
    EXPECT_EQ(EnterMovies(), noErr);
    EXPECT_EQ(RuntimeQTMLIsInitialized(), 0);
    EXPECT_EQ(RuntimeInitializeQTML(0), noErr);
    EXPECT_NE(RuntimeQTMLIsInitialized(), 0);
    EXPECT_EQ(FixRatio(1, 4), 0x4000);

    unsigned char pascalText[8] = {};
    c2pstrcpy(pascalText, "abc");
    EXPECT_EQ(std::memcmp(pascalText,
                          "\x03"
                          "abc",
                          4),
              0);

    Handle handle = NewHandleClear(86);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ((*handle)[85], 0);
    DisposeHandle(handle);

    CFStringRef text = CFStringCreateWithCString(nullptr, "C:\\take.mov", kCFStringEncodingUTF8);
    EXPECT_NE(text, nullptr);
    CFRelease(text);
}

TEST_F(QuickTimeQts, AnswersAnUnknownSelectorWithAnError) {
    EXPECT_EQ(Dispatch(0x00020999), kBadComponentSelector);
    EXPECT_EQ(Dispatch(0), kBadComponentSelector);
    EXPECT_EQ(Dispatch(0xFFFFFFFF), kBadComponentSelector);
    EXPECT_EQ(Dispatch(0x00100001), 0x8000u) << "FixRatio(0x1111, 0x2222) is 0.5";
}

TEST_F(QuickTimeQts, AnswersComponentCallsWithAnError) {
    for (const char* name : {"_CallComponent", "_CallComponentFunctionWithStorage"}) {
        const auto entry = reinterpret_cast<std::uint32_t (*)()>(
            reinterpret_cast<QuickTimeEntryPoint>(GetProcAddress(module_, name)));
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry(), kBadComponentSelector) << name;
    }
}

// The documented stand-in answers the original routines, and a selector outside their table, an
// extra routine's too, with an error that it records in the file TARNWICK_SELECTOR_RECORD names.
class DocumentedStandIn : public QuickTimeQts {
  protected:
    DocumentedStandIn() : QuickTimeQts(TestRuntimePath("documented")) {}
};

TEST_F(DocumentedStandIn, RecordsEverySelectorOutsideTheOriginalTable) {
    const std::string record = TestProgramFolder() + "documented-selectors.txt";
    DeleteFileA(record.c_str());
    ASSERT_EQ(_putenv(("TARNWICK_SELECTOR_RECORD=" + record).c_str()), 0);

    EXPECT_EQ(Dispatch(0x00100001), 0x8000u) << "FixRatio is in the original table";
    EXPECT_EQ(Dispatch(0x0001003B), kBadComponentSelector) << "DataHGetFreeSpace64";
    EXPECT_EQ(Dispatch(0x0002007C), kBadComponentSelector) << "AddMediaSample";
    EXPECT_EQ(Dispatch(0x00020999), kBadComponentSelector);
    EXPECT_EQ(GetProcAddress(module_, "QuickTimeExtraRoutines"), nullptr);

    std::FILE* file = std::fopen(record.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char lines[128] = {};
    lines[std::fread(lines, 1, sizeof lines - 1, file)] = '\0';
    std::fclose(file);
    EXPECT_STREQ(lines, "0x0001003B\n0x0002007C\n0x00020999\n");
}

}  // namespace
