/*
 * Builds the test window's widgets once and afterwards only copies a RateTestState into them.
 * Control runs in a circle: closing the window does not hide it but emits closeRequested, and it
 * goes when render is given a state that is no longer visible. The window's frame is read from the
 * user defaults when it appears and written there when it goes.
 */
#include "BandwidthTestWindow.h"

#include "UserDefaults.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSpeedPoints = 24;
const QColor kBand(40, 60, 90);

} // namespace

BandwidthTestWindow::BandwidthTestWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("mTransferRateProgressWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* processing = new QWidget(this);
    auto* processingLayout = new QVBoxLayout(processing);
    mProcessingMessage = new QLabel(processing);
    mProcessingMessage->setObjectName(QStringLiteral("otlProocessingMsg"));
    mIndicator = new QProgressBar(processing);
    // An equal minimum and maximum make QProgressBar show a busy indicator instead of a
    // percentage.
    mIndicator->setRange(0, 0);
    processingLayout->addWidget(mProcessingMessage);
    processingLayout->addWidget(mIndicator);

    auto* result = new QWidget(this);
    result->setObjectName(QStringLiteral("resultView"));
    // A plain child widget does not fill its own background by default; without this the band's
    // colour would not show.
    result->setAutoFillBackground(true);
    QPalette band = result->palette();
    band.setColor(QPalette::Window, kBand);
    // The labels created under this widget inherit the white text; mTime overrides it below with
    // its own blue.
    band.setColor(QPalette::WindowText, Qt::white);
    result->setPalette(band);
    auto* resultLayout = new QVBoxLayout(result);
    mResultMessage = new QLabel(result);
    mResultMessage->setObjectName(QStringLiteral("otlMsg"));
    mSpeed = new QLabel(result);
    mSpeed->setObjectName(QStringLiteral("resultText"));
    QFont large = mSpeed->font();
    large.setPointSize(kSpeedPoints);
    mSpeed->setFont(large);
    mTime = new QLabel(result);
    mTime->setObjectName(QStringLiteral("otlRatePerHour"));
    QPalette blue = mTime->palette();
    blue.setColor(QPalette::WindowText, QColor(140, 190, 255));
    mTime->setPalette(blue);
    resultLayout->addWidget(mResultMessage);
    resultLayout->addWidget(mSpeed);
    resultLayout->addWidget(mTime);

    mViews = new QStackedLayout();
    // The order fixes the indexes that render relies on: 0 is the processing view, 1 the result
    // view.
    mViews->addWidget(processing);
    mViews->addWidget(result);
    layout->addLayout(mViews);
    mDownload = new QRadioButton(QStringLiteral("Download"), this);
    mDownload->setObjectName(QStringLiteral("otlDownTest"));
    mUpload = new QRadioButton(QStringLiteral("Upload"), this);
    mUpload->setObjectName(QStringLiteral("otlUpTest"));
    auto* help = new QPushButton(QStringLiteral("?"), this);
    help->setObjectName(QStringLiteral("bandwidthHelp"));
    connect(help, &QPushButton::clicked, this, &BandwidthTestWindow::helpRequested);
    auto* radios = new QHBoxLayout;
    radios->addWidget(mDownload);
    radios->addWidget(mUpload);
    radios->addStretch();
    radios->addWidget(help);
    layout->addLayout(radios);
}

void BandwidthTestWindow::render(const RateTestState& state) {
    setWindowTitle(state.title);
    mProcessingMessage->setText(state.processingMessage);
    mResultMessage->setText(state.resultMessage);
    mSpeed->setText(state.speed);
    mTime->setText(state.timeText);
    mViews->setCurrentIndex(state.processing ? 0 : 1);
    // Radio buttons under one parent exclude each other by default, so checking one clears the
    // other. A state that selects neither leaves the earlier choice standing.
    mDownload->setChecked(state.downloadSelected);
    mUpload->setChecked(state.uploadSelected);
    mDownload->setEnabled(state.radiosEnabled);
    mUpload->setEnabled(state.radiosEnabled);
    // Acts only when the wanted visibility differs from the actual one. A new state rendered into
    // an open window therefore does not move it back to the stored frame.
    if (state.visible && !isVisible()) {
        if (const std::optional<QRect> frame =
                UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBandwidthTestWindowPosition))
            setGeometry(*frame);
        show();
    } else if (!state.visible && isVisible()) {
        // The next test, in this session or a later one, opens where the user left this one.
        UserDefaults(UserDefaults::path()).setFrame(geometry(), UserDefaults::kBandwidthTestWindowPosition);
        hide();
    }
}

// The controller decides: a test that runs is stopped before the window goes.
void BandwidthTestWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open until a state with visible false is rendered.
    event->ignore();
    emit closeRequested();
}
