# The packages and the install rules they are made from: cpack -G DEB for Debian; cpack -G ZIP
# and cpack -G NSIS for Windows. Every file's time stamp and date comes from SOURCE_DATE_EPOCH
# when it is set (scripts/release.sh sets it to the commit's time), so that a release can be made
# again byte for byte.
set(CPACK_PACKAGE_NAME mosaicdrift)
set(CPACK_PACKAGE_VENDOR "mosaicDrift")
set(CPACK_PACKAGE_CONTACT "mosaicDrift maintainers <maintainers@mosaicdrift.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen mosaic screen saver")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Packages carry the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

# Files made for the packages, and the default configuration as this platform writes it (CR LF
# on Windows, where the writer runs under the cross-build's emulator, wine).
set(package_files ${PROJECT_BINARY_DIR}/package)
set(default_config ${package_files}/mosaicDrift.conf)
add_custom_command(OUTPUT ${default_config}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:mosaicDrift-default-config> package/mosaicDrift.conf
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} DEPENDS mosaicDrift-default-config)
add_custom_target(default_config ALL DEPENDS ${default_config})

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()
include(CPack)
