#pragma once

#include <QString>

// What the progress window of an interactive run shows as the run starts: the core sets it and
// the window only renders it, so that nothing of the run reads a widget back.
struct RunWindowState {
    // The rounded boxes' shared title while the run goes on.
    QString boxTitle;
    // The elapsed time as the window shows it ("hours:minutes:seconds", unpadded).
    QString elapsedTime = QStringLiteral("0:0:0");
    QString percentText;
    QString status;
    QString estimatedTime;
    // Percentage of the run done, 0 to 100.
    int level = 0;
    // The progress panel's tab: 0 is the first one.
    int tab = 0;
    bool animating = false;
    bool progressBoxShown = false;
    QString pauseTitle = QStringLiteral("Pause");
    bool pauseShown = true;
    // The bandwidth controls: shown, enabled, ticked, their rate, and the auto-pause note.
    bool bandwidthControlsShown = false;
    bool bandwidthSliderEnabled = false;
    bool throttleEnabled = false;
    int throttleRate = 0;
    bool autopauseNoteShown = false;
};
