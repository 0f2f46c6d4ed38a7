#include "windows/errorreport.h"
#include "expectedtexts.h"
#include "windows/print1.h"
#include "qtrytimeout.h"
#include "platform/qttranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace {

// The captions of a menu, without access-key marks and shortcuts.
QStringList captions(QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0).remove(u'&');
    }
    return texts;
}

} // namespace

// Qt's own texts follow the desktop's language; the program's own texts,
// the error report's among them, stay as they are whatever it is.
class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void contextMenus_data();
    void contextMenus();
    void errorReport_data();
    void errorReport();
};

void TestTranslations::cleanup()
{
    qDeleteAll(qApp->findChildren<QTranslator *>());
}

void TestTranslations::contextMenus_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("typingArea");
    QTest::addColumn<QString>("scrollBarFirst");

    QTest::newRow("Russian") << "ru_RU"
        << QStringList{"Отменить действие", "Повторить действие", "Вырезать", "Копировать",
                       "Вставить", "Удалить", "Выделить всё"}
        << "Прокрутить сюда";
    QTest::newRow("English") << "en_US"
        << QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}
        << "Scroll here";
    QTest::newRow("no translation installed") << "sw_KE"
        << QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}
        << "Scroll here";
}

void TestTranslations::contextMenus()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, typingArea);
    QFETCH(QString, scrollBarFirst);

    installQtTranslations(QLocale(locale));
    TForm1 form;
    form.Memo1->setPlainText(QStringLiteral("jfjf"));
    const std::unique_ptr<QMenu> menu(form.Memo1->createStandardContextMenu());
    QCOMPARE(captions(menu.get()), typingArea);

    // The scroll bar builds its menu only as it opens it: until Qt 6.10 in
    // an event loop of its own, which the menu's reader runs in, and from
    // 6.10 on as a popup that the event leaves open, read once events flow.
    form.show();
    QScrollBar *bar = form.Memo1->verticalScrollBar();
    QStringList scrollBar;
    QTimer::singleShot(0, &form, [&] {
        if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            scrollBar = captions(popup);
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, bar->rect().center(),
                            bar->mapToGlobal(bar->rect().center()));
    QApplication::sendEvent(bar, &event);
    QTRY_VERIFY(!scrollBar.isEmpty());
    QCOMPARE(scrollBar.first(), scrollBarFirst);
}

void TestTranslations::errorReport_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("Russian") << "ru_RU";
    QTest::newRow("English") << "en_US";
}

void TestTranslations::errorReport()
{
    QFETCH(QString, locale);

    installQtTranslations(QLocale(locale));
    QString title;
    QString text;
    QStringList buttons;
    QTimer::singleShot(0, qApp, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->accept();
        }
    });
    const QString message = expectedText("messages.cannot_create").arg(expectedText("note.file"));
    showErrorReport(nullptr, message);
    QCOMPARE(title, expectedText("main_window.title"));
    QCOMPARE(text, message + QLatin1Char('.'));
    QCOMPARE(buttons, QStringList{expectedText("messages.report_button")});
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
