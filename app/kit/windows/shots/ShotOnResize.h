#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A window may be shown before the window manager has given it its size: the server then reports
// the size it was made with, and the window is laid out in that for a moment. What was saved then
// places nothing where it is drawn, so the window is saved again at each change of its size.
class ShotOnResize : public QObject {
public:
    // Follows the window under the name of its latest shot.
    static void follow(QWidget* window, const QString& folder, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShotOnResize(QWidget* window, const QString& folder, const QString& name);

    QWidget* mWindow;
    QString mFolder;
    QString mName;
};
