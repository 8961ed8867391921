/*
 * Builds the wizard's window and moves it through its three pages. Continue asks for confirmation
 * and leads to page 2; Uninstall there builds a plan and starts the job, whose signals move the
 * bar and finally report the end. A completed job leads to page 3, even with failed steps, while
 * one that did not complete stays on page 2 with its reason. After each page change updateUI must
 * run, as it sets the texts, buttons and dots from the current page.
 */
#include "TSUninstaller.h"

#include "BrandIdentity.h"
#include "TSLocalizedString.h"
#include "TSUWhiteBackgroundView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The number of step dots; it has to match the pages that buildWindow adds to tabView.
constexpr int kPageCount = 3;

// A point size of 0 keeps the label's usual font; a positive one also makes it bold.
QLabel* textField(QWidget* parent, const char* name, int pointSize = 0) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// The box gets a vertical layout with the text on top. Callers may add more widgets below through
// layout(), as the uninstall page does for its bar.
QWidget* box(QWidget* parent, const char* name, QLabel* text) {
    auto* frame = new TSUWhiteBackgroundView(parent);
    frame->setObjectName(name);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(text);
    return frame;
}

} // namespace

TSUninstaller::TSUninstaller(UninstallRunner& runner, const QString& helperPath, QWidget* parent)
    : QWidget(parent), mJob(runner), mHelperPath(helperPath) {
    // The window comes first, because updateUI writes to widgets that are created there.
    buildWindow();
    connect(&mJob, &UninstallJob::progressed, this, &TSUninstaller::increamentProgress);
    connect(&mJob, &UninstallJob::ended, this, &TSUninstaller::uninstallEnded);
    updateUI();
}

int TSUninstaller::currentPage() const {
    // The stacked widget counts from 0, the wizard's pages from 1.
    return tabView->currentIndex() + 1;
}

void TSUninstaller::buildWindow() {
    setWindowTitle(productName());
    setFixedSize(620, 420);
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(QPixmap(":/uninstaller/defaultuninstallerBackground.png")));
    setPalette(background);
    // Makes the widget fill itself with the palette's Window brush, which holds the picture.
    setAutoFillBackground(true);

    auto* steps = new QVBoxLayout;
    steps->setSpacing(24);
    steps->addStretch();
    for (int index = 0; index < kPageCount; ++index) {
        auto* image = new QLabel(this);
        image->setObjectName(QString("stepImage%1").arg(index + 1));
        image->setFixedSize(20, 20);
        // Kept in page order: updateUI lights the image whose index + 1 is the current page.
        imagesMatrix.append(image);
        steps->addWidget(image);
    }
    steps->addStretch();

    tabTitle = textField(this, "tabTitle", 15);
    tabView = new QStackedWidget(this);
    tabView->setObjectName("tabView");
    // The order of these three calls fixes the page numbers that updateUI and nextScreen decide
    // by.
    tabView->addWidget(buildWelcomePage());
    tabView->addWidget(buildUninstallPage());
    tabView->addWidget(buildDonePage());

    previousButton = new QPushButton(TSLocalizedString("Go Back"), this);
    previousButton->setObjectName("previousButton");
    nextButton = new QPushButton(this);
    nextButton->setObjectName("nextButton");
    nextButton->setDefault(true);
    connect(previousButton, &QPushButton::clicked, this, &TSUninstaller::previousScreen);
    connect(nextButton, &QPushButton::clicked, this, &TSUninstaller::nextScreen);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(previousButton);
    buttons->addWidget(nextButton);

    auto* pages = new QVBoxLayout;
    pages->addWidget(tabTitle);
    pages->addWidget(tabView, 1);
    pages->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(24);
    layout->addLayout(steps);
    layout->addLayout(pages, 1);
}

QWidget* TSUninstaller::buildWelcomePage() {
    auto* page = new QWidget(this);
    mApplicationNameField = textField(page, "mApplicationNameField", 20);
    mApplicationNameField->setText(productName());
    versionField = textField(page, "versionField");
    versionField->setText(TSLocalizedString("Version") + " " + QStringLiteral(NORVANE_VERSION));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(mApplicationNameField);
    layout->addWidget(versionField);
    layout->addStretch();
    return page;
}

QWidget* TSUninstaller::buildUninstallPage() {
    auto* page = new QWidget(this);
    mPaneBox1TextField = textField(page, "mPaneBox1TextField");
    uninstallPaneBox1 = box(page, "uninstallPaneBox1", mPaneBox1TextField);

    mPaneBox2TextField = textField(page, "mPaneBox2TextField");
    uninstallPaneBox2 = box(page, "uninstallPaneBox2", mPaneBox2TextField);
    uninstallationProgress = new QProgressBar(uninstallPaneBox2);
    uninstallationProgress->setObjectName("uninstallationProgress");
    uninstallationProgress->setRange(0, kProgressMaximum);
    uninstallationProgress->setTextVisible(false);
    uninstallProgressText = textField(uninstallPaneBox2, "uninstallProgressText");
    // Goes into the layout that box made, so the bar and its text stand below the box's message.
    uninstallPaneBox2->layout()->addWidget(uninstallationProgress);
    uninstallPaneBox2->layout()->addWidget(uninstallProgressText);

    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(uninstallPaneBox1);
    layout->addWidget(uninstallPaneBox2);
    layout->addStretch();
    return page;
}

QWidget* TSUninstaller::buildDonePage() {
    auto* page = new QWidget(this);
    mPaneBox3TextField = textField(page, "mPaneBox3TextField", 13);
    auto* others = textField(page, "otherUsersField");
    others->setText(TSLocalizedString("Other users of this computer keep their own settings, schedules and "
                                      "files; each of them removes them by running the uninstaller."));
    failedStepsField = new QPlainTextEdit(page);
    failedStepsField->setObjectName("failedStepsField");
    failedStepsField->setReadOnly(true);
    failedStepsField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    failedStepsField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden until updateUI finds failed steps to list.
    failedStepsField->hide();
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(box(page, "uninstallPaneBox3", mPaneBox3TextField));
    layout->addWidget(failedStepsField);
    layout->addWidget(others);
    layout->addStretch();
    return page;
}

// Brings everything that depends on the page in line with it. On page 2 it also clears what an
// earlier attempt left, so going back and forth starts over with the first box and an empty bar.
void TSUninstaller::updateUI() {
    const int page = currentPage();
    for (int index = 0; index < imagesMatrix.size(); ++index)
        imagesMatrix[index]->setPixmap(
            QPixmap(index + 1 == page ? ":/uninstaller/DotBlue.png" : ":/uninstaller/DotGray.png"));
    // Only page 2 has a way back: page 1 is the first, and on page 3 the removal has already run.
    previousButton->setEnabled(page == 2);
    // The keyboard goes on with the next button on every page.
    nextButton->setFocus();
    if (page == 1) {
        nextButton->setText(TSLocalizedString("Continue"));
        tabTitle->setText(TSLocalizedString("Welcome to  " + productName() + " Uninstaller"));
        mApplicationNameField->setText(productName());
    } else if (page == 2) {
        nextButton->setText(TSLocalizedString("Uninstall"));
        mProgress = 0.0;
        uninstallationProgress->setValue(0);
        uninstallProgressText->clear();
        uninstallPaneBox1->show();
        uninstallPaneBox2->hide();
        tabTitle->setText(TSLocalizedString("Easy Uninstaller on this computer "));
        mPaneBox1TextField->setText(
            TSLocalizedString("Click Uninstall to remove " + productName() + " from your machine"));
    } else {
        nextButton->setText(TSLocalizedString("Close"));
        // mFailedSteps must be set before the page is shown, as both the message and the list
        // below it are taken from it.
        if (mFailedSteps.isEmpty())
            mPaneBox3TextField->setText(TSLocalizedString("Successfully Uninstalled " + productName()));
        else
            mPaneBox3TextField->setText(
                TSLocalizedString("Uninstalled " + productName() +
                                  ", but these steps failed and what they were to remove or stop "
                                  "may be left:"));
        failedStepsField->setPlainText(mFailedSteps.join('\n'));
        failedStepsField->setVisible(!mFailedSteps.isEmpty());
        tabTitle->setText(QString());
    }
}

// The one button does a different thing on each page: ask, start the removal, or end the program.
void TSUninstaller::nextScreen() {
    switch (currentPage()) {
    case 1: {
        mConfirmation = new QMessageBox(this);
        mConfirmation->setObjectName("confirmation");
        // The box deletes itself once closed, which is why confirmed drops both pointers to it.
        mConfirmation->setAttribute(Qt::WA_DeleteOnClose);
        mConfirmation->setWindowTitle(productName());
        mConfirmation->setText(TSLocalizedString(
            "Stop any backup operation that may be in progress and then proceed to uninstall the "
            "application.\n Are you sure that you want to completely remove " +
            productName() + " and all it's components?"));
        QPushButton* no = mConfirmation->addButton(TSLocalizedString("No"), QMessageBox::RejectRole);
        mYesButton = mConfirmation->addButton(TSLocalizedString("Yes"), QMessageBox::AcceptRole);
        // With No as the default, pressing Enter does not agree to the removal.
        mConfirmation->setDefaultButton(no);
        // The clicked button is compared before confirmed runs, as that sets mYesButton to null.
        connect(mConfirmation, &QMessageBox::buttonClicked, this,
                [this](QAbstractButton* button) { confirmed(button == mYesButton ? 1 : 0); });
        // open returns at once; the answer arrives later through confirmed.
        mConfirmation->open();
        return;
    }
    case 2:
        executeUninstallerScript();
        return;
    default:
        emit terminateRequested();
        return;
    }
}

// Takes 1 for Yes. With anything else the wizard stays on the welcome page.
void TSUninstaller::confirmed(int button) {
    mConfirmation = nullptr;
    mYesButton = nullptr;
    if (button != 1)
        return;
    tabView->setCurrentIndex(1);
    updateUI();
}

void TSUninstaller::previousScreen() {
    // Refuses to leave the page while the job runs, in addition to the disabled button.
    if (currentPage() > 1 && !mJob.isRunning()) {
        tabView->setCurrentIndex(tabView->currentIndex() - 1);
        updateUI();
    }
}

// Also serves a repeated attempt after a refusal, so the message, the bar and the counter are set
// back here and not only in updateUI.
void TSUninstaller::executeUninstallerScript() {
    mPaneBox2TextField->setText(TSLocalizedString("Uninstalling " + productName()));
    uninstallPaneBox1->hide();
    uninstallPaneBox2->show();
    // Both buttons are disabled before the job starts, so that uninstallEnded is the one to enable
    // them again, however soon the end comes.
    previousButton->setEnabled(false);
    nextButton->setEnabled(false);
    mProgress = 0.0;
    uninstallationProgress->setValue(0);
    mJob.start(UninstallPlan::build(mHelperPath));
}

// Each call adds 8: after three the bar stands at 24 and the text reads "24.000000". Seventeen
// calls give 136, the bar's maximum; a plan with fewer progress steps ends below it.
void TSUninstaller::increamentProgress() {
    mProgress += kProgressStep;
    uninstallationProgress->setValue(static_cast<int>(mProgress));
    uninstallProgressText->setText(QString::asprintf("%lf", mProgress));
}

void TSUninstaller::uninstallEnded(bool completed, const QString& reason, const QStringList& failedSteps) {
    previousButton->setEnabled(true);
    nextButton->setEnabled(true);
    nextButton->setFocus();
    // Not completed means the wizard stays on page 2 with the reason in the second box. Uninstall
    // is enabled again, so the user can try once more or go back.
    if (!completed) {
        mPaneBox2TextField->setText(reason);
        return;
    }
    // Stored before updateUI, which chooses the last page's message by it.
    mFailedSteps = failedSteps;
    tabView->setCurrentIndex(2);
    updateUI();
}

bool TSUninstaller::isNorvaneApplication() const {
    return BrandIdentity::isNorvaneApplication();
}

QString TSUninstaller::applicationName() const {
    return TSLocalizedString("ApplicationName");
}

// The window title, the page texts and the confirmation all take the name from here, so they agree
// on the brand.
QString TSUninstaller::productName() const {
    return isNorvaneApplication() ? QStringLiteral("Norvane for Linux") : QStringLiteral("Tessary for Linux");
}
