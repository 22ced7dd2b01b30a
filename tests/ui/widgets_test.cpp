/*
 * Checks several small widgets and helpers. DigitsEdit filters typed keys, and TextLabel reports
 * left presses to a handler whose answer decides whether the press also goes to the parent.
 * IntervalTimer handles zero, negative and repeated intervals. FileDialog and MessageBoxes take a
 * preset answer instead of showing anything, and the shared helpers answer real modal dialogs from
 * inside their own event loop. Some of these calls are made from a worker thread while the main
 * thread pumps events.
 */
#include "ui/digits_edit.h"
#include "ui/file_dialog.h"
#include "ui/interval_timer.h"
#include "ui/message_boxes.h"
#include "ui/text_label.h"
#include "ui/translations.h"

#include "qt_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zelvor {
namespace {

using namespace Qt::StringLiterals;
using testing::PumpFor;
using testing::PumpUntil;

TEST(DigitsEditTest, TypedCharactersOtherThanDigitsAndMinusAreDropped) {
    DigitsEdit edit;
    edit.show();
    // Of "1a .-9x" only 1, - and 9 are kept; the full-width digit is sent as key text with no key
    // code and is also dropped, so the text becomes "1-9".
    QTest::keyClicks(&edit, u"1a .-9x"_s);
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, u"２"_s, Qt::NoModifier);
    EXPECT_EQ(edit.text(), u"1-9");
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), u"1-");
    // Home then Delete removes the first character, leaving "-".
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), u"-");

    // Pasted text is taken as it stands.
    QApplication::clipboard()->setText(u"abc"_s);
    // Paste skips the filter, and with the cursor still at the start after Home, "abc" goes in
    // front of "-".
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), u"abc-");
}

// Records the presses that reach it past its child.
class PressRecorder : public QWidget {
  public:
    // Counts presses the label let through, since a press the label does not handle goes on to its
    // parent.
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

struct Press {
    int x, y, modifiers;
};

class TextLabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        parent.resize(300, 100);
        label.setGeometry(10, 10, 200, 40);
        // The handler logs each press and returns the fixture's answer, which starts empty; the
        // tests set it to true or false.
        label.SetPressHandler([this](int x, int y, int modifiers) {
            presses.push_back({x, y, modifiers});
            return answer;
        });
        parent.show();
    }

    PressRecorder parent;
    TextLabel label{&parent};
    std::vector<Press> presses;
    std::optional<bool> answer;
};

TEST_F(TextLabelTest, LeftPressesReachTheHandlerWithPlaceAndModifiers) {
    QTest::mousePress(&label, Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, {7, 9});
    QTest::mouseRelease(&label, Qt::LeftButton, {}, {7, 9});
    QTest::mouseClick(&label, Qt::LeftButton, Qt::ShiftModifier, {1, 2});
    QTest::mouseClick(&label, Qt::RightButton, {}, {1, 2});
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].x, 7);
    EXPECT_EQ(presses[0].y, 9);
    // Control with Alt arrives as 5 and Shift as 2, not as Qt's modifier flags; the right click is
    // never reported.
    EXPECT_EQ(presses[0].modifiers, 1 + 4);
    EXPECT_EQ(presses[1].modifiers, 2);
}

TEST_F(TextLabelTest, FalseKeepsThePressFromTheLabelsOwnHandling) {
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses, 1);
    answer = true;
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses, 2);
    answer = false;
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(parent.presses, 2);
}

TEST_F(TextLabelTest, ADoubleClickIsOnePress) {
    QWindow* window = parent.windowHandle();
    const QPoint at = label.mapTo(&parent, QPoint(5, 5));
    // Sent through the window so Qt builds the full press, release and double-click sequence; the
    // handler must still see just one press.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    EXPECT_EQ(presses.size(), 1u);
}

// The rightmost column the label paints into; -1 when it paints nothing.
int InkRight(TextLabel& label, const QString& text) {
    // Renders the label onto a transparent image and scans the columns from the right; the first
    // column holding a pixel with any alpha is the ink's right edge.
    label.SetText(text);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return x;
            }
        }
    }
    return -1;
}

TEST_F(TextLabelTest, DrawsPlainTextOnlyWithAmpersandsAsShortcutMarks) {
    // Empty text paints nothing at all, so the label paints no background.
    EXPECT_EQ(InkRight(label, {}), -1);  // no background of its own
    const int x = InkRight(label, u"x"_s);
    EXPECT_GE(x, 0);
    // A single & is a shortcut mark and adds no ink, while && draws a literal ampersand and so
    // reaches further right.
    EXPECT_EQ(InkRight(label, u"&x"_s), x);
    EXPECT_GT(InkRight(label, u"&&x"_s), x);
    // The tagged text paints further right than the same text without its leading tag, so tags are
    // drawn as characters rather than read as markup.
    EXPECT_GT(InkRight(label, u"<b>x</b>"_s), InkRight(label, u"x</b>"_s));
}

TEST(IntervalTimerTest, NegativeIsZeroAndZeroStops) {
    IntervalTimer timer;
    QSignalSpy ticks(&timer, &IntervalTimer::Tick);
    EXPECT_EQ(timer.Interval(), 0);
    // A new timer is stopped: interval 0 and remaining time -1.
    EXPECT_EQ(timer.RemainingTime(), -1);

    timer.SetInterval(5);
    EXPECT_TRUE(PumpUntil([&] { return ticks.size() >= 2; }));
    // A negative interval becomes 0, which stops the timer; no ticks come in 50 ms of pumping.
    timer.SetInterval(-7);
    EXPECT_EQ(timer.Interval(), 0);
    EXPECT_EQ(timer.RemainingTime(), -1);
    ticks.clear();
    PumpFor(50);
    EXPECT_EQ(ticks.size(), 0);
}

TEST(IntervalTimerTest, SameIntervalKeepsThePeriodAndAnotherRestartsIt) {
    IntervalTimer timer;
    timer.SetInterval(60'000);
    PumpFor(100);
    const int left = timer.RemainingTime();
    // Setting the running interval again keeps the countdown: after about 100 ms, less than 59 950
    // ms is left.
    timer.SetInterval(60'000);
    EXPECT_LE(timer.RemainingTime(), left);
    EXPECT_LT(timer.RemainingTime(), 59'950);

    // A different interval restarts the countdown, so over 89 000 ms is left.
    timer.SetInterval(90'000);
    EXPECT_GT(timer.RemainingTime(), 89'000);

    std::atomic<bool> done = false;
    std::thread worker([&] {
        timer.SetInterval(30'000);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(timer.Interval(), 30'000);
    EXPECT_GT(timer.RemainingTime(), 29'000);
}

TEST(FileDialogTest, NextFileNameStandsInForTheUser) {
    QWidget owner;
    FileDialog dialog(&owner);
    dialog.Values().fileName = u"kept.txt"_s;
    // An empty next name acts as a cancel: Show returns false and the earlier file name stays.
    dialog.SetNextFileName({});
    EXPECT_FALSE(dialog.Show());
    EXPECT_EQ(dialog.Values().fileName, u"kept.txt");

    // A non-empty next name is taken as the user's choice, and no dialog is shown.
    dialog.SetNextFileName(u"/tmp/贴吧.txt"_s);
    EXPECT_TRUE(dialog.Show());
    EXPECT_EQ(dialog.Values().fileName, u"/tmp/贴吧.txt");
}

TEST(FileDialogTest, FilterPairsBecomeNameFilters) {
    struct Case {
        QString filter;
        QStringList expected;
    };
    // Filters come as description|patterns pairs with patterns split by ';'. The patterns are
    // appended in parentheses unless the description already ends with them, as "(*.txt)" does in
    // the first case. Empty input, or input with no '|', gives no filters.
    const Case cases[] = {
        {u"文本文档(*.txt)|*.txt"_s, {u"文本文档(*.txt)"_s}},
        {u"表格(*.csv)|*.txt"_s, {u"表格(*.csv) (*.txt)"_s}},
        {u"文本|*.txt;*.log|全部|*.*"_s, {u"文本 (*.txt *.log)"_s, u"全部 (*.*)"_s}},
        {{}, {}},
        {u"没有模式"_s, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilters(c.filter), c.expected) << c.filter.toStdString();
    }
}

TEST(MessageBoxesTest, NextAnswerShowsNoBoxAndTheLastBoxIsNoted) {
    QWidget owner;
    owner.show();
    MessageBoxes boxes(&owner);
    // A preset answer answers one call without showing a box, yet the text and title are still
    // recorded, and it works from a worker thread as well.
    boxes.SetNextAnswer(false);
    EXPECT_FALSE(boxes.Ask(u"确定？"_s, u"提示"_s));
    boxes.SetNextAnswer(true);
    EXPECT_TRUE(boxes.Ask(u"真的？"_s, u"提示"_s));
    EXPECT_EQ(boxes.LastText(), u"真的？");
    boxes.SetNextAnswer(true);
    boxes.Inform(u"不显示"_s, u"标题"_s);
    EXPECT_EQ(boxes.LastTitle(), u"标题");
    EXPECT_EQ(owner.findChild<QMessageBox*>(), nullptr);

    std::atomic<bool> done = false;
    bool answer = false;
    boxes.SetNextAnswer(true);
    std::thread worker([&] {
        answer = boxes.Ask(u"来自线程"_s, u"提示"_s);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(boxes.LastText(), u"来自线程");

    // Without an answer the information box opens and the call returns at once.
    boxes.Inform(u"<b>此功能尚未完成</b>"_s, u"提示"_s);
    auto* box = owner.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->accept();
    // The box is gone only after events are pumped, so the test waits for it to disappear.
    EXPECT_TRUE(PumpUntil([&] { return owner.findChild<QMessageBox*>() == nullptr; }));
}

TEST(MessageBoxesTest, AQuestionAnsweredWithEnterOrEscIsNo) {
    QWidget owner;
    owner.show();
    MessageBoxes boxes(&owner);
    // Both Enter and Esc answer a question with false, so No is its default and its escape.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        testing::AnswerModalWhenShown<QMessageBox>(
            [key](QMessageBox* box) { QTest::keyClick(box, key); });
        EXPECT_FALSE(boxes.Ask(u"确定清空吗？"_s, u"提示"_s)) << key;
    }
}

// A choice of three: Esc and closing answer the last, the safe one.
TEST(MessageBoxesTest, AChoiceAnsweredWithEscIsTheLastButtonAndFailuresWarn) {
    QWidget owner;
    owner.show();
    MessageBoxes boxes(&owner);
    const QStringList buttons{u"停止并退出"_s, u"只停止采集"_s, u"继续采集"_s};
    testing::AnswerModalWhenShown<QMessageBox>(
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // Esc picks index 2, the last button.
    EXPECT_EQ(boxes.Choose(u"停止吗？"_s, u"提示"_s, buttons), 2);
    testing::AnswerModalWhenShown<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == u"只停止采集") {
                button->click();
            }
        }
    });
    // Clicking the button with that text returns its index, 1.
    EXPECT_EQ(boxes.Choose(u"停止吗？"_s, u"提示"_s, buttons), 1);

    // Warn opens a box with the warning icon and sets LastWarned.
    boxes.Warn(u"导出失败：磁盘空间不足"_s, u"导出失败"_s);
    auto* box = owner.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(boxes.LastWarned());
    box->accept();
}

// Qt's own file dialog as a Chinese desktop shows it: kinds of files named in Chinese.
TEST(FileDialogTest, KindsOfFilesAreNamedInChinese) {
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(u"子文件夹"_s);
    QFile(folder.filePath(u"贴吧名.txt"_s)).open(QIODevice::WriteOnly);
    QWidget owner;
    FileDialog dialog(&owner);
    dialog.Values() = {.kind = FileDialog::Kind::Open,
                       .title = u"导入贴吧名"_s,
                       .filter = u"文本文档(*.txt)|*.txt"_s,
                       .initialFolder = folder.path()};
    QStringList kinds;
    testing::AnswerModalWhenShown<QFileDialog>([&](QFileDialog* shown) {
        auto* model = shown->findChild<QFileSystemModel*>();
        // The file system model loads in the background, so the rows are pumped for until the
        // subfolder and the file are both listed; column 2 of QFileSystemModel holds each entry's
        // type.
        PumpUntil([&] { return model->rowCount(model->index(folder.path())) == 2; });
        const QModelIndex root = model->index(folder.path());
        for (int row = 0; row < model->rowCount(root); ++row) {
            kinds << model->index(row, 2, root).data().toString();
        }
        shown->reject();
    });
    EXPECT_FALSE(dialog.Show());
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{u"TXT 文件"_s, u"文件夹"_s}));
}

TEST(TranslationsTest, QtsOwnButtonsSpeakChinese) {
    // Fails with a hint when the Chinese Qt translations cannot be loaded.
    ASSERT_TRUE(InstallChineseQtTexts()) << "qt6-translations-l10n is not installed";
    QMessageBox box(QMessageBox::Question, u"提示"_s, u"？"_s,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), u"取消");
    // The ampersand of the shortcut mark is removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), u"是(Y)");
}

}  // namespace
}  // namespace zelvor
