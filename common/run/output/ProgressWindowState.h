#pragma once

#include <QString>

// What the progress window of a backup run shows, in either program. The program's core keeps
// it and the window only renders it: a program without a screen decides exactly as one with a
// window does. The daemon's run still reads its retry texts as its retry state; the
// application keeps that state in its progress feed, which these texts mirror.
struct ProgressWindowState {
    enum class Page { Enumeration, Progress };

    // A line of the current file: the name shown, the full path as its tip, its size and the
    // kind of transfer.
    struct FileLine {
        QString name;
        QString tip;
        QString size;
        QString mode;
    };

    // The texts of an engine waiting for its retry: engine one's in the retry field, engine
    // two's in its file line.
    static const QString kEngineOneRetrying;
    static const QString kEngineTwoRetrying;
    // The throttle rates the controls can show.
    static constexpr int kLowestRate = 0;
    static constexpr int kHighestRate = 100;

    QString windowTitle;
    Page page = Page::Enumeration;
    bool enumerating = false;
    // Engine one's line shows the current file of either engine; engine two's line shows its
    // own retry.
    FileLine engineOne;
    FileLine engineTwo;
    QString engineOneRetry;
    QString transferStatus;
    QString estimatedTime;
    QString elapsedTime;
    QString progressText;
    // Percentage of the run done, 0 to 100.
    int level = 0;
    bool throttleEnabled = false;
    int throttleRate = 0;
    bool autopauseNoteShown = false;
    bool throttleControlsEnabled = true;
    bool paused = false;
    // Parts only the application's window has: its progress box, its pause button and its
    // bandwidth controls are shown or hidden as the run goes.
    bool progressBoxShown = false;
    bool pauseShown = true;
    bool bandwidthControlsShown = false;

    // The fields of a run about to start: blank names and modes, " Calculating ...", level 0,
    // throttle controls enabled.
    void resetForRun();
    // The state after a run: the enumeration page, no animation, level 0, no percentage.
    void resetAfterClose();
    // The throttle setting in force, its rate kept within what the controls show; the
    // auto-pause note only while throttling is on.
    void showThrottle(bool enabled, int rate);

    bool isEngineOneRetryShown() const { return engineOneRetry == kEngineOneRetrying; }
    bool isEngineTwoRetryShown() const { return engineTwo.name == kEngineTwoRetrying; }
    void showEngineOneRetry() { engineOneRetry = kEngineOneRetrying; }
    void showEngineTwoRetry();
    // Both engines retry: the current-file line says so for both.
    void showRetryOnCurrentFileLine();
    // An engine producing output again is over its retry.
    void clearRetryTexts();
};
