# The Windows packages: a zip (cpack -G ZIP) and an installer (cpack -G NSIS), each with the
# screen saver and SDL (under the saver's own name for it) stripped of their debugging
# information, the default configuration, a short README, the licence, and SDL's (the LGPL: SDL
# ships as the DLL, not linked in).
# The screen saver and SDL as shipped: stripped copies. strip stamps a PE file with the time
# it runs unless SOURCE_DATE_EPOCH says otherwise: the release's time when it is set, else none.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(strip_time $ENV{SOURCE_DATE_EPOCH})
else()
    set(strip_time 0)
endif()
set(shipped ${package_files}/mosaicDrift.scr ${package_files}/${MOSAICDRIFT_SDL_DLL})
add_custom_command(OUTPUT ${shipped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${strip_time}
            ${CMAKE_STRIP} -o ${package_files}/mosaicDrift.scr $<TARGET_FILE:mosaicDrift>
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${strip_time}
            ${CMAKE_STRIP} --strip-unneeded -o ${package_files}/${MOSAICDRIFT_SDL_DLL} ${SDL_ROOT}/bin/SDL.dll
    DEPENDS mosaicDrift ${SDL_ROOT}/bin/SDL.dll)
add_custom_target(windows_package_files ALL DEPENDS ${shipped})
install(PROGRAMS ${shipped} DESTINATION .)
install(FILES ${default_config} docs/README-Windows.txt DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${SDL_ROOT}/share/licenses/SDL/COPYING DESTINATION . RENAME SDL-LICENSE.txt OPTIONAL)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME mosaicDrift-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY mosaicDrift)

# The installer is made from packaging/windows/NSIS.template.in: for every user, into the
# system folder, or for the user alone, without administrator rights.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
set(CPACK_NSIS_PACKAGE_NAME mosaicDrift)
set(CPACK_MOSAICDRIFT_SDL_DLL ${MOSAICDRIFT_SDL_DLL})
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/mosaicDrift.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/windows/mosaicDrift.ico)
