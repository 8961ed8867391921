#pragma once

class QCoreApplication;

// The one application object of the run library's tests, made on first use: engines and timers
// need an event loop.
QCoreApplication& runTestApp();
