/*
 * Gives the rest of the program its Windows side of files, memory figures, environment variables
 * and line ends. Replacing a file goes through a temporary neighbour that is written, flushed and
 * then moved over the target, and a Win32 error code met on the way comes back as readable text.
 * The functions share no state of their own beyond the process environment.
 */
#include "platform/System.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

namespace {

std::string systemMessage(DWORD error)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the call allocates the text and stores its address in `text`, hence the
    // cast; LocalFree releases it.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::string folderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Writes all of `content` to a new file, flushed to the disk.
DWORD writeNewFile(const std::string& path, const std::string& content)
{
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD error = 0;
    std::size_t written = 0;
    while (error == 0 && written < content.size()) {
        DWORD count = 0;
        // WriteFile counts in 32 bits, so content goes in pieces of at most 1 GiB: 2.5 GiB takes
        // writes of 1, 1 and 0.5.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
        if (!WriteFile(file, content.data() + written, chunk, &count, nullptr)) {
            error = GetLastError();
        }
        written += count;
    }
    if (error == 0 && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    CloseHandle(file);
    return error;
}

}

WriteFailure replaceFile(const std::string& path, const std::string& content)
{
    char temporary[MAX_PATH];
    // The 0 makes the call create the file as well as name it. It lies in the target's own folder
    // because the move below, without MOVEFILE_COPY_ALLOWED, cannot cross volumes.
    if (GetTempFileNameA(folderOf(path).c_str(), "mdc", 0, temporary) == 0) {
        return {systemMessage(GetLastError())};
    }
    DWORD failed = writeNewFile(temporary, content);
    if (failed == 0 && !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failed = GetLastError();
    }
    if (failed != 0) {
        DeleteFileA(temporary);
        return {systemMessage(failed)};
    }
    return {};
}

std::uint64_t availableMemory()
{
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        // An unknown amount counts as unlimited, so readSettings does not refuse a mosaic because
        // of it.
        return std::numeric_limits<std::uint64_t>::max();
    }
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

// Windows has neither SIGPIPE nor SIGXFSZ: failed writes already come back as errors.
void reportWriteFailuresAsErrors() {}

// A probe file of this process's own, gone when it is closed.
bool canCreateFilesIn(const std::string& folder)
{
    const std::string probe = folder + "\\mosaicDrift-probe-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    // CREATE_NEW fails on an existing file, which delete-on-close would otherwise remove.
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

std::string userConfigPath()
{
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || *appData == '\0') {
        return {};
    }
    return std::string(appData) + "\\mosaicDrift\\mosaicDrift.conf";
}

// Creates the last folder level only; one that already exists stays as it is.
void makeFolderFor(const std::string& filePath) { CreateDirectoryA(folderOf(filePath).c_str(), nullptr); }

void setEnvironment(const std::string& name, const std::string& value, Overwrite overwrite)
{
    if (overwrite == Overwrite::No && std::getenv(name.c_str()) != nullptr) {
        return;
    }
    // An empty value removes the variable.
    _putenv_s(name.c_str(), value.c_str());
}

// Text files here end their lines with CR LF.
std::string withPlatformLineEnds(std::string_view text)
{
    std::string converted;
    // Room for one line end in 16 characters: 1600 characters reserve 1700.
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}
