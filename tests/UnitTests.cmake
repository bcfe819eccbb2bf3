# The unit tests of the classes that every build runs, by their paths under tests/: the Linux
# build's unit_tests (tests/CMakeLists.txt) and the Windows build's (tests/windows/CMakeLists.txt),
# each adding its platform's own.
set(MOSAICDRIFT_UNIT_TESTS
    config/ConfigFileTest.cpp
    surface/SdlSurfaceTest.cpp
    surface/RowPainterTest.cpp
    surface/FramePaceTest.cpp
    surface/ShownFrameTest.cpp
    mosaic/TileEdgesTest.cpp
    mosaic/ColorGridTest.cpp
    saver/ScreenSaverTest.cpp
    launcher/EntryTest.cpp
    system/HandoverTest.cpp
    system/ProgramFolderTest.cpp
    group/MonitorsTest.cpp
    group/DisplayCheckTest.cpp
    group/LayoutChangeTest.cpp
    group/LeaderTest.cpp)
