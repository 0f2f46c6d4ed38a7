#include "windows/About.h"
#include "windows/Print2.h"
#include "course/catalog.h"
#include "expectedtexts.h"
#include "windows/fontdialog.h"
#include "windows/print1.h"
#include "qtrytimeout.h"
#include "urlrecorder.h"
#include "vergas_e.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

// What a screen reader learns of the windows, read as it reads them: through
// the accessible interfaces, not through the widgets.

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    Q_ASSERT(iface);
    return iface;
}

QString nameOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Name);
}

QList<QAccessibleInterface *> descendants(QAccessibleInterface *node)
{
    QList<QAccessibleInterface *> found;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *child = node->child(i)) {
            found << child;
            found << descendants(child);
        }
    }
    return found;
}

// The nodes that stand for a widget of their own, as opposed to list rows
// and other parts a widget reports.
bool isWidgetNode(QAccessibleInterface *node)
{
    QObject *object = node->object();
    return qobject_cast<QWidget *>(object) && QAccessible::queryAccessibleInterface(object) == node;
}

bool hasLabel(QAccessibleInterface *node)
{
    for (const auto &relation : node->relations(QAccessible::Label)) {
        if (!relation.first->text(QAccessible::Name).isEmpty())
            return true;
    }
    return false;
}

QStringList actionsOf(QObject *object)
{
    QAccessibleActionInterface *actions = accessible(object)->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

const TExercise &exercise(int stage, int number)
{
    const TExercise *entry = findExercise(stage, number);
    Q_ASSERT(entry);
    return *entry;
}

// The one chart of the finger window a screen reader finds on screen.
QAccessibleInterface *shownChart(TForm2 *fingerWindow)
{
    QAccessibleInterface *found = nullptr;
    for (QAccessibleInterface *node : descendants(accessible(fingerWindow))) {
        const bool chart = node->role() == QAccessible::Graphic || node->role() == QAccessible::StaticText;
        if (chart && !node->state().invisible) {
            if (found)
                return nullptr;
            found = node;
        }
    }
    return found;
}

// "Левый мизинец: A; левый безымянный палец: S." → its clauses.
QStringList clausesOf(const QString &description)
{
    return description.split(QRegularExpression(QStringLiteral("[.;] ?")), Qt::SkipEmptyParts);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windows_data();
    void windows();
    void mainControls_data();
    void mainControls();
    void panesRead();
    void buttonsFollowTheirState();
    void statusLine();
    void menus();
    void emptyFingerWindow();
    void chart_data();
    void chart();
    void aboutTexts_data();
    void aboutTexts();
    void aboutLinks_data();
    void aboutLinks();
    void fontDialogEditLines();

private:
    TForm1 *m_main = nullptr;
    TAboutBox *m_about = nullptr;  // owned by m_main
    TForm2 *m_fingers = nullptr;   // owned by m_main
};

void TestAccessibility::init()
{
    // The main window with the two windows it works with, handed over as
    // start-up hands them.
    m_main = new TForm1;
    m_about = new TAboutBox(m_main);
    m_fingers = new TForm2(m_main);
    m_main->setCollaborators(collaboratorsOf(m_fingers, m_about));
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    // The font dialog comes once the window has been drawn.
    QTRY_VERIFY(m_main->FontDialog1);
}

void TestAccessibility::cleanup()
{
    delete m_main;
}

// Each window reads as a window named by its title; nothing inside it reads
// as a window of its own, and every control that takes the focus has a
// name, its own or its label's.
void TestAccessibility::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("role");

    QTest::newRow("main window") << "Form1" << int(QAccessible::Window);
    QTest::newRow("finger window") << "Form2" << int(QAccessible::Window);
    QTest::newRow("About box") << "AboutBox" << int(QAccessible::Dialog);
    QTest::newRow("font dialog") << "FontDialog1" << int(QAccessible::Dialog);
}

void TestAccessibility::windows()
{
    QFETCH(QString, window);
    QFETCH(int, role);

    m_main->LoadExercise(exercise(10, 1));
    QWidget *shown = window == "Form1" ? m_main : m_main->findChild<QWidget *>(window);
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));

    QAccessibleInterface *top = accessible(shown);
    QCOMPARE(int(top->role()), role);
    QCOMPARE(top->text(QAccessible::Name), shown->windowTitle());
    const QList<QAccessible::Role> windowRoles = {QAccessible::Window, QAccessible::Dialog,
                                                  QAccessible::AlertMessage, QAccessible::Border};
    for (QAccessibleInterface *node : descendants(top)) {
        if (!isWidgetNode(node) || node->state().invisible)
            continue;
        const QString which = node->object()->objectName() + QLatin1Char(' ')
                              + node->object()->metaObject()->className();
        QVERIFY2(!windowRoles.contains(node->role()), qPrintable(which));
        if (node->state().focusable)
            QVERIFY2(!node->text(QAccessible::Name).isEmpty() || hasLabel(node), qPrintable(which));
    }
    shown->hide();
}

void TestAccessibility::mainControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");

    QTest::newRow("drill pane") << "ListBox1" << int(QAccessible::List)
                                << expectedText("main_window.accessible_names.drill pane");
    QTest::newRow("typing area") << "Memo1" << int(QAccessible::EditableText)
                                 << expectedText("main_window.accessible_names.typing area");
    QTest::newRow("progress bar") << "ProgressBar1" << int(QAccessible::ProgressBar)
                                  << expectedText("main_window.accessible_names.progress bar");
    const struct {
        const char *control;
        const char *caption;
    } buttons[] = {
        {"SpeedButton2", "main_window.buttons.lesson_start"},
        {"SpeedButton4", "main_window.buttons.pause"},
        {"SpeedButton5", "main_window.buttons.resume"},
        {"SpeedButton1", "main_window.buttons.test_start"},
        {"SpeedButton3", "main_window.buttons.test_stop"},
    };
    for (const auto &button : buttons)
        QTest::newRow(button.control) << button.control << int(QAccessible::Button) << expectedText(button.caption);
}

void TestAccessibility::mainControls()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);

    auto *widget = m_main->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *iface = accessible(widget);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

// The lines and the typed text reach the screen reader verbatim, spaces at
// the ends included; the bar tells where the lesson stands.
void TestAccessibility::panesRead()
{
    m_main->LoadExercise(exercise(1, 1));
    QAccessibleInterface *pane = accessible(m_main->ListBox1);
    QCOMPARE(pane->childCount(), m_main->ListBox1->count());
    QVERIFY(m_main->ListBox1->item(1)->text().endsWith(u' '));
    for (int row = 0; row < pane->childCount(); ++row) {
        QCOMPARE(int(pane->child(row)->role()), int(QAccessible::ListItem));
        QCOMPARE(pane->child(row)->text(QAccessible::Name), m_main->ListBox1->item(row)->text());
    }

    QAccessibleTextInterface *typed = accessible(m_main->Memo1)->textInterface();
    QVERIFY(typed);
    QCOMPARE(typed->text(0, typed->characterCount()), expectedText("hints.lesson"));
    m_main->SpeedButton2->click();
    QTest::keyClicks(m_main->Memo1, "jfjf fjfj");
    QCOMPARE(typed->text(0, typed->characterCount()), QString("jfjf fjfj"));

    QAccessibleValueInterface *bar = accessible(m_main->ProgressBar1)->valueInterface();
    QVERIFY(bar);
    QCOMPARE(bar->minimumValue().toInt(), 0);
    QCOMPARE(bar->maximumValue().toInt(), 30);
    for (int minute = 1; minute <= 3; ++minute)
        m_main->Timer2Timer();
    QCOMPARE(bar->currentValue().toInt(), 3);
}

// A screen reader tells a button it cannot press by its state, and presses
// the others through their action.
void TestAccessibility::buttonsFollowTheirState()
{
    const QString press = QAccessibleActionInterface::pressAction();
    m_main->LoadExercise(exercise(2, 3));
    QVERIFY(!accessible(m_main->SpeedButton2)->state().disabled);
    QVERIFY(accessible(m_main->SpeedButton4)->state().disabled);
    QVERIFY(!actionsOf(m_main->SpeedButton4).contains(press));
    QVERIFY(actionsOf(m_main->SpeedButton2).contains(press));

    accessible(m_main->SpeedButton2)->actionInterface()->doAction(press);
    QVERIFY(m_main->Timer2->isActive());
    QVERIFY(accessible(m_main->SpeedButton2)->state().disabled);
    QVERIFY(!accessible(m_main->SpeedButton4)->state().disabled);
}

// The status line is read from its label's text, which an accessible name
// of its own would hide.
void TestAccessibility::statusLine()
{
    QAccessibleInterface *label = accessible(m_main->SimpleText);
    QCOMPARE(int(label->role()), int(QAccessible::StaticText));
    QVERIFY(label->text(QAccessible::Name).isEmpty());
    m_main->LoadExercise(exercise(3, 2));
    QCOMPARE(label->text(QAccessible::Name), expectedText("main_window.status_line").arg(3).arg(2));
    QVERIFY(accessible(m_main->StatusBar1)->indexOfChild(label) >= 0);
}

// Every item reads by its caption; while a test runs, the menus it locks say so.
void TestAccessibility::menus()
{
    QAccessibleInterface *bar = accessible(m_main->menuBar());
    QStringList captions;
    for (int i = 0; i < bar->childCount(); ++i)
        captions << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(captions, expectedLines("main_window.menus"));

    for (QAction *action : m_main->findChildren<QAction *>()) {
        const auto places = action->associatedObjects();
        const bool inMenus = std::any_of(places.begin(), places.end(), [](QObject *place) {
            return qobject_cast<QMenu *>(place) || qobject_cast<QMenuBar *>(place);
        });
        if (!inMenus)
            continue;
        QAccessibleInterface *item = nullptr;
        for (QAccessibleInterface *node : descendants(bar)) {
            if (node->object() == action)
                item = node;
        }
        QVERIFY2(item, qPrintable(action->text()));
        QCOMPARE(int(item->role()), int(QAccessible::MenuItem));
        // A screen reader reads the caption without the access letter's mark.
        QCOMPARE(item->text(QAccessible::Name), action->text().remove(u'&'));
    }

    m_main->N11->trigger();
    m_main->SpeedButton1->click();
    for (int i = 0; i < bar->childCount(); ++i)
        QCOMPARE(bool(bar->child(i)->state().disabled), i != 4);
}

// Before any exercise the window shows only its frame, which takes the
// focus and says to choose an exercise; every chart is a picture from the
// first look, drawn or not, as a screen reader keeps the role it first saw.
void TestAccessibility::emptyFingerWindow()
{
    for (int stage = 1; stage <= 10; ++stage)
        QCOMPARE(int(accessible(m_fingers->Image(stage))->role()), int(QAccessible::Graphic));
    m_main->N9Click();
    QVERIFY(QTest::qWaitForWindowActive(m_fingers));
    QCOMPARE(int(accessible(m_fingers)->role()), int(QAccessible::Window));
    QCOMPARE(accessible(m_fingers)->text(QAccessible::Name), m_fingers->windowTitle());
    QAccessibleInterface *frame = accessible(m_fingers->Bevel1);
    QTRY_VERIFY(frame->state().focused);
    QCOMPARE(frame->text(QAccessible::Name), expectedText("finger_window.empty_name"));
    QCOMPARE(frame->text(QAccessible::Description), expectedText("finger_window.empty_description"));
    for (QAccessibleInterface *node : descendants(accessible(m_fingers))) {
        if (node != frame)
            QVERIFY(node->state().invisible || node->text(QAccessible::Description).isEmpty());
    }
    // A load while it is open puts the reader on the chart.
    m_main->LoadExercise(exercise(2, 1));
    QTRY_VERIFY(shownChart(m_fingers)->state().focused);
    QCOMPARE(m_fingers->Bevel1->focusPolicy(), Qt::NoFocus);
}

// The chart on screen reads by its heading and describes the picture: which
// keys are taught so far, and which finger serves each. Keys and fingers as
// the course and the finger zones give them.
void TestAccessibility::chart_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("taught");
    QTest::addColumn<QStringList>("clauses");

    QString taught;
    for (int stage = 1; stage <= 10; ++stage) {
        const QJsonObject chart = ExpectedTexts::entry("finger_window.charts").toArray().at(stage - 1).toObject();
        taught += chart.value("new_keys").toString();
        QStringList fingers;
        for (const QJsonValue &finger : chart.value("fingers").toArray())
            fingers << finger.toString();
        QTest::addRow("%d", stage) << stage << chart.value("heading").toString() << taught << fingers;
    }
}

void TestAccessibility::chart()
{
    QFETCH(int, stage);
    QFETCH(QString, heading);
    QFETCH(QString, taught);
    QFETCH(QStringList, clauses);

    // Opened on another stage: the description follows the choice at once.
    m_main->LoadExercise(exercise(stage == 1 ? 2 : 1, 1));
    m_main->N9Click();
    QVERIFY(QTest::qWaitForWindowActive(m_fingers));
    m_main->LoadExercise(exercise(stage, 1));

    QAccessibleInterface *chart = shownChart(m_fingers);
    QVERIFY(chart);
    QCOMPARE(int(chart->role()), int(QAccessible::Graphic));
    QCOMPARE(chart->text(QAccessible::Name), heading);
    const QString description = chart->text(QAccessible::Description);
    const QStringList spoken = clausesOf(description);
    for (const QString &clause : clauses)
        QVERIFY2(spoken.contains(clause), qPrintable(clause + " | " + description));
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        const QChar key(letter);
        QVERIFY2(description.contains(key) == taught.contains(key), qPrintable(QString(key)));
    }
    QCOMPARE(description.contains("запятая"), stage == 10);

    // Opening the window again puts the reader on the chart, so that it is read out.
    m_fingers->hide();
    m_main->N9Click();
    QVERIFY(QTest::qWaitForWindowActive(m_fingers));
    QTRY_VERIFY(shownChart(m_fingers)->state().focused);
}

// The About box's texts read as the box shows them.
void TestAccessibility::aboutTexts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");

    QTest::newRow("emblem") << "ProgramIcon" << int(QAccessible::Graphic);
    QTest::newRow("product") << "ProductName" << int(QAccessible::StaticText);
    QTest::newRow("version") << "Version" << int(QAccessible::StaticText);
    QTest::newRow("notice") << "Label1" << int(QAccessible::StaticText);
    QTest::newRow("web link") << "Label4" << int(QAccessible::Link);
    QTest::newRow("e-mail link") << "Label2" << int(QAccessible::Link);
}

void TestAccessibility::aboutTexts()
{
    QFETCH(QString, control);
    QFETCH(int, role);

    auto *label = m_about->findChild<QLabel *>(control);
    QVERIFY(label);
    QCOMPARE(int(accessible(label)->role()), role);
    // A picture has no text of its own to be read by.
    const QString shown = label->pixmap().isNull() ? label->text() : label->accessibleName();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(nameOf(label), shown);
}

// A screen reader follows a link as a click does, and the box stays open.
void TestAccessibility::aboutLinks_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("scheme");

    QTest::newRow("web link") << "Label4" << "http";
    QTest::newRow("e-mail link") << "Label2" << "mailto";
}

void TestAccessibility::aboutLinks()
{
    QFETCH(QString, control);
    QFETCH(QString, scheme);

    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    auto *link = m_about->findChild<QLabel *>(control);
    QVERIFY(link);
    QCOMPARE(actionsOf(link), QStringList{QAccessibleActionInterface::pressAction()});

    bool openAfterPress = false;
    QTimer::singleShot(0, m_about, [&] {
        accessible(link)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        openAfterPress = m_about->isVisible();
        m_about->accept();
    });
    m_main->N4Click();
    QDesktopServices::unsetUrlHandler(scheme);

    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(link->text())});
    QVERIFY(openAfterPress);
}

// In a list one can type into, the focus sits on the edit line: it must
// read by the list's label too. The buttons read in the dialog's language.
void TestAccessibility::fontDialogEditLines()
{
    auto *dialog = m_main->FontDialog1;
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    int editLines = 0;
    for (auto *list : dialog->findChildren<QComboBox *>()) {
        if (!list->isEditable())
            continue;
        ++editLines;
        const auto labels = accessible(list)->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QString label = labels.first().first->text(QAccessible::Name);
        label.remove(u':');
        QCOMPARE(nameOf(list->lineEdit()), label);
    }
    QCOMPARE(editLines, 2);  // face and size

    QStringList buttons;
    for (QAccessibleInterface *node : descendants(accessible(dialog))) {
        if (node->role() == QAccessible::Button)
            buttons << node->text(QAccessible::Name);
    }
    QCOMPARE(buttons, expectedLines("font_dialog.buttons"));
    dialog->hide();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
