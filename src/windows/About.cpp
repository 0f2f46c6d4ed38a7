#include "windows/About.h"

#include "windows/accessibleroles.h"
#include "platform/placement.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace {

void openCaption(const QLabel *link)
{
    // Nothing to report if no program takes the link: the box just stays.
    QDesktopServices::openUrl(QUrl(link->text()));
}

// A link of the box: underlined blue text that opens, with the mouse or
// from a screen reader, whatever its click does.
class Link : public QLabel
{
public:
    Link(std::function<void()> click, QWidget *parent)
        : QLabel(parent)
        , m_click(std::move(click))
    {
        QFont underlined = font();
        underlined.setUnderline(true);
        setFont(underlined);
        QPalette blue = palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        setPalette(blue);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab, and opened by Enter or Space as a link in a browser is.
        setFocusPolicy(Qt::TabFocus);
    }

    void click() { m_click(); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            click();
        else
            QLabel::keyPressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && startsActivation(event))
            click();
        QLabel::mouseReleaseEvent(event);
    }

private:
    // A double or triple click is one activation: a release that follows the
    // previous release within the double-click time opens nothing.
    bool startsActivation(const QMouseEvent *release)
    {
        const std::optional<quint64> last = std::exchange(m_lastRelease, release->timestamp());
        return !last
            || release->timestamp() - *last
                   >= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }

    std::function<void()> m_click;
    std::optional<quint64> m_lastRelease;
};

// Qt reads a label as plain text: a link has to say that it is one, by its
// caption, and a screen reader has to be able to follow it.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(Link *link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<Link *>(widget())->click();
    }
};

QAccessibleInterface *linkAccessible(const QString &className, QObject *object)
{
    auto *link = className == QLatin1String("QLabel") ? dynamic_cast<Link *>(object) : nullptr;
    return link ? new LinkAccessible(link) : nullptr;
}

} // namespace

// Where the box opens on a screen that has room for it there.
constexpr QPoint kPlace(502, 246);

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    QAccessible::installFactory(linkAccessible);
    installAccessibleRoles();
    // The pictures live in the static library, whose resources are only
    // linked in when asked for.
    Q_INIT_RESOURCE(resources);

    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Об утилите ВЕРГАС"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/vergas-emblem.png")));
    // A hidden helper window must neither keep the program running nor end it.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(283, 187);
    move(kPlace);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A sunken box is drawn as a lowered outer and a raised inner bevel.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setGeometry(0, 0, 281, 145);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/icons/vergas-emblem.png")));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setGeometry(8, 8, 65, 65);
    ProgramIcon->setAccessibleName(QStringLiteral("Эмблема ВЕРГАС"));

    ProductName = createLabel("ProductName",
        QStringLiteral("ВЕРГАС-Е - первичное обучение машинописи (латиница) слепым "
                       "десятипальцевым методом"),
        QRect(104, 8, 141, 52));
    ProductName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ProductName->setWordWrap(true);

    Version = createLabel("Version", QStringLiteral("Version 1.0 "), QRect(150, 66, 56, 13));
    Version->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label1 = createLabel("Label1",
        QStringLiteral("Учебная программа. Распространяется свободно."),
        QRect(53, 83, 227, 26));
    Label1->setWordWrap(true);

    Label4 = createLink("Label4", QStringLiteral("http://www.example.org"),
                        QRect(93, 107, 116, 13), &TAboutBox::Label4Click);
    Label2 = createLink("Label2", QStringLiteral("mailto:info@example.org"),
                        QRect(81, 124, 134, 13), &TAboutBox::Label2Click);
    // Qt's palette has no active-border colour; midlight is its frame shade.
    QPalette border = Label2->palette();
    border.setColor(QPalette::Window, border.color(QPalette::Midlight));
    Label2->setPalette(border);
    Label2->setAutoFillBackground(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setGeometry(0, 147, 233, 39);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(236, 149, 45, 37);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);
}

QLabel *TAboutBox::createLabel(const char *name, const QString &text, const QRect &place)
{
    return placeLabel(new QLabel(Panel1), name, text, place);
}

QLabel *TAboutBox::createLink(const char *name, const QString &text, const QRect &place,
                              void (TAboutBox::*handler)())
{
    return placeLabel(new Link([this, handler] { (this->*handler)(); }, Panel1), name, text, place);
}

QLabel *TAboutBox::placeLabel(QLabel *label, const char *name, const QString &text, const QRect &place)
{
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setText(text);
    return label;
}

void TAboutBox::Label4Click()
{
    openCaption(Label4);
}

void TAboutBox::Label2Click()
{
    openCaption(Label2);
}

void TAboutBox::Button1Click()
{
    accept();
}

// On a small or scaled screen its own place would leave OK off the screen:
// there the box moves as little as it takes to be wholly on it.
void TAboutBox::showEvent(QShowEvent *event)
{
    const QMargins margins = Placement::frameMargins(windowHandle());
    move(Placement::movedInto(kPlace, size().grownBy(margins), screen()->availableGeometry()));
    // Opens on OK each time, the links a Tab away.
    Button1->setFocus();
    QDialog::showEvent(event);
}
