/*
 * Builds a main window whose controls sit at fixed pixel positions in a central widget without a
 * layout, so resizing the window neither moves nor stretches them. The constructor does all the
 * building, and showCentred then places and shows the result. No signals are connected here, so
 * the menus and buttons only take up space and start-up time. Child widgets belong to their Qt
 * parents and are deleted with the window.
 */
#include "window.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Exercises per stage in the course menu: 59 items over ten submenus.
constexpr int kItemsPerStage[10] = {9, 7, 5, 9, 3, 5, 3, 4, 5, 9};

QFont paneFont()
{
    return QFont(QStringLiteral("Courier New"), 12);
}

} // namespace

// The order matters: createPanes sets the central widget that createButtonRow fetches, and the
// edit that takes the focus at the end.
BareWindow::BareWindow(const Options &options)
{
    setWindowTitle(QStringLiteral("bare"));
    if (options.namedFont) {
        // Registered before the font is requested, so that the lookup of the missing name already
        // finds its substitute.
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
        setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    } else {
        setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    }
    createPanes();
    createButtonRow();
    createStatusLine();
    // Neither timer is started; they exist only as children of the window.
    new QTimer(this);
    new QTimer(this);
    createMenus();
    // The 414 is the button row's bottom edge, 370 + 25 = 395, plus the 19-pixel status line. The
    // menu bar's height comes on top, so its entries and font must be set first.
    resize(654, 414 + menuBar()->sizeHint().height());
    m_edit->setFocus();
}

void BareWindow::showCentred()
{
    const QRect desktop = screen()->availableGeometry();
    // The size excludes the window manager's frame, so the area inside the frame is what gets
    // centred.
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), desktop));
    show();
}

void BareWindow::createPanes()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);

    auto *list = new QListWidget(client);
    list->setGeometry(0, 0, 654, 193);
    list->setFont(paneFont());
    list->setFocusPolicy(Qt::ClickFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_edit = new QPlainTextEdit(client);
    m_edit->setGeometry(0, 193, 652, 176);
    m_edit->setFont(paneFont());
    // A permanent scroll bar keeps the wrapping width the same however long the text grows.
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void BareWindow::createButtonRow()
{
    QWidget *client = centralWidget();
    // Made before the buttons, so the bevels lie beneath them. Cells are 80 apart but 79 wide,
    // leaving a one-pixel gap; the last ends at 4 * 80 + 79 = 399, short of the progress bar at
    // 408.
    for (int cell = 0; cell < 5; ++cell) {
        auto *bevel = new QFrame(client);
        bevel->setGeometry(cell * 80, 368, 79, 27);
    }
    const QString captions[5] = {QStringLiteral("Начало урока"), QStringLiteral("Пауза"),
                                 QStringLiteral("Продолжить"), QStringLiteral("Замер ПУСК"),
                                 QStringLiteral("Замер СТОП")};
    for (int cell = 0; cell < 5; ++cell) {
        auto *button = new QToolButton(client);
        button->setText(captions[cell]);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(cell * 80, 370, 79, 25);
        button->setEnabled(false);
    }
    auto *progress = new QProgressBar(client);
    progress->setGeometry(408, 376, 241, 14);
    progress->setRange(0, 30);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFocusPolicy(Qt::NoFocus);
}

void BareWindow::createStatusLine()
{
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->setFixedHeight(19);
    // Stretch 1 lets the empty label fill the line.
    status->addPermanentWidget(new QLabel(status), 1);
    setStatusBar(status);
}

void BareWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setFont(QFont());
    QMenu *course = bar->addMenu(QStringLiteral("Этапы..."));
    course->addAction(QStringLiteral("Клавиатура"));
    for (int stage = 0; stage < 10; ++stage) {
        QMenu *submenu = course->addMenu(QStringLiteral("Этап %1").arg(stage + 1));
        for (int item = 0; item < kItemsPerStage[stage]; ++item)
            submenu->addAction(QStringLiteral("Упр %1").arg(item + 1));
    }
    bar->addAction(QStringLiteral("Шрифт..."));
    QMenu *tests = bar->addMenu(QStringLiteral("Замеры"));
    tests->addAction(QStringLiteral("1 минута"));
    tests->addAction(QStringLiteral("5 минут"));
    QMenu *note = bar->addMenu(QStringLiteral("Памятка"));
    note->addAction(QStringLiteral("Новая"));
    note->addAction(QStringLiteral("Открыть"));
    note->addAction(QStringLiteral("Сохранить"));
    QMenu *help = bar->addMenu(QStringLiteral("Справка"));
    help->addAction(QStringLiteral("О программе..."));
}
