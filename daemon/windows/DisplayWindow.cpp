/*
 * Builds a notice panel from a notice model and reports clicks on its buttons. The constructor
 * does all the layout: it reads texts, frames and the bar's value from the model once, and the two
 * helpers make each text field and button as a child of the rounded content widget. Button clicks
 * are passed on as the panel's own signals, so whoever made the panel must connect them before
 * showing it and must close it.
 */
#include "DisplayWindow.h"

#include "ImageButton.h"
#include "KitImages.h"
#include "NoticeModel.h"
#include "ProgressView.h"
#include "RoundedCornersView.h"
#include "Sound.h"
#include "WindowCompositing.h"
#include "customBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// In pixels, not points, so that the text keeps its size against the fixed pixel frames whatever
// the screen's font scaling.
constexpr int textPixelSize = 11;

QColor textColor() {
    return QColor::fromRgbF(0.84, 0.84, 0.84);
}

} // namespace

// The content widget starts without a parent and is adopted when the layout takes it in. It must
// be made before the progress bar, which is its child; the members' order in the class ensures
// that.
DisplayWindow::DisplayWindow(const NoticeModel& model, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint),
      mContent(new RoundedCornersView), mProgress(new ProgressView(mContent)) {
    // Closing frees the panel, so a holder needs a pointer that notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice must not take the keyboard from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositor the rounded corners would show black: the body is drawn opaque then.
    setAttribute(Qt::WA_TranslucentBackground, WindowCompositing::isActive());
    setObjectName("DisplayWindow");
    setWindowTitle(model.title());
    setFixedSize(NoticeModel::panelWidth, NoticeModel::panelHeight);
    // With no margins the content fills the panel exactly, so the model's frames, set on children
    // of the content, count from the panel's own top left corner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mContent);

    auto* icon = new QLabel(mContent);
    icon->setObjectName("icon");
    icon->setPixmap(QPixmap::fromImage(KitImages::imageNamed("MiniLogo")));
    icon->setGeometry(NoticeModel::iconFrame());
    addField("subtitle1", model.subtitle(0), NoticeModel::subtitleFrame(0), false);
    QLabel* message = addField("message", model.message(), NoticeModel::messageFrame(), true);
    // addField aligns each field to the left, so centring has to come after it.
    if (model.centresMessage())
        message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    addField("subtitle2", model.subtitle(1), NoticeModel::subtitleFrame(1), false);
    mProgress->setObjectName("usedQuota");
    mProgress->setGeometry(NoticeModel::barFrame());
    mProgress->setProgressValue(model.barValue());
    auto* separator = new customBox(mContent);
    separator->setGeometry(NoticeModel::separatorFrame());
    addField("nextJobHeading", NoticeModel::nextJobHeading(), NoticeModel::nextJobHeadingFrame(), false);
    addField("title", model.title(), NoticeModel::titleFrame(), true);
    addField("subtitle3", model.subtitle(2), NoticeModel::subtitleFrame(2), false);

    // Signal to signal: the panel does not close itself here, it only says that it was asked to.
    connect(addButton("close", "InfoCloseButton", NoticeModel::closeButtonFrame()), &ImageButton::clicked,
            this, &DisplayWindow::closeNotificationWindow);
    connect(addButton("viewLogs", "btn_viewLog", NoticeModel::viewLogButtonFrame()), &ImageButton::clicked,
            this, &DisplayWindow::viewLogs);
    if (model.showsUpgradeButton()) {
        mUpgrade = addButton("upgrade", "btn_upgrade", NoticeModel::upgradeButtonFrame());
        connect(mUpgrade, &ImageButton::clicked, this, &DisplayWindow::upgradeAccount);
    }
}

// Texts come from outside (account and file names): never read as markup, and cut at the
// field's edges however long they are.
QLabel* DisplayWindow::addField(const QString& name, const QString& text, const QRect& frame, bool wraps) {
    auto* field = new QLabel(mContent);
    field->setObjectName(name);
    field->setTextFormat(Qt::PlainText);
    field->setWordWrap(wraps);
    field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field->setText(text);
    QFont font = field->font();
    font.setPixelSize(textPixelSize);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::WindowText, textColor());
    field->setPalette(palette);
    field->setGeometry(frame);
    return field;
}

// The name is for finding the button among the children; the image is looked up separately by its
// own name.
ImageButton* DisplayWindow::addButton(const QString& name, const QString& image, const QRect& frame) {
    auto* button = new ImageButton(KitImages::imageNamed(image), mContent);
    button->setObjectName(name);
    button->setGeometry(frame);
    return button;
}

// The panel should be in its place before this call, or it would appear elsewhere first and then
// jump.
void DisplayWindow::showMessage() {
    Sound::play("Morse");
    show();
    raise();
}
