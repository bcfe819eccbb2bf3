#pragma once

#include <filesystem>
#include <string>

// Who may enter a temporary folder.
enum class Reach {
    // Its owner: the folder lies in TMPDIR, which may be a private build folder.
    Owner,
    // Any user too: the folder lies in the system's /tmp, whatever TMPDIR says, for a test that
    // runs something as another user (the checkout and the build may lie where it cannot go).
    AnyUser,
};

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    explicit TempDir(Reach reach = Reach::Owner);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::string& name) const { return root / name; }

private:
    std::filesystem::path root;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
