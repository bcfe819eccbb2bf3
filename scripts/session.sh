# Sourced by the benchmarks that run a desktop's own compositor headless: a session of its own in
# a folder, as the tests make it (tests/desktop/TestBus.h is the tests' own), and a wait for a name on
# its bus.

# FOLDER: makes the session's folders and its two buses (the session's, and a system bus for the
# stand-ins a shell asks for) in FOLDER, exports the variables that point there, and appends the
# buses' process ids to the array `session_pids`, which the caller ends. Returns once both answer.
start_session() {
    local folder=$1
    rm -rf "$folder" && mkdir -p "$folder"/{home,run,config/glib-2.0/settings,data,cache}
    chmod 700 "$folder/run"
    # No banners over the saver.
    printf '[org/gnome/desktop/notifications]\nshow-banners=false\n' >"$folder/config/glib-2.0/settings/keyfile"
    export HOME=$folder/home XDG_RUNTIME_DIR=$folder/run XDG_CONFIG_HOME=$folder/config XDG_DATA_HOME=$folder/data
    export XDG_CACHE_HOME=$folder/cache GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$folder/system-bus
    unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_CURRENT_DESKTOP
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --print-address >"$folder/bus.out" 2>/dev/null &
    session_pids+=($!)
    dbus-daemon --session --address="$DBUS_SYSTEM_BUS_ADDRESS" --nofork --print-address >"$folder/system.out" 2>/dev/null &
    session_pids+=($!)
    until [ -s "$folder/bus.out" ] && [ -s "$folder/system.out" ]; do sleep 0.05; done
}

# NAME: waits up to 20 s for NAME to have an owner on the session bus; false if it never comes.
session_serves() {
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            "string:$1" 2>/dev/null | grep -q true && return 0
        sleep 0.1
    done
    return 1
}
