#pragma once

// What the platform does to the window that shows SDL's screen, beyond what SDL does itself.

// Keeps the window of a screen without a frame above every other window, as a full-screen window
// is kept: on Windows, where such a window covers a saver's monitor (the taskbar would stay above
// it); elsewhere the savers go full screen instead, and nothing is done.
void keepFramelessScreenOnTop();
