/*
 * Both answers come from the arguments' text and the ownership flag alone; no file system is
 * consulted.
 */
#include "system/ProgramFolder.h"

#include <array>

std::string posixProgramPath(std::string_view argumentZero, std::string_view ownFile)
{
    const bool namesAFolder = argumentZero.find('/') != std::string_view::npos;
    return std::string(namesAFolder || ownFile.empty() ? argumentZero : ownFile);
}

bool isPosixSystemFolder(std::string_view folder, bool ownedByThisUser)
{
    if (!ownedByThisUser) {
        return true;
    }
    constexpr std::array<std::string_view, 4> systemTrees = {"/usr", "/bin", "/sbin", "/opt"};
    for (const std::string_view tree : systemTrees) {
        // A tree matches only as whole path components: "/opt/x" counts, while "/optical" fails
        // because 'i' follows "/opt".
        if (folder.starts_with(tree) && (folder.size() == tree.size() || folder[tree.size()] == '/')) {
            return true;
        }
    }
    return false;
}
