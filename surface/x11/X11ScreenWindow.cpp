#include "surface/ScreenWindow.h"

// On X11 and Wayland a saver goes full screen or draws in a window it is given.
void keepFramelessScreenOnTop() {}
