/*
 * Runs a whole ScreenSaver on SDL's dummy video driver, from a settings file in a temporary
 * directory to the mosaic and screen it leaves behind. Tests write settings with configWith, build
 * a saver, queue events with push, step it through frame or run, then read the outcome with
 * colouredCells and screenIsClear. SDL's video state and event queue belong to the whole process,
 * so savers live in inner scopes or loop bodies where a test looks at SDL after teardown or builds
 * another.
 */
#include "Files.h"
#include "saver/ScreenSaver.h"
#include "saver/UnusableSetting.h"
#include "saver/badConfigFile.h"
#include "system/System.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ScreenSaverTest : public testing::Test {
protected:
    // SDL reads this variable when its video starts, so it has to be set before a test builds its
    // first saver.
    void SetUp() override { setEnvironment("SDL_VIDEODRIVER", "dummy", Overwrite::Yes); }

    // The path is the same on every call, so the loops over several settings rely on new content
    // replacing the old.
    std::string configWith(const std::string& content)
    {
        writeFile(dir / "mosaicDrift.conf", content);
        return (dir / "mosaicDrift.conf").string();
    }

    // 64 x 48 pixels over 8 rows and 8 columns make 64 tiles of 8 x 6 pixels.
    std::string smallConfig(int speed = 5)
    {
        return configWith("xRes = 64\nyRes = 48\nbpp = 32\nrows = 8\ncols = 8\nspeed = " + std::to_string(speed) +
                          "\n");
    }

    // Needs a living saver, because SDL takes events only once it has started. A failed ASSERT
    // leaves this helper, not the test that called it.
    static void push(Uint8 type)
    {
        SDL_Event event{};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }

    // Counts tiles that are not black, so a tile hit twice in a frame counts once.
    static int colouredCells(const ScreenSaver& saver)
    {
        const auto& cells = saver.mosaic().getCells();
        return static_cast<int>(
            std::count_if(cells.begin(), cells.end(), [](const Color& c) { return c.r != 0 || c.g != 0 || c.b != 0; }));
    }

    // Read as direct pixel access reads: under the lock, which brings the screen up to date.
    static bool screenIsClear(ScreenSaver& saver)
    {
        saver.screen().lock();
        const SDL_Surface* screen = SDL_GetVideoSurface();
        const auto* pixels = static_cast<const Uint8*>(screen->pixels);
        // The pitch is a row's length in bytes with any padding, so padding bytes must be zero
        // too.
        const bool clear =
            std::all_of(pixels, pixels + screen->pitch * screen->h, [](Uint8 byte) { return byte == 0; });
        // The pixels may be read only until here, which is why the answer is worked out first.
        saver.screen().unlock();
        return clear;
    }

    TempDir dir;
};

TEST_F(ScreenSaverTest, SettingsReachTheScreenAndTheMosaic)
{
    {
        ScreenSaver saver(configWith("xRes = 320\nyRes = 200\nbpp = 16\nrows = 10\ncols = 20\nspeed = 100 # fast\n"));
        EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
        const SDL_Surface* screen = SDL_GetVideoSurface();
        EXPECT_EQ(screen->w, 320);
        EXPECT_EQ(screen->h, 200);
        EXPECT_EQ(screen->format->BitsPerPixel, 16);
        EXPECT_NE(screen->flags & SDL_FULLSCREEN, 0u);
        EXPECT_EQ(saver.mosaic().getRows(), 10);
        EXPECT_EQ(saver.mosaic().getCols(), 20);
        // 320 pixels over 20 columns give exactly 16, so comparing floats for equality is sound.
        EXPECT_EQ(saver.mosaic().getCellWidth(), 16.0f);
        EXPECT_TRUE(saver.isRunning());
        EXPECT_EQ(colouredCells(saver), 0);
    }
    // The teardown shuts SDL down.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// On the dummy driver, which offers no monitors, the screen is the configured size, whether or
// not the saver was given a monitor to cover; full screen.
TEST_F(ScreenSaverTest, OnADriverWithoutMonitorsTheScreenIsTheConfiguredSize)
{
    // The share's 640 x 480 differs from the configured 320 x 200, so a screen sized from the
    // monitor would fail here.
    for (const std::optional<MonitorShare>& share :
         {std::optional<MonitorShare>(), std::optional<MonitorShare>({0, {1024, 0, 640, 480, "right"}})}) {
        ScreenSaver saver(configWith("xRes = 320\nyRes = 200\nbpp = 32\nrows = 8\ncols = 8\nspeed = 5\n"), std::nullopt,
                          share);
        const SDL_Surface* screen = SDL_GetVideoSurface();
        EXPECT_EQ(screen->w, 320) << share.has_value();
        EXPECT_EQ(screen->h, 200) << share.has_value();
        EXPECT_NE(screen->flags & SDL_FULLSCREEN, 0u) << share.has_value();
    }
}

TEST_F(ScreenSaverTest, EachStoppingEventEndsTheLoopAfterItsFrame)
{
    for (const Uint8 type : {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_QUIT}) {
        ScreenSaver saver(smallConfig(5));
        // Queued before run, which would otherwise have nothing to end its loop.
        push(type);
        saver.run();
        EXPECT_FALSE(saver.isRunning()) << int(type);
        // The frame that drained the event was recoloured, drawn, flipped and cleared.
        EXPECT_GE(colouredCells(saver), 1) << int(type);
        // Speed 5 recolours at most five tiles a frame; fewer show when one is picked twice.
        EXPECT_LE(colouredCells(saver), 5) << int(type);
        EXPECT_TRUE(screenIsClear(saver)) << int(type);
    }
}

TEST_F(ScreenSaverTest, ReleasesMotionAndActivationDoNotStop)
{
    ScreenSaver saver(smallConfig(5));
    for (const Uint8 type : {SDL_KEYUP, SDL_MOUSEMOTION, SDL_ACTIVEEVENT, SDL_VIDEOEXPOSE}) {
        push(type);
    }
    // The first frame drains the four events, and the second shows that none of them had a late
    // effect. Calling run here would not return.
    saver.frame();
    EXPECT_TRUE(saver.isRunning());
    saver.frame();
    EXPECT_TRUE(saver.isRunning());
    EXPECT_GE(colouredCells(saver), 1);
}

TEST_F(ScreenSaverTest, TheDrainEmptiesTheQueueAndManyStopsActAsOne)
{
    ScreenSaver saver(smallConfig(5));
    push(SDL_KEYDOWN);
    push(SDL_MOUSEMOTION);
    push(SDL_QUIT);
    push(SDL_MOUSEBUTTONDOWN);
    push(SDL_KEYUP);
    saver.run();
    EXPECT_FALSE(saver.isRunning());
    // Four stopping events still give one frame: a frame for each could colour up to 20 tiles.
    EXPECT_LE(colouredCells(saver), 5);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0);
}

TEST_F(ScreenSaverTest, ASecondRunDrawsNothing)
{
    ScreenSaver saver(smallConfig(5));
    push(SDL_KEYDOWN);
    saver.run();
    const ColorGrid::Cells before = saver.mosaic().getCells();
    // A frame ends by clearing the screen, so grey that survives the second run shows that no
    // frame was drawn.
    saver.screen().fillRect(0, 0, 64, 48, Color{200, 200, 200});
    saver.run();
    const auto& after = saver.mosaic().getCells();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(),
                           [](const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }));
    EXPECT_FALSE(screenIsClear(saver));
}

TEST_F(ScreenSaverTest, NoSpeedRecoloursNothing)
{
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int.
    for (const int speed : {0, -1, -2147483647 - 1}) {
        ScreenSaver saver(smallConfig(speed));
        for (int frame = 0; frame < 20; ++frame) {
            saver.frame();
        }
        EXPECT_EQ(colouredCells(saver), 0) << speed;
        EXPECT_TRUE(saver.isRunning());
    }
}

TEST_F(ScreenSaverTest, AMissingSettingThrowsBeforeSdlStarts)
{
    const std::pair<const char*, std::string> cases[] = {
        {"no file", ""},
        {"no xRes", "yRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n"},
        {"no speed", "xRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\n"},
        {"a misspelt key", "XRes = 1024\nyRes = 768\nbpp = 32\nrows = 48\ncols = 64\nspeed = 100\n"},
        {"a commented key", "xRes = 1024\nyRes = 768\n#bpp = 32\nrows = 48\ncols = 64\nspeed = 100\n"},
    };
    for (const auto& [name, content] : cases) {
        std::filesystem::remove(dir / "mosaicDrift.conf");
        // Empty content stands for a missing file, not for an empty one.
        const std::string path = content.empty() ? (dir / "mosaicDrift.conf").string() : configWith(content);
        // Braces are needed: with parentheses the statement would declare a variable called path.
        EXPECT_THROW(ScreenSaver{path}, badConfigFile) << name;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << name;
    }
}

TEST_F(ScreenSaverTest, SettingsThatCannotWorkAreRefusedBeforeSdlStarts)
{
    const std::string good = "xRes = 64\nyRes = 48\nbpp = 32\n";
    // 65536 x 65536 is 2 to the power 32, too many tiles for a 32-bit count though either number
    // fits alone.
    const std::pair<std::string, std::string> cases[] = {
        {good + "rows = 0\ncols = 8\nspeed = 5\n", "rows = 0"},
        {good + "rows = 8\ncols = -3\nspeed = 5\n", "cols = -3"},
        {good + "rows = 65536\ncols = 65536\nspeed = 5\n", "rows = 65536 and cols = 65536"},
        {"xRes = abc\nyRes = 48\nbpp = 32\nrows = 8\ncols = 8\nspeed = 5\n", "xRes = abc"},
        {good + "rows = 8\ncols = 8\nspeed = 99999999999\n", "speed = 99999999999"},
        {good + "rows = 8\ncols = 8\nspeed =\n", "speed = "},
    };
    for (const auto& [content, named] : cases) {
        // Caught by hand rather than with EXPECT_THROW, because the message must also name the
        // setting and its value as the file has them.
        try {
            ScreenSaver saver(configWith(content));
            ADD_FAILURE() << "accepted: " << content;
        } catch (const UnusableSetting& refused) {
            EXPECT_NE(refused.what.find(named), std::string::npos) << refused.what;
        }
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << content;
    }
}

}
