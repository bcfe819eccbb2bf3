# The Windows package (cpack -G ZIP): the screen saver, SDL.dll, the default configuration,
# a short README and SDL's licence (the LGPL: SDL ships as the DLL, not linked in).
set(windows_config ${PROJECT_BINARY_DIR}/package/mosaicDrift.conf)
add_custom_command(OUTPUT ${windows_config}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:mosaicDrift-default-config> package/mosaicDrift.conf
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} DEPENDS mosaicDrift-default-config)
add_custom_target(windows_config ALL DEPENDS ${windows_config})
install(TARGETS mosaicDrift RUNTIME DESTINATION .)
install(FILES ${SDL_ROOT}/bin/SDL.dll ${windows_config} docs/README-Windows.txt DESTINATION .)
install(FILES ${SDL_ROOT}/share/licenses/SDL/COPYING DESTINATION . RENAME SDL-LICENSE.txt OPTIONAL)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME mosaicDrift-${PROJECT_VERSION}-windows-x64)
# An installer (cpack -G NSIS): into a folder of Program Files, then made the user's screen
# saver; uninstalling removes the files and the setting, if it is still ours. The default
# configuration stays out of Program Files, which the user cannot write: the first start
# makes the user's own under %APPDATA%.
set(CPACK_PACKAGE_INSTALL_DIRECTORY mosaicDrift)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_DISPLAY_NAME mosaicDrift)
set(CPACK_NSIS_PACKAGE_NAME mosaicDrift)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "Delete '$INSTDIR\\\\mosaicDrift.conf'
    WriteRegStr HKCU 'Control Panel\\\\Desktop' 'SCRNSAVE.EXE' '$INSTDIR\\\\mosaicDrift.scr'
    WriteRegStr HKCU 'Control Panel\\\\Desktop' 'ScreenSaveActive' '1'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "ReadRegStr $0 HKCU 'Control Panel\\\\Desktop' 'SCRNSAVE.EXE'
    StrCmp $0 '$INSTDIR\\\\mosaicDrift.scr' 0 +2
    DeleteRegValue HKCU 'Control Panel\\\\Desktop' 'SCRNSAVE.EXE'")
