/*
 * Decides which configuration file a start uses: the one beside the program, or the user's own
 * with a system-wide one to fall back on. The choice holds paths only; whether the fallback
 * applies is looked up at each toRead call.
 */
#include "config/ConfigChoice.h"

#include "system/System.h"
#include "system/Utf8Path.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view configFileName = "mosaicDrift.conf";

}

bool nothingAt(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as something; so does a path
    // whose status fails for another reason than absence.
    return std::filesystem::symlink_status(pathFromUtf8(path), error).type() == std::filesystem::file_type::not_found;
}

std::string configPathFor(const std::string& programPath)
{
    const std::size_t separator = programPath.find_last_of("/\\");
    if (separator == std::string::npos) {
        return std::string(configFileName);
    }
    return programPath.substr(0, separator + 1) + std::string(configFileName);
}

std::string ConfigChoice::toRead() const { return !shipped.empty() && nothingAt(path) ? shipped : path; }

ConfigChoice chooseConfig(const std::string& programPath)
{
    const std::string beside = configPathFor(programPath);
    const std::string folder = utf8FromPath(pathFromUtf8(beside).parent_path());
    // A bare file name has no parent path, so the current folder stands in.
    const std::string folderOrHere = folder.empty() ? "." : folder;
    // A system folder rules out even a file that already exists there.
    if (!isSystemFolder(folderOrHere) && (!nothingAt(beside) || canCreateFilesIn(folderOrHere))) {
        return {beside, {}};
    }
    const std::string own = userConfigPath();
    if (own.empty()) {
        return {beside, {}};
    }
    return {own, systemConfigPath()};
}

void makeFolderToWrite(const std::string& path)
{
    if (path == userConfigPath()) {
        makeFolderFor(path);
    }
}
