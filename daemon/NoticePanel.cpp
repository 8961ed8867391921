/*
 * Builds the notice window from one NoticeContent, in nested layouts: the texts take the spare
 * height and the button row sits beneath them. The content is read only while the constructor
 * runs, so a new notice needs a new panel. Button clicks are passed on as the panel's own signals,
 * and nothing here acts on them. The object names set along the way let the child widgets be found
 * from outside.
 */
#include "NoticePanel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int iconSize = 48;

// The label has no parent here; the layout it is added to hands it to the widget it belongs to.
QLabel* wrappedLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Account and file names come from outside: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The application's own icon where the program set one, else the style's network-drive icon.
QIcon panelIcon(const QStyle* style) {
    const QIcon icon = QApplication::windowIcon();
    return icon.isNull() ? style->standardIcon(QStyle::SP_DriveNetIcon) : icon;
}

} // namespace

NoticePanel::NoticePanel(const NoticeContent& content, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Deletion waits for the event loop, so a close that starts from the panel's own Close button
    // does not destroy that button while its clicked signal is still being delivered.
    setAttribute(Qt::WA_DeleteOnClose);
    // A notice must not take the keyboard from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName("NoticePanel");
    setWindowTitle(content.title);
    setFixedSize(panelWidth, panelHeight);

    // Without a window frame the panel draws its own border, or it would melt into the desktop.
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(buildTexts(content), 1);
    frameLayout->addWidget(buildButtons());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

QWidget* NoticePanel::buildTexts(const NoticeContent& content) {
    auto* texts = new QWidget;
    auto* layout = new QVBoxLayout(texts);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setObjectName("icon");
    icon->setPixmap(panelIcon(style()).pixmap(iconSize, iconSize));
    header->addWidget(icon, 0, Qt::AlignTop);
    QLabel* title = wrappedLabel(content.title, "title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title, 1);
    layout->addLayout(header);

    layout->addWidget(wrappedLabel(content.message, "message"));
    // The subtitles are named from one upwards: two of them become "subtitle1" and "subtitle2",
    // and an empty list adds no label.
    for (qsizetype i = 0; i < content.subtitles.size(); ++i)
        layout->addWidget(wrappedLabel(content.subtitles[i], QString("subtitle%1").arg(i + 1)));

    auto* quota = new QProgressBar;
    quota->setObjectName("usedQuota");
    quota->setRange(0, 100);
    // QProgressBar ignores a value outside its range, so a figure above 100 leaves the bar without
    // progress.
    quota->setValue(content.usedQuota);
    layout->addWidget(quota);
    layout->addStretch(1);
    return texts;
}

QWidget* NoticePanel::buildButtons() {
    auto* buttons = new QWidget;
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* upgrade = new QPushButton(tr("Upgrade"));
    upgrade->setObjectName("upgrade");
    connect(upgrade, &QPushButton::clicked, this, &NoticePanel::upgradeClicked);
    auto* viewLogs = new QPushButton(tr("View Logs"));
    viewLogs->setObjectName("viewLogs");
    connect(viewLogs, &QPushButton::clicked, this, &NoticePanel::viewLogsClicked);
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName("close");
    connect(close, &QPushButton::clicked, this, &NoticePanel::closeClicked);
    layout->addWidget(upgrade);
    // The stretch keeps Upgrade at one end of the row and the other two buttons at the opposite
    // end.
    layout->addStretch(1);
    layout->addWidget(viewLogs);
    layout->addWidget(close);
    return buttons;
}
