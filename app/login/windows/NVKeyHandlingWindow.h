#pragma once

#include <QDialog>

#include <functional>

class QEvent;

// A key window: each event meant for it or a widget inside it passes its delegate first, which
// may drop it. Closing the window with its close button ends its modal run, as a dismissal does.
class NVKeyHandlingWindow : public QDialog {
    Q_OBJECT
public:
    // Answers false for an event to drop.
    using Delegate = std::function<bool(const QEvent&)>;

    explicit NVKeyHandlingWindow(QWidget* parent = nullptr);
    ~NVKeyHandlingWindow() override;

    // Without one, every event goes through.
    void setDelegate(Delegate handleEvent) { mDelegate = std::move(handleEvent); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Delegate mDelegate;
};
