/*
 * Builds the modal login dialog and carries a TLoginData value into and out of its widgets.
 * Execute creates the form on the stack, fills it with SetData, runs it, and reads the fields back
 * with Data once the user has accepted. The site travels as the index of the combo box, so the
 * order of its items is part of the data's meaning.
 */
#include "gui/app/fmLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace torvex {

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent) {
    setObjectName("LoginForm");
    setWindowTitle("Connect to Betdaq");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* group = new QGroupBox("Betdaq Login Information", this);
    auto* form = new QFormLayout(group);
    edUserName = new QLineEdit(group);
    edUserName->setObjectName("edUserName");
    edPassword = new QLineEdit(group);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet("lineedit-password-character: 42");
    chkRememberPassword = new QCheckBox("&Remember my password", group);
    chkRememberPassword->setObjectName("chkRememberPassword");
    cbSite = new QComboBox(group);
    cbSite->setObjectName("cbSite");
    // The order fixes the numbers: this item is site 0 and the next is site 1, as SetData and Data
    // both assume.
    cbSite->addItem("Betdaq International (betdaq.com)");
    cbSite->addItem("Betdaq UK (betdaq.co.uk)");

    auto* userLabel = new QLabel("&User name:", group);
    userLabel->setBuddy(edUserName);
    auto* passLabel = new QLabel("&Password:", group);
    passLabel->setBuddy(edPassword);
    auto* siteLabel = new QLabel("Betdaq Site", group);
    siteLabel->setBuddy(cbSite);
    form->addRow(userLabel, edUserName);
    form->addRow(passLabel, edPassword);
    form->addRow(QString(), chkRememberPassword);
    form->addRow(siteLabel, cbSite);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("&Ok", QDialogButtonBox::AcceptRole);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    edUserName->setMinimumWidth(200);
    // The dialog keeps the layout's size hint, so the minimum width set just above also widens the
    // whole window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TLoginForm::SetData(const TLoginData& data) {
    edUserName->setText(QString::fromStdString(data.UserName));
    edPassword->setText(QString::fromStdString(data.Password));
    chkRememberPassword->setChecked(data.RememberPassword);
    // A value other than 1 falls back to the first item: a stored 7 shows index 0, and Data then
    // returns 0.
    cbSite->setCurrentIndex(data.Site == 1 ? 1 : 0);
    // A known user only has the password left to type.
    if (data.UserName.empty())
        edUserName->setFocus();
    else
        edPassword->setFocus();
}

TLoginData TLoginForm::Data() const {
    TLoginData d;
    d.UserName = edUserName->text().toStdString();
    d.Password = edPassword->text().toStdString();
    d.RememberPassword = chkRememberPassword->isChecked();
    d.Site = cbSite->currentIndex() == 1 ? 1 : 0;
    return d;
}

std::optional<TLoginData> TLoginForm::Execute(QWidget* parent, const TLoginData& data) {
    TLoginForm form(parent);
    form.SetData(data);
    // Closing the window by its title bar button also rejects the dialog, so the caller gets
    // nullopt and can tell that from accepted but empty fields.
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Data();
}

}  // namespace torvex
