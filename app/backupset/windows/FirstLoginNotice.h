#pragma once

#include <QDialog>

// The notice of an account's first login: its default backup set and daily schedule were made (the
// text says which folders the set took in), and the user may edit either now or close the notice. A button
// closes the notice and hands its action on ("automaticScheduleEdit:", "automaticBackupEdit:",
// "automaticMessageClose:").
class FirstLoginNotice : public QDialog {
    Q_OBJECT
public:
    FirstLoginNotice(const QString& applicationName, const QString& text, QWidget* parent = nullptr);

signals:
    void actionTriggered(const QString& action);
};
