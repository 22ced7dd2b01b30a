/*
 * Checks the toolbar and status bar through the child widgets they create. The toolbar is built
 * from a list of entries in which buttons and separators alternate, and its clicks and captions
 * are addressed by position in that list, separators included. The status bar is built from panels
 * given as a width and a starting text, with each panel's right edge at the running sum of the
 * widths. Captions and panel texts are also set from a worker thread while the main thread pumps
 * its event loop, and the results are read back once the worker is done.
 */
#include "ui/status_bar.h"
#include "ui/tool_bar.h"

#include "qt_test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zelvor {
namespace {

using namespace Qt::StringLiterals;

// Six entries: buttons sit at positions 0, 2 and 4, separators at 1, 3 and 5, so a button's entry
// position is twice its index among the buttons.
QList<ToolBarButton> Entries() {
    using enum ToolBarButton::Kind;
    return {{PushButton, 0, u"导入贴吧名"_s}, {Separator, -1, {}},
            {PushButton, -1, u"开始采集"_s},  {Separator, -1, {}},
            {PushButton, 1, u"清空"_s},       {Separator, -1, {}}};
}

class ToolBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bar.FitToWidth(600);
        bar.show();
    }

    // Counts only direct QToolButton children, so the index skips separators: Button(1) is the
    // entry at position 2.
    QToolButton* Button(int index) const {
        return bar.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly).at(index);
    }

    ToolBar bar{Entries(), {}};
};

// Clicking buttons 0, 1 and 2 must report entry positions 0, 2 and 4, not the button indexes.
TEST_F(ToolBarTest, ClicksReportThePositionSeparatorsCounted) {
    QSignalSpy clicked(&bar, &ToolBar::ButtonClicked);
    for (int index = 0; index < 3; ++index) {
        QTest::mouseClick(Button(index), Qt::LeftButton);
    }
    ASSERT_EQ(clicked.size(), 3);
    EXPECT_EQ(clicked[0][0].toInt(), 0);
    EXPECT_EQ(clicked[1][0].toInt(), 2);
    EXPECT_EQ(clicked[2][0].toInt(), 4);
}

TEST_F(ToolBarTest, CaptionsByPosition) {
    EXPECT_EQ(bar.GetButtonCaption(0), u"导入贴吧名");
    EXPECT_EQ(bar.GetButtonCaption(4), u"清空");
    // -1 and 6 lie outside the list, and 1 and 5 are separators; all four read back as an empty
    // string.
    for (int outside : {-1, 1, 5, 6}) {
        EXPECT_EQ(bar.GetButtonCaption(outside), QString()) << outside;
    }

    // The width is taken first so the test can show that a longer caption widens the button and
    // that the next button is moved past its new right edge.
    const int before = Button(1)->width();
    bar.SetButtonCaption(2, u"一个长得多的按钮标题"_s);
    EXPECT_EQ(bar.GetButtonCaption(2), u"一个长得多的按钮标题");
    EXPECT_EQ(Button(1)->text(), u"一个长得多的按钮标题");
    EXPECT_GT(Button(1)->width(), before);
    EXPECT_GT(Button(2)->x(), Button(1)->geometry().right());

    // Writing to a position outside the list or to a separator is ignored, so separator 1 still
    // reads empty afterwards.
    bar.SetButtonCaption(6, u"x"_s);
    bar.SetButtonCaption(1, u"x"_s);
    EXPECT_EQ(bar.GetButtonCaption(1), QString());
    // Leaving out the text clears the caption.
    bar.SetButtonCaption(4);
    EXPECT_EQ(bar.GetButtonCaption(4), QString());
}

TEST_F(ToolBarTest, ButtonsThatDoNotFitWrapAndTheBarGrows) {
    const int oneRow = bar.height();
    // With room for one button plus 10 pixels, the second button has to move to a new row, so the
    // bar must grow to nearly twice its one-row height.
    bar.FitToWidth(Button(0)->width() + 10);
    EXPECT_GT(bar.height(), 2 * oneRow - 10);
    EXPECT_GT(Button(1)->y(), Button(0)->y());
}

TEST_F(ToolBarTest, CaptionsCanBeSetFromAWorkerThread) {
    std::atomic<bool> done = false;
    QString readBack;
    std::thread worker([&] {
        bar.SetButtonCaption(0, u"采集中"_s);
        readBack = bar.GetButtonCaption(0);
        done = true;
    });
    // Pumping before join keeps the GUI thread's event loop running while the worker is inside the
    // bar's methods; joining first would leave no loop running during those calls.
    EXPECT_TRUE(testing::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(readBack, u"采集中");
    EXPECT_EQ(Button(0)->text(), u"采集中");
}

TEST(StatusBarTest, PanelsKeepTheirEdgesAndTakeNewTexts) {
    // Right edges are running sums of the widths: 250, 250+430=680 and 680+320=1000, all inside
    // the 1100-pixel bar.
    StatusBar bar({{250, {}}, {430, u"免费"_s}, {320, u"版权"_s}});
    bar.setGeometry(0, 0, 1100, bar.sizeHint().height());
    bar.show();
    const QList<QLabel*> panels = bar.findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), 3);
    EXPECT_EQ(panels[0]->geometry().right() + 1, 250);
    EXPECT_EQ(panels[1]->geometry().right() + 1, 680);
    EXPECT_EQ(panels[2]->geometry().right() + 1, 1000);
    EXPECT_EQ(panels[1]->text(), u"免费");
    // Short of room, the notice on the right gives way.
    bar.resize(900, bar.height());
    EXPECT_EQ(panels[1]->geometry().right() + 1, 680);
    EXPECT_EQ(panels[2]->geometry().right() + 1, 900);

    // Markup is shown literally, because the label's format is plain text.
    bar.SetPanelText(0, u"<b>已停止采集</b>"_s);
    EXPECT_EQ(panels[0]->text(), u"<b>已停止采集</b>");
    EXPECT_EQ(panels[0]->textFormat(), Qt::PlainText);
    bar.SetPanelText(0);
    EXPECT_EQ(panels[0]->text(), QString());
    // Indexes 3 and -1 are out of range and change nothing, which the two following checks
    // confirm.
    bar.SetPanelText(3, u"x"_s);
    bar.SetPanelText(-1, u"x"_s);
    EXPECT_EQ(panels[1]->text(), u"免费");
    EXPECT_EQ(panels[2]->text(), u"版权");
    EXPECT_EQ(bar.PanelText(2), u"版权");
    EXPECT_EQ(bar.PanelText(3), QString());

    std::atomic<bool> done = false;
    std::thread worker([&] {
        bar.SetPanelText(2, u"来自线程"_s);
        done = true;
    });
    EXPECT_TRUE(testing::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(panels[2]->text(), u"来自线程");
}

// A running text takes the room it needs from the notices beside it; what still does not fit
// is elided in the middle, whole in the tooltip. The progress bar over a panel does the same.
TEST(StatusBarTest, ALongTextWidensItsPanelOrIsElidedAndProgressShowsOverAPanel) {
    // Panel 0 is 120 wide; the 300-wide notice to its right is what it may take room from.
    StatusBar bar({{120, {}}, {300, u"此软件为免费软件，如果您付费购买的，即表明上当受骗！"_s}});
    bar.setGeometry(0, 0, 640, bar.sizeHint().height());
    bar.show();
    const QList<QLabel*> panels = bar.findChildren<QLabel*>();
    const QString longText = u"贴吧12/30 第120/500页 已采集28800人 失败0 没有ID37"_s;
    bar.SetPanelText(0, longText);
    EXPECT_EQ(panels[0]->text(), longText);
    // The panel ends up wider than the text's advance, with no tooltip, and panel 1 starts right
    // after it.
    EXPECT_GT(panels[0]->width(), bar.fontMetrics().horizontalAdvance(longText));
    EXPECT_EQ(panels[0]->toolTip(), QString());
    EXPECT_EQ(panels[1]->geometry().left(), panels[0]->geometry().right() + 1);

    // At 300 pixels the text can no longer fit, so it is elided in the middle: the start and the
    // end stay visible, and the full text goes to the tooltip and PanelText.
    bar.resize(300, bar.height());
    EXPECT_NE(panels[0]->text(), longText);
    EXPECT_TRUE(panels[0]->text().startsWith(u"贴吧"_s));
    EXPECT_TRUE(panels[0]->text().endsWith(u"ID37"_s));
    EXPECT_EQ(panels[0]->toolTip(), longText);
    EXPECT_EQ(bar.PanelText(0), longText);
    bar.SetPanelText(0, u"已停止"_s);
    EXPECT_EQ(panels[0]->text(), u"已停止");
    EXPECT_EQ(panels[0]->toolTip(), QString());
    // A short text gives the panel back its set width of 120 and clears the tooltip.
    EXPECT_EQ(panels[0]->width(), 120);

    bar.resize(640, bar.height());
    const QString wait = u"服务器要求安全验证，160秒后重试…  贴吧0/2  0.0人/秒"_s;
    bar.ShowProgress(1, 3, 12, wait);
    const QProgressBar* progress = bar.Progress();
    EXPECT_TRUE(progress->isVisible());
    // Panel 0 is 120 wide from x 0, so panel 1 starts at 120; the progress bar's left edge of 121
    // places it over panel 1, the index passed first, with the second argument as its value.
    EXPECT_EQ(progress->geometry().left(), 121);
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(progress->text(), wait);
    bar.HideProgress();
    EXPECT_FALSE(progress->isVisible());
}

}  // namespace
}  // namespace zelvor
