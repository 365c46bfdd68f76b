// Paths as the tool hands them on, UTF-8, opened and compared on Windows whatever the process's
// code page. This program has no manifest, so it runs in the ANSI code page, as Tarnwick.exe does
// on Windows before the UTF-8 code page: an 8-bit call would read these names wrongly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/same_file.h"
#include "bitstream/vellix_bitstream.h"

namespace {

const std::wstring kNonAsciiFolder = L"\u00DCn\u00EFc\u00F8d\u00E9 \u6620\u753B";
const std::wstring kNonAsciiFile = L"prise \u00E9.mov";
const std::string kFileBytes = "Vellix frames lie somewhere in here";

std::string Utf8FromWide(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

void MakeFile(const std::wstring& path, const std::string& bytes) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

// A fresh folder of the test's own beside the test program, removed with what it holds.
class ScratchFolder {
  public:
    ScratchFolder() {
        wchar_t program[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
        const std::wstring programPath(program, length);
        path_ = programPath.substr(0, programPath.find_last_of(L'\\') + 1) + L"utf8_paths_" +
                Wide(testing::UnitTest::GetInstance()->current_test_info()->name());
        Remove();
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { Remove(); }

    // A path inside the folder; parts separated by '\'.
    std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

  private:
    static std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

    void Remove() const { RemoveTree(path_); }

    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..") {
                    continue;
                }
                const std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

struct SourceCase {
    const char* name;
    // What the scratch folder holds before the reader is given `source` inside it: a folder to
    // make and a file to make with kFileBytes, each when not empty.
    std::wstring folder;
    std::wstring file;
    std::wstring source;
    bool opens;
};

const std::wstring kNonAsciiPath = kNonAsciiFolder + L"\\" + kNonAsciiFile;

const SourceCase kSourceCases[] = {
    {"AsciiName", L"", L"take.mov", L"take.mov", true},
    {"NonAsciiFolderAndName", kNonAsciiFolder, kNonAsciiPath, kNonAsciiPath, true},
    {"MissingFile", L"", L"", L"missing.mov", false},
    {"MissingNonAsciiFile", kNonAsciiFolder, L"", kNonAsciiPath, false},
    {"Folder", kNonAsciiFolder, L"", kNonAsciiFolder, false},
};

TEST(Utf8Paths, SourceReaderOpensWhatTheNameNames) {
    for (const SourceCase& c : kSourceCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        if (!c.folder.empty()) {
            ASSERT_TRUE(CreateDirectoryW((scratch / c.folder).c_str(), nullptr));
        }
        if (!c.file.empty()) {
            MakeFile(scratch / c.file, kFileBytes);
        }
        vellix_bitstream reader(Utf8FromWide(scratch / c.source).c_str());
        ASSERT_EQ(reader.IsOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(reader.GetSize(), kFileBytes.size());
            std::string bytes(kFileBytes.size(), '\0');
            EXPECT_EQ(reader.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                      kFileBytes.size());
            EXPECT_EQ(bytes, kFileBytes);
        }
    }
}

TEST(Utf8Paths, SameFileCheckTellsNonAsciiNamesApart) {
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryW((scratch / kNonAsciiFolder).c_str(), nullptr));
    const std::wstring file = scratch / kNonAsciiPath;
    const std::wstring other = scratch / (kNonAsciiFolder + L"\\prise \u00E8.mov");
    const std::wstring link = scratch / (kNonAsciiFolder + L"\\lien \u00E9.mov");
    MakeFile(file, kFileBytes);
    MakeFile(other, kFileBytes);
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), file.c_str(), nullptr));

    EXPECT_TRUE(NamesSameFile(Utf8FromWide(file).c_str(), Utf8FromWide(file).c_str()));
    EXPECT_TRUE(NamesSameFile(Utf8FromWide(file).c_str(), Utf8FromWide(link).c_str()));
    EXPECT_FALSE(NamesSameFile(Utf8FromWide(file).c_str(), Utf8FromWide(other).c_str()));
    EXPECT_FALSE(
        NamesSameFile(Utf8FromWide(file).c_str(), Utf8FromWide(scratch / L"missing.mov").c_str()));
}

}  // namespace
