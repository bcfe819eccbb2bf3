# Sourced by ./run.sh, ./test.sh and the other scripts: installs the Debian packages that are
# missing, as root or through sudo; otherwise names them and stops.

# What building the program needs: the compiler, SDL 1.2, and the X11 and Wayland client
# libraries that find the monitors (RandR, Xinerama on older X servers, Wayland outputs and the
# protocols that lay them out, with the scanner that makes their code); for the idle watcher,
# sd-bus, GIO's settings, XSync and KDE's Wayland protocols.
BUILD_PACKAGES=(build-essential cmake pkg-config libsdl1.2-compat-dev libx11-dev libxrandr-dev libxinerama-dev
    libwayland-dev libwayland-bin wayland-protocols libsystemd-dev libglib2.0-dev libxext-dev plasma-wayland-protocols)
# What showing it on a machine without a display needs: a virtual X server, a key press to end
# the saver, and a screenshot.
HEADLESS_PACKAGES=(xvfb xdotool x11-apps x11-utils imagemagick)
# What the tests add: the test framework, util-linux's setpriv and prlimit, clang-format for the
# style, lintian and the validators of desktop entries and AppStream metadata, GLib and GdkPixbuf
# to find entries and draw icons as the desktops do, a real dialog tool for the tests on the X
# server, what counts the frames a server shows and looks at its pointer (python3 with the X
# libraries' DAMAGE and XFixes extensions), a window manager that puts a full-screen window
# where it wants (openbox), a nested X server whose heads only Xinerama tells (Xephyr), the X
# server of users' sessions with a video driver that needs no hardware (Xorg's dummy), and what
# makes a clean Debian root to install the package into (mmdebstrap).
TEST_PACKAGES=(libgtest-dev libgmock-dev util-linux zenity xdg-utils man-db groff-base lintian file python3 libxdamage1
    libxfixes3 desktop-file-utils appstream libglib2.0-bin python3-gi gir1.2-gdkpixbuf-2.0 librsvg2-common clang-format openbox
    xserver-xephyr xserver-xorg-core xserver-xorg-video-dummy mmdebstrap "${HEADLESS_PACKAGES[@]}")

# The desktop hosts the tests run the saver under: XScreenSaver, the X server's own screen saver
# (set with xset, read with xssstate), and a headless Wayland compositor with its idle daemon,
# screenshot tool and virtual keyboard, and Xwayland for X11 clients on its outputs; and xss-lock
# with a stand-in logind on a private bus; and weston, headless (no seat) and on an X server.
# xrandr splits a virtual X screen into monitors. MATE's screen saver, with the settings store it reads and the command that writes it, runs the Debian
# package, which the test installs with what it depends on.
DESKTOP_PACKAGES=(xscreensaver x11-xserver-utils suckless-tools sway swayidle grim wtype xwayland weston procps
    xss-lock python3-dbusmock dbus mate-screensaver dconf-gsettings-backend libglib2.0-bin libsdl1.2-compat-shim)

# The desktops the idle watcher serves, whose own compositors its tests run headless: GNOME's
# Mutter and GNOME Shell with gnome-settings-daemon's screen-saver proxy, and KDE's KWin.
IDLE_PACKAGES=(mutter gnome-shell gnome-settings-daemon kwin-wayland)

# The Windows build: the mingw-w64 cross compiler, what builds SDL from its Debian source
# package, wine to run the result, and GoogleTest's sources for the unit tests.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev dpkg-dev wine wine64 googletest zip unzip nsis locales)

# The sanitizer and fuzzing build.
SANITIZER_PACKAGES=(clang libclang-rt-14-dev)

# Every install the project's scripts and tests make (the lists' update and the install, a test's
# own install of the package it tests) holds this lock for its whole length, so that they come one
# after the other instead of racing for the package manager's locks. Opened without creating it
# where it is there already, which a file of another user's in /run/lock allows.
package_lock=/run/lock/mosaicDrift-packages.lock

# Runs a command (a function too) holding the lock of installs, waiting for it 20 minutes at most;
# what the command starts does not hold it.
with_package_lock() {
    local fd status=0
    [ -e "$package_lock" ] || : >"$package_lock" 2>/dev/null || true
    exec {fd}<"$package_lock" || return 1
    if ! flock --wait 1200 "$fd"; then
        echo "mosaicDrift: another install held $package_lock for 20 minutes" >&2
        exec {fd}<&-
        return 1
    fi
    "$@" {fd}<&- || status=$?
    exec {fd}<&-
    return "$status"
}

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local run_as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            run_as_root=(sudo)
        else
            echo "mosaicDrift: these Debian packages are missing: ${missing[*]}" >&2
            echo "mosaicDrift: install them as root (apt-get install ${missing[*]}) and start again." >&2
            exit 1
        fi
    fi
    echo "mosaicDrift: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    with_package_lock install_packages "${run_as_root[@]}" -- "${missing[@]}"
}

# [PREFIX...] -- PACKAGE...: updates the lists and installs, as root through the prefix. On a
# freshly booted machine the automatic upgrades often hold the package manager's own lock: it is
# waited for, up to ten minutes, instead of failing.
install_packages() {
    local run_as_root=()
    while [ "$1" != -- ]; do
        run_as_root+=("$1")
        shift
    done
    shift
    local wait_for_lock=(-o DPkg::Lock::Timeout=600)
    "${run_as_root[@]}" apt-get "${wait_for_lock[@]}" update -q >&2
    "${run_as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -q --no-install-recommends "$@" >&2
}
