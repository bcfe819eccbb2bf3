#pragma once

// system/: the operating system's services that every part of the program uses: files and
// paths (this header), the desktop's tools (Desktop.h), the processes a program starts and leads
// (Processes.h) and an X11 host's window (HostWindow.h); posix/, x11/ and windows/ below carry
// them out.

#include <cstdint>
#include <string>
#include <string_view>

// What the program asks of the operating system beyond the desktop: replacing a file safely,
// the memory it can have now, and write failures that come back as errors. Text, paths among
// it, is UTF-8 on every platform.

// The outcome of writing a file: empty when it worked, otherwise the system's reason.
struct WriteFailure {
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

// The program's own path as it was started: `argumentZero`, or for a bare name found on PATH the
// program's own file (system/ProgramFolder.h); on Windows the system's record of the program's
// file, since SDL's start-up code hands over a path in the ANSI code page.
std::string programPath(const char* argumentZero);

// Writes `content` to a new file in the same folder, flushed to the disk, and renames it over
// `path`: at every moment the old file or the complete new one is there. A failure leaves the
// old file as it was and names the cause (no space, too large, permission). A link at `path`
// is replaced by the file, never written through.
WriteFailure replaceFile(const std::string& path, const std::string& content);

// The bytes of memory the program could have now: what the machine has available (not only
// what it has), within the process's own limit.
std::uint64_t availableMemory();

// Writes to a pipe whose reader has gone, or past the file-size limit, fail with an error
// instead of ending the process.
void reportWriteFailuresAsErrors();

// Whether this user may create files in `folder`.
bool canCreateFilesIn(const std::string& folder);

// Whether `folder` is one of the operating system's own, where a program never writes beside
// itself: on Windows the system folders and the Windows folder, where the screen-saver settings
// list savers and where some systems (wine) let every user write; on POSIX systems the folders
// under /usr, /bin, /sbin and /opt, and any folder this user does not own, root included.
bool isSystemFolder(const std::string& folder);

// The user's own configuration file, for a program installed for every user:
// $XDG_CONFIG_HOME/mosaicDrift/mosaicDrift.conf, or ~/.config/mosaicDrift/mosaicDrift.conf when
// that variable is unset or not an absolute path. Empty when there is no home either.
std::string userConfigPath();

// The configuration that a package installed for every user, read while a user of a program
// installed for every user has no file of their own yet: the first of
// $XDG_CONFIG_DIRS/mosaicDrift/mosaicDrift.conf that exists (absolute folders only; /etc/xdg
// when the variable is unset or empty), or %ProgramData%\mosaicDrift\mosaicDrift.conf on
// Windows. Empty when there is none.
std::string systemConfigPath();

// Creates the folder that holds `filePath` when it is missing, for the user alone (mode 0700).
void makeFolderFor(const std::string& filePath);

enum class Overwrite { No, Yes };
// Sets an environment variable for this process and what it starts; with Overwrite::No, only
// when it is not set already (a setting the user chose stays).
void setEnvironment(const std::string& name, const std::string& value, Overwrite overwrite);
// Removes an environment variable from this process and what it starts.
void unsetEnvironment(const std::string& name);

// A text with "\n" line ends as this platform's text files end their lines: unchanged here,
// CR LF on Windows.
std::string withPlatformLineEnds(std::string_view text);

// Runs the rest of this process at a screen saver's priority, below the work a user leaves
// running: niceness 10 where it is lower (a niceness already 10 or more stays; it is never
// raised, even where the user could), the below-normal priority class on Windows (unless the
// class is already idle).
void lowerPriority();
