#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QDialog;
class QLabel;
class QWidget;

// The notice, shown once in a sheet over the main window, of what backing up the Time Machine folder
// means and where to order its data on a shipped drive. There are no such folders on Linux, so it
// stays dormant unless a volume holds one. One controller lives at a time: a new notice replaces
// the controller, and its window with it; each controller makes its window once.
class NVTimeMachineController : public QObject {
    Q_OBJECT
public:
    // Replaces the process's controller by one for the icon's path and the brand; the application
    // object owns it.
    static NVTimeMachineController& sharedTimeMachineController(const QString& icon,
                                                                bool isNorvaneApplication);
    // Null until the first notice.
    static NVTimeMachineController* sharedController();

    NVTimeMachineController(const QString& icon, bool isNorvaneApplication);
    ~NVTimeMachineController() override;

    const QString& icon() const { return mIcon; }
    void setIcon(const QString& icon) { mIcon = icon; }
    bool isNorvaneApplication() const { return mIsNorvaneApplication; }
    void setIsNorvaneApplication(bool norvane) { mIsNorvaneApplication = norvane; }

    // Makes the window the first time, then shows it window-modal over the main window.
    void loadNib(QWidget* mainWindow);
    bool isNibLoaded() const { return mWindow != nullptr; }
    QDialog* timeMachineMsgWindow() const { return mWindow; }
    QLabel* timeMachineMessage1() const { return mMessage1; }
    // The OK button: the sheet closes.
    void timeMachineOK();

    // The first message, with the link to the shipped-drive page where the text leaves room for it.
    static QString messageWithLink(bool isNorvaneApplication, const QUrl& fleetDrop);
    static QString timeMachineMessage2Text(bool isNorvaneApplication);
    // The brand's shipped-drive page on its web site: brand A's over HTTP, brand B's over HTTPS.
    static QUrl fleetDropUrl(bool isNorvaneApplication, const QUrl& webSite);

private:
    void buildWindow(QWidget* mainWindow);

    QString mIcon;
    bool mIsNorvaneApplication;
    // Owned by the main window it is a sheet of, and by this controller while that lives.
    QPointer<QDialog> mWindow;
    QLabel* mIconView = nullptr;
    QLabel* mMessage1 = nullptr;
    QLabel* mMessage2 = nullptr;
};
