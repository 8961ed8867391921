#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

// When the progress window is rendered. A request of the user's or of the run shows at the next
// turn of the event loop: the requests of one turn, each of which changes the window's state,
// cost one render of the state they left. The engines' output shows no more often than a person
// can read it: the chunks that came meanwhile cost one render. Rendered for every chunk, the
// window's painting took a tenth of the daemon's time in a run of small files and held up its
// notice of an engine's end.
class ProgressRenderPace : public QObject {
public:
    explicit ProgressRenderPace(std::function<void()> render) : mRender(std::move(render)) {}

    void atNextTurn();
    void forOutput();
    bool isDue() const { return mDue || mOutputDue; }

private:
    static constexpr qint64 kOutputIntervalMs = 100;

    std::function<void()> mRender;
    bool mDue = false;
    bool mOutputDue = false;
    QElapsedTimer mLastRender;
};
