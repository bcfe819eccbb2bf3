#include "saver/ScreenSaver.h"

#include "group/DisplayCheck.h"
#include "group/LayoutChange.h"
#include "surface/SdlSurface.h"
#include "system/System.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>

namespace {

// What the saver's own window is called, and its class (X11's WM_CLASS, Wayland's app id).
constexpr const char* windowName = "mosaicDrift";
// How often a saver that may hand its screen over asks whether to.
constexpr Uint32 handOverLookMs = 250;
// How long a window on Wayland stays open at least, and how often it reads what comes meanwhile.
constexpr Uint32 waylandSettleMs = 250;
constexpr Uint32 settleLookMs = 10;
// About 10 ms of recolouring.
constexpr int recolouringsBetweenLooks = 1 << 20;
// Savers started in the same second on several monitors move their clock seeds apart by this
// much per monitor, so that no two monitors show the same colours.
constexpr std::uint32_t seedStepPerMonitor = 0x9E3779B9u;

// Where and at what size the screen opens is saverScreen's decision, once SDL knows its driver.
std::unique_ptr<SdlSurface> openScreen(const Settings& settings, const HostWindow* host,
                                       const std::optional<MonitorShare>& share, const RuntimeSettings& runtime)
{
    const std::optional<WindowSize> hostSize =
        host != nullptr ? std::optional<WindowSize>({host->width(), host->height()}) : std::nullopt;
    const SaverScreen screen = saverScreen(settings.xRes, settings.yRes, videoDriver(), share, hostSize);
    const SdlSurface::Mode mode = screen.window == SaverScreen::Window::InHost      ? SdlSurface::Mode::Windowed
                                  : screen.window == SaverScreen::Window::Frameless ? SdlSurface::Mode::Frameless
                                                                                    : SdlSurface::Mode::FullScreen;
    // Before the mode is set: the classic runtime gives a new window its own pointer otherwise.
    if (screen.pointer == SaverScreen::Pointer::Hidden) {
        SDL_ShowCursor(SDL_DISABLE);
    }
    auto surface = std::make_unique<SdlSurface>(screen.width, screen.height, settings.bpp, mode, runtime);
    // The window of its own is named for the task lists and window managers' lists; a host's
    // window keeps the host's name.
    if (screen.window != SaverScreen::Window::InHost) {
        SDL_WM_SetCaption(windowName, windowName);
    }
    return surface;
}

// The drivers refused unless SDL_VIDEODRIVER asks for them: they show nothing on a display, the
// screen being memory only, or (the classic runtime's last resort) text on whatever standard
// output is, which under an idle daemon is a log file.
bool refusedUnlessAskedFor(const std::string& driver)
{
    return driver == "dummy" || driver == "offscreen" || driver == "caca" || driver == "aalib";
}

// Sets a variable of the runtime's to the saver's choice, unless the user set it, or leaves it
// unset for no choice; and says the value in force.
std::string forRuntime(const char* name, const char* choice)
{
    if (choice != nullptr) {
        setEnvironment(name, choice, Overwrite::No);
    }
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The events that end the saver: a key, a mouse button pressed or released, a close request.
constexpr Uint8 stoppingEvents[] = {SDL_KEYDOWN, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_QUIT};

bool stopsTheSaver(Uint8 type)
{
    return std::find(std::begin(stoppingEvents), std::end(stoppingEvents), type) != std::end(stoppingEvents);
}

constexpr Uint32 stoppingEventMask()
{
    Uint32 mask = 0;
    for (const Uint8 type : stoppingEvents) {
        mask |= SDL_EVENTMASK(type);
    }
    return mask;
}

std::uint32_t seedFor(const std::optional<MonitorShare>& share)
{
    const auto clock = static_cast<std::uint32_t>(std::time(nullptr));
    return share ? clock + static_cast<std::uint32_t>(share->index) * seedStepPerMonitor : clock;
}

}

SdlVideo::SdlVideo(const HostWindow* host)
{
    // A screen saver must not keep the display awake: the display's own power saving is what
    // should follow it, and both runtimes hold it off while a window is open unless told.
    setEnvironment("SDL_VIDEO_ALLOW_SCREENSAVER", "1", Overwrite::No);
    // Without a session bus the runtime would launch one of its own that outlives the saver.
    setEnvironment("DBUS_SESSION_BUS_ADDRESS", "disabled:", Overwrite::No);
    // Both runtimes name the window's class from it, on X11 and (the runtime on SDL2) on Wayland.
    setEnvironment("SDL_VIDEO_X11_WMCLASS", windowName, Overwrite::No);
    // On the default runtime (sdl12-compat), draw through SDL2's software renderer, and where the
    // window's framebuffer is OpenGL's (Wayland) present with its vertical sync, which keeps the
    // display's pace (see the memory framebuffer below). The classic runtime ignores both.
    inForce.syncToVblank = forRuntime("SDL12COMPAT_SYNC_TO_VBLANK", "1");
    inForce.renderDriver = forRuntime("SDL_RENDER_DRIVER", "software");
    // Where the runtime draws through OpenGL (Wayland), the OpenGL library would keep its compiled
    // shaders in a cache on the disk, written by a thread of its own that a busy disk holds in the
    // kernel after the saver has ended (past a second) and that a kill leaves half done. The
    // saver's few shaders are made anew at each start instead, for about 0.05 s.
    setEnvironment("MESA_SHADER_CACHE_DISABLE", "true", Overwrite::No);
    if (host != nullptr) {
        setEnvironment("SDL_WINDOWID", std::to_string(host->id()), Overwrite::Yes);
    }
    // A display the runtime would take but cannot show the saver on is said before it starts.
    if (const std::string problem = unusableDisplay(); !problem.empty()) {
        std::fprintf(stderr, "mosaicDrift: %s\n", problem.c_str());
        std::exit(1);
    }
    if (SDL_Init(SDL_INIT_VIDEO) == -1) {
        std::fprintf(stderr, "Can't init SDL: %s\n", SDL_GetError());
        std::exit(1);
    }
    const std::string chosen = videoDriver();
    // Where the driver has a window framebuffer in memory (X11's shared memory), the default
    // runtime presents through it rather than through OpenGL, which a machine without a GPU
    // renders in software at five times the CPU; the surface then keeps the display's pace itself
    // (scripts/display-bench.sh). Read when the first window opens, so set once the driver is known.
    const SDL_version* runtime = SDL_Linked_Version();
    const bool memoryFramebuffer = sdlRuntimeOf(runtime->major, runtime->minor, runtime->patch) == SdlRuntime::OnSdl2 &&
                                   hasMemoryFramebuffer(chosen);
    inForce.framebufferAcceleration = memoryFramebuffer ? forRuntime("SDL_FRAMEBUFFER_ACCELERATION", "0")
                                                        : forRuntime("SDL_FRAMEBUFFER_ACCELERATION", nullptr);
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (refusedUnlessAskedFor(chosen) && (asked == nullptr || *asked == '\0')) {
        std::fprintf(stderr,
                     "mosaicDrift: no display to show the saver on (the video driver would be \"%s\"); "
                     "set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=dummy for a screen in memory only\n",
                     chosen.c_str());
        SDL_Quit();
        std::exit(1);
    }
}

SdlVideo::~SdlVideo() { SDL_Quit(); }

// In a host's window the mode is the window's size and not full screen; the host's SIGTERM ends
// the program at once, since the window is about to be destroyed.
ScreenSaver::ScreenSaver(const std::string& configPath, const std::optional<WindowToDrawIn>& hostWindow,
                         const std::optional<MonitorShare>& share)
    : config(configPath), settings(readSettings(config)), host(HostWindow::named(hostWindow)),
      video(host ? &*host : nullptr), stopSignals(host ? StopSignals::OnStop::EndAtOnce : StopSignals::OnStop::Record),
      surface(openScreen(settings, host ? &*host : nullptr, share, video.runtimeSettings())),
      grid(std::make_unique<ColorGrid>(settings.rows, settings.cols, surface.get(), seedFor(share))),
      openedAt(SDL_GetTicks())
{
}

ScreenSaver::~ScreenSaver() = default;

Surface& ScreenSaver::screen() { return *surface; }

void ScreenSaver::run()
{
    while (running) {
        frame();
    }
    leave();
}

bool ScreenSaver::runUntil(const std::function<bool()>& handOver)
{
    Uint32 lastLook = SDL_GetTicks();
    while (running) {
        frame();
        if (running && SDL_GetTicks() - lastLook >= handOverLookMs) {
            lastLook = SDL_GetTicks();
            if (handOver()) {
                settle();
                return true;
            }
        }
    }
    leave();
    return false;
}

// On Wayland a window asks the compositor for things as it opens (an activation token, for one),
// and the answers must reach it while it is still there: one that goes at once leaves them in
// flight, and Debian 12's sway crashes on an activation that comes for a window already gone.
// A saver stopped that soon reads what comes for a moment more before its window goes.
void ScreenSaver::settle()
{
    if (videoDriver() != "wayland") {
        return;
    }
    while (SDL_GetTicks() - openedAt < waylandSettleMs) {
        SDL_PumpEvents();
        SDL_Delay(settleLookMs);
    }
    SDL_PumpEvents();
}

// The runtime's teardown takes a full-screen window out of full screen before it goes, and waits
// for the compositor's answer, which a compositor whose display sleeps gives only at its next
// frame, a second later (GNOME Shell). Asked to stop, a saver on Wayland needs none of it: the
// compositor drops its windows with its connection, and nothing of the display's was changed
// that would need restoring (unlike an X server's mode). So the program ends at once, as it does
// in a host's window; a key ends it through the teardown as before.
void ScreenSaver::leave()
{
    settle();
    if (stopSignals.requested() && videoDriver() == "wayland") {
        std::fflush(nullptr);
        StopSignals::endAtOnce();
    }
}

void ScreenSaver::frame()
{
    pollEvents();
    if (!recolourAndDraw()) {
        running = false;
        return;
    }
    // A host that destroyed its window without a signal ends the saver as its signal would:
    // presenting to a window that is gone makes the runtimes hang or fail.
    if (host && !host->stillThere()) {
        StopSignals::endAtOnce();
    }
    surface->flip([this] { return stopRequested(); });
    if (picture && ++framesShown == picture->frame) {
        if (const WriteFailure failure = replaceFile(picture->path, surface->picture())) {
            std::fprintf(stderr, "mosaicDrift: cannot write %s: %s\n", picture->path.c_str(), failure.reason.c_str());
        }
        recolouring = false;
    }
    surface->clear();
}

// A frame of millions of recolourings or tiles takes seconds: between every so many of them it
// looks for a stop request and, when one waits, gives the frame up. Ordinary frames never get
// that far and are always completed.
bool ScreenSaver::recolourAndDraw()
{
    for (int left = recolouring ? settings.speed : 0; left > 0;) {
        const int stretch = std::min(left, recolouringsBetweenLooks);
        for (int count = 0; count < stretch; ++count) {
            grid->randomizeCell();
        }
        left -= stretch;
        if (left > 0 && stopRequested()) {
            return false;
        }
    }
    return grid->drawOn(*surface, [this] { return stopRequested(); });
}

bool ScreenSaver::stopRequested()
{
    if (stopSignals.requested()) {
        return true;
    }
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, stoppingEventMask()) > 0;
}

void ScreenSaver::pollEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (stopsTheSaver(event.type)) {
            running = false;
        } else if (event.type == SDL_VIDEOEXPOSE) {
            surface->exposed();
        }
    }
    if (stopSignals.requested()) {
        running = false;
    }
}
