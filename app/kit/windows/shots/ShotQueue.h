#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// The window shots asked for wait here and are taken one at a time, each in a turn of the window
// thread's own once it has nothing else to do: a shot draws the whole window again and encodes it,
// as long as the window's own drawing takes, and shots asked for in one turn (a window, its sheet
// and its notice) would otherwise add up to one long wait of the window after its drawing.
class ShotQueue : public QObject {
public:
    enum class When { Always, WhileVisible };

    // The one queue, owned by the application object.
    static ShotQueue& instance();

    // A window already waiting under the same name is taken once, as it shows when its turn comes;
    // a window not drawn yet (its updates held) waits until it asks again, once drawn.
    void add(QWidget* window, const QString& folder, const QString& name, When when);

private:
    explicit ShotQueue(QObject* parent);
    void takeNext();

    struct Pending {
        QPointer<QWidget> window;
        QString folder;
        QString name;
        When when;
    };
    QList<Pending> mPending;
    QTimer mTurn;
};
