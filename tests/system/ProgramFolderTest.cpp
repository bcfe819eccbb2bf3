// Where the program lies, as its configuration is chosen from it: the program's own path from a
// bare name, and the folders of the system's, where a program never writes beside itself.
#include "system/ProgramFolder.h"

#include <gtest/gtest.h>

namespace {

// A bare name is the program's own file, as the system tells it; a path that names a folder
// keeps its folder, as the configuration's examples have it.
TEST(ProgramFolder, ABareNameIsTheProgramsOwnFile)
{
    const struct {
        const char* started;
        const char* ownFile;
        const char* path;
    } cases[] = {
        {"mosaicDrift", "/usr/bin/mosaicDrift", "/usr/bin/mosaicDrift"},
        {"mosaicDrift", "/home/ann/build/mosaicDrift", "/home/ann/build/mosaicDrift"},
        {"./mosaicDrift", "/home/ann/build/mosaicDrift", "./mosaicDrift"},
        {"build/mosaicDrift", "/home/ann/build/mosaicDrift", "build/mosaicDrift"},
        {"/usr/bin/mosaicDrift", "/usr/bin/mosaicDrift", "/usr/bin/mosaicDrift"},
        {"/usr/libexec/xscreensaver/mosaicDrift", "/usr/bin/mosaicDrift", "/usr/libexec/xscreensaver/mosaicDrift"},
        {"mosaicDrift", "", "mosaicDrift"},
        {"", "/usr/bin/mosaicDrift", "/usr/bin/mosaicDrift"},
        {"prog.exe", "/opt/saver/prog.exe", "/opt/saver/prog.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(posixProgramPath(c.started, c.ownFile), c.path) << c.started << " with " << c.ownFile;
    }
}

TEST(ProgramFolder, SystemFoldersAreThePackagesAndOtherUsers)
{
    const struct {
        const char* folder;
        bool owned;
        bool system;
    } cases[] = {
        {"/usr/bin", true, true},
        {"/usr/games", true, true},
        {"/usr/libexec/xscreensaver", true, true},
        {"/usr/local/bin", true, true},
        {"/bin", true, true},
        {"/sbin", true, true},
        {"/opt/mosaicDrift", true, true},
        {"/opt", true, true},
        {"/usr", true, true},
        {"/home/ann/build", true, false},
        {"/home/ann", true, false},
        {"/tmp/saver", true, false},
        {"/", true, false},
        {"/usrlocal", true, false},
        {"/optical/saver", true, false},
        {"/binaries", true, false},
        {"/home/ben/saver", false, true},
        {"/tmp/shared", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPosixSystemFolder(c.folder, c.owned), c.system)
            << c.folder << (c.owned ? ", owned" : ", not owned");
    }
}

}
