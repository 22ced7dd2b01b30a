/*
 * Builds the main window from the unit table WindowTemplate. The first entry names and sizes the
 * window itself. Each later entry becomes one unit, which its template binds into units_. Open
 * runs the created handler, sizes and centres the window, shows it, and feeds in start-up files as
 * a drop would. Resize events on the client area keep the tool bar and status bar docked, and
 * closing first asks OnMainWindowCloseQuery. ReadRunOptions and WriteRunOptions move the option
 * panel's state out of and into the widgets.
 */
#include "app/window/main_window.h"

#include "ui/digits_edit.h"
#include "ui/fonts.h"
#include "ui/svg_image.h"
#include "ui/thread_call.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

// Resources of a static library must be registered by name, outside any namespace.
static void RegisterResources() {
    Q_INIT_RESOURCE(zelvor);
}

namespace zelvor {
namespace {

// CustomizeWindowHint limits the frame to the listed hints: a title, a system menu, and minimise
// and close buttons, with no maximise button.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                   Qt::WindowCloseButtonHint;

// The Gui role falls through the switch to the application's font.
QFont FontFor(FontRole role) {
    switch (role) {
        case FontRole::Option:
            return YaHeiFont(12, QFont::Normal);
        case FontRole::Banner:
            return YaHeiFont(19, QFont::Bold);
        case FontRole::Gui:
            break;
    }
    return QApplication::font();
}

QList<QIcon> LoadImages(const QStringList& paths) {
    QList<QIcon> images;
    for (const QString& path : paths) {
        images.append(SvgIcon(path, 32));
    }
    return images;
}

}  // namespace

MainWindow::MainWindow(StartOptions options, QWidget* parent)
    : QWidget(parent, kFrame),
      options_(std::move(options)),
      messages_(this),
      openUrl_(&QDesktopServices::openUrl) {
    // Resources are registered before Build, so they exist when the window's icons are made.
    RegisterResources();
    Build();
    // A default action set is in place from construction; SetActions can replace it later.
    actions_ = std::make_unique<MainWindowActions>(*this);
    BindEventTable();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetActions(std::unique_ptr<MainWindowActions> actions) {
    actions_ = std::move(actions);
}

void MainWindow::Build() {
    setObjectName(WindowTemplate().front().name.toString());
    setWindowTitle(WindowCaption());
    setWindowIcon(SvgIcon(WindowIconPath(), 256));
    QPalette colours = palette();
    // The window's background takes the palette's button colour.
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);  // the menu bar belongs to the window's outer size
    layout->setMenuBar(menuBar_);
    client_ = new QWidget(this);
    layout->addWidget(client_);
    // This filter routes the client area's resize events to DockBars.
    client_->installEventFilter(this);

    QHash<QString, QObject*> made;
    for (const UnitTemplate& unit : WindowTemplate()) {
        if (unit.kind != UnitKind::Window) {
            // Each unit is recorded by name as it is made. A menu item looks up its parent menu
            // while being created, so in the table a parent must come before its items.
            QObject* created = CreateUnit(unit, made);
            made.insert(unit.name.toString(), created);
            unit.bind(units_, created);
        }
    }
    // Group boxes come after the units they hold, so units are placed once all exist. Placing
    // in template order lays later units over earlier ones.
    QList<QWidget*> tabOrder;
    for (const UnitTemplate& unit : WindowTemplate()) {
        auto* widget = qobject_cast<QWidget*>(made.value(unit.name.toString()));
        // Timers, drop targets, dialogs and menu actions are not widgets, and menus belong to the
        // menu bar, so none of them is placed.
        if (widget == nullptr || qobject_cast<QMenu*>(widget) != nullptr) {
            continue;
        }
        widget->setParent(unit.parent.isEmpty()
                              ? client_
                              : qobject_cast<QWidget*>(made.value(unit.parent.toString())));
        widget->setGeometry(unit.place);
        widget->setVisible(unit.shown);
        if (unit.tabStop) {
            // Prepending reverses table order: tab stops A, B, C become the list C, B, A, so focus
            // moves from C to B to A.
            tabOrder.prepend(widget);
        } else {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    // The bars are docked along the edges, beneath the controls that lie over their strips.
    工具条1().lower();
    状态条1().lower();

    // Escape calls close, which still passes through closeEvent and its query.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

QObject* MainWindow::CreateUnit(const UnitTemplate& unit, const QHash<QString, QObject*>& made) {
    const QString text = unit.text.toString();
    QObject* created = nullptr;
    QWidget* widget = nullptr;
    switch (unit.kind) {
        case UnitKind::Window:
            return nullptr;
        case UnitKind::Timer:
            created = new IntervalTimer(this);
            break;
        case UnitKind::DropTarget:
            created = new FileDropTarget(this);
            break;
        case UnitKind::FileDialog:
            created = new FileDialog(this);
            break;
        case UnitKind::MenuEntry:
            // A top-level entry opens a menu; the entries after it are its items.
            created =
                unit.parent.isEmpty()
                    ? static_cast<QObject*>(menuBar_->addMenu(text))
                    : qobject_cast<QMenu*>(made.value(unit.parent.toString()))->addAction(text);
            break;
        case UnitKind::Label:
        case UnitKind::TransparentLabel: {
            auto* label = new TextLabel(this);
            label->SetText(text);
            // A plain Label fills its background, while a TransparentLabel does not.
            label->setAutoFillBackground(unit.kind == UnitKind::Label);
            widget = label;
            break;
        }
        case UnitKind::EditBox: {
            QLineEdit* edit =
                (unit.flags & kDigitsOnly) != 0 ? new DigitsEdit(this) : new QLineEdit(this);
            edit->setText(text);
            edit->setAlignment(Qt::AlignCenter);
            // The cursor is set to 0 so the start of a long text is shown.
            edit->setCursorPosition(0);
            widget = edit;
            break;
        }
        case UnitKind::CheckBox: {
            auto* box = new QCheckBox(text, this);
            box->setChecked((unit.flags & kChecked) != 0);
            widget = box;
            break;
        }
        case UnitKind::GroupBox:
            widget = new QGroupBox(text, this);
            break;
        case UnitKind::ListView:
            widget = new ReportListView(ListColumns(unit.name), FullRowSelect(unit.name), this);
            break;
        case UnitKind::StatusBar:
            widget = new StatusBar(StatusPanels(), this);
            break;
        case UnitKind::ToolBar:
            widget = new ToolBar(ToolBarEntries(), LoadImages(ToolBarImages()), this);
            break;
    }
    // Only widgets get the font, colours and cursor; other objects get just their object name.
    if (widget != nullptr) {
        widget->setFont(FontFor(unit.font));
        QPalette colours = widget->palette();
        colours.setColor(QPalette::WindowText, unit.textColour);
        colours.setColor(QPalette::Text, unit.textColour);
        // Base is white whatever the text colour, which sets the background of edits and lists.
        colours.setColor(QPalette::Base, Qt::white);
        widget->setPalette(colours);
        if ((unit.flags & kHandPointer) != 0) {
            widget->setCursor(Qt::PointingHandCursor);
        }
        created = widget;
    }
    created->setObjectName(unit.name.toString());
    return created;
}

QLineEdit& MainWindow::编辑框_采集页数() const {
    return *units_.编辑框_采集页数;
}

QMenu* MainWindow::AddMenu(const QString& title) {
    return menuBar_->addMenu(title);
}

RunOptions MainWindow::ReadRunOptions() const {
    // The read runs on the window's thread, so it may be called from another thread and still get
    // the values.
    return CallOnOwnerThread(this, [this] {
        return RunOptions{
            .collectUserIds = units_.选择框_采集ID->isChecked(),
            .collectAllPages = units_.选择框_采集全部->isChecked(),
            .pageLimit = units_.编辑框_采集页数->text(),
            .saveAsCollected = units_.选择框_实时保存->isChecked(),
            .separator = units_.编辑框_分隔符->text(),
        };
    });
}

// Unlike ReadRunOptions, this touches the widgets directly, so it must run on the window's thread.
void MainWindow::WriteRunOptions(const RunOptions& options) {
    units_.选择框_采集ID->setChecked(options.collectUserIds);
    units_.选择框_采集全部->setChecked(options.collectAllPages);
    units_.编辑框_采集页数->setText(options.pageLimit);
    units_.选择框_实时保存->setChecked(options.saveAsCollected);
    units_.编辑框_分隔符->setText(options.separator);
}

void MainWindow::Open() {
    // exchange sets opened_ and returns the old value, so any later call returns at once.
    if (std::exchange(opened_, true)) {
        return;
    }
    OnMainWindowCreated();
    超级列表框1().setFocus();
    // The first fit uses the margins of the created window; the second, after show, uses the
    // margins the window system reports once the window is shown.
    winId();  // the frame's margins are known only for a created window
    FitOuterFrame();
    show();
    FitOuterFrame();
    if (!options_.files.isEmpty()) {
        // Taken in from the event loop, as a drop would be.
        PostToOwnerThread(this,
                          [this] { OnFilesDropped(FileDropTarget::PathsText(options_.files)); });
    }
}

void MainWindow::FitOuterFrame() {
    const QSize outer = WindowTemplate().front().place.size();
    const QMargins frame = windowHandle()->frameMargins();
    // The outer size minus the frame gives the fixed client size. For example, an outer 800×600
    // with margins of 8, 31, 8 and 8 gives 784×561.
    setFixedSize(outer.shrunkBy(frame));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // This centres the outer size on the primary screen; a 1920×1080 screen at 0,0 with an outer
    // 800×600 puts the window at 560,240.
    move(screen.x() + (screen.width() - outer.width()) / 2,
         screen.y() + (screen.height() - outer.height()) / 2);
}

void MainWindow::DockBars() {
    工具条1().move(0, 0);
    工具条1().FitToWidth(client_->width());
    // The tool bar spans the top edge, and the status bar sits at the bottom at its preferred
    // height.
    const int height = 状态条1().sizeHint().height();
    状态条1().setGeometry(0, client_->height() - height, client_->width(), height);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        DockBars();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A refused query leaves the window open.
    if (!OnMainWindowCloseQuery()) {
        event->ignore();
        return;
    }
    时钟_标题().SetInterval(0);
    时钟_公告().SetInterval(0);
    event->accept();
}

}  // namespace zelvor
