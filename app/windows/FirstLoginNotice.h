#pragma once

#include <QDialog>

// The notice of a first login over the main window: the default backup set was made and is
// scheduled. Its three buttons each close it and send their command: edit the schedule
// ("automaticScheduleEdit:"), edit the backup set ("automaticBackupEdit:") or just close it
// ("automaticMessageClose:").
class FirstLoginNotice : public QDialog {
    Q_OBJECT
public:
    FirstLoginNotice(const QString& title, const QString& text, QWidget* parent = nullptr);

signals:
    void actionTriggered(const QString& action);

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button answer as the close button does.
    void reject() override;
};
