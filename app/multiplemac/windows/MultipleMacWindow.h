#pragma once

#include "MultipleMacChoice.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QRadioButton;

// The multiple-computer window: this computer's folder name, a folder of the machines list or a
// name the user types, one of three radio buttons. Only the chosen one's field is enabled; the
// list's button is disabled when the account holds no other computers' folders. Proceed hands the
// choice on and leaves closing to whoever takes it, so that a refused name keeps the window open.
class MultipleMacWindow : public QDialog {
    Q_OBJECT
public:
    using Choice = MultipleMacChoice::Source;

    explicit MultipleMacWindow(QWidget* parent = nullptr);

    // Fills the window as it opens: the computer's folder (its own tool tip; empty without one),
    // the machines list, and the computer-name button chosen.
    void prepare(const QString& computerFolder, const QStringList& machines);
    Choice choice() const;
    // The name of the chosen field.
    QString chosenName() const;
    // A name refused, told over the window, which stays open for another.
    QMessageBox* refuse(const QString& title, const QString& text);

signals:
    void proceedRequested(MultipleMacWindow::Choice choice, const QString& name);

private:
    void choose(int choice);

    QButtonGroup* mChoices;
    QRadioButton* mMachineName;
    QRadioButton* mMachinesList;
    QRadioButton* mOtherName;
    QLineEdit* mMachineNameField;
    QComboBox* mMachines;
    QLineEdit* mEnteredName;
};
