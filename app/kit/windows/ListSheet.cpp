/*
 * Builds the sheet from a request: its text in a scrolling view above one or two buttons. A click
 * on either button is turned into the code sent with ended, and the sheet then closes.
 */
#include "ListSheet.h"

#include "SheetRequest.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kListWidth = 520;
constexpr int kListHeight = 260;

} // namespace

ListSheet::ListSheet(const SheetRequest& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(request.title);
    auto* list = new QPlainTextEdit(request.text, this);
    list->setObjectName(QStringLiteral("listView"));
    list->setReadOnly(true);
    // Each line stays whole, and a long one is scrolled sideways.
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setMinimumSize(kListWidth, kListHeight);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* standard = buttons->addButton(request.defaultButton, QDialogButtonBox::AcceptRole);
    standard->setObjectName(request.defaultButton);
    standard->setDefault(true);
    // An empty title means the sheet has its default button alone.
    if (!request.alternateButton.isEmpty())
        buttons->addButton(request.alternateButton, QDialogButtonBox::RejectRole)
            ->setObjectName(request.alternateButton);
    // The code goes out before the sheet closes, and is 1 only for the default button.
    connect(buttons, &QDialogButtonBox::clicked, this, [this, standard](QAbstractButton* button) {
        emit ended(button == standard ? 1 : 0);
        close();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addWidget(buttons);
}
