#include "app/same_file.h"

#include <filesystem>
#include <string>
#include <system_error>

bool NamesDevice(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(
        std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path))), error);
    return std::filesystem::is_block_file(status) || std::filesystem::is_character_file(status);
}
