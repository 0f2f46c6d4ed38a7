#include "windows/Print2.h"

#include "windows/accessibleroles.h"
#include "course/fingercharts.h"
#include "platform/placement.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTextCursor>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

namespace {

QLabel *TForm2::*const images[FingerCharts::StageCount] = {
    &TForm2::Image1, &TForm2::Image2, &TForm2::Image3, &TForm2::Image4, &TForm2::Image5,
    &TForm2::Image6, &TForm2::Image7, &TForm2::Image8, &TForm2::Image9, &TForm2::Image10,
};

// A chart slot. Its chart is drawn only when it first comes on screen, at
// the pixel density of the screen it comes on: start-up draws nothing.
class ChartImage : public QLabel
{
public:
    ChartImage(int stage, QWidget *parent)
        : QLabel(parent)
        , m_stage(stage)
    {
    }

    // Unless already drawn at the density it is on.
    void draw()
    {
        const qreal ratio = devicePixelRatioF();
        const QPixmap current = pixmap();
        if (!current.isNull() && current.devicePixelRatio() == ratio)
            return;
        setPixmap(QPixmap::fromImage(FingerCharts::render(m_stage, ratio)));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        draw();
        QLabel::showEvent(event);
    }

private:
    int m_stage;
};

// The chart is a picture from the first look, drawn or not yet: a screen
// reader keeps the role it first saw (a label, as Qt reports an empty
// QLabel), and reads no description of a label.
QAccessibleInterface *chartAsPicture(const QString &className, QObject *object)
{
    auto *chart = className == QLatin1String("QLabel") ? dynamic_cast<ChartImage *>(object) : nullptr;
    return chart ? new QAccessibleWidget(chart, QAccessible::Graphic) : nullptr;
}

bool isModifierAlone(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

// Qt gives a window of no special class the role of a filler inside a
// window; a screen reader would not announce it as a window of its own.
QAccessibleInterface *formAsWindow(const QString &className, QObject *object)
{
    if (className != QLatin1String(TForm2::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

// A dialog of the main window, so that the window manager keeps it over
// the main window while the learner types there.
constexpr Qt::WindowFlags formFlags = Qt::Dialog | Qt::CustomizeWindowHint
    | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
    | Qt::WindowCloseButtonHint;

// Where the window opens when the screen leaves it room there.
constexpr QPoint storedPlace(302, 34);

} // namespace

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, formFlags)
{
    QAccessible::installFactory(formAsWindow);
    QAccessible::installFactory(chartAsPicture);
    installAccessibleRoles();
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Расположение пальцев на клавиатуре"));
    setFixedSize(370, 150);
    move(storedPlace);
    setAutoFillBackground(true);
    // The main window's closing ends the program, never this one's.
    setAttribute(Qt::WA_QuitOnClose, false);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(0, 0, 369, 150);
    Bevel1->setAccessibleName(QStringLiteral("Схемы нет"));
    Bevel1->setAccessibleDescription(QStringLiteral("Упражнение не выбрано. Выберите его в меню Этапы, "
                                                    "и здесь появится схема пальцев"));

    for (int number = 1; number <= FingerCharts::StageCount; ++number) {
        auto *image = new ChartImage(number, this);
        this->*images[number - 1] = image;
        image->setObjectName(QStringLiteral("Image%1").arg(number));
        image->setGeometry(4, 4, 361, 145);
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setAccessibleName(FingerCharts::heading(number));
        image->setAccessibleDescription(FingerCharts::description(number));
        image->setFocusPolicy(Qt::TabFocus);
        image->hide();
    }
}

QLabel *TForm2::Image(int number) const
{
    if (number < 1 || number > FingerCharts::StageCount)
        return nullptr;
    return this->*images[number - 1];
}

void TForm2::showStage(int stage)
{
    for (int number = 1; number <= FingerCharts::StageCount; ++number)
        Image(number)->setVisible(number == stage);
    if (isVisible())
        focusWhatShows();
}

// The shown chart takes the focus, so that a screen reader reads its
// description without being asked; with none, the empty frame says why.
void TForm2::focusWhatShows()
{
    QWidget *shown = Bevel1;
    for (int number = 1; number <= FingerCharts::StageCount; ++number) {
        if (!Image(number)->isHidden())
            shown = Image(number);
    }
    Bevel1->setFocusPolicy(shown == Bevel1 ? Qt::TabFocus : Qt::NoFocus);
    shown->setFocus();
}

void TForm2::showChart(QPlainTextEdit &typingArea)
{
    m_typingArea = &typingArea;
    focusWhatShows();
    if (isHidden())
        placeBesideMainWindow(typingArea);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Escape closes the window, as it closes a dialog: the keyboard's way out
// when the window has no frame to close it by. Any other key goes on to the
// typing area, whose window becomes the active one again, this one staying
// above it: the learner who opened the chart mid-lesson types on. The keys
// of the main window's buttons and the reading keys work here as they are.
void TForm2::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (m_typingArea && !isModifierAlone(event)) {
        m_typingArea->window()->activateWindow();
        m_typingArea->setFocus();
        QCoreApplication::sendEvent(m_typingArea, event);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void TForm2::showEvent(QShowEvent *event)
{
    if (!followsScreen) {
        connect(windowHandle(), &QWindow::screenChanged, this, &TForm2::redrawShownCharts);
        followsScreen = true;
    }
    QWidget::showEvent(event);
}

// The hidden charts catch up when they are next shown.
void TForm2::redrawShownCharts()
{
    for (int number = 1; number <= FingerCharts::StageCount; ++number) {
        if (!Image(number)->isHidden())
            static_cast<ChartImage *>(Image(number))->draw();
    }
}

// Each time it opens, so that it follows the main window: at its own place
// where that covers nothing of the main window, else where the menu bar and
// the line being typed stay in sight.
void TForm2::placeBesideMainWindow(const QPlainTextEdit &typing)
{
    const QWidget *main = typing.window();
    // The first line with the margin above it, from the typing area's top edge.
    const QRect firstLine = typing.cursorRect(QTextCursor(typing.document()));
    const QPoint top = typing.mapToGlobal(QPoint(0, 0));
    const int bottom = typing.viewport()->mapToGlobal(firstLine.bottomLeft()).y();
    const QRect lineOnScreen(top, QPoint(top.x() + typing.width() - 1, bottom));
    create();  // not shown yet: its platform window, for the frame to be asked of
    const QMargins margins = Placement::frameMargins(windowHandle());
    const QPoint frame = Placement::fingerWindowFrame(storedPlace, main->frameGeometry(), lineOnScreen,
                                                      size().grownBy(margins),
                                                      main->screen()->availableGeometry());
    setGeometry(QRect(frame + QPoint(margins.left(), margins.top()), size()));
}
