#include "FirstLoginNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FirstLoginNotice::FirstLoginNotice(const QString& applicationName, const QString& noticeText, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FirstLoginNotice"));
    setWindowTitle(applicationName);
    auto* text = new QLabel(noticeText, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("Edit Schedule"), QStringLiteral("automaticScheduleEdit:")},
        {QStringLiteral("Edit Backup Set"), QStringLiteral("automaticBackupEdit:")},
        {QStringLiteral("Close"), QStringLiteral("automaticMessageClose:")}};
    for (const auto& [title, action] : choices) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(action);
        button->setAutoDefault(false);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, action] {
            // Closed as accepted, so that only the keyboard's or the title bar's close is a rejection.
            done(QDialog::Accepted);
            emit actionTriggered(action);
        });
    }
    // Closing it by the keyboard or the title bar is the close button's choice.
    connect(this, &QDialog::rejected, this,
            [this] { emit actionTriggered(QStringLiteral("automaticMessageClose:")); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
}
