#pragma once

class QApplication;

// The one QApplication of the windows' test program, on the offscreen platform, so that windows
// are shown and grabbed without a display. Made on first use and kept until the program ends.
QApplication& windowsTestApp();
