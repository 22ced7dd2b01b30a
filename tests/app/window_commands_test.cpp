#include "app/window/window_commands.h"

#include "app/window/main_window.h"
#include "fake_forum.h"
#include "forum_pages.h"
#include "loopback_server.h"
#include "qt_test_support.h"
#include "text/gbk.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace zelvor {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using fake_forum::FakeForum;
using fake_forum::FakeForumConfig;
using fake_forum::FakeMember;
using testing::PumpFor;
using testing::PumpUntil;

constexpr uint32_t kSeed = 7;

std::string ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void WriteBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The lines of a GBK file, as UTF-8, each checked to end in CR LF.
std::vector<std::string> GbkLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string::npos;
         end = bytes.find("\r\n", start)) {
        lines.push_back(GbkToUtf8(bytes.substr(start, end - start)));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "a line without CR LF at the end";
    return lines;
}

class WindowCommandsTest : public ::testing::Test {
  protected:
    // 甲吧 has three pages of members, 乙吧 two.
    static FakeForumConfig ForumConfig() {
        return {.forums = {{"甲吧", 60}, {"乙吧", 30}, {"空吧", 0}}, .seed = kSeed};
    }

    explicit WindowCommandsTest(FakeForumConfig config = ForumConfig()) : forum(std::move(config)) {
        forum.Start();
        // Runs that save nothing keep their ledger there: each test its own.
        qputenv("XDG_DATA_HOME", folder.filePath(u"数据"_s).toLocal8Bit());
    }

    CommandSettings Settings() const {
        CommandSettings settings;
        settings.collect.site.root = forum.Url();
        settings.collect.site.timeouts.receive = 5s;
        settings.collect.pauseMin = settings.collect.pauseMax = 0ms;
        settings.collect.retryBackoff = 1ms;
        settings.noticeUrl = NoticeUrl(forum.Url());
        settings.saveFolder = folder.filePath(u"实时保存"_s);
        settings.settingsFile = folder.filePath(u"zelvor.ini"_s);
        return settings;
    }

    void Open(const CommandSettings& settings) {
        window.SetUrlOpener([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
        auto owned = std::make_unique<WindowCommands>(window, settings);
        commands = owned.get();
        window.SetActions(std::move(owned));
        window.Open();
    }

    void SetUp() override { Open(Settings()); }

    // A window of its own, with its own commands, for tests that compare runs.
    struct OtherWindow {
        MainWindow window;
        WindowCommands* run = nullptr;
    };
    static std::unique_ptr<OtherWindow> OpenOther(const CommandSettings& settings,
                                                  const QString& forumFile) {
        auto other = std::make_unique<OtherWindow>();
        auto owned = std::make_unique<WindowCommands>(other->window, settings);
        other->run = owned.get();
        other->window.SetActions(std::move(owned));
        other->window.Open();
        other->window.findChild<QCheckBox*>(u"选择框_实时保存"_s)->setChecked(true);
        other->run->AddDroppedForumFiles(forumFile);
        WaitForImport(other->run);
        return other;
    }

    // A GBK file holding text.
    QString ForumFile(const std::string& utf8Text) {
        const QString path = folder.filePath(u"贴吧名%1.txt"_s.arg(++files));
        WriteBytes(path, Utf8ToGbk(utf8Text));
        return path;
    }

    // Imports a forum file through the file dialog.
    void Import(const std::string& utf8Text) {
        window.通用对话框1().SetNextFileName(ForumFile(utf8Text));
        commands->ImportForumNames();
        WaitForImport(commands);
    }

    static void WaitForImport(const WindowCommands* run) {
        ASSERT_TRUE(PumpUntil([&] { return !run->Importing(); }));
    }

    QStringList Column(ReportListView& list, int column) const {
        QStringList cells;
        for (int row = 0; row < list.RowCount(); ++row) {
            cells.append(list.GetCellText(row, column));
        }
        return cells;
    }
    QStringList ForumStates() const { return Column(window.超级列表框1(), 1); }
    QString Status() const { return window.状态条1().PanelText(0); }
    void Check(const QString& box, bool on) const {
        window.findChild<QCheckBox*>(box)->setChecked(on);
    }
    void Type(const QString& edit, const QString& text) const {
        window.findChild<QLineEdit*>(edit)->setText(text);
    }

    bool RunEnds(int timeoutMs = 20000) {
        return PumpUntil([&] { return !commands->Running(); }, timeoutMs);
    }

    // Opens "设置" → "采集设置…" and, inside the dialog's own event loop, fills it in and
    // presses OK; answers the error the dialog showed, if it stayed open.
    QString FillInSettingsWith(const std::function<void(QDialog*)>& fill) {
        QString error;
        testing::AnswerModalWhenShown<QDialog>([&](QDialog* dialog) {
            fill(dialog);
            dialog->accept();
            if (dialog->isVisible()) {
                error = dialog->findChild<QLabel*>(u"设置错误"_s)->text();
                dialog->reject();
            }
        });
        window.findChild<QAction*>(u"采集设置"_s)->trigger();
        return error;
    }

    // Exports through the file dialog; the file's bytes.
    std::string Export(void (WindowCommands::*command)(), const QString& name) {
        const QString path = folder.filePath(name);
        window.通用对话框1().SetNextFileName(path);
        (commands->*command)();
        return ReadBytes(path);
    }

    static std::vector<FakeMember> Members(const std::string& forum, int count) {
        return fake_forum::MakeMembers(forum, count, kSeed);
    }

    FakeForum forum;
    QTemporaryDir folder;
    int files = 0;
    MainWindow window;
    WindowCommands* commands = nullptr;
    QList<QUrl> opened;
};

TEST_F(WindowCommandsTest, ImportQueuesEachNameOnceAndRefusesBadFiles) {
    Import(" 甲吧 \r\n\r\n乙吧\r\n甲吧\r\n");
    EXPECT_EQ(Column(window.超级列表框1(), 0), (QStringList{u"甲吧"_s, u"乙吧"_s}));
    EXPECT_EQ(ForumStates(), (QStringList{u"未开始"_s, u"未开始"_s}));
    EXPECT_EQ(Status(), u"导入2个贴吧名，跳过1个重复的");

    const QString binary = folder.filePath(u"图片.txt"_s);
    WriteBytes(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const QString utf8 = folder.filePath(u"utf8.txt"_s);
    WriteBytes(utf8, "\xEF\xBB\xBF乙吧\n丙吧\n");
    commands->AddDroppedForumFiles(folder.filePath(u"没有.txt"_s) + u"\r\n"_s + binary + u"\r\n"_s +
                                   utf8 + u"\r\n"_s);
    WaitForImport(commands);
    EXPECT_EQ(Column(window.超级列表框1(), 0), (QStringList{u"甲吧"_s, u"乙吧"_s, u"丙吧"_s}));
    EXPECT_EQ(window.Messages().LastTitle(), u"导入失败");
    EXPECT_TRUE(window.Messages().LastText().contains(u"没有.txt"_s));
    EXPECT_TRUE(window.Messages().LastText().contains(u"图片.txt"_s));
    EXPECT_EQ(Status(), u"导入1个贴吧名，跳过1个重复的");

    window.通用对话框1().SetNextFileName({});  // cancelled
    commands->ImportForumNames();
    EXPECT_EQ(window.超级列表框1().RowCount(), 3);
}

TEST_F(WindowCommandsTest, AHugeFileIsReadWhileTheWindowGoesOn) {
    std::string names;
    for (int i = 0; i < 200'000; ++i) {
        names += "吧" + std::to_string(i) + "\r\n";
    }
    const QString file = ForumFile(names);
    commands->AddDroppedForumFiles(file);
    commands->AddDroppedForumFiles(file);  // waits for the first, then adds nothing
    EXPECT_TRUE(commands->Importing());
    EXPECT_EQ(Status(), u"正在读取贴吧名文件……");
    commands->StartCollection();
    EXPECT_EQ(window.Messages().LastText(), u"正在导入贴吧名，请稍候");
    WaitForImport(commands);
    EXPECT_EQ(window.超级列表框1().RowCount(), 200'000);
    EXPECT_EQ(Status(), u"导入0个贴吧名，跳过200000个重复的");
    EXPECT_EQ(window.超级列表框1().GetCellText(199'999, 0), u"吧199999");
}

TEST_F(WindowCommandsTest, StartRefusesAnEmptyQueueAndABadPageLimit) {
    commands->StartCollection();
    EXPECT_TRUE(window.Messages().LastText().contains(u"请先导入贴吧名"_s));
    Import("甲吧\r\n");
    Type(u"编辑框_采集页数"_s, u"0"_s);
    commands->StartCollection();
    EXPECT_EQ(window.Messages().LastText(), u"采集页数必须是大于0的整数，请重新填写。");
    EXPECT_FALSE(commands->Running());
    EXPECT_EQ(ForumStates(), QStringList{u"未开始"_s});
    EXPECT_EQ(forum.counters().memberPages, 0);
}

TEST_F(WindowCommandsTest, RunCollectsEveryForumSavesAndExports) {
    Import("甲吧\r\n空吧\r\n乙吧\r\n");
    Check(u"选择框_实时保存"_s, true);
    Type(u"编辑框_分隔符"_s, u"|"_s);
    commands->StartCollection();
    EXPECT_EQ(Status(), u"实时保存到："_s + folder.filePath(u"实时保存"_s));
    EXPECT_EQ(ForumStates(), (QStringList{u"等待采集"_s, u"等待采集"_s, u"等待采集"_s}));
    commands->ClearResults();
    EXPECT_EQ(window.Messages().LastText(), u"正在采集中");
    ASSERT_TRUE(PumpUntil([&] { return window.Messages().LastText() == u"采集完成！"; }, 20000));
    EXPECT_EQ(window.Messages().LastTitle(), u"提示");
    EXPECT_FALSE(commands->Running());
    EXPECT_EQ(ForumStates(), (QStringList{u"完成"_s, u"完成"_s, u"完成"_s}));
    EXPECT_EQ(Status(), u"采集完成！共采集90人");

    std::vector<FakeMember> members = Members("甲吧", 60);
    for (FakeMember& m : Members("乙吧", 30)) {
        members.push_back(std::move(m));
    }
    ReportListView* list = &window.超级列表框_用户名();
    ASSERT_EQ(list->RowCount(), 90);
    std::string nicknames;
    std::string ids;
    std::string all;
    for (int row = 0; row < 90; ++row) {
        const FakeMember& m = members[static_cast<size_t>(row)];
        EXPECT_EQ(list->GetCellText(row, 0), QString::number(row + 1));
        EXPECT_EQ(list->GetCellText(row, 2).toStdString(), m.userId);
        EXPECT_EQ(list->GetCellText(row, 3).toStdString(), fake_forum::HomeLink(m));
        nicknames += Utf8ToGbk(m.nickname) + "\r\n";
        ids += Utf8ToGbk(m.userId) + "\r\n";
        all += Utf8ToGbk(m.nickname + "|" + m.userId) + "\r\n";
    }
    EXPECT_EQ(Export(&WindowCommands::ExportNicknames, u"呢称.txt"_s), nicknames);
    EXPECT_EQ(Export(&WindowCommands::ExportUserIds, u"ID.txt"_s), ids);
    EXPECT_EQ(Export(&WindowCommands::ExportAll, u"全部.txt"_s), all);
    EXPECT_EQ(Status(), u"已导出90行到 "_s + folder.filePath(u"全部.txt"_s));

    // The real-time files hold the same, line by line.
    const QString saved = folder.filePath(u"实时保存/"_s);
    EXPECT_EQ(ReadBytes(saved + u"用户呢称.txt"_s), nicknames);
    EXPECT_EQ(ReadBytes(saved + u"用户ID.txt"_s), ids);

    window.通用对话框1().SetNextFileName({});  // a cancelled dialog writes nothing
    const QStringList before = QDir(folder.path()).entryList(QDir::Files);
    commands->ExportAll();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), before);

    commands->StartCollection();
    EXPECT_TRUE(window.Messages().LastText().contains(u"都已采集完成"_s));
    window.Messages().SetNextAnswer(true);
    commands->ClearResults();
    EXPECT_EQ(list->RowCount(), 0);
    EXPECT_EQ(window.超级列表框1().RowCount(), 0);
    commands->ExportNicknames();
    EXPECT_TRUE(window.Messages().LastText().contains(u"还没有用户"_s));
}

TEST_F(WindowCommandsTest, ExportFailureIsShownAndLosesNothing) {
    Import("乙吧\r\n");
    Check(u"选择框_采集ID"_s, false);
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    commands->ExportUserIds();  // no ID was collected, and the list says why
    EXPECT_EQ(window.Messages().LastText(),
              u"列表中没有用户ID：上次采集时没有勾选“采集用户ID”。请勾选后重新采集。"_s);

    const std::string before = Export(&WindowCommands::ExportNicknames, u"呢称.txt"_s);
    ASSERT_FALSE(before.empty());
    window.通用对话框1().SetNextFileName(folder.filePath(u"没有的文件夹/呢称.txt"_s));
    commands->ExportNicknames();
    EXPECT_EQ(window.Messages().LastTitle(), u"导出失败");
    EXPECT_TRUE(window.Messages().LastWarned());
    EXPECT_EQ(window.超级列表框_用户名().RowCount(), 30);
    EXPECT_EQ(ReadBytes(folder.filePath(u"呢称.txt"_s)), before);
}

TEST_F(WindowCommandsTest, TheSummaryNamesEachForumAndOpensTheFolderOfTheFiles) {
    Import("甲吧\r\n空吧\r\n");
    Check(u"选择框_实时保存"_s, true);
    commands->StartCollection();
    ASSERT_TRUE(PumpUntil([&] { return window.状态条1().Progress()->isVisible(); }));
    ASSERT_TRUE(RunEnds());
    EXPECT_FALSE(window.状态条1().Progress()->isVisible());
    auto* summary = window.findChild<QDialog*>(u"采集结果汇总"_s);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->windowTitle(), u"提示");
    EXPECT_EQ(summary->findChild<QLabel*>(u"汇总说明"_s)->text(), u"采集完成！");
    auto* table = summary->findChild<QTableWidget*>(u"各吧结果"_s);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), u"甲吧");
    EXPECT_EQ(table->item(0, 1)->text(), u"完成");
    EXPECT_EQ(table->item(0, 2)->text(), u"60");  // members
    EXPECT_EQ(table->item(0, 5)->text(), u"3");   // pages read
    summary->findChild<QPushButton*>(u"打开保存文件夹"_s)->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder.filePath(u"实时保存"_s))});
    summary->close();
}

TEST_F(WindowCommandsTest, TheLevelSetListsOnlyMembersAtOrAboveItAndCountsTheRest) {
    ASSERT_EQ(FillInSettingsWith([](QDialog* dialog) {
                  dialog->findChild<QSpinBox*>(u"最低等级"_s)->setValue(9);
              }),
              u""_s);
    Import("甲吧\r\n");
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    const std::vector<FakeMember> members = Members("甲吧", 60);
    const auto below = std::count_if(members.begin(), members.end(),
                                     [](const FakeMember& m) { return m.level < 9; });
    ASSERT_GT(below, 0);
    EXPECT_EQ(window.超级列表框_用户名().RowCount(), 60 - below);
    auto* summary = window.findChild<QDialog*>(u"采集结果汇总"_s);
    ASSERT_NE(summary, nullptr);
    auto* table = summary->findChild<QTableWidget*>(u"各吧结果"_s);
    EXPECT_EQ(table->item(0, 8)->text(), QString::number(below));
    EXPECT_TRUE(summary->findChild<QLabel*>(u"汇总说明"_s)->text().contains(u"等级低于9级"_s));
    summary->close();
}

TEST_F(WindowCommandsTest, MembersNeitherExportedNorSavedAreNotLostToAStrayClose) {
    Import("乙吧\r\n");
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    window.Messages().SetNextAnswer(false);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(window.Messages().LastText(),
              u"列表中的30个用户还没有导出，也没有实时保存，退出后就没有了。确定退出吗？"_s);
    // A session ending with no question allowed still ends.
    EXPECT_TRUE(window.OnMainWindowCloseQuery(false));

    ASSERT_FALSE(Export(&WindowCommands::ExportAll, u"全部.txt"_s).empty());
    window.Messages().SetNextAnswer(false);  // not asked: the list is kept in a file now
    EXPECT_TRUE(window.OnMainWindowCloseQuery());
}

TEST_F(WindowCommandsTest, ChecksBeforeExportAndRunNameWhatIsWrong) {
    Import("乙吧\r\n");
    Type(u"编辑框_采集页数"_s, u"99999999999999"_s);
    commands->StartCollection();
    EXPECT_EQ(window.Messages().LastText(), u"贴吧最多显示500页会员，已按500页采集。");
    EXPECT_EQ(window.findChild<QLineEdit*>(u"编辑框_采集页数"_s)->text(), u"500");
    ASSERT_TRUE(RunEnds());

    // An empty separator would glue nickname and ID together: asked first, no means nothing.
    Type(u"编辑框_分隔符"_s, QString());
    window.Messages().SetNextAnswer(false);
    EXPECT_EQ(Export(&WindowCommands::ExportAll, u"粘连.txt"_s), "");
    EXPECT_TRUE(window.Messages().LastText().startsWith(u"分隔符是空的"_s));

    // Tables for spreadsheets, with every field the job keeps: UTF-8 with a BOM, whole links;
    // or a workbook.
    const std::string csv = Export(&WindowCommands::ExportAll, u"表格.csv"_s);
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF贴吧,编号,用户名,用户呢称,显示昵称,头像,主页链接,"))
        << csv.substr(0, 80);
    const FakeMember first = Members("乙吧", 1)[0];
    EXPECT_NE(csv.find("\r\n乙吧,1,"), std::string::npos);
    EXPECT_NE(csv.find(forum.Url() + fake_forum::HomeLink(first) + "," + first.userId + "," +
                       std::to_string(first.level) + ",,,,\r\n"),
              std::string::npos)
        << csv.substr(0, 300);
    EXPECT_TRUE(Export(&WindowCommands::ExportAll, u"表格.xlsx"_s).starts_with("PK"));
}

TEST_F(WindowCommandsTest, ForumsAreRemovedOrCollectedAgainFromTheList) {
    Import("甲吧\r\n乙吧\r\n空吧\r\n丙吧\r\n丁吧\r\n");
    ReportListView* forums = &window.超级列表框1();
    // Shift+click and Ctrl+click select several; Delete removes them all.
    const auto click = [&](int row, Qt::KeyboardModifiers keys) {
        const QPoint at = forums->visualRect(forums->Model()->index(row, 0)).center();
        QTest::mouseClick(forums->viewport(), Qt::LeftButton, keys, at);
    };
    click(1, {});
    click(3, Qt::ShiftModifier);
    click(2, Qt::ControlModifier);
    QTest::keyClick(forums, Qt::Key_Delete);
    EXPECT_EQ(Column(*forums, 0), (QStringList{u"甲吧"_s, u"空吧"_s, u"丁吧"_s}));
    click(2, {});
    QTest::keyClick(forums, Qt::Key_Delete);
    EXPECT_EQ(Column(*forums, 0), (QStringList{u"甲吧"_s, u"空吧"_s}));

    commands->StartCollection();
    forums->selectRow(0);
    QTest::keyClick(forums, Qt::Key_Delete);  // not while the run reads them
    EXPECT_EQ(window.Messages().LastText(), u"正在采集中");
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(ForumStates(), (QStringList{u"完成"_s, u"完成"_s}));

    // The menu, answered from inside its own event loop once it shows; closed whatever happens,
    // so a failure never leaves the test waiting on it.
    auto choose = [&](const QString& action) {
        QTimer poll;
        int polls = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = forums->findChild<QMenu*>();
            if ((menu == nullptr || !menu->isVisible()) && ++polls < 500) {
                return;
            }
            poll.stop();
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                if (a->text() == action && a->isEnabled()) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
            if (menu->isVisible()) {
                ADD_FAILURE() << "no " << action.toStdString() << " to choose";
                menu->close();
            }
        });
        poll.start(10);
        emit forums->customContextMenuRequested(QPoint(5, 5));
    };
    forums->selectRow(1);
    choose(u"重新采集"_s);
    EXPECT_EQ(ForumStates(), (QStringList{u"完成"_s, u"未开始"_s}));
    window.Messages().SetNextAnswer(false);
    choose(u"清空未开始的"_s);
    EXPECT_EQ(window.Messages().LastText(), u"确定从列表中删除1个未开始的贴吧吗？");
    EXPECT_EQ(Column(*forums, 0), (QStringList{u"甲吧"_s, u"空吧"_s}));
    window.Messages().SetNextAnswer(true);
    choose(u"清空未开始的"_s);
    EXPECT_EQ(Column(*forums, 0), QStringList{u"甲吧"_s});
}

TEST_F(WindowCommandsTest, ConnectionsPerHostFollowTheRequestsAtOnceUntilSet) {
    QString shown;
    const QString error = FillInSettingsWith(
        [&](QDialog* dialog) { shown = dialog->findChild<QSpinBox*>(u"连接数"_s)->text(); });
    ASSERT_EQ(error, QString());
    EXPECT_EQ(shown, u"自动"_s);
    EXPECT_EQ(commands->Settings().collect.connectionsPerHost, 0);
}

TEST_F(WindowCommandsTest, ConnectionSettingsAreKeptButNeverTheCookieOrAPassword) {
    const QString error = FillInSettingsWith([](QDialog* dialog) {
        dialog->findChild<QPlainTextEdit*>(u"代理"_s)->setPlainText(
            u"http://zelvor:s3cret@127.0.0.1:3128\nsocks5://127.0.0.2:1080"_s);
        dialog->findChild<QSpinBox*>(u"最短暂停"_s)->setValue(100);
        dialog->findChild<QSpinBox*>(u"最长暂停"_s)->setValue(900);
        dialog->findChild<QSpinBox*>(u"同时请求数"_s)->setValue(6);
        dialog->findChild<QSpinBox*>(u"连接数"_s)->setValue(3);
        dialog->findChild<QSpinBox*>(u"拒绝后休息"_s)->setValue(45);
        dialog->findChild<QSpinBox*>(u"限制多久后停止"_s)->setValue(90);
        dialog->findChild<QLineEdit*>(u"登录Cookie"_s)->setText(u"BDUSS=secret-cookie"_s);
        dialog->findChild<QCheckBox*>(u"吧务后台会员列表"_s)->setChecked(true);
        dialog->findChild<QCheckBox*>(u"改用公开会员列表"_s)->setChecked(false);
    });
    ASSERT_EQ(error, QString());
    const CollectOptions& now = commands->Settings().collect;
    EXPECT_EQ(now.proxies, (std::vector<std::string>{"http://zelvor:s3cret@127.0.0.1:3128",
                                                     "socks5://127.0.0.2:1080"}));
    EXPECT_EQ(now.site.cookie, "BDUSS=secret-cookie");

    const std::string file = ReadBytes(folder.filePath(u"zelvor.ini"_s));
    EXPECT_EQ(file.find("secret"), std::string::npos) << file;
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    CommandSettings kept;
    kept.settingsFile = folder.filePath(u"zelvor.ini"_s);
    LoadConnectionSettings(kept);
    EXPECT_EQ(kept.collect.proxies, (std::vector<std::string>{"http://zelvor@127.0.0.1:3128",
                                                              "socks5://127.0.0.2:1080"}));
    EXPECT_EQ(kept.collect.pauseMin, 100ms);
    EXPECT_EQ(kept.collect.pauseMax, 900ms);
    EXPECT_EQ(kept.collect.concurrency, 6);
    EXPECT_EQ(kept.collect.connectionsPerHost, 3);
    EXPECT_EQ(kept.collect.refusalCooldown, 45s);
    EXPECT_EQ(kept.collect.giveUpAfter, 90min);
    EXPECT_EQ(kept.collect.site.cookie, "");
    EXPECT_TRUE(kept.collect.moderatorList);
    EXPECT_FALSE(kept.collect.moderatorFallback);
    EXPECT_EQ(kept.saveFolder, folder.filePath(u"实时保存"_s));

    // The moderators' list wants the login, which is kept in memory only.
    EXPECT_EQ(FillInSettingsWith(
                  [](QDialog* dialog) { dialog->findChild<QLineEdit*>(u"登录Cookie"_s)->clear(); }),
              u"吧务后台会员列表：需要吧主或吧务的登录Cookie，请填写"_s);

    const QString bad = FillInSettingsWith([](QDialog* dialog) {
        dialog->findChild<QPlainTextEdit*>(u"代理"_s)->setPlainText(u"not a proxy"_s);
    });
    EXPECT_TRUE(bad.startsWith(u"代理：第1行不是代理地址"_s)) << bad.toStdString();
}

// The option panel comes back as the last window left it; a CA file or folder given at start
// serves that start and is kept only once the user changes it in the dialog.
TEST_F(WindowCommandsTest, ThePanelIsKeptAndStartUpOptionsAreNotUnlessTheUserChangesThem) {
    EXPECT_EQ(window.ReadRunOptions().pageLimit, u"10");
    Check(u"选择框_采集ID"_s, false);
    Check(u"选择框_实时保存"_s, true);
    Type(u"编辑框_采集页数"_s, u"25"_s);
    Type(u"编辑框_分隔符"_s, u"|"_s);
    window.Messages().SetNextAnswer(true);
    ASSERT_TRUE(window.close());

    const QString givenCa = folder.filePath(u"given.pem"_s);
    const QString chosenCa = folder.filePath(u"chosen.pem"_s);
    for (const QString& ca : {givenCa, chosenCa}) {
        WriteBytes(ca, "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n");
    }
    CommandSettings given = Settings();
    given.collect.site.caFile = QFile::encodeName(givenCa).toStdString();
    given.givenCaFile = given.collect.site.caFile;
    given.givenSaveFolder = given.saveFolder = folder.filePath(u"给定"_s);
    MainWindow again;
    auto owned = std::make_unique<WindowCommands>(again, given);
    WindowCommands* commandsAgain = owned.get();
    again.SetActions(std::move(owned));
    again.Open();
    EXPECT_EQ(again.ReadRunOptions(), (RunOptions{.collectUserIds = false,
                                                  .pageLimit = u"25"_s,
                                                  .saveAsCollected = true,
                                                  .separator = u"|"_s}));

    auto kept = [&] {
        CommandSettings k;
        k.settingsFile = Settings().settingsFile;
        LoadConnectionSettings(k);
        return k;
    };
    testing::AnswerModalWhenShown<QDialog>([](QDialog* dialog) { dialog->accept(); });
    again.findChild<QAction*>(u"采集设置"_s)->trigger();
    EXPECT_EQ(commandsAgain->Settings().collect.site.caFile, given.collect.site.caFile);
    EXPECT_EQ(kept().collect.site.caFile, "");
    EXPECT_NE(kept().saveFolder, folder.filePath(u"给定"_s));

    testing::AnswerModalWhenShown<QDialog>([&](QDialog* dialog) {
        dialog->findChild<QLineEdit*>(u"CA证书"_s)->setText(chosenCa);
        dialog->accept();
    });
    again.findChild<QAction*>(u"采集设置"_s)->trigger();
    EXPECT_EQ(kept().collect.site.caFile, QFile::encodeName(chosenCa).toStdString());
    again.close();
}

TEST_F(WindowCommandsTest, TheCookieShowsOnlyWhileTheUserAsksToSeeIt) {
    ASSERT_EQ(FillInSettingsWith([](QDialog* dialog) {
                  dialog->findChild<QLineEdit*>(u"登录Cookie"_s)->setText(u"BDUSS=secret-cookie"_s);
              }),
              QString());
    QStringList shown;  // as the box shows it: when opened, after 显示, after a second press
    FillInSettingsWith([&](QDialog* dialog) {
        const auto* cookie = dialog->findChild<QLineEdit*>(u"登录Cookie"_s);
        auto* show = dialog->findChild<QPushButton*>(u"显示Cookie"_s);
        shown << cookie->displayText();
        show->click();
        shown << cookie->displayText();
        show->click();
        shown << cookie->displayText();
    });
    ASSERT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown[0].contains(u"secret"_s)) << shown[0].toStdString();
    EXPECT_EQ(shown[0].size(), u"BDUSS=secret-cookie"_s.size());
    EXPECT_EQ(shown[1], u"BDUSS=secret-cookie"_s);
    EXPECT_EQ(shown[2], shown[0]);
}

class SlowForumTest : public WindowCommandsTest {
  protected:
    SlowForumTest()
        : WindowCommandsTest(
              {.forums = {{"甲吧", 240}, {"乙吧", 30}}, .seed = kSeed, .latency = 40ms}) {}

    void SetUp() override {
        CommandSettings settings = Settings();
        settings.collect.concurrency = 1;
        Open(settings);
        Import("甲吧\r\n乙吧\r\n");
        Check(u"选择框_实时保存"_s, true);
        Check(u"选择框_采集ID"_s, false);
    }

    // Starts a run and waits until part of the first forum is listed.
    void StartAndWaitForSomeMembers() {
        commands->StartCollection();
        ASSERT_TRUE(PumpUntil([&] { return window.超级列表框_用户名().RowCount() >= 48; }));
        ASSERT_TRUE(commands->Running());
    }

    std::vector<std::string> SavedNicknames() {
        return GbkLines(ReadBytes(folder.filePath(u"实时保存/用户呢称.txt"_s)));
    }
};

TEST_F(SlowForumTest, StopLeavesTheForumToResumeWithoutListingMembersTwice) {
    const auto stopEnabled = [&] {
        return window.工具条1().findChildren<QToolButton*>()[2]->isEnabled();
    };
    EXPECT_FALSE(stopEnabled());
    StartAndWaitForSomeMembers();
    EXPECT_TRUE(stopEnabled());
    EXPECT_TRUE(Status().startsWith(u"贴吧1/2 第"_s)) << Status().toStdString();
    EXPECT_TRUE(window.windowTitle().contains(u"实时保存到 "_s + folder.filePath(u"实时保存"_s)));
    commands->StartCollection();
    EXPECT_EQ(window.Messages().LastText(), u"正在采集中");
    commands->StopCollection();
    ASSERT_TRUE(RunEnds(3000));
    EXPECT_EQ(Status(), u"已停止采集");
    EXPECT_FALSE(stopEnabled());
    EXPECT_FALSE(window.windowTitle().contains(u"正在采集"_s));
    EXPECT_EQ(ForumStates(), (QStringList{u"已停止"_s, u"未开始"_s}));
    const int stoppedAt = window.超级列表框_用户名().RowCount();
    EXPECT_LT(stoppedAt, 240);
    EXPECT_EQ(SavedNicknames().size(), static_cast<size_t>(stoppedAt));

    commands->StartCollection();
    // The caption counts the whole job, the members of the run before the stop included.
    EXPECT_TRUE(PumpUntil([&] { return window.windowTitle().contains(u"正在采集：已采集"_s); }));
    EXPECT_TRUE(window.windowTitle().contains(u"正在采集：已采集%1人"_s.arg(stoppedAt)))
        << window.windowTitle().toStdString();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(window.Messages().LastText(), u"采集完成！");
    EXPECT_EQ(Status(), u"采集完成！共采集270人");
    EXPECT_EQ(ForumStates(), (QStringList{u"完成"_s, u"完成"_s}));
    ReportListView* list = &window.超级列表框_用户名();
    ASSERT_EQ(list->RowCount(), 270);
    std::set<QString> links;
    for (int row = 0; row < 270; ++row) {
        EXPECT_EQ(list->GetCellText(row, 0), QString::number(row + 1));
        links.insert(list->GetCellText(row, 3));
    }
    EXPECT_EQ(links.size(), 270u);
    EXPECT_EQ(SavedNicknames().size(), 270u);
}

TEST_F(SlowForumTest, NewRowsAreFollowedOnlyFromTheListsEnd) {
    StartAndWaitForSomeMembers();
    ReportListView* list = &window.超级列表框_用户名();
    list->scrollToTop();
    const int before = list->RowCount();
    ASSERT_TRUE(PumpUntil([&] { return list->RowCount() >= before + 48; }));
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);  // the reader keeps the place

    list->scrollToBottom();
    const int later = list->RowCount();
    ASSERT_TRUE(PumpUntil([&] { return list->RowCount() >= later + 48; }));
    EXPECT_TRUE(list->ShowsLastRow());
    commands->StopCollection();
    ASSERT_TRUE(RunEnds(3000));
}

// Closing mid-run names what would be lost and offers to go on, to stop and keep the window,
// or to stop and close with the files complete.
TEST_F(SlowForumTest, ClosingDuringARunAsksThenStopsWithFilesComplete) {
    StartAndWaitForSomeMembers();
    window.Messages().SetNextChoice(2);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(commands->Running());
    EXPECT_TRUE(
        window.Messages().LastText().startsWith(u"正在采集中。已采集的用户都已实时保存到"_s))
        << window.Messages().LastText().toStdString();

    window.Messages().SetNextAnswer(true);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(commands->Running());
    const int listed = window.超级列表框_用户名().RowCount();
    EXPECT_EQ(SavedNicknames().size(), static_cast<size_t>(listed));
}

TEST_F(SlowForumTest, ClosingDuringARunWithoutSavingNamesTheMembersOnlyListedAndMayJustStop) {
    Check(u"选择框_实时保存"_s, false);
    StartAndWaitForSomeMembers();
    window.Messages().SetNextChoice(1);
    EXPECT_FALSE(window.close());
    const QString question = window.Messages().LastText();
    EXPECT_TRUE(question.contains(u"个用户还没有导出，也没有实时保存"_s)) << question.toStdString();
    ASSERT_TRUE(RunEnds());
    EXPECT_TRUE(window.isVisible());
    EXPECT_GT(window.超级列表框_用户名().RowCount(), 0);
    // Idle now, closing asks the idle question, and nothing went to the files.
    window.Messages().SetNextAnswer(false);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.Messages().LastText().startsWith(
        u"列表中的%1个用户还没有导出"_s.arg(window.超级列表框_用户名().RowCount())));
    EXPECT_TRUE(SavedNicknames().empty());
}

TEST_F(SlowForumTest, ClosingAtOtherMomentsLeavesFilesMatchingTheList) {
    const QString forums = ForumFile("甲吧\r\n乙吧\r\n");
    struct Moment {
        const char* name;
        std::function<bool(const MainWindow&)> reached;
    };
    const Moment moments[] = {
        {"before anything arrived", [](const MainWindow&) { return true; }},
        {"while IDs are looked up",
         [](const MainWindow& w) { return !w.超级列表框_用户名().GetCellText(0, 2).isEmpty(); }},
        {"after the first forum",
         [](const MainWindow& w) { return w.超级列表框1().GetCellText(0, 1) == u"完成"; }},
    };
    for (const Moment& moment : moments) {
        QTemporaryDir saved;
        CommandSettings settings = Settings();
        settings.saveFolder = saved.path();
        settings.collect.concurrency = 8;
        auto started = OpenOther(settings, forums);
        MainWindow& other = started->window;
        WindowCommands* run = started->run;
        run->StartCollection();
        ASSERT_TRUE(PumpUntil([&] { return moment.reached(other); }, 10000)) << moment.name;
        other.Messages().SetNextAnswer(true);
        EXPECT_TRUE(other.close()) << moment.name;
        EXPECT_FALSE(run->Running()) << moment.name;

        ReportListView* list = &other.超级列表框_用户名();
        std::vector<std::string> ids;
        for (int row = 0; row < list->RowCount(); ++row) {
            if (QString id = list->GetCellText(row, 2); !id.isEmpty()) {
                ids.push_back(id.toStdString());
            }
        }
        const QString savedFiles = saved.path() + u'/';
        EXPECT_EQ(GbkLines(ReadBytes(savedFiles + u"用户呢称.txt"_s)).size(),
                  static_cast<size_t>(list->RowCount()))
            << moment.name;
        // The IDs in record order, up to the first lookup the close cut off.
        std::vector<std::string> savedIds = GbkLines(ReadBytes(savedFiles + u"用户ID.txt"_s));
        ASSERT_LE(savedIds.size(), ids.size()) << moment.name;
        EXPECT_TRUE(std::equal(savedIds.begin(), savedIds.end(), ids.begin())) << moment.name;
        for (int row = 0; row < 2; ++row) {
            const QString state = other.超级列表框1().GetCellText(row, 1);
            EXPECT_TRUE(state == u"完成" || state == u"已停止" || state == u"未开始")
                << moment.name;
        }
    }
}

// Closed mid-run, the job is offered when the window opens again, and taken up it ends as one
// whole run would: every member once, in order, and the saved files complete.
TEST_F(SlowForumTest, AJobClosedMidRunIsOfferedAtTheNextStartAndFinished) {
    StartAndWaitForSomeMembers();
    window.Messages().SetNextAnswer(true);
    ASSERT_TRUE(window.close());
    const int listed = window.超级列表框_用户名().RowCount();

    CommandSettings settings = Settings();
    settings.collect.concurrency = 1;
    MainWindow again;
    auto owned = std::make_unique<WindowCommands>(again, settings);
    WindowCommands* run = owned.get();
    again.SetActions(std::move(owned));
    again.Messages().SetNextAnswer(true);
    again.Open();
    ASSERT_TRUE(PumpUntil([&] { return again.超级列表框_用户名().RowCount() == listed; }));
    EXPECT_TRUE(
        again.Messages().LastText().startsWith(u"上次的采集没有完成（《甲吧》《乙吧》，已采集"_s))
        << again.Messages().LastText().toStdString();
    EXPECT_EQ(Column(again.超级列表框1(), 1), (QStringList{u"已停止"_s, u"未开始"_s}));

    again.findChild<QCheckBox*>(u"选择框_实时保存"_s)->setChecked(true);
    again.findChild<QCheckBox*>(u"选择框_采集ID"_s)->setChecked(false);
    run->StartCollection();
    ASSERT_TRUE(PumpUntil([&] { return !run->Running(); }, 20000));
    EXPECT_EQ(again.Messages().LastText(), u"采集完成！");
    std::vector<std::string> expected;
    for (const auto& [name, count] : {std::pair{"甲吧", 240}, std::pair{"乙吧", 30}}) {
        for (const FakeMember& m : Members(name, count)) {
            expected.push_back(m.nickname);
        }
    }
    ReportListView* list = &again.超级列表框_用户名();
    ASSERT_EQ(list->RowCount(), 270);
    for (int row = 0; row < 270; ++row) {
        EXPECT_EQ(list->GetCellText(row, 0), QString::number(row + 1));
        EXPECT_EQ(list->GetCellText(row, 1).toStdString(), expected[static_cast<size_t>(row)]);
    }
    EXPECT_EQ(SavedNicknames(), expected);
    again.Messages().SetNextAnswer(true);
    again.close();
}

TEST_F(SlowForumTest, AJobNotTakenUpIsAbandonedAndNotOfferedAgain) {
    StartAndWaitForSomeMembers();
    window.Messages().SetNextAnswer(true);
    ASSERT_TRUE(window.close());
    for (bool offered : {true, false}) {
        MainWindow again;
        again.SetActions(std::make_unique<WindowCommands>(again, Settings()));
        const QString before = again.Messages().LastText();
        again.Messages().SetNextAnswer(false);
        again.Open();
        PumpFor(200);
        EXPECT_EQ(again.Messages().LastText() != before, offered);
        EXPECT_EQ(again.超级列表框_用户名().RowCount(), 0);
    }
    // What was saved stays.
    EXPECT_FALSE(SavedNicknames().empty());
}

// A save that fails keeps the rows in the ledger, and closing asks first.
TEST_F(WindowCommandsTest, AFailedSaveStopsTheRunAndClosingAsks) {
    QDir().mkpath(Settings().saveFolder);
    ASSERT_TRUE(QFile::link(u"/dev/full"_s, Settings().saveFolder + u"/用户呢称.txt"_s));
    Import("甲吧\r\n");
    Check(u"选择框_实时保存"_s, true);
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    EXPECT_TRUE(Status().contains(u"磁盘空间不足"_s)) << Status().toStdString();
    EXPECT_GT(window.超级列表框_用户名().RowCount(), 0);
    window.Messages().SetNextAnswer(false);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.Messages().LastText().contains(u"没能写进实时保存的文件"_s))
        << window.Messages().LastText().toStdString();
}

TEST_F(SlowForumTest, ASessionEndThatAllowsNoQuestionStopsTheRunUnasked) {
    StartAndWaitForSomeMembers();
    const QString before = window.Messages().LastText();
    EXPECT_TRUE(window.OnMainWindowCloseQuery(false));
    EXPECT_EQ(window.Messages().LastText(), before);
    EXPECT_FALSE(commands->Running());
    EXPECT_EQ(SavedNicknames().size(), static_cast<size_t>(window.超级列表框_用户名().RowCount()));
}

TEST_F(WindowCommandsTest, ARunEndingWhileTheCloseQuestionIsOpenIsNoTrouble) {
    Import("乙吧\r\n");
    commands->StartCollection();
    // The real question, answered from inside its own event loop once the run has ended there.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (commands->Running()) {
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->text().contains(u"停止采集并退出吗"_s)) {
                answer.stop();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == u"停止并退出"_s) {
                        button->click();
                    }
                }
            }
        }
    });
    answer.start(10);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(answer.isActive());
    EXPECT_FALSE(commands->Running());
    EXPECT_EQ(window.超级列表框_用户名().RowCount(), 30);
}

class ResumeTest : public WindowCommandsTest {
  protected:
    ResumeTest()
        : WindowCommandsTest(
              {.forums = {{"甲吧", 120}, {"乙吧", 48}}, .seed = kSeed, .latency = 10ms}) {}

    struct Collected {
        std::vector<QStringList> rows;  // number, nickname, ID, link
        std::string nicknames;          // the real-time files' bytes
        std::string ids;
    };

    static Collected Take(const OtherWindow& other, const QString& folder) {
        Collected got;
        ReportListView* list = &other.window.超级列表框_用户名();
        for (int row = 0; row < list->RowCount(); ++row) {
            got.rows.push_back({list->GetCellText(row, 0), list->GetCellText(row, 1),
                                list->GetCellText(row, 2), list->GetCellText(row, 3)});
        }
        got.nicknames = ReadBytes(folder + u"/用户呢称.txt"_s);
        got.ids = ReadBytes(folder + u"/用户ID.txt"_s);
        return got;
    }

    static bool Ends(const OtherWindow& other) {
        return PumpUntil([&] { return !other.run->Running(); }, 30000);
    }
};

TEST_F(ResumeTest, AStoppedRunResumedEndsWithWhatARunNeverStoppedGets) {
    const QString forums = ForumFile("甲吧\r\n乙吧\r\n");
    auto settingsIn = [this](const QTemporaryDir& saved) {
        CommandSettings settings = Settings();
        settings.saveFolder = saved.path();
        settings.collect.concurrency = 4;
        return settings;
    };
    QTemporaryDir referenceFolder;
    auto reference = OpenOther(settingsIn(referenceFolder), forums);
    reference->run->StartCollection();
    ASSERT_TRUE(Ends(*reference));
    const Collected expected = Take(*reference, referenceFolder.path());
    ASSERT_EQ(expected.rows.size(), 168u);

    struct Moment {
        const char* name;
        std::function<bool(const MainWindow&)> reached;
    };
    auto idsListed = [](const MainWindow& w, int count) {
        int ids = 0;
        for (int row = 0; row < w.超级列表框_用户名().RowCount(); ++row) {
            ids += w.超级列表框_用户名().GetCellText(row, 2).isEmpty() ? 0 : 1;
        }
        return ids >= count;
    };
    const Moment moments[] = {
        {"before anything arrived", [](const MainWindow&) { return true; }},
        {"amid the first forum's pages",
         [](const MainWindow& w) { return w.超级列表框_用户名().RowCount() >= 30; }},
        {"amid the lookups", [&](const MainWindow& w) { return idsListed(w, 20); }},
        {"after the first forum",
         [](const MainWindow& w) { return w.超级列表框1().GetCellText(0, 1) == u"完成"; }},
    };
    for (const Moment& moment : moments) {
        QTemporaryDir saved;
        auto other = OpenOther(settingsIn(saved), forums);
        other->run->StartCollection();
        ASSERT_TRUE(PumpUntil([&] { return moment.reached(other->window); }, 20000)) << moment.name;
        other->run->StopCollection();
        ASSERT_TRUE(Ends(*other)) << moment.name;
        other->run->StartCollection();
        ASSERT_TRUE(Ends(*other)) << moment.name;

        const Collected got = Take(*other, saved.path());
        EXPECT_EQ(other->window.Messages().LastText(), u"采集完成！") << moment.name;
        EXPECT_EQ(got.rows, expected.rows) << moment.name;
        EXPECT_EQ(got.nicknames, expected.nicknames) << moment.name;
        EXPECT_EQ(got.ids, expected.ids) << moment.name;
    }
}

TEST_F(WindowCommandsTest, BannerShowsTheMakersNoticeAndOpensItsLink) {
    EXPECT_TRUE(Status().contains(
        QRegularExpression(u"^登录时间： \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s)))
        << Status().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return Status() == u"初始化完成！"; }));
    EXPECT_EQ(commands->Banner().Current().text, "欢迎使用Zelvor贴吧用户采集器");
    EXPECT_EQ(window.透明标签_公告().Text(), u"欢迎使用Zelvor贴吧用户采集器");
    window.OnNoticeBannerPressed(3, 3, 0);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"http://www.zelvor.example/"_s)});
}

class NoticeTest : public WindowCommandsTest {
  protected:
    NoticeTest()
        : WindowCommandsTest({.notice = "@1<b>新版本</b>已发布 &amp; 免费😀，" +
                                        std::string(100, 'x') + "#1javascript:alert(1)@1"}) {}
    void SetUp() override {}
};

TEST_F(NoticeTest, ALongNoticeScrollsAsPlainTextAndAnUnsafeLinkIsNotOpened) {
    Open(Settings());
    ASSERT_TRUE(PumpUntil([&] { return Status() == u"初始化完成！"; }));
    const QString notice = QString::fromStdString(commands->Banner().Current().text);
    EXPECT_TRUE(notice.startsWith(u"<b>新版本</b>已发布 &amp; 免费😀"_s));
    EXPECT_TRUE(window.透明标签_公告().Text().startsWith(QString(notice).replace(u"&"_s, u"&&"_s)));
    EXPECT_GT(window.时钟_公告().Interval(), 0);
    // Whole code points scroll away one per tick; the emoji goes in one step.
    const qsizetype emoji = notice.indexOf(u"😀"_s);
    for (qsizetype i = 0; i < emoji; ++i) {
        window.OnNoticeTimerTick();
    }
    EXPECT_TRUE(window.透明标签_公告().Text().startsWith(u"😀，"_s));
    window.OnNoticeTimerTick();
    EXPECT_TRUE(window.透明标签_公告().Text().startsWith(u"，x"_s));
    window.OnNoticeBannerPressed(3, 3, 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NoticeTest, WithoutANoticeOurOwnStays) {
    CommandSettings settings = Settings();
    settings.noticeUrl = "http://127.0.0.1:" + std::to_string(testing_support::UnusedPort()) +
                         std::string(kNoticePath);
    Open(settings);
    ASSERT_TRUE(PumpUntil([&] { return Status() == u"初始化完成！"; }));
    EXPECT_EQ(commands->Banner().Current().text, BuiltInNotice().text);
    EXPECT_EQ(window.透明标签_公告().Text().toStdString(), BuiltInNotice().text);
}

TEST_F(NoticeTest, ASecondReadWhileTheFirstIsOnDoesNothing) {
    Open(Settings());
    NoticeBanner banner(window);
    int settled = 0;
    QObject::connect(&banner, &NoticeBanner::Settled, [&] { ++settled; });
    const std::string url = NoticeUrl(forum.Url());
    banner.Load(url, {});
    banner.Load(url, {});
    ASSERT_TRUE(PumpUntil([&] { return settled > 0; }));
    PumpFor(50);
    EXPECT_EQ(settled, 1);
}

class TodayWindowTest : public WindowCommandsTest {
  protected:
    static FakeForumConfig TodayConfig() {
        const std::string ca = ZELVOR_TEST_CA_DIR;
        return {.forums = {{"甲吧", 40}},
                .seed = kSeed,
                .closedForums = {"关吧"},
                .today = true,
                .tlsCert = ca + "/server.pem",
                .tlsKey = ca + "/server-key.pem"};
    }

    TodayWindowTest() : WindowCommandsTest(TodayConfig()) {}

    QString FillInSettings(const QString& cookie, const QString& caFile) {
        return FillInSettingsWith([&](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(u"登录Cookie"_s)->setText(cookie);
            dialog->findChild<QLineEdit*>(u"CA证书"_s)->setText(caFile);
        });
    }
};

TEST_F(TodayWindowTest, TheSettingsCarryTheCookieAndTheCaToTheNextRun) {
    EXPECT_TRUE(FillInSettings(u"BDUSS=x"_s, u"/no/such/ca.pem"_s).startsWith(u"CA证书："_s));
    EXPECT_TRUE(
        FillInSettings(u"no cookie here"_s, QString()).startsWith(u"登录Cookie：Cookie的格式是"_s));
    EXPECT_EQ(commands->Settings().collect.site.cookie, "");

    const QString ca = QStringLiteral(ZELVOR_TEST_CA_DIR "/ca.pem");
    EXPECT_EQ(FillInSettings(u"BDUSS=abc;\nSTOKEN=def"_s, ca), QString());
    EXPECT_EQ(commands->Settings().collect.site.cookie, "BDUSS=abc; STOKEN=def");

    Import("甲吧\r\n");
    Check(u"选择框_采集ID"_s, false);
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(window.Messages().LastText(), u"采集完成！"_s);
    EXPECT_EQ(window.超级列表框_用户名().RowCount(), 40);
    for (const std::string& cookie : forum.CookiesSeen()) {
        EXPECT_EQ(cookie, "BDUSS=abc; STOKEN=def");
    }
    EXPECT_FALSE(window.windowTitle().contains(u"abc"_s));
}

TEST_F(TodayWindowTest, AnUnfinishedRunNamesWhatItLeftOutAndKeepsItInTheStatusBar) {
    const QString ca = QStringLiteral(ZELVOR_TEST_CA_DIR "/ca.pem");
    ASSERT_EQ(FillInSettings({}, ca), QString());
    Import("关吧\r\n甲吧\r\n");
    commands->StartCollection();
    ASSERT_TRUE(RunEnds());
    const QString text = window.Messages().LastText();
    EXPECT_EQ(text,
              u"采集结束：1个贴吧未完成\n《关吧》：不存在或暂不开放。\n"
              u"《甲吧》：2个用户没有ID（主页不开放，也没有用户名）。"_s)
        << text.toStdString();
    EXPECT_EQ(Status(), u"采集结束：1个贴吧未完成"_s);
    EXPECT_EQ(ForumStates(), (QStringList{u"未完成"_s, u"完成"_s}));
    EXPECT_EQ(window.超级列表框_用户名().RowCount(), 40);
}

}  // namespace
}  // namespace zelvor
