// Entries and placements on Windows. Windows exchanges no names: a move without
// MOVEFILE_REPLACE_EXISTING fails on any existing entry. What stands there is held open, so that
// no one can rename or delete it, while it is judged, moved aside by its handle and, once the new
// file has taken its name, deleted by its handle: only the entry judged is ever replaced.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_places.h"
#include "platform/file_reads.h"
#include "platform/new_files.h"
#include "platform/wide_text.h"

namespace tarnwick::platform {
namespace {

using Outcome = PlaceResult::Outcome;

PlaceResult Move(const std::string& from, const std::string& to, DWORD flags) {
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                    MOVEFILE_WRITE_THROUGH | flags)) {
        return {Outcome::Placed, 0};
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return {Outcome::Taken, 0};
    }
    return {Outcome::Failed, error};
}

// Gives the file open as held the name to, which nothing may hold.
bool RenameHeld(HANDLE held, const std::string& to) {
    const std::wstring name = WideFromUtf8(to);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    name.copy(info->FileName, name.size());
    return SetFileInformationByHandle(held, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size())) != 0;
}

// The entry at to, held and judged, moved aside; from takes its name; the entry held is then
// deleted, or, where from could not take the name, given it back.
PlaceResult ReplaceHeld(HANDLE held, const std::string& from, const std::string& to) {
    const std::optional<std::string> aside = FreeHiddenNameBeside(to, HiddenFile::MovedAside);
    if (!aside || !RenameHeld(held, *aside)) {
        return {Outcome::Failed, GetLastError()};
    }
    const PlaceResult result = Move(from, to, 0);
    if (result.outcome == Outcome::Placed) {
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(held, FileDispositionInfo, &dispose, sizeof dispose);
    } else {
        RenameHeld(held, to);
    }
    return result;
}

}  // namespace

EntryKind LookUpEntry(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return GetLastError() == ERROR_FILENAME_EXCED_RANGE ? EntryKind::NameTooLong
                                                            : EntryKind::Missing;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return EntryKind::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

// No one else writes the file meanwhile; the run's own claim on it reads and shares deletion.
SystemError AppendAndSync(const std::string& path, const char* bytes, std::size_t size) {
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    SystemError error = WriteAll(file, bytes, size);
    if (error == 0) {
        error = SyncFile(file);
    }
    CloseHandle(file);
    return error;
}

void RemoveFile(const std::string& path) {
    DeleteFileW(WideFromUtf8(path).c_str());
}

bool TestRegularFile(const std::string& path,
                     const std::function<bool(const ReadAllAtFunction&)>& test) {
    // Others may go on reading, writing or renaming the file meanwhile; a link is opened as
    // itself and then refused.
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(file, &information) &&
                         (information.dwFileAttributes &
                          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const bool passed =
        regular && test([file](std::uint64_t offset, char* bytes, std::size_t size) {
            return ReadAllAt(file, offset, bytes, size);
        });
    CloseHandle(file);
    return passed;
}

PlaceResult PlaceFile(const std::string& from, const std::string& to, const EntryCheck& check) {
    PlaceResult result = Move(from, to, 0);
    if (result.outcome != Outcome::Taken || !check) {
        return result;
    }
    // Others may still read and write it, but not rename or delete it, while it is held.
    const HANDLE held = CreateFileW(WideFromUtf8(to).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();  // a folder, or a file held without sharing
        return check(to) ? PlaceResult{Outcome::Failed, error} : PlaceResult{Outcome::Refused, 0};
    }
    result = check(to) ? ReplaceHeld(held, from, to) : PlaceResult{Outcome::Refused, 0};
    CloseHandle(held);
    return result;
}

void RemoveIfStopped(const std::string&) {}

void KeepIfStopped(const std::string&) {}

}  // namespace tarnwick::platform
