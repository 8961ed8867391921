#pragma once

#include "ClassicEngine.h"
#include "Clock.h"
#include "EngineOutputChunk.h"
#include "EngineProgressRecord.h"
#include "Extention.h"
#include "QuietRunHost.h"
#include "RunOutputState.h"
#include "RunProfile.h"
#include "RunState.h"
#include "TwoEngineRun.h"

#include <QStringList>

#include <memory>

// Engine output as a run parses and counts it, chunk after chunk, for tests of what a program
// makes of the chunks its run hands over: the chunks come from the run's own parse, so a test
// sees the lines, records and in-sync turns the program would. The run's in-sync total is a
// process-wide value: it starts and ends at 0.
class ParsedRunOutput : private QuietRunHost {
public:
    explicit ParsedRunOutput(const RunProfile& profile = RunProfile::application()) {
        Extention::setTotalSizeValue(0);
        RunHost& host = *this;
        mRun = std::make_unique<TwoEngineRun>(profile, mKind, host, mState, mOutput);
    }
    ~ParsedRunOutput() override {
        mRun.reset();
        Extention::setTotalSizeValue(0);
        if (mClockFixed)
            Clock::setFixedNow(QDateTime());
    }
    ParsedRunOutput(const ParsedRunOutput&) = delete;
    ParsedRunOutput& operator=(const ParsedRunOutput&) = delete;

    // The run measures its figures against this total, elapsedSeconds after its start: the clock
    // stands still until the output is gone.
    void setRunTotals(quint64 totalSize, double elapsedSeconds) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Clock::setFixedNow(now);
        mClockFixed = true;
        mRun->setRunTotals(totalSize, now.addMSecs(-qint64(elapsedSeconds * 1000)));
    }

    // What the run keeps of its figures between chunks.
    const RunOutputState& outputState() const { return mOutput; }

    // Engine 1 or 2 ends its list: the run is told a moment later, as the engine's wrapper tells
    // it, on the event loop; endsTold() counts the ends it passed on.
    void endList(int engine) { mRun->reportNotStarted(mRun->engine(engine)); }
    int endsTold() const { return mEndsTold; }

    // Engine 1 or 2 ended its list and takes the next one, as the run starts it again: the new
    // list holds only the files its own records name.
    void nextList(int engine) {
        TwoEngineRun::rollOverSessionCounters(mRun->engine(engine));
        mListed[engine - 1].clear();
    }

    // The chunk the run hands over for this text of engine 1 or 2. The files the text's records
    // name join the engine's list first, as the output of a list names only its files.
    EngineOutputChunk chunkOf(const QString& text, int engine = 1) {
        EngineProgressRecord::forEachLine(text, EngineProgressRecord::Direction::Backup,
                                          [&](const std::optional<EngineProgressRecord>& record) {
                                              if (record)
                                                  mListed[engine - 1] << record->path;
                                          });
        mRun->output().engineTookList(engine, mListed[engine - 1].join('\n'));
        mRun->output().parseOutput(text, mRun->engine(engine));
        return mLast;
    }

private:
    void engineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib*) override { mLast = chunk; }
    void engineEnded(NorvaneProcessLib*) override { ++mEndsTold; }

    const ClassicEngine mKind;
    RunState mState;
    RunOutputState mOutput;
    std::unique_ptr<TwoEngineRun> mRun;
    EngineOutputChunk mLast;
    QStringList mListed[2];
    bool mClockFixed = false;
    int mEndsTold = 0;
};
