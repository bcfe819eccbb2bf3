# The install and the Debian package (cpack -G DEB): the program, the default configuration for
# every user, its manual page, its entries in XScreenSaver's settings and MATE's and Xfce's
# lists of screen savers, its link among the hacks, its settings entry with its icon and
# software-centre metadata, and the copyright and
# changelog that Debian asks of every package.
include(GNUInstallDirs)
install(TARGETS mosaicDrift mosaicDrift-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The default configuration, read by a user who has no file of their own yet (so the first
# start after installing runs the saver): xdg/mosaicDrift/mosaicDrift.conf in the system's
# configuration folder, where the XDG rule looks (/etc/xdg for the Debian package), a
# configuration file of the package's that an administrator may change. The folder follows the
# prefix of the install as GNUInstallDirs' CMAKE_INSTALL_FULL_SYSCONFDIR does, worked out when the
# install runs, since cpack installs at a prefix of its own: /etc for /usr, /etc/opt/... for
# /opt/..., PREFIX/etc otherwise, or CMAKE_INSTALL_SYSCONFDIR where it is absolute.
install(CODE "set(default_config ${default_config})\nset(sysconfdir ${CMAKE_INSTALL_SYSCONFDIR})")
install(CODE [[
    if(IS_ABSOLUTE "${sysconfdir}")
        set(etc "${sysconfdir}")
    elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/")
        set(etc "/${sysconfdir}")
    elseif(CMAKE_INSTALL_PREFIX MATCHES "^/opt/")
        set(etc "/${sysconfdir}${CMAKE_INSTALL_PREFIX}")
    else()
        set(etc "${CMAKE_INSTALL_PREFIX}/${sysconfdir}")
    endif()
    # file(INSTALL) puts DESTDIR before the destination itself.
    file(INSTALL "${default_config}" DESTINATION "${etc}/xdg/mosaicDrift")
]])
file(WRITE ${package_files}/conffiles "/etc/xdg/mosaicDrift/mosaicDrift.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${package_files}/conffiles)

# Dates in the manual page and the changelog: SOURCE_DATE_EPOCH's when it is set.
string(TIMESTAMP MANUAL_DATE "%B %Y" UTC)
string(TIMESTAMP CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/docs/mosaicDrift.6.in ${package_files}/mosaicDrift.6 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/mosaicDrift-idle.1.in ${package_files}/mosaicDrift-idle.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${package_files}/changelog @ONLY)
# Compressed as Debian wants them, without the name and time that gzip would otherwise keep.
foreach(file mosaicDrift.6 mosaicDrift-idle.1 changelog)
    add_custom_command(OUTPUT ${package_files}/${file}.gz
        COMMAND gzip -9nc ${file} > ${file}.gz
        WORKING_DIRECTORY ${package_files} DEPENDS ${package_files}/${file})
endforeach()
add_custom_target(package_files ALL DEPENDS ${package_files}/mosaicDrift.6.gz ${package_files}/mosaicDrift-idle.1.gz
                  ${package_files}/changelog.gz)

install(FILES ${package_files}/mosaicDrift.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${package_files}/mosaicDrift-idle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The idle watcher's systemd user unit, which starts the program where it is installed: the
# prefix is known only as the install runs (cpack installs into /usr whatever was configured).
# No maintainer script enables it: each user turns it on.
install(CODE "set(unit_template ${PROJECT_SOURCE_DIR}/packaging/systemd/mosaicDrift-idle.service.in)
              set(bindir ${CMAKE_INSTALL_BINDIR})")
install(CODE [[
    set(BINDIR "${CMAKE_INSTALL_PREFIX}/${bindir}")
    set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/user/mosaicDrift-idle.service")
    message(STATUS "Installing: ${unit}")
    configure_file("${unit_template}" "${unit}" @ONLY)
    file(CHMOD "${unit}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])
install(FILES ${PROJECT_SOURCE_DIR}/packaging/xscreensaver/mosaicDrift.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# MATE's and Xfce's screen savers list what an entry in applications/screensavers describes,
# and start only a program that lies in one of the folders of hacks they know, as XScreenSaver's
# own hacks do: a relative link there to the program. (Its folder is root's, so a user who starts
# it through the link has a configuration of their own, as through /usr/bin.)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/screensavers/mosaicDrift.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
install(CODE "set(hacks ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)\nset(program ../../${CMAKE_INSTALL_BINDIR}/mosaicDrift)")
install(CODE [[
    set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${hacks}/mosaicDrift")
    message(STATUS "Installing: ${link} -> ${program}")
    get_filename_component(folder "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(CREATE_LINK "${program}" "${link}" SYMBOLIC)
]])
# Where Linux users look for it: an entry among the desktop's settings that opens the
# configuration, with the saver and, on GNOME and KDE Plasma, the idle watcher as its actions (the
# other desktops host a screen saver of their own, so their entry has no watcher); its icon in the
# hicolor theme; and what software centres show of it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/io.github.mosaicdrift.desktop
              ${PROJECT_SOURCE_DIR}/packaging/linux/io.github.mosaicdrift.hosted.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/io.github.mosaicdrift.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/io.github.mosaicdrift.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/io.github.mosaicdrift.metainfo.xml.in
               ${package_files}/io.github.mosaicdrift.metainfo.xml @ONLY)
install(FILES ${package_files}/io.github.mosaicdrift.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${package_files}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The extended description, below the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mosaicDrift fills the screen with a mosaic of tiles and gives random tiles
new random colours on every frame, as fast as the screen shows them, until a
key press, a mouse button or a close request ends it.

It runs as a hack under XScreenSaver, or in the foreground under an
idle-time daemon such as xss-lock, xautolock or swayidle, on X11 and on
Wayland. On GNOME and KDE Plasma, which start no screen saver of their
own, its idle watcher mosaicDrift-idle starts it when the session is idle
(a systemd user unit that each user turns on). Its settings (screen size,
colour depth, the number of tiles and how many change each frame) live in
a small key = value file, which the command
mosaicDrift /c opens with the desktop's editor.")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity, x11-utils")
# Depends: the libraries the program links, with the versions their packages declare
# (dpkg-shlibdeps, when cpack runs), except SDL, which either runtime gives: sdl12-compat's
# (whose shim puts libSDL-1.2.so.0 where the loader finds it) or the classic one.
set(DEBIAN_SHLIBDEPS_PROGRAMS "${PROJECT_BINARY_DIR}/mosaicDrift ${PROJECT_BINARY_DIR}/mosaicDrift-idle")
set(DEBIAN_DEPENDS_BESIDE "libsdl1.2-compat-shim | libsdl1.2debian (>= 1.2.15), xdg-utils")
configure_file(${CMAKE_CURRENT_LIST_DIR}/DebianDepends.cmake.in ${PROJECT_BINARY_DIR}/DebianDepends.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/DebianDepends.cmake)
