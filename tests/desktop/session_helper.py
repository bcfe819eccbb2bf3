#!/usr/bin/python3
"""What the idle watcher's tests do on a session bus of their own.

  hold-screensaver       holds an org.freedesktop.ScreenSaver inhibitor until SIGUSR1 (released
                         with UnInhibit) or SIGTERM (released by leaving the bus); prints "held"
  hold-logind            sets the stand-in logind's BlockInhibited to "sleep:idle" until SIGUSR1
                         or SIGTERM, then to "sleep"; prints "held"
  policy-agent           a stand-in for KDE power management's policy agent, holding the screen's
                         settings until SIGUSR1; prints "held"
  gnome-session          a stand-in for gnome-session's inhibitors (InhibitedActions, Inhibit,
                         Uninhibit), as gsd-screensaver-proxy passes them on; prints "ready"
  shield DESKTOP         a stand-in for the desktop's lock or blank shield, "gnome" (org.gnome.ScreenSaver)
                         or "kde" (org.freedesktop.ScreenSaver): GetActive and ActiveChanged, up and
                         down at each SIGUSR1; prints "ready", then "up" or "down"
  power-save MODE        sets Mutter's PowerSaveMode (0 on, 3 off), as GNOME does at its screen blank
  gnome-input WHAT       input through Mutter's remote desktop: "key KEYSYM" or "motion"
  gnome-leave-overview   waits for GNOME Shell's overview, which it shows once it has started,
                         and leaves it with Escape
  gnome-shot FILE        GNOME Shell's screenshot of the whole screen as a PNG
  kwin-shot FILE         KWin's screenshot of the active screen as raw pixels (width, height and
                         stride on standard output)
"""
import os
import signal
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

loop = GLib.MainLoop()


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(bus, name, path, interface, method, args=None, reply=None, fds=None):
    if fds is None:
        return bus.call_sync(name, path, interface, method, args, reply, Gio.DBusCallFlags.NONE, 10000, None)
    return bus.call_with_unix_fd_list_sync(name, path, interface, method, args, reply, Gio.DBusCallFlags.NONE,
                                           10000, fds, None)[0]


def say(line):
    print(line, flush=True)


def until_signals(on_usr1, on_term):
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, lambda: on_usr1() or True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: on_term() or loop.quit())
    loop.run()


def hold_screensaver():
    bus = session_bus()
    cookie = call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                  "Inhibit", GLib.Variant("(ss)", ("video", "playing")), GLib.VariantType("(u)")).unpack()[0]
    say("held")

    def release():
        call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
             "UnInhibit", GLib.Variant("(u)", (cookie,)))
        say("released")
    until_signals(release, lambda: None)


def hold_logind():
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    # The stand-in's template has no such property until it is added.
    try:
        call(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", "AddProperty",
             GLib.Variant("(ssv)", ("org.freedesktop.login1.Manager", "BlockInhibited", GLib.Variant("s", ""))))
    except GLib.Error:
        pass

    def block(what):
        call(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
             "UpdateProperties", GLib.Variant("(sa{sv})", ("org.freedesktop.login1.Manager",
                                                           {"BlockInhibited": GLib.Variant("s", what)})))
    block("sleep:idle")
    say("held")
    until_signals(lambda: (block("sleep"), say("released")), lambda: block("sleep"))


POLICY_AGENT = """<node><interface name="org.kde.Solid.PowerManagement.PolicyAgent">
<method name="HasInhibition"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
<signal name="InhibitionsChanged"><arg type="a(ss)"/><arg type="as"/></signal>
</interface></node>"""

GNOME_SESSION = """<node><interface name="org.gnome.SessionManager">
<method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="u" direction="in"/><arg type="u" direction="out"/></method>
<method name="Uninhibit"><arg type="u" direction="in"/></method>
<method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
<property name="InhibitedActions" type="u" access="read"/>
</interface></node>"""


def serve(name, path, xml, on_call, on_property=None):
    bus = session_bus()
    interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
    bus.register_object(path, interface, on_call, on_property, None)
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, None, None)
    return bus


def policy_agent():
    held = [True]

    def on_call(connection, sender, path, interface, method, args, invocation):
        invocation.return_value(GLib.Variant("(b)", (held[0] and (args.unpack()[0] & 4) != 0,)))
    path = "/org/kde/Solid/PowerManagement/PolicyAgent"
    bus = serve("org.kde.Solid.PowerManagement.PolicyAgent", path, POLICY_AGENT, on_call)

    def release():
        held[0] = False
        bus.emit_signal(None, path, "org.kde.Solid.PowerManagement.PolicyAgent", "InhibitionsChanged",
                        GLib.Variant("(a(ss)as)", ([], ["video"])))
        say("released")
    GLib.idle_add(lambda: say("held"))
    until_signals(release, lambda: None)


def gnome_session():
    inhibitors = {}
    path = "/org/gnome/SessionManager"
    bus = None

    def actions():
        flags = 0
        for each in inhibitors.values():
            flags |= each
        return flags

    def changed():
        bus.emit_signal(None, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        GLib.Variant("(sa{sv}as)", ("org.gnome.SessionManager",
                                                    {"InhibitedActions": GLib.Variant("u", actions())}, [])))

    def on_call(connection, sender, path, interface, method, args, invocation):
        if method == "Inhibit":
            cookie = len(inhibitors) + 1 + max(inhibitors, default=0)
            inhibitors[cookie] = args.unpack()[3]
            invocation.return_value(GLib.Variant("(u)", (cookie,)))
            changed()
        elif method == "Uninhibit":
            inhibitors.pop(args.unpack()[0], None)
            invocation.return_value(None)
            changed()
        else:
            invocation.return_value(GLib.Variant("(b)", ((actions() & args.unpack()[0]) != 0,)))

    bus = serve("org.gnome.SessionManager", path, GNOME_SESSION, on_call,
                lambda *_: GLib.Variant("u", actions()))
    GLib.idle_add(lambda: say("ready"))
    until_signals(lambda: None, lambda: None)


SHIELD = """<node><interface name="{0}">
<method name="GetActive"><arg type="b" direction="out"/></method>
<signal name="ActiveChanged"><arg type="b"/></signal>
</interface></node>"""


def shield(desktop):
    name, paths = {"gnome": ("org.gnome.ScreenSaver", ["/org/gnome/ScreenSaver"]),
                   "kde": ("org.freedesktop.ScreenSaver", ["/ScreenSaver", "/org/freedesktop/ScreenSaver"])}[desktop]
    active = [False]
    bus = None

    def on_call(connection, sender, path, interface, method, args, invocation):
        invocation.return_value(GLib.Variant("(b)", (active[0],)))
    for path in paths:
        bus = serve(name, path, SHIELD.format(name), on_call)

    def toggle():
        active[0] = not active[0]
        for path in paths:
            bus.emit_signal(None, path, name, "ActiveChanged", GLib.Variant("(b)", (active[0],)))
        bus.flush_sync(None)
        say("up" if active[0] else "down")
    GLib.idle_add(lambda: say("ready"))
    until_signals(toggle, lambda: None)


def power_save(mode):
    call(session_bus(), "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
         "org.freedesktop.DBus.Properties", "Set",
         GLib.Variant("(ssv)", ("org.gnome.Mutter.DisplayConfig", "PowerSaveMode", GLib.Variant("i", int(mode)))))


def gnome_input(what, keysym="0"):
    bus = session_bus()
    desktop = ("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop")
    session_path = call(bus, *desktop, "CreateSession", None, GLib.VariantType("(o)")).unpack()[0]
    session = ("org.gnome.Mutter.RemoteDesktop", session_path, "org.gnome.Mutter.RemoteDesktop.Session")
    call(bus, *session, "Start")
    # Mutter makes its virtual keyboard with the first key: a Shift first, so that the keys that
    # count reach their client as pressed and released.
    for pressed in (True, False):
        call(bus, *session, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (0xffe1, pressed)))
    if what == "key":
        for pressed in (True, False):
            call(bus, *session, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (int(keysym, 0), pressed)))
    else:
        call(bus, *session, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (7.0, 5.0)))
    call(bus, *session, "Stop")


def gnome_leave_overview():
    bus = session_bus()

    def overview_active():
        return call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")), GLib.VariantType("(v)")).unpack()[0]
    # The shell shows it after its start-up animation, later on a busy machine.
    for _ in range(100):
        if overview_active():
            break
        time.sleep(0.1)
    for _ in range(50):
        if not overview_active():
            return
        gnome_input("key", "0xff1b")
        time.sleep(0.2)
    sys.exit("gnome-leave-overview: the overview stays")


def gnome_shot(file):
    bus = session_bus()
    # GNOME Shell answers only the screenshot tool.
    call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
         GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), GLib.VariantType("(u)"))
    success, written = call(bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                            "org.gnome.Shell.Screenshot", "Screenshot", GLib.Variant("(bbs)", (False, False, file)),
                            GLib.VariantType("(bs)")).unpack()
    sys.exit(0 if success else 1)


def kwin_shot(file):
    bus = session_bus()
    read, write = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write)
    os.close(write)
    results = call(bus, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                   "CaptureActiveScreen", GLib.Variant("(a{sv}h)", ({}, 0)), GLib.VariantType("(a{sv})"),
                   fds).unpack()[0]
    # The list of descriptors passed keeps a copy of the pipe's end: read what the answer says.
    size = results["stride"] * results["height"]
    data = b""
    with os.fdopen(read, "rb") as pipe:
        while len(data) < size:
            chunk = pipe.read(size - len(data))
            if not chunk:
                break
            data += chunk
    with open(file, "wb") as out:
        out.write(data)
    print(results["width"], results["height"], results["stride"], results["format"])


if __name__ == "__main__":
    what, arguments = sys.argv[1], sys.argv[2:]
    {"hold-screensaver": hold_screensaver, "hold-logind": hold_logind, "policy-agent": policy_agent,
     "gnome-session": gnome_session, "gnome-input": gnome_input, "gnome-leave-overview": gnome_leave_overview,
     "gnome-shot": gnome_shot, "shield": shield, "power-save": power_save,
     "kwin-shot": kwin_shot}[what](*arguments)
