#include "windows/About.h"

#include "windows/accessibleroles.h"
#include "platform/placement.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QUrl>

namespace {

const char linkProperty[] = "opensCaption";
const char lastReleaseProperty[] = "lastRelease";

// A double or triple click is one activation: a release that follows the
// link's previous release within the double-click time opens nothing.
bool startsActivation(QLabel *link, const QMouseEvent *release)
{
    const QVariant last = link->property(lastReleaseProperty);
    link->setProperty(lastReleaseProperty, QVariant::fromValue(release->timestamp()));
    return !last.isValid()
        || release->timestamp() - last.value<quint64>()
               >= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void openCaption(const QLabel *link)
{
    // Nothing to report if no program takes the link: the box just stays.
    QDesktopServices::openUrl(QUrl(link->text()));
}

// What a click on a link does, with the mouse or from a screen reader.
void clickLink(TAboutBox *box, const QObject *link)
{
    if (link == box->Label4)
        box->Label4Click();
    else if (link == box->Label2)
        box->Label2Click();
}

// Qt reads a label as plain text: a link has to say that it is one, by its
// caption, and a screen reader has to be able to follow it.
class LinkAccessible : public QAccessibleWidget
{
public:
    explicit LinkAccessible(QLabel *link)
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
        auto *box = qobject_cast<TAboutBox *>(widget()->window());
        if (name == pressAction() && box)
            clickLink(box, widget());
    }
};

QAccessibleInterface *linkAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLabel") || !object->property(linkProperty).toBool())
        return nullptr;
    return new LinkAccessible(static_cast<QLabel *>(object));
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
                        QRect(93, 107, 116, 13));
    Label2 = createLink("Label2", QStringLiteral("mailto:info@example.org"),
                        QRect(81, 124, 134, 13));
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

// Qt settles a label's accessible role when its text is first set: a link
// is marked before that.
QLabel *TAboutBox::createLabel(const char *name, const QString &text, const QRect &place, bool link)
{
    auto *label = new QLabel(Panel1);
    label->setProperty(linkProperty, link);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setText(text);
    return label;
}

QLabel *TAboutBox::createLink(const char *name, const QString &text, const QRect &place)
{
    QLabel *link = createLabel(name, text, place, true);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
    return link;
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Label4 || watched == Label2) && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *link = static_cast<QLabel *>(watched);
        if (mouse->button() == Qt::LeftButton && link->rect().contains(mouse->position().toPoint())
            && startsActivation(link, mouse))
            clickLink(this, link);
    }
    return QDialog::eventFilter(watched, event);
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
    const QMargins margins = Placement::frameMargins(this);
    move(Placement::movedInto(kPlace, size().grownBy(margins), screen()->availableGeometry()));
    QDialog::showEvent(event);
}
