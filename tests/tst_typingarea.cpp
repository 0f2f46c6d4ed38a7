/*
 * Drives a TypingArea limited to 20 characters through each way text can enter it: keys, paste,
 * input method, drop, undo and redo, and the accessibility interface. The tests compare the text
 * left in the area and, for keys and input methods, how often the full() signal was sent. init()
 * builds a new area for each row, so neither undo history nor an earlier answer carries over. The
 * last tests use a far larger area to check when the wrap mode changes for long runs without a
 * break.
 */
#include "windows/typingarea.h"
#include "qtrytimeout.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Counted in UTF-16 units, as QString does, so a character outside the basic plane takes two of
// the 20.
constexpr qsizetype kCapacity = 20;

// The area holding text, the cursor at its end or over the selected range.
void fill(TypingArea &area, const QString &text, int selectFrom = -1, int selectTo = -1)
{
    // Setting the plain text also clears the undo history, so a test can undo only what it did
    // after fill().
    area.setPlainText(text);
    QTextCursor cursor = area.textCursor();
    // Equal positions give a bare cursor inside the text, as in the paste row with 5 and 5; a
    // negative start puts it at the end.
    if (selectFrom >= 0) {
        cursor.setPosition(selectFrom);
        cursor.setPosition(selectTo, QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    area.setTextCursor(cursor);
}

// The alphabet over and over: letters(20) is "a" to "t", and a shorter result is the beginning of
// a longer one, which lets rows build expected texts by adding to it.
QString letters(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QChar(u'a' + int(i % 26));
    return text;
}

QTextOption::WrapMode wrapMode(const TypingArea &area)
{
    return area.document()->defaultTextOption().wrapMode();
}

} // namespace

class TestTypingArea : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void typing_data();
    void typing();
    void paste_data();
    void paste();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void drop();
    void undoRedoStayWithin();
    void otherInsertionTakenBack();
    void longUnbrokenRun_data();
    void longUnbrokenRun();
    void runRemovedWrapsAtWordsAgain();

private:
    std::unique_ptr<TypingArea> m_area;
};

void TestTypingArea::init()
{
    // Replacing the area also deletes the larger areas that the wrapping tests made its children.
    m_area = std::make_unique<TypingArea>(kCapacity);
    m_area->resize(300, 200);
}

void TestTypingArea::typing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<QString>("keys");  // "\n" presses Enter, "\b" Backspace
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("answers");   // how often a dropped key was answered
    QTest::newRow("one short: the first key goes in") << letters(19) << -1 << -1 << "xy" << letters(19) + "x" << 1;
    QTest::newRow("full: a letter does nothing") << letters(20) << -1 << -1 << "x" << letters(20) << 1;
    QTest::newRow("full: Enter does nothing") << letters(20) << -1 << -1 << "\n" << letters(20) << 1;
    // The selection "de" makes room for two: x replaces it (19 characters), y fills the area (20)
    // and z is dropped with one answer.
    QTest::newRow("full: typing over the selection") << letters(20) << 3 << 5 << "xyz" << "abcxyfghijklmnopqrst" << 1;
    QTest::newRow("full: Backspace still deletes") << letters(20) << -1 << -1 << "\b" << letters(19) << 0;
    QTest::newRow("full: keys on keys, answered once") << letters(20) << -1 << -1 << "xyz\nw" << letters(20) << 1;
    // x is dropped and answered, Backspace leaves 19, y fills the area again, z is answered a
    // second time and w is dropped silently.
    QTest::newRow("room again, then full again: answered again")
            << letters(20) << -1 << -1 << "x\byzw" << letters(19) + "y" << 2;
    QTest::newRow("room used up again before a key is dropped") << letters(20) << -1 << -1 << "\by" << letters(19) + "y" << 0;
    // x replaces "d" one for one, so the area stays at 20; y is answered, and the x and y after it
    // are not, since there was no room in between.
    QTest::newRow("typed over a selection, never room: once")
            << letters(20) << 3 << 4 << "xyxy" << "abcxefghijklmnopqrst" << 1;
}

void TestTypingArea::typing()
{
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    QFETCH(int, answers);
    fill(*m_area, before, selectFrom, selectTo);
    // Created after fill(), so that only signals caused by the keys are counted.
    QSignalSpy full(m_area.get(), &TypingArea::full);
    for (const QChar key : keys) {
        if (key == u'\n')
            QTest::keyClick(m_area.get(), Qt::Key_Return);
        else if (key == u'\b')
            QTest::keyClick(m_area.get(), Qt::Key_Backspace);
        else
            QTest::keyClicks(m_area.get(), QString(key));
    }
    QCOMPARE(m_area->toPlainText(), after);
    QCOMPARE(full.count(), answers);
}

void TestTypingArea::paste_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectTo");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("fits whole") << "abc" << -1 << -1 << "defgh" << "abcdefgh";
    // 15 characters leave room for five, so "01234" goes in and the rest is lost.
    QTest::newRow("cut at the limit") << letters(15) << -1 << -1 << "0123456789" << letters(15) + "01234";
    QTest::newRow("full: nothing goes in") << letters(20) << -1 << -1 << "xyz" << letters(20);
    // The selected ten characters count as free room: 10 stay, and 10 of the 13 pasted go in.
    QTest::newRow("in place of the selection") << letters(20) << 0 << 10 << "0123456789abc" << "0123456789" + letters(20).mid(10);
    // Line ends are turned into single breaks before the room is measured: the seven characters
    // become five and just fit into 20.
    QTest::newRow("CR LF is one line break") << letters(15) << -1 << -1 << "1\r\n2\r\n3" << letters(15) + "1\n2\n3";
    QTest::newRow("a lone CR is one line break") << letters(15) << -1 << -1 << "1\r2\r3\r4" << letters(15) + "1\n2\n3";
    // After 18 letters and the x one place is left, but the emoji needs two, so it is left out
    // whole and the text ends at 19.
    QTest::newRow("a surrogate pair is never split") << letters(18) << -1 << -1 << "x\U0001F600" << letters(18) + "x";
    // Two places are free, so "12" goes in at the cursor and the text behind it is kept; the cut
    // falls on the pasted text, not on the end of the area.
    QTest::newRow("into the middle") << letters(18) << 5 << 5 << "1234" << letters(5) + "12" + letters(18).mid(5);
}

void TestTypingArea::paste()
{
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(int, selectTo);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    fill(*m_area, before, selectFrom, selectTo);
    QApplication::clipboard()->setText(pasted);
    m_area->paste();
    QCOMPARE(m_area->toPlainText(), after);
}

void TestTypingArea::inputMethodCommit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("answers");
    QTest::newRow("fits") << letters(10) << "привет" << letters(10) + "привет" << 0;
    // Three places are left for six letters: "при" goes in, and the cut is answered once.
    QTest::newRow("cut at the limit") << letters(17) << "привет" << letters(17) + "при" << 1;
    QTest::newRow("full") << letters(20) << "привет" << letters(20) << 1;
}

void TestTypingArea::inputMethodCommit()
{
    QFETCH(QString, before);
    QFETCH(QString, commit);
    QFETCH(QString, after);
    QFETCH(int, answers);
    fill(*m_area, before);
    QSignalSpy full(m_area.get(), &TypingArea::full);
    // Composing text comes first, as when a user really types with an input method. It is not yet
    // part of the document, and the commit takes its place. The signal count covers both events.
    QInputMethodEvent composing(QStringLiteral("пр"), {});
    QApplication::sendEvent(m_area.get(), &composing);
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QApplication::sendEvent(m_area.get(), &committed);
    QCOMPARE(m_area->toPlainText(), after);
    QCOMPARE(full.count(), answers);
}

void TestTypingArea::drop()
{
    fill(*m_area, letters(16));
    m_area->show();
    // The drop position is taken from the layout, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_area.get()));
    QMimeData dragged;
    dragged.setText(QStringLiteral("0123456789"));
    // The cursor stands at the end after fill(), so the text is dropped there; its rectangle is in
    // the viewport's coordinates, which is why both events go to the viewport.
    const QPointF at = m_area->cursorRect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_area->viewport(), &enter);
    QDropEvent dropped(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_area->viewport(), &dropped);
    // 16 characters leave room for four of the ten dragged.
    QCOMPARE(m_area->toPlainText(), letters(16) + "0123");
}

// Every state undo and redo go through was one the area held.
void TestTypingArea::undoRedoStayWithin()
{
    fill(*m_area, QString());
    QTest::keyClicks(m_area.get(), letters(12));
    QApplication::clipboard()->setText(QStringLiteral("0123456789"));
    // Twelve letters are in, so eight of the ten digits fit and the area is exactly full.
    m_area->paste();
    QCOMPARE(m_area->toPlainText(), letters(12) + "01234567");
    m_area->selectAll();
    QTest::keyClick(m_area.get(), Qt::Key_Delete);
    QTest::keyClicks(m_area.get(), QStringLiteral("xyz"));

    // Collects the text after each step, back to the first state and forward again to the last.
    QStringList seen;
    while (m_area->document()->isUndoAvailable()) {
        m_area->undo();
        seen << m_area->toPlainText();
    }
    while (m_area->document()->isRedoAvailable()) {
        m_area->redo();
        seen << m_area->toPlainText();
    }
    // Makes sure the steps really passed through the full area; otherwise the length check below
    // could succeed on short texts alone.
    QVERIFY(seen.contains(letters(12) + "01234567"));
    for (const QString &text : seen)
        QVERIFY2(text.size() <= kCapacity, qPrintable(text));
    QCOMPARE(m_area->toPlainText(), QStringLiteral("xyz"));
}

// A screen reader inserts through the accessibility interface, past the
// edit's own key and paste handling.
void TestTypingArea::otherInsertionTakenBack()
{
    fill(*m_area, letters(18));
    // One typed letter gives the undo history a step of its own, which is looked for below.
    QTest::keyClicks(m_area.get(), QStringLiteral("x"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_area.get());
    QVERIFY(accessible && accessible->editableTextInterface());
    // 19 and 4 make 23, over the limit. Unlike a paste, this insertion is not cut to fit but
    // disappears as a whole.
    accessible->editableTextInterface()->insertText(2, QStringLiteral("0123"));
    // Waits, because the correction may come only once events are handled.
    QTRY_COMPARE(m_area->toPlainText(), letters(18) + "x");
    // A single undo must remove the typed x, so the insertion taken back has left no step of its
    // own in front of it.
    m_area->undo();
    QCOMPARE(m_area->toPlainText(), letters(18));

    // Replacing the whole text leaves nothing to undo: it is cut instead.
    accessible->setText(QAccessible::Value, letters(26));
    QTRY_COMPARE(m_area->toPlainText(), letters(20));
}

void TestTypingArea::longUnbrokenRun_data()
{
    // The rows are built from the area's own constant, so they stay on both sides of the limit if
    // it changes.
    const qsizetype longest = TypingArea::kLongestUnbrokenRun;
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("anywhere");
    QTest::newRow("words") << QString("abc def ").repeated(200) << false;
    // A run of exactly the longest length still wraps at words; the row below has one character
    // more and does not.
    QTest::newRow("runs just short enough") << (QString(longest, u'x') + " ").repeated(3) << false;
    QTest::newRow("one run too long") << "abc " + QString(longest + 1, u'x') + " abc" << true;
    // A no-break space offers no place to wrap, so these short words form one run four times the
    // limit.
    QTest::newRow("no-break spaces join") << QString("abc\u00a0").repeated(longest) << true;
    QTest::newRow("line breaks end a run") << (QString(longest, u'x') + "\n").repeated(3) << false;
}

void TestTypingArea::longUnbrokenRun()
{
    QFETCH(QString, text);
    QFETCH(bool, anywhere);
    // The usual 20 characters would cut the longer texts. As a child of m_area this one is deleted
    // along with it.
    auto *capacious = new TypingArea(1'000'000, m_area.get());
    capacious->setPlainText(text);
    QCOMPARE(wrapMode(*capacious), anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TestTypingArea::runRemovedWrapsAtWordsAgain()
{
    auto *capacious = new TypingArea(1'000'000, m_area.get());
    // The run is exactly at the limit, so a single key is enough to cross it in either direction.
    capacious->setPlainText(QStringLiteral("abc ") + QString(TypingArea::kLongestUnbrokenRun, u'x'));
    QCOMPARE(wrapMode(*capacious), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // setPlainText() leaves the cursor at the start, where the x would lengthen "abc" and not the
    // run.
    capacious->moveCursor(QTextCursor::End);
    QTest::keyClicks(capacious, QStringLiteral("x"));
    QCOMPARE(wrapMode(*capacious), QTextOption::WrapAnywhere);
    QTest::keyClick(capacious, Qt::Key_Backspace);
    QCOMPARE(wrapMode(*capacious), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// Widgets and the clipboard need a full QApplication, which this main creates.
QTEST_MAIN(TestTypingArea)
#include "tst_typingarea.moc"
