#include "system/System.h"

#include "system/windows/WindowsText.h"

#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

// Text inside the program is UTF-8; the system is asked through its wide calls, so that names
// outside the ANSI code page, and paths past MAX_PATH, are what the user sees.

namespace {

std::string systemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? narrow(std::wstring(text, length)) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

// The folder part of a wide path, with its separator; empty for a bare name.
std::wstring folderPart(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// A name of the program's own for a new file in `folder`, no longer than "mosaicDrift.conf":
// where the configuration's name fits, so does this one.
std::wstring scratchName(const std::wstring& folder, const wchar_t* prefix, unsigned attempt)
{
    wchar_t name[16];
    std::swprintf(name, 16, L"%ls%08x.tmp", prefix,
                  static_cast<unsigned>(GetCurrentProcessId() * 2654435761u + attempt));
    return folder + name;
}

// Creates a file of the program's own in `folder`, under a name no other file has.
HANDLE createScratchFile(const std::wstring& folder, const wchar_t* prefix, DWORD flags, std::wstring& created)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        created = scratchName(folder, prefix, attempt);
        const HANDLE file = CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// The configuration's path in one of the system's known folders, or nothing when it has none.
std::string configIn(const KNOWNFOLDERID& known)
{
    wchar_t* found = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(known, 0, nullptr, &found))) {
        folder = narrow(found);
    }
    CoTaskMemFree(found);
    if (folder.empty()) {
        return {};
    }
    return folder + "\\mosaicDrift\\mosaicDrift.conf";
}

// Writes all of `content` to `file`, flushed to the disk, and closes it.
DWORD writeAndClose(HANDLE file, const std::string& content)
{
    DWORD error = 0;
    std::size_t written = 0;
    while (error == 0 && written < content.size()) {
        DWORD count = 0;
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

std::string programPath(const char* argumentZero)
{
    // SDL's start-up code passes the program's path in the ANSI code page; ask in UTF-16.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return argumentZero != nullptr ? argumentZero : "";
        }
        if (length < path.size()) {
            path.resize(length);
            return narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

WriteFailure replaceFile(const std::string& path, const std::string& content)
{
    const std::wstring target = filePath(path);
    std::wstring temporary;
    const HANDLE file = createScratchFile(folderPart(target), L"~md", FILE_ATTRIBUTE_NORMAL, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        return {systemMessage(GetLastError())};
    }
    DWORD failed = writeAndClose(file, content);
    if (failed == 0 &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failed = GetLastError();
    }
    if (failed != 0) {
        DeleteFileW(temporary.c_str());
        return {systemMessage(failed)};
    }
    return {};
}

std::uint64_t availableMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

// Windows has neither SIGPIPE nor SIGXFSZ: failed writes already come back as errors.
void reportWriteFailuresAsErrors() {}

// A probe file of this process's own, gone when it is closed.
bool canCreateFilesIn(const std::string& folder)
{
    std::wstring probe;
    const HANDLE file = createScratchFile(filePath(folder + "\\"), L"~mdp",
                                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, probe);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// The folder as its long, full name, without a separator at its end: the system's folders and a
// program's path may each be given in short (8.3) or long form.
std::wstring comparableFolder(std::wstring folder)
{
    wchar_t full[32768];
    DWORD length = GetFullPathNameW(folder.c_str(), 32768, full, nullptr);
    if (length > 0 && length < 32768) {
        folder.assign(full, length);
    }
    length = GetLongPathNameW(folder.c_str(), full, 32768);
    if (length > 0 && length < 32768) {
        folder.assign(full, length);
    }
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder;
}

bool isSystemFolder(const std::string& folder)
{
    const std::wstring given = comparableFolder(filePath(folder));
    wchar_t system[MAX_PATH];
    for (const auto folderOf : {GetSystemDirectoryW, GetWindowsDirectoryW, GetSystemWow64DirectoryW}) {
        const UINT length = folderOf(system, MAX_PATH);
        if (length > 0 && length < MAX_PATH &&
            CompareStringOrdinal(given.c_str(), -1, comparableFolder(std::wstring(system, length)).c_str(), -1, TRUE) ==
                CSTR_EQUAL) {
            return true;
        }
    }
    return false;
}

std::string userConfigPath() { return configIn(FOLDERID_RoamingAppData); }

std::string systemConfigPath()
{
    const std::string path = configIn(FOLDERID_ProgramData);
    return !path.empty() && GetFileAttributesW(filePath(path).c_str()) != INVALID_FILE_ATTRIBUTES ? path
                                                                                                  : std::string();
}

void makeFolderFor(const std::string& filePathText)
{
    std::wstring folder = folderPart(filePath(filePathText));
    if (folder.size() > 1) {
        folder.pop_back();
        CreateDirectoryW(folder.c_str(), nullptr);
    }
}

void setEnvironment(const std::string& name, const std::string& value, Overwrite overwrite)
{
    if (overwrite == Overwrite::No && std::getenv(name.c_str()) != nullptr) {
        return;
    }
    _putenv_s(name.c_str(), value.c_str());
}

// An empty value removes the variable.
void unsetEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

// Text files here end their lines with CR LF.
std::string withPlatformLineEnds(std::string_view text)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}

void lowerPriority()
{
    const HANDLE self = GetCurrentProcess();
    if (GetPriorityClass(self) != IDLE_PRIORITY_CLASS) {
        SetPriorityClass(self, BELOW_NORMAL_PRIORITY_CLASS);
    }
}
