/*
 * Makes temporary folders for tests and removes them, and reads and writes whole files as bytes.
 * The constructor accepts only a folder it created itself, so no two tests share one; the
 * destructor gives the owner's rights back before it deletes.
 */
#include "Files.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempDir::TempDir(Reach reach)
{
    const std::filesystem::path parent =
        reach == Reach::AnyUser ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
    const auto mode = reach == Reach::AnyUser ? std::filesystem::perms(0755) : std::filesystem::perms::owner_all;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int tries = 0; tries < 100; ++tries) {
        std::ostringstream name;
        name << "mosaicDrift-test-" << std::hex << random();
        const std::filesystem::path candidate = parent / name.str();
        std::error_code error;
        // False for a name already taken as well as on an error; either way the next random name
        // is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            // The umask may have taken bits away at creation, so the mode is set afterwards.
            std::filesystem::permissions(candidate, mode, error);
            root = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // Each folder regains its rights before the iterator steps into it, since without them its
    // entries could not be listed or deleted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root, ignored);
}

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
