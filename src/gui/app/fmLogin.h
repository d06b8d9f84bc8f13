#pragma once

#include "core/desk/DeskViews.h"

#include <QDialog>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace torvex {

// "Connect to Betdaq": user name, password, "Remember my password" and site.
class TLoginForm final : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    void SetData(const TLoginData& data);
    TLoginData Data() const;

    // Runs the dialog modally; the edited values on OK, nothing on Cancel.
    static std::optional<TLoginData> Execute(QWidget* parent, const TLoginData& data);

    QLineEdit* edUserName;
    QLineEdit* edPassword;
    QCheckBox* chkRememberPassword;
    QComboBox* cbSite;
};

}  // namespace torvex
