#pragma once

#include "ui/report_list_model.h"
#include "ui/status_bar.h"
#include "ui/tool_bar.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QRgb>
#include <QStringList>
#include <QStringView>

#include <span>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;

namespace zelvor {

class DigitsEdit;
class FileDialog;
class FileDropTarget;
class IntervalTimer;
class ReportListView;
class StatusBar;
class TextLabel;
class ToolBar;

// The window's units, each as what the template makes of it; members bear the units' names.
struct WindowUnits {
    TextLabel* 标签3 = nullptr;
    TextLabel* 标签2 = nullptr;
    QLineEdit* 编辑框_分隔符 = nullptr;
    IntervalTimer* 时钟_标题 = nullptr;
    IntervalTimer* 时钟_公告 = nullptr;
    TextLabel* 透明标签_公告 = nullptr;
    QGroupBox* 分组框3 = nullptr;
    TextLabel* 透明标签2 = nullptr;
    DigitsEdit* 编辑框_采集页数 = nullptr;
    QCheckBox* 选择框_实时保存 = nullptr;
    FileDropTarget* 拖放对象1 = nullptr;
    TextLabel* 标签1 = nullptr;
    QCheckBox* 选择框_采集ID = nullptr;
    QCheckBox* 选择框_采集全部 = nullptr;
    FileDialog* 通用对话框1 = nullptr;
    ReportListView* 超级列表框_用户名 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    ReportListView* 超级列表框1 = nullptr;
    StatusBar* 状态条1 = nullptr;
    QMenu* 访问官网 = nullptr;
    QAction* 官网 = nullptr;
    QMenu* 使用帮助 = nullptr;
    QAction* 查看帮助 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    ToolBar* 工具条1 = nullptr;
};

enum class UnitKind {
    Window,
    Label,
    EditBox,
    Timer,
    TransparentLabel,
    GroupBox,
    DropTarget,
    CheckBox,
    FileDialog,
    ListView,
    StatusBar,
    MenuEntry,
    ToolBar,
};

enum class FontRole {
    Gui,     // the system's default GUI font
    Option,  // "微软雅黑", 12 pixels, normal
    Banner,  // "微软雅黑", 19 pixels, bold
};

enum UnitFlag : unsigned {
    kChecked = 1,      // check box checked at start
    kDigitsOnly = 2,   // edit box takes typed digits and "-" only
    kHandPointer = 4,  // the pointer of links over the unit
};

// One unit of the window as the template creates it.
struct UnitTemplate {
    QStringView name;  // also the Qt objectName
    UnitKind kind;
    QStringView parent;  // the group box holding it, or the menu of a menu item; empty: the window
    QRect place;         // in the parent's coordinates; the window's own is its outer frame
    bool shown;
    bool tabStop;
    QStringView text;  // caption or initial text
    FontRole font;
    QRgb textColour;
    unsigned flags;
    // Puts what was made for the unit into its member of WindowUnits; none for the window.
    void (*bind)(WindowUnits& units, QObject* made);
};

std::span<const UnitTemplate> WindowTemplate();

QList<ListColumn> ListColumns(QStringView listName);
bool FullRowSelect(QStringView listName);

QList<ToolBarButton> ToolBarEntries();
// Resource paths of the toolbar's image list, in image-index order.
QStringList ToolBarImages();
QList<StatusPanel> StatusPanels();

// The full caption of the window, held apart from the window itself.
QString WindowCaption();
QString WindowIconPath();

}  // namespace zelvor
