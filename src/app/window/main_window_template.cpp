/*
 * Describes the window as data: one row for the window and one for each unit, giving its kind,
 * holder, place, visibility, tab stop, text, font, colour and flags, plus a bind function that
 * stores what was made for the unit into its WindowUnits member. The other functions supply what a
 * row cannot hold: list columns, full-row selection, toolbar buttons and their images, status
 * panels, the caption and the icon. Each unit's name is written once and serves as its objectName,
 * its member name and the key that ListColumns and FullRowSelect compare. Toolbar buttons
 * alternate with separators, and OnToolbarButtonClicked relies on that layout to map a position
 * back to a command.
 */
#include "app/window/main_window_template.h"

#include "app/window/maker.h"
#include "ui/digits_edit.h"
#include "ui/file_dialog.h"
#include "ui/file_drop_target.h"
#include "ui/interval_timer.h"
#include "ui/report_list_view.h"
#include "ui/status_bar.h"
#include "ui/text_label.h"
#include "ui/tool_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>

#include <QUrl>

#include <array>
#include <type_traits>

namespace zelvor {
namespace {

// Text colour of every row except the notice banner.
constexpr QRgb kBlack = qRgb(0, 0, 0);
// Used only by 透明标签_公告, the one row that also carries kHandPointer.
constexpr QRgb kBannerBlue = qRgb(0, 136, 255);

// Checked when the window is built: a template row and the member it fills must agree on
// what the unit is.
template <auto Member>
void BindUnit(WindowUnits& units, QObject* made) {
    using Unit = std::remove_pointer_t<std::remove_reference_t<decltype(units.*Member)>>;
    // Unit is the member's pointee type, so for &WindowUnits::工具条1 it is ToolBar. qobject_cast
    // yields null when made is not of that type or a subclass of it.
    units.*Member = qobject_cast<Unit*>(made);
    // qFatal stops the program while the window is built, so a row whose kind makes the wrong
    // class never leaves a null member for the accessors to dereference later.
    if (units.*Member == nullptr) {
        qFatal("window template: %s is no %s", qUtf8Printable(made->objectName()),
               Unit::staticMetaObject.className());
    }
}

using enum UnitKind;

// A row of a unit: its name, as its objectName and as the WindowUnits member it fills, is
// written once.
#define UNIT(name, ...) \
    { u"" #name, __VA_ARGS__, &BindUnit<&WindowUnits::name> }
using enum FontRole;

// Units in template order. Later units lie over earlier ones; the Tab key visits the units
// marked for it in reverse order. Timers, the file dialog and the drop target are never drawn.
// clang-format off
constexpr std::array<UnitTemplate, 26> kUnits = {{
    // name                 kind              in         left top  width height shown  tab    text                                          font    colour       flags
    {u"MainWindow",         Window,           {},        {50,  50,  994, 670}, true,  false, u"",                                          Gui,    kBlack,      0, nullptr},
    UNIT(标签3,                Label,            {},        {623, 37,  68,  24},  true,  false, u"采集页数：",                                Option, kBlack,      0),
    UNIT(标签2,                Label,            {},        {704, 8,   45,  24},  true,  false, u"分隔符：",                                  Option, kBlack,      0),
    UNIT(编辑框_分隔符,        EditBox,          {},        {768, 8,   80,  24},  true,  true,  u"---",                                       Gui,    kBlack,      0),
    UNIT(时钟_标题,            Timer,            {},        {944, 24,  26,  26},  false, false, u"",                                          Gui,    kBlack,      0),
    UNIT(时钟_公告,            Timer,            {},        {904, 24,  26,  26},  false, false, u"",                                          Gui,    kBlack,      0),
    UNIT(透明标签_公告,        TransparentLabel, u"分组框3", {8,   15,  970, 40},  true,  false, u"",                                          Banner, kBannerBlue, kHandPointer),
    UNIT(分组框3,              GroupBox,         {},        {0,   65,  987, 64},  true,  false, u"公告区",                                    Gui,    kBlack,      0),
    UNIT(透明标签2,            TransparentLabel, u"分组框2", {0,   -1,  692, 40},  true,  false, u"",                                          Option, kBlack,      0),
    UNIT(编辑框_采集页数,      EditBox,          {},        {704, 37,  45,  24},  true,  true,  u"10",                                        Option, kBlack,      kDigitsOnly),
    UNIT(选择框_实时保存,      CheckBox,         {},        {623, 8,   68,  24},  true,  true,  u"实时保存",                                  Option, kBlack,      0),
    UNIT(拖放对象1,            DropTarget,       u"分组框2", {116, 87,  26,  26},  false, false, u"",                                          Gui,    kBlack,      0),
    UNIT(标签1,                Label,            u"分组框2", {28,  63,  80,  24},  false, false, u"1",                                         Gui,    kBlack,      0),
    UNIT(选择框_采集ID,        CheckBox,         {},        {527, 8,   82,  24},  true,  true,  u"采集用户ID",                                Option, kBlack,      kChecked),
    UNIT(选择框_采集全部,      CheckBox,         {},        {527, 37,  80,  24},  true,  true,  u"采集所有页",                                Option, kBlack,      0),
    UNIT(通用对话框1,          FileDialog,       {},        {280, 16,  26,  26},  false, false, u"",                                          Gui,    kBlack,      0),
    UNIT(超级列表框_用户名,    ListView,         u"分组框2", {3,   17,  685, 442}, true,  true,  u"",                                          Option, kBlack,      0),
    UNIT(分组框2,              GroupBox,         {},        {296, 133, 692, 463}, true,  false, u"采集结果",                                  Option, kBlack,      0),
    UNIT(超级列表框1,          ListView,         u"分组框1", {3,   18,  285, 442}, true,  true,  u"",                                          Option, kBlack,      0),
    UNIT(状态条1,              StatusBar,        {},        {0,   413, 613, 20},  true,  false, u"",                                          Gui,    kBlack,      0),
    UNIT(访问官网,             MenuEntry,        {},        {},                   true,  false, u"访问官网",                                  Gui,    kBlack,      0),
    UNIT(官网,                 MenuEntry,        u"访问官网", {},                  true,  false, u"官网",                                      Gui,    kBlack,      0),
    UNIT(使用帮助,             MenuEntry,        {},        {},                   true,  false, u"使用帮助",                                  Gui,    kBlack,      0),
    UNIT(查看帮助,             MenuEntry,        u"使用帮助", {},                  true,  false, u"查看帮助",                                  Gui,    kBlack,      0),
    UNIT(分组框1,              GroupBox,         {},        {2,   133, 291, 463}, true,  false, u"贴吧名(可将TXT文本拖进来，一行一个贴吧名)", Option, kBlack,      0),
    UNIT(工具条1,              ToolBar,          {},        {0,   0,   660, 28},  true,  false, u"",                                          Option, kBlack,      0),
}};
#undef UNIT
// clang-format on

QString MakerContact() {
    // Joins the two contact values from maker.h, each after its label. Both the caption and the
    // third status panel show the result.
    return QStringLiteral("QQ：") + MakerQq() + QStringLiteral(" 微信：") + MakerWeChat();
}

}  // namespace

// Rows come out in table order, the window's row first, with a null bind because the window has no
// WindowUnits member. Each menu item's row follows its menu's row, because the menu is looked up
// among the units made so far. Group boxes, by contrast, come after the units they hold.
std::span<const UnitTemplate> WindowTemplate() {
    return kUnits;
}

// Any name other than 超级列表框1 gets the four user columns, so 超级列表框_用户名 and a misspelt name alike
// get them.
QList<ListColumn> ListColumns(QStringView listName) {
    if (listName == u"超级列表框1") {
        return {{QStringLiteral("贴吧名"), 200}, {QStringLiteral("状态"), 50}};
    }
    // The home link stays in every row but takes no room.
    return {{QStringLiteral("编号"), 50},
            {QStringLiteral("用户呢称"), 300},
            {QStringLiteral("用户ID"), 200},
            {QStringLiteral("url"), 0}};
}

// True only for the forum-name list; 超级列表框_用户名 and any other name get false.
bool FullRowSelect(QStringView listName) {
    return listName == u"超级列表框1";
}

QList<ToolBarButton> ToolBarEntries() {
    using enum ToolBarButton::Kind;
    // Image index -1 marks an entry without an image. A separator follows each button, which puts
    // the buttons at positions 0, 2 … 12 and the separators at 1, 3 … 13; OnToolbarButtonClicked
    // decodes this layout with position / 2.
    const ToolBarButton separator{Separator, -1, {}};
    // Note the images of the last three buttons: 5, 6 and 4.
    return {
        {PushButton, 0, QStringLiteral("导入贴吧名")}, separator,
        {PushButton, 1, QStringLiteral("开始采集")},   separator,
        {PushButton, 2, QStringLiteral("停止")},       separator,
        {PushButton, 3, QStringLiteral("导出呢称")},   separator,
        {PushButton, 5, QStringLiteral("导出ID")},     separator,
        {PushButton, 6, QStringLiteral("导出全部")},   separator,
        {PushButton, 4, QStringLiteral("清空")},       separator,
    };
}

QStringList ToolBarImages() {
    // An entry's image index is its place in this list. For example, 清空 uses 4, clear.svg, while
    // 导出ID and 导出全部 use 5 and 6. Inserting an image shifts every later index, so ToolBarEntries
    // must change with it.
    return {
        QStringLiteral(":/zelvor/toolbar/import.svg"),
        QStringLiteral(":/zelvor/toolbar/start.svg"),
        QStringLiteral(":/zelvor/toolbar/stop.svg"),
        QStringLiteral(":/zelvor/toolbar/export_nicknames.svg"),
        QStringLiteral(":/zelvor/toolbar/clear.svg"),
        QStringLiteral(":/zelvor/toolbar/export_ids.svg"),
        QStringLiteral(":/zelvor/toolbar/export_all.svg"),
    };
}

// Three panels, 250, 430 and 320 wide. The first starts empty, and the other two carry fixed
// notices built from the maker's site and contact values.
QList<StatusPanel> StatusPanels() {
    return {
        {250, {}},
        {430,
         QStringLiteral("此软件为免费软件，如果您付费购买的，即表明上当受骗！ 官网") + MakerSite()},
        {320, QStringLiteral("Zelvor版权所有 ") + MakerContact()},
    };
}

QString WindowCaption() {
    return QStringLiteral("Zelvor贴吧用户采集器【免费版】  ") + MakerContact() +
           QStringLiteral(" 官网：") + QUrl(MakerSite()).host();
}

QString WindowIconPath() {
    // The :/ prefix names a file compiled into Qt's resource system, as the toolbar images are.
    return QStringLiteral(":/zelvor/icon.svg");
}

}  // namespace zelvor
