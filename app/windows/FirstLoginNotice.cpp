/*
 * Builds a window-modal notice whose buttons each carry a command string. A click closes the
 * dialog and then emits that command through actionTriggered; dismissing it any other way goes
 * through reject(), which emits the close command.
 */
#include "FirstLoginNotice.h"

#include "WindowShots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the Close button and reject(), so both ways of closing send the same command.
constexpr QLatin1String kClose("automaticMessageClose:");

} // namespace

FirstLoginNotice::FirstLoginNotice(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FirstLoginNotice"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("FirstLoginText"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("Edit Schedule"), "automaticScheduleEdit:"},
        {QStringLiteral("Edit Backup Set"), "automaticBackupEdit:"},
        {QStringLiteral("Close"), kClose}};
    for (const auto& [title, action] : choices) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(action);
        // Only Close is the default button, so Enter dismisses the notice without starting an
        // edit.
        button->setDefault(action == kClose);
        // Closing comes before the signal, so the notice is already hidden when a receiver opens
        // its own window. accept() does not pass through reject(), so one click sends one command.
        // The action is captured by value because the list is local to the constructor.
        connect(button, &QPushButton::clicked, this, [this, action] {
            accept();
            emit actionTriggered(action);
        });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    resize(460, 160);
}

void FirstLoginNotice::reject() {
    QDialog::reject();
    emit actionTriggered(kClose);
}

void FirstLoginNotice::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WindowShots::saveAtFirstShow(this, QStringLiteral("first-login-notice"));
}
