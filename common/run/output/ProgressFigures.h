#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class NorvaneProcessLib;

// What the scheduled-run progress window shows, computed from the byte counters of the two
// transfer engines and the run's totals: the percentage and its text, the "done out of total
// (speed)" status line, the average transfer speed over the last rate samples, the remaining
// time and the elapsed time.
//
// The controller's output handling fills an Input after each progress record and puts the
// results into the window; nothing here touches a widget or a file, so each figure can be
// checked from counters alone. A run whose total size is not known yet (0) is measured against
// 2147483648 bytes and gets no status line.
class ProgressFigures {
public:
    // How many rate samples the average is taken over.
    static constexpr int kSpeedSampleSlots = 10;

    // Where the programs' windows differ in what they make of the same counters.
    struct Rules {
        // A file larger than the run's total raises the total to its size, so the percentage of
        // a run whose total is unknown never passes 100 on one large file.
        bool totalRisesToCurrentFile = false;
        // The bytes left are counted from that measured total, the assumed one included, rather
        // than from the run's own total.
        bool remainingFromMeasuredTotal = false;
        // A capped estimate changes the hours shown only; its minutes and seconds stay those of
        // the time computed.
        bool capSetsHoursOnly = false;
        // The status line is shown with the speed samples stored before the record's own, and
        // only once something was transferred.
        bool statusBeforeSample = false;
        // The bytes still to move are guessed from the run's age exactly while the run's total is
        // unknown, and otherwise counted from that total; without this the guess stands in
        // whenever the total less the skipped and in-sync bytes is 0.
        bool guessLeftWhileTotalUnknown = false;
        // The status line's speed is what the run moved over its time (runSpeed), not the
        // average of the tool's rate samples, which keeps only the first and the latest sample
        // and divides them by ten slots: a run of 7,300 Kb/s showed about 1,000.
        bool speedOfRun = false;

        // The daemon's progress records.
        static Rules daemon() {
            Rules rules;
            rules.speedOfRun = true;
            return rules;
        }
        // The daemon's engine ends, which count from the counters alone.
        static Rules daemonEngineEnd() {
            Rules rules = daemon();
            rules.capSetsHoursOnly = true;
            rules.guessLeftWhileTotalUnknown = true;
            return rules;
        }
        // The application's records and engine ends alike.
        static Rules application() { return {true, true, true, true, false, true}; }
    };

    // The four byte counters one engine keeps for its owner.
    struct EngineCounters {
        double sizeForSession = 0;
        double sizeTillPrevSession = 0;
        double skipSize = 0;
        double skipSizeTillPrevSession = 0;

        // The engine's counters; all zero for a missing engine.
        static EngineCounters of(const NorvaneProcessLib* engine);
    };

    struct Input {
        EngineCounters engineOne;
        EngineCounters engineTwo;
        // The in-sync total taken at the end of each of engine one's lists.
        double engineOnePreviousSizeTemp = 0;
        // Bytes of the files the tool reported already in sync.
        double inSyncTotal = 0;
        // Bytes of the backup set; 0 while unknown.
        quint64 totalSize = 0;
        // Seconds since the run started.
        double elapsedSeconds = 0;
        // The estimate kept from the previous record.
        qint32 estimatedTimeRequired = 0;
        // The size of the file of the record being shown; 0 without one.
        double currentFileSize = 0;
        Rules rules;
    };

    struct RemainingTime {
        QString text;
        // The value the run keeps for its next record.
        qint32 estimatedTimeRequired = 0;
    };

    // The remaining time before it is written out: the hours, minutes and seconds its text shows.
    struct RemainingClock {
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        // The value the run keeps for its next record.
        qint32 estimatedTimeRequired = 0;

        // "hh:mm:ss".
        QString text() const;
    };

    // The rate samples of a run, each with the speed it counts for, read once when it is stored
    // rather than each time the average is taken.
    struct SpeedSamples {
        // As the tool printed them, trimmed.
        QStringList texts;
        // Bytes per second of each text; none for a unit the tool does not print.
        std::array<std::optional<double>, kSpeedSampleSlots> speeds;
        int addCounter = 0;

        // Stores a rate text as storeSpeedSample does; returns the slot used.
        int store(const QString& rateText);
        // As calulateAverageTransferSpeed over the texts.
        double average() const;
    };

    // The total a run is measured against while its own total is unknown.
    static constexpr double kUnknownTotal = 2147483648.0;

    explicit ProgressFigures(const Input& input);

    // Percentage of the measured total, 0 to 100.
    float percent() const { return mPercent; }
    // The percentage reached 100: the run's retry flags and labels are cleared with it.
    bool isComplete() const { return mComplete; }
    // The bytes done; equal to the measured total once complete.
    double doneSize() const { return mDoneSize; }
    // "12.34%".
    QString progressText() const;
    // "%@ out of %@ (%@/s)" with the done size, the total and the average speed; none while the
    // total is unknown.
    std::optional<QString> transferStatusText(double averageSpeed) const;
    // Bytes per second this run moved so far: the bytes done less those skipped or found in sync,
    // over the run's seconds (at least one); 0 while nothing moved.
    double runSpeed() const;
    // "hh:mm:ss" of the time still needed at the speed of this run so far.
    RemainingTime remainingTime() const;
    // The same time, not yet written out.
    RemainingClock remainingClock() const;

    // Takes a record's rate text into the samples and gives the average speed of the status line
    // it brings (transferStatusText), in the order and under the condition of the rules; none
    // when the line is not shown.
    std::optional<double> takeSpeedSample(QStringList& samples, int& addCounter,
                                          const QString& rateText) const;
    // The same on samples that keep their speeds; gives the average speed the status line shows
    // (transferStatusText), none when the line is not shown.
    std::optional<double> takeSpeedSample(SpeedSamples& samples, const QString& rateText) const;

    // Stores a rate text as the tool prints it ("1.20MB/s") in the slot after the last one,
    // wrapping after kSpeedSampleSlots, and counts it. Returns the slot used.
    static int storeSpeedSample(QStringList& samples, int& addCounter, const QString& rateText);
    // The average transfer speed in bytes per second over the stored samples.
    static double calulateAverageTransferSpeed(const QStringList& samples);
    // "hh:mm:ss" of the run's elapsed seconds.
    static QString elapsedTimeText(double seconds);

private:
    double bytesSkipped() const;
    qint64 secondsStillNeeded(double elapsed, double bytesMoved, double speed, qint32* estimate) const;
    // Estimates of more than 47 hours are not believed: a young run shows a minute, an older one
    // a little under 47 hours. The value kept is stored in estimate.
    static qint64 cappedSeconds(qint64 seconds, double elapsed, qint32* estimate);

    Input mInput;
    double mTotal = 0;
    double mDoneSize = 0;
    float mPercent = 0;
    bool mComplete = false;
};
