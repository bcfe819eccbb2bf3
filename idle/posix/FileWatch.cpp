#include "idle/IdleSession.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// What happens to a file in its folder: written and closed, made, removed, moved in or out (an
// editor's replace by rename), its mode changed.
constexpr std::uint32_t fileChanges = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// The files' folders, watched with inotify; a folder that does not exist yet is waited for in
// the folder above it, and watched once it is made.
class FileWatch final : public SessionConnection {
public:
    FileWatch(int descriptor, const std::vector<std::string>& files, std::function<void()> changed)
        : notify(descriptor), changed(std::move(changed))
    {
        for (const std::string& file : files) {
            const std::filesystem::path path(file);
            folders[path.parent_path().empty() ? "." : path.parent_path().string()].names.push_back(
                path.filename().string());
        }
        for (auto& [folder, watched] : folders) {
            watchFolder(folder, watched);
        }
    }

    ~FileWatch() override { close(notify); }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    int descriptor() const override { return notify; }

    std::string pump() override
    {
        bool anyChange = false;
        alignas(inotify_event) std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t length = read(notify, buffer.data(), buffer.size());
            if (length <= 0) {
                break;
            }
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                anyChange = heard(*event) || anyChange;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (anyChange) {
            changed();
        }
        return {};
    }

private:
    struct Folder {
        std::vector<std::string> names;
        int watch = -1;
        // While the folder is missing: the watch on the folder above, for its making.
        int parentWatch = -1;
    };

    void watchFolder(const std::string& folder, Folder& watched)
    {
        watched.watch = inotify_add_watch(notify, folder.c_str(), fileChanges | IN_ONLYDIR);
        if (watched.watch < 0 && watched.parentWatch < 0) {
            const std::filesystem::path above = std::filesystem::path(folder).parent_path();
            watched.parentWatch =
                inotify_add_watch(notify, above.empty() ? "." : above.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        }
    }

    // Whether the event is about one of the files; a missing folder that appeared is watched now,
    // and counts as a change, since the files may be in it already.
    bool heard(const inotify_event& event)
    {
        const std::string name = event.len > 0 ? event.name : "";
        for (auto& [folder, watched] : folders) {
            if (event.wd == watched.watch) {
                for (const std::string& file : watched.names) {
                    if (file == name) {
                        return true;
                    }
                }
            } else if (event.wd == watched.parentWatch && (event.mask & IN_ISDIR) != 0 &&
                       std::filesystem::path(folder).filename() == name) {
                inotify_rm_watch(notify, watched.parentWatch);
                watched.parentWatch = -1;
                watchFolder(folder, watched);
                return true;
            }
        }
        return false;
    }

    int notify;
    std::function<void()> changed;
    std::map<std::string, Folder> folders;
};

}

std::unique_ptr<SessionConnection> watchFiles(const std::vector<std::string>& files, std::function<void()> changed,
                                              std::string& failure)
{
    const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify < 0) {
        failure = std::string("cannot watch the configuration: ") + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileWatch>(notify, files, std::move(changed));
}
