#pragma once

class QApplication;

// The one application object of the windows' test program, made on first use.
QApplication& appTestApp();
