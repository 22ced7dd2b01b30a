/*
 * Edits the connection and saving part of CommandSettings in a modal form. Each setting gets one
 * widget, filled from the current values in the constructor. accept() checks the typed text, shows
 * the first problem in a red label and keeps the dialog open, or else closes it. Apply() then
 * writes the widget values back into a copy of the settings. It also writes the proxy list and
 * cookie that accept() parsed, so Apply is meaningful only after a successful accept.
 */
#include "app/window/settings_dialog.h"

#include "collect/login_cookie.h"
#include "collect/routes.h"

#include <QCheckBox>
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

namespace {

// Sets the range before the value. QSpinBox clamps setValue to its current range, which by default
// is 0 to 99, so the other order would cut values such as 600000 ms down to 99.
QSpinBox* SpinBox(QWidget* parent, const QString& name, int low, int high, int value,
                  const QString& suffix) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

// Tab moves focus to the next field instead of typing a tab into the proxy list. The fixed height
// keeps the form compact.
QPlainTextEdit* TextBox(QWidget* parent, const QString& name, const QString& text,
                        const QString& placeholder, int height) {
    auto* edit = new QPlainTextEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(height);
    return edit;
}

// A line edit with buttons after it.
QHBoxLayout* Row(QLineEdit* edit, std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

// Spin boxes hold int. The count is narrowed here, and the box then clamps it to its own range.
int Millis(std::chrono::milliseconds value) {
    return static_cast<int>(value.count());
}

}  // namespace

SettingsDialog::SettingsDialog(const CommandSettings& current,
                               std::function<void(const QString&)> openFolder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(u"采集设置"_s);
    setObjectName(u"采集设置"_s);
    const CollectOptions& c = current.collect;

    QStringList proxyLines;
    for (const std::string& proxy : c.proxies) {
        proxyLines.append(QString::fromStdString(proxy));
    }
    proxies_ =
        TextBox(this, u"代理"_s, proxyLines.join(u'\n'),
                u"一行一个，例如 http://127.0.0.1:8080、socks5://用户名:密码@主机:1080"_s, 72);
    // Both pauses run from 0 to 600000 ms, which is ten minutes. accept() requires the maximum to
    // be at least the minimum.
    pauseMin_ = SpinBox(this, u"最短暂停"_s, 0, 600'000, Millis(c.pauseMin), u" 毫秒"_s);
    pauseMax_ = SpinBox(this, u"最长暂停"_s, 0, 600'000, Millis(c.pauseMax), u" 毫秒"_s);
    concurrency_ = SpinBox(this, u"同时请求数"_s, 1, 64, c.concurrency, QString());
    // At its minimum of 0 the box shows the special text instead of a number. The tooltip
    // describes 0 as matching the concurrency.
    connections_ = SpinBox(this, u"连接数"_s, 0, 64, c.connectionsPerHost, QString());
    connections_->setSpecialValueText(u"自动"_s);
    connections_->setToolTip(u"自动：与同时请求数相同；服务器支持 HTTP/2 时多个请求共用一个连接"_s);
    // Shown in whole seconds. duration_cast truncates, so a stored 1500 ms shows as 1 and Apply
    // writes back 1 s. The box's minimum of 1 turns a stored 0 into 1.
    cooldown_ =
        SpinBox(this, u"拒绝后休息"_s, 1, 3600,
                static_cast<int>(
                    std::chrono::duration_cast<std::chrono::seconds>(c.refusalCooldown).count()),
                u" 秒"_s);
    // Shown in whole minutes, from 1 to 24 * 60 = 1440. Apply converts the box value back to
    // std::chrono::minutes.
    giveUpAfter_ = SpinBox(
        this, u"限制多久后停止"_s, 1, 24 * 60,
        static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(c.giveUpAfter).count()),
        u" 分钟"_s);
    giveUpAfter_->setToolTip(
        u"服务器一直只回答限制访问或拒绝访问这么久，就停止采集；已采集的都保留，可以接着采集"_s);
    // Masked like a password: whoever sees the screen, or a screenshot of it, could sign in as
    // the user with it.
    cookie_ = new QLineEdit(QString::fromStdString(c.site.cookie), this);
    cookie_->setObjectName(u"登录Cookie"_s);
    cookie_->setPlaceholderText(u"BDUSS=…; STOKEN=…"_s);
    cookie_->setEchoMode(QLineEdit::Password);
    auto* showCookie = new QPushButton(u"显示"_s, this);
    showCookie->setObjectName(u"显示Cookie"_s);
    showCookie->setCheckable(true);
    connect(showCookie, &QPushButton::toggled, this, [this](bool shown) {
        cookie_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // decodeName here and encodeName in accept and Apply convert between the path bytes stored in
    // settings and the QString in the field, in both directions.
    caFile_ = new QLineEdit(QFile::decodeName(c.site.caFile.c_str()), this);
    caFile_->setObjectName(u"CA证书"_s);
    caFile_->setPlaceholderText(u"不填则只用系统的证书"_s);
    folder_ = new QLineEdit(current.saveFolder, this);
    folder_->setObjectName(u"实时保存文件夹"_s);
    onlyNew_ = new QCheckBox(u"只采集新会员（跳过以前采集过的）"_s, this);
    onlyNew_->setObjectName(u"只采集新会员"_s);
    onlyNew_->setChecked(c.onlyNew);
    onlyNew_->setToolTip(
        u"同一个采集记录（实时保存文件夹，或不保存时程序的数据文件夹）里以前的采集已列出的会员，这次不再列出"_s);

    // 0 shows the special text, meaning no minimum level. The range ends at kMaxLevel, and the
    // value is set last so the range applies to it.
    minLevel_ = new QSpinBox(this);
    minLevel_->setObjectName(u"最低等级"_s);
    minLevel_->setRange(0, kMaxLevel);
    minLevel_->setSpecialValueText(u"不限"_s);
    minLevel_->setSuffix(u"级"_s);
    minLevel_->setValue(c.minLevel);
    minLevel_->setToolTip(
        u"只列出本吧等级不低于这一级的会员；低于的只计数，在采集结果里说明。页面上没有等级的照常列出"_s);

    moderator_ = new QCheckBox(u"用吧务后台会员列表（需要吧主登录）"_s, this);
    moderator_->setObjectName(u"吧务后台会员列表"_s);
    moderator_->setChecked(c.moderatorList);
    moderator_->setToolTip(
        u"用吧主或吧务的登录Cookie读吧务后台的会员列表：用户ID、等级、经验值、发帖数和加入时间随列表而来，不必逐个查ID"_s);
    fallback_ = new QCheckBox(u"没有吧务权限的吧改用公开会员列表（不勾选则停止采集）"_s, this);
    fallback_->setObjectName(u"改用公开会员列表"_s);
    fallback_->setChecked(c.moderatorFallback);
    // The fallback choice matters only with the moderator list. It starts enabled exactly when
    // that box is checked, and the connection below keeps them in step.
    fallback_->setEnabled(c.moderatorList);
    connect(moderator_, &QCheckBox::toggled, fallback_, &QWidget::setEnabled);

    auto* chooseCa = new QPushButton(u"浏览…"_s, this);
    // The file chooser opens at the current text. A cancelled chooser returns an empty path, and
    // the field is then left as it was.
    connect(chooseCa, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, u"选择CA证书"_s, caFile_->text(),
                                                          u"PEM证书 (*.pem *.crt);;所有文件 (*)"_s);
        if (!path.isEmpty()) {
            caFile_->setText(path);
        }
    });
    auto* chooseFolder = new QPushButton(u"浏览…"_s, this);
    connect(chooseFolder, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, u"实时保存到"_s, folder_->text());
        if (!folder.isEmpty()) {
            folder_->setText(folder);
        }
    });
    auto* openFolderButton = new QPushButton(u"打开文件夹"_s, this);
    openFolderButton->setObjectName(u"打开文件夹"_s);
    // The callback is moved into the lambda. It receives the field's trimmed text as typed now,
    // which may differ from the saved folder.
    connect(openFolderButton, &QPushButton::clicked, this,
            [this, open = std::move(openFolder)] { open(folder_->text().trimmed()); });

    auto* pause = new QHBoxLayout;
    pause->addWidget(pauseMin_);
    pause->addWidget(new QLabel(u"到"_s, this));
    pause->addWidget(pauseMax_);
    pause->addStretch();
    auto* load = new QHBoxLayout;
    load->addWidget(concurrency_);
    load->addWidget(new QLabel(u"每个主机的连接："_s, this));
    load->addWidget(connections_);
    load->addStretch();

    auto* form = new QFormLayout;
    form->addRow(u"代理："_s, proxies_);
    form->addRow(
        QString(),
        new QLabel(u"有多个代理时请求分摊到各个代理，各自控制速度；留空则直接连接。"_s, this));
    form->addRow(u"每次请求前暂停："_s, pause);
    form->addRow(u"同时请求数："_s, load);
    form->addRow(u"被拒绝后休息："_s, cooldown_);
    form->addRow(u"一直被限制时停止："_s, giveUpAfter_);
    form->addRow(u"登录Cookie："_s, Row(cookie_, {showCookie}));
    // Stated here because Apply copies the cookie and proxies only into the in-memory settings.
    // Whether they are saved depends on the caller.
    form->addRow(QString(),
                 new QLabel(u"Cookie和代理密码只保存在内存里，退出程序后需要重新填写。"_s, this));
    form->addRow(u"CA证书："_s, Row(caFile_, {chooseCa}));
    form->addRow(u"实时保存到："_s, Row(folder_, {chooseFolder, openFolderButton}));
    form->addRow(QString(), onlyNew_);
    form->addRow(u"只采集等级不低于："_s, minLevel_);
    form->addRow(QString(), moderator_);
    form->addRow(QString(), fallback_);

    // Hidden until accept() finds a problem. It is then shown with the first problem's text.
    error_ = new QLabel(this);
    error_->setObjectName(u"设置错误"_s);
    error_->setStyleSheet(u"color: #c00000"_s);
    error_->setWordWrap(true);
    error_->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Wired to the overridden accept(), so OK runs the checks first and the dialog can stay open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    setMinimumWidth(560);
}

// Runs the checks in a fixed order. The check lambda keeps only the first failure, prefixed by its
// field label. For example, a bad proxy line together with a maximum pause below the minimum
// reports only the proxy problem. Only when no check failed does the dialog close through
// QDialog::accept.
void SettingsDialog::accept() {
    QString problem;
    auto check = [&problem](const QString& what, const Status& status) {
        if (problem.isEmpty() && !status.ok()) {
            problem = what + QString::fromStdString(status.message());
        }
    };
    // Cleared on every press, so a field emptied since the last attempt gives no proxies, not the
    // earlier parsed list.
    checkedProxies_.clear();
    if (const QString proxies = proxies_->toPlainText().trimmed(); !proxies.isEmpty()) {
        Result<std::vector<std::string>> parsed = ParseProxyList(proxies.toStdString());
        check(u"代理："_s, parsed.status());
        checkedProxies_ = std::move(parsed).value();
    }
    // Same reason as for the proxies. A blank cookie field leaves checkedCookie_ empty, and the
    // moderator check below then fails.
    checkedCookie_.clear();
    if (const QString cookie = cookie_->text().trimmed(); !cookie.isEmpty()) {
        Result<std::string> normalized = NormalizeCookie(cookie.toStdString());
        check(u"登录Cookie："_s, normalized.status());
        checkedCookie_ = std::move(normalized).value();
    }
    // A blank path means no extra CA and is not checked. Otherwise the path is encoded the same
    // way Apply stores it.
    if (const QString ca = caFile_->text().trimmed(); !ca.isEmpty()) {
        check(u"CA证书："_s, CheckCaFile(QFile::encodeName(ca).toStdString()));
    }
    if (pauseMax_->value() < pauseMin_->value()) {
        check(u"暂停："_s, Status::Failed("最长暂停不能比最短暂停短"));
    }
    if (folder_->text().trimmed().isEmpty()) {
        check(u"实时保存："_s, Status::Failed("请选择一个文件夹"));
    }
    // Tested against the cookie normalized just above, not the raw field text.
    if (moderator_->isChecked() && checkedCookie_.empty()) {
        check(u"吧务后台会员列表："_s, Status::Failed("需要吧主或吧务的登录Cookie，请填写"));
    }
    // The dialog stays open with the message. The user can correct the field and press OK again,
    // which repeats every check.
    if (!problem.isEmpty()) {
        error_->setText(problem);
        error_->show();
        return;
    }
    QDialog::accept();
}

// current is taken by value, and only the fields this dialog shows are overwritten. Every other
// part of CommandSettings passes through unchanged. Spin box values become durations again in the
// units they were shown in.
CommandSettings SettingsDialog::Apply(CommandSettings current) const {
    CollectOptions& c = current.collect;
    c.proxies = checkedProxies_;
    c.pauseMin = std::chrono::milliseconds(pauseMin_->value());
    c.pauseMax = std::chrono::milliseconds(pauseMax_->value());
    c.concurrency = concurrency_->value();
    c.connectionsPerHost = connections_->value();
    c.refusalCooldown = std::chrono::seconds(cooldown_->value());
    c.giveUpAfter = std::chrono::minutes(giveUpAfter_->value());
    c.site.cookie = checkedCookie_;
    // Trimmed and encoded like in accept(). An empty field stores an empty path.
    c.site.caFile = QFile::encodeName(caFile_->text().trimmed()).toStdString();
    current.saveFolder = folder_->text().trimmed();
    c.onlyNew = onlyNew_->isChecked();
    c.minLevel = minLevel_->value();
    c.moderatorList = moderator_->isChecked();
    c.moderatorFallback = fallback_->isChecked();
    return current;
}

}  // namespace zelvor
