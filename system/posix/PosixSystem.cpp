/*
 * Gives the program its files, folders, memory figure, environment and priority through POSIX
 * calls and Linux's /proc. A file is replaced by way of a temporary one, which the helpers fill,
 * flush and give its mode before it takes the old name. The functions keep no data between calls,
 * but several change what the whole process shares: signal handling, environment, umask and
 * niceness.
 */
#include "system/System.h"

#include "system/ProgramFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

WriteFailure failure(int error) { return {std::strerror(error)}; }

// Writes all of `content` to `descriptor`, flushed to the disk.
int writeAll(int descriptor, const std::string& content)
{
    std::size_t written = 0;
    while (written < content.size()) {
        // One write may take fewer bytes than asked, so each round goes on from what is already
        // written: of 10 bytes with 4 taken, the next call offers the last 6.
        const ssize_t count = write(descriptor, content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return fsync(descriptor) == 0 ? 0 : errno;
}

// The mode a new file gets: the old file's, or what the umask leaves of read and write for all.
mode_t modeFor(const std::string& path)
{
    struct stat old {};
    if (stat(path.c_str(), &old) == 0) {
        return old.st_mode & 07777;
    }
    // The umask can be read only by setting it, so it is put back at once. With 022, a new file
    // gets 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}

WriteFailure replaceFile(const std::string& path, const std::string& content)
{
    // Made beside the target, since rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        return failure(errno);
    }
    // mkstemp gives the file mode 0600, whatever the target had.
    int error = fchmod(descriptor, modeFor(path)) == 0 ? 0 : errno;
    if (error == 0) {
        error = writeAll(descriptor, content);
    }
    // Closed after a failure too, but the first error is the one kept.
    if (close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    // Readers of the path find the whole old file or the whole new one; on any earlier error the
    // old one stays untouched.
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        return failure(error);
    }
    return {};
}

std::uint64_t availableMemory()
{
    // Stays at the maximum when neither source below gives a figure.
    std::uint64_t available = std::numeric_limits<std::uint64_t>::max();
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kibibytes = 0;
    while (meminfo >> name >> kibibytes) {
        if (name == "MemAvailable:") {
            available = kibibytes * 1024;
            break;
        }
        // Skips the rest of the line, such as the unit "kB", so that the next read starts at a
        // name.
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < available) {
        available = limit.rlim_cur;
    }
    return available;
}

void reportWriteFailuresAsErrors()
{
    // By default either signal would end the process; ignored, the write fails with EPIPE or EFBIG
    // instead.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

std::string programPath(const char* argumentZero)
{
    std::error_code error;
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
    return posixProgramPath(argumentZero != nullptr ? argumentZero : "", error ? std::string() : own.string());
}

bool canCreateFilesIn(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

bool isSystemFolder(const std::string& folder)
{
    std::error_code error;
    // Links are resolved as far as the path exists, so a folder not yet made can be judged too.
    const std::filesystem::path absolute =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    struct stat status {};
    const bool owned = stat(folder.c_str(), &status) == 0 && status.st_uid == geteuid();
    return isPosixSystemFolder(error ? folder : absolute.string(), owned);
}

std::string userConfigPath()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative value is passed over in favour of HOME.
    if (configHome != nullptr && configHome[0] == '/') {
        base = configHome;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/mosaicDrift/mosaicDrift.conf";
}

std::string systemConfigPath()
{
    const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string folders = configDirs != nullptr && configDirs[0] != '\0' ? configDirs : "/etc/xdg";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // The last entry has no colon after it and ends at the size; start then passes the size
        // and the loop stops. "/a::/b" gives "/a", an empty entry that is skipped, and "/b".
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (folder.starts_with('/')) {
            const std::string path = folder + "/mosaicDrift/mosaicDrift.conf";
            if (struct stat status{}; stat(path.c_str(), &status) == 0) {
                return path;
            }
        }
        start = end + 1;
    }
    return {};
}

void makeFolderFor(const std::string& filePath)
{
    const std::string folder = filePath.substr(0, filePath.find_last_of('/'));
    const std::string parent = folder.substr(0, folder.find_last_of('/'));
    // Parent first, and no more than these two levels; a folder that already exists is left as it
    // is.
    mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

void setEnvironment(const std::string& name, const std::string& value, Overwrite overwrite)
{
    setenv(name.c_str(), value.c_str(), overwrite == Overwrite::Yes ? 1 : 0);
}

void unsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::string withPlatformLineEnds(std::string_view text) { return std::string(text); }

namespace {

// The niceness at which desktop hosts run their screen savers.
constexpr int saverNiceness = 10;

}

void lowerPriority()
{
    // -1 is also a valid niceness, so only errno tells a failure.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && niceness < saverNiceness) {
        setpriority(PRIO_PROCESS, 0, saverNiceness);
    }
}
