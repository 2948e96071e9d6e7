/*
 * Asks the filesystem library through an error code, so an unreadable directory throws nothing.
 */
#include "WorkingDirectory.h"

#include <filesystem>
#include <system_error>

std::string CurrentWorkingDirectory()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string(".") : folder.string();
}
