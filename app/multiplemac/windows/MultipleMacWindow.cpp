/*
 * Offers three sources for a folder name and emits the chosen source with its name when the user
 * proceeds. The radio group holds the choice: choose() enables the fields to match it, and
 * choice() and chosenName() read it back. prepare() has to run before the window is used, since
 * the constructor checks no button and fills no field. Names are passed on unchecked, so the
 * receiver decides whether to close the window or call refuse().
 */
#include "MultipleMacWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

MultipleMacWindow::MultipleMacWindow(QWidget* parent)
    : QDialog(parent), mChoices(new QButtonGroup(this)),
      mMachineName(new QRadioButton(QStringLiteral("This computer's name"), this)),
      mMachinesList(new QRadioButton(QStringLiteral("A folder of another computer"), this)),
      mOtherName(new QRadioButton(QStringLiteral("Another name"), this)),
      mMachineNameField(new QLineEdit(this)), mMachines(new QComboBox(this)),
      mEnteredName(new QLineEdit(this)) {
    setObjectName(QStringLiteral("mMultiplePCWindowForPref"));
    setWindowTitle(QStringLiteral("Multiple Computer Backup"));
    mMachineName->setObjectName(QStringLiteral("machineNameRadioBtn"));
    mMachinesList->setObjectName(QStringLiteral("machineNamesListRadioBtn"));
    mOtherName->setObjectName(QStringLiteral("chooseOtherNameRadioBtn"));
    mMachineNameField->setObjectName(QStringLiteral("machineNameField"));
    mMachineNameField->setReadOnly(true);
    mMachines->setObjectName(QStringLiteral("machineNamesPopupButton"));
    mEnteredName->setObjectName(QStringLiteral("enterMultipleMacFolderNameField"));
    // The button ids are the Source values themselves, which lets choice() cast checkedId()
    // straight back. No value may be -1, the id that stands for no checked button.
    mChoices->addButton(mMachineName, MultipleMacChoice::ComputerName);
    mChoices->addButton(mMachinesList, MultipleMacChoice::MachinesList);
    mChoices->addButton(mOtherName, MultipleMacChoice::OtherName);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Back up this computer into a folder of its own:"), this));
    auto* grid = new QGridLayout;
    grid->addWidget(mMachineName, 0, 0);
    grid->addWidget(mMachineNameField, 0, 1);
    grid->addWidget(mMachinesList, 1, 0);
    grid->addWidget(mMachines, 1, 1);
    grid->addWidget(mOtherName, 2, 0);
    grid->addWidget(mEnteredName, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* proceed = new QPushButton(QStringLiteral("Proceed"), this);
    proceed->setObjectName(QStringLiteral("proceedButton"));
    proceed->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(proceed);
    layout->addLayout(buttons);
    // idClicked comes from the user's clicks and not from setChecked(), so prepare() has to call
    // choose() itself.
    connect(mChoices, &QButtonGroup::idClicked, this, &MultipleMacWindow::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, [this] { emit proceedRequested(choice(), chosenName()); });
}

void MultipleMacWindow::prepare(const QString& computerFolder, const QStringList& machines) {
    mEnteredName->clear();
    mMachineNameField->setText(computerFolder);
    mMachineNameField->setToolTip(computerFolder);
    mMachines->clear();
    // Entry 0 is a title and no folder: with machines A and B the list holds the title, A and B at
    // 0, 1 and 2, and chosenName() accepts only indexes above 0.
    mMachines->addItem(machines.isEmpty() ? QStringLiteral("No machines list")
                                          : QStringLiteral("Machines list"));
    mMachines->addItems(machines);
    mMachinesList->setEnabled(!machines.isEmpty());
    // The group is exclusive, so this also releases the button left checked from the last opening.
    mMachineName->setChecked(true);
    choose(MultipleMacChoice::ComputerName);
}

// The box deletes itself when closed, so the returned pointer is good only while the box is open.
QMessageBox* MultipleMacWindow::refuse(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("MultipleMacRefusal"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

// Exactly one field is enabled: the one of the chosen button, which takes the keyboard, so that
// the user picks a folder or types a name at once.
void MultipleMacWindow::choose(int choice) {
    mMachineNameField->setEnabled(choice == MultipleMacChoice::ComputerName);
    mMachines->setEnabled(choice == MultipleMacChoice::MachinesList);
    mEnteredName->setEnabled(choice == MultipleMacChoice::OtherName);
    if (choice == MultipleMacChoice::MachinesList)
        mMachines->setFocus();
    else if (choice == MultipleMacChoice::OtherName)
        mEnteredName->setFocus();
}

MultipleMacWindow::Choice MultipleMacWindow::choice() const {
    return Choice(mChoices->checkedId());
}

QString MultipleMacWindow::chosenName() const {
    switch (choice()) {
    case MultipleMacChoice::MachinesList:
        // The title gives a null name, which tells the receiver that no folder was picked.
        return mMachines->currentIndex() > 0 ? mMachines->currentText() : QString();
    case MultipleMacChoice::OtherName:
        return mEnteredName->text();
    case MultipleMacChoice::ComputerName:
        break;
    }
    // This is the folder given to prepare(), empty when the computer has none.
    return mMachineNameField->text();
}
