#pragma once

#include "UninstallJob.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The uninstaller's three-page wizard: welcome, uninstall with its progress, done. It renders
// the pages and the bar only: what is removed, and how, is the plan's and the runner's, run as a
// job while both buttons are disabled. The done page says "Successfully Uninstalled" only when
// every step did its part; otherwise it names each step that failed, with why, so that the user
// knows what may be left behind.
class TSUninstaller : public QWidget {
    Q_OBJECT
public:
    // Each progress step adds this to the bar; a full removal has 17 of them.
    static constexpr double kProgressStep = 8.0;
    static constexpr int kProgressMaximum = 136;

    TSUninstaller(UninstallRunner& runner, const QString& helperPath, QWidget* parent = nullptr);

    // 1, 2 or 3.
    int currentPage() const;

signals:
    // "Close" on the last page: the program ends.
    void terminateRequested();

private:
    void buildWindow();
    QWidget* buildWelcomePage();
    QWidget* buildUninstallPage();
    QWidget* buildDonePage();
    void nextScreen();
    void previousScreen();
    void confirmed(int button);
    void updateUI();
    void executeUninstallerScript();
    void increamentProgress();
    void uninstallEnded(bool completed, const QString& reason, const QStringList& failedSteps);
    bool isNorvaneApplication() const;
    QString applicationName() const;
    QString productName() const;

    QLabel* tabTitle = nullptr;
    QStackedWidget* tabView = nullptr;
    QProgressBar* uninstallationProgress = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QList<QLabel*> imagesMatrix;
    QLabel* uninstallProgressText = nullptr;
    QWidget* uninstallPaneBox1 = nullptr;
    QWidget* uninstallPaneBox2 = nullptr;
    QLabel* versionField = nullptr;
    QLabel* mApplicationNameField = nullptr;
    QLabel* mPaneBox1TextField = nullptr;
    QLabel* mPaneBox2TextField = nullptr;
    QLabel* mPaneBox3TextField = nullptr;
    QPlainTextEdit* failedStepsField = nullptr;
    QMessageBox* mConfirmation = nullptr;
    QPushButton* mYesButton = nullptr;

    UninstallJob mJob;
    QString mHelperPath;
    double mProgress = 0.0;
    QStringList mFailedSteps;
};
