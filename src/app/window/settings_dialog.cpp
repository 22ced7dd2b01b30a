#include "app/window/settings_dialog.h"

#include "collect/login_cookie.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zelvor {

using namespace Qt::StringLiterals;

SettingsDialog::SettingsDialog(const CollectOptions& current, QWidget* parent)
    : QDialog(parent),
      cookie_(new QPlainTextEdit(this)),
      caFile_(new QLineEdit(this)),
      cooldown_(new QSpinBox(this)),
      error_(new QLabel(this)) {
    setWindowTitle(u"采集设置"_s);
    setObjectName(u"采集设置"_s);

    cookie_->setObjectName(u"登录Cookie"_s);
    cookie_->setPlainText(QString::fromStdString(current.site.cookie));
    cookie_->setPlaceholderText(u"BDUSS=…; STOKEN=…"_s);
    cookie_->setTabChangesFocus(true);
    cookie_->setFixedHeight(64);

    caFile_->setObjectName(u"CA证书"_s);
    caFile_->setText(QFile::decodeName(current.site.caFile.c_str()));
    caFile_->setPlaceholderText(u"不填则只用系统的证书"_s);
    auto* browse = new QPushButton(u"浏览…"_s, this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, u"选择CA证书"_s, caFile_->text(),
                                                          u"PEM证书 (*.pem *.crt);;所有文件 (*)"_s);
        if (!path.isEmpty()) {
            caFile_->setText(path);
        }
    });
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caFile_, 1);
    caRow->addWidget(browse);

    cooldown_->setObjectName(u"拒绝后休息"_s);
    cooldown_->setRange(1, 3600);
    cooldown_->setSuffix(u" 秒"_s);
    cooldown_->setValue(static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(current.refusalCooldown).count()));

    auto* form = new QFormLayout;
    form->addRow(u"登录Cookie："_s, cookie_);
    form->addRow(QString(), new QLabel(u"只发给贴吧，只保存在内存里，退出程序后需要重新填写。"_s));
    form->addRow(u"CA证书："_s, caRow);
    form->addRow(u"被拒绝后休息："_s, cooldown_);
    form->addRow(QString(), new QLabel(u"服务器要求验证时先休息这么久，再次被拒绝则加倍。"_s));

    error_->setObjectName(u"设置错误"_s);
    error_->setStyleSheet(u"color: #c00000"_s);
    error_->setWordWrap(true);
    error_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void SettingsDialog::accept() {
    QString problem;
    checkedCookie_.clear();
    if (const QString cookie = cookie_->toPlainText().trimmed(); !cookie.isEmpty()) {
        std::string error;
        checkedCookie_ = NormalizeCookie(cookie.toStdString(), error);
        if (!error.empty()) {
            problem = u"登录Cookie："_s + QString::fromStdString(error);
        }
    }
    if (const QString ca = caFile_->text().trimmed(); problem.isEmpty() && !ca.isEmpty()) {
        if (std::string error = CaFileError(QFile::encodeName(ca).toStdString()); !error.empty()) {
            problem = u"CA证书："_s + QString::fromStdString(error);
        }
    }
    if (!problem.isEmpty()) {
        error_->setText(problem);
        error_->show();
        return;
    }
    QDialog::accept();
}

CollectOptions SettingsDialog::Apply(CollectOptions current) const {
    current.site.cookie = checkedCookie_;
    current.site.caFile = QFile::encodeName(caFile_->text().trimmed()).toStdString();
    current.refusalCooldown = std::chrono::seconds(cooldown_->value());
    return current;
}

}  // namespace zelvor
