#include "windows/typingarea.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>

#include <utility>

namespace {

// No-break spaces join what they stand between, as letters do.
bool breaksLine(QChar c)
{
    return c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F);
}

// In the blocks from first up to, not including, end.
bool hasLongUnbrokenRun(const QTextBlock &first, const QTextBlock &end)
{
    for (QTextBlock block = first; block.isValid() && block != end; block = block.next()) {
        if (block.length() <= TypingArea::kLongestUnbrokenRun)
            continue;
        qsizetype run = 0;
        for (const QChar c : block.text()) {
            run = breaksLine(c) ? 0 : run + 1;
            if (run > TypingArea::kLongestUnbrokenRun)
                return true;
        }
    }
    return false;
}

// Picks the wrap mode before the change is laid out: laid out first at word
// boundaries, a long run would already have cost what the mode saves.
class TypingAreaLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int removed, int added) override
    {
        QTextOption option = document()->defaultTextOption();
        const auto wanted = leavesLongRun(option, from, added) ? QTextOption::WrapAnywhere
                                                              : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (option.wrapMode() != QTextOption::NoWrap && option.wrapMode() != wanted) {
            option.setWrapMode(wanted);
            document()->setDefaultTextOption(option);  // lays out the whole text again
        }
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }

private:
    // Breaking at words, only the changed blocks can have brought a long
    // run; breaking anywhere, any change may have ended the last one.
    bool leavesLongRun(const QTextOption &option, int from, int added) const
    {
        const QTextDocument *text = document();
        if (option.wrapMode() == QTextOption::WrapAnywhere)
            return hasLongUnbrokenRun(text->begin(), {});
        return hasLongUnbrokenRun(text->findBlock(from), text->findBlock(from + added).next());
    }
};

// Line breaks as the document makes them, one character each, so that the
// length of the text is the length it adds.
QString withPlainBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// The first size characters, without splitting a surrogate pair.
QString firstCharacters(QString text, qsizetype size)
{
    if (size <= 0)
        return {};
    if (size < text.size() && text[size - 1].isHighSurrogate())
        --size;
    text.truncate(size);
    return text;
}

// What the key would type, as the edit's own key handling decides it.
qsizetype typedLength(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return 1;
    const QString text = event->text();
    return !text.isEmpty() && (text.front().isPrint() || text.front() == u'\t') ? text.size() : 0;
}

} // namespace

TypingArea::TypingArea(qsizetype capacity, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_capacity(capacity)
{
    auto *document = new QTextDocument(this);
    document->setDocumentLayout(new TypingAreaLayout(document));
    setDocument(document);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Taken back once the change is over, when its undo step is complete.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (length() < m_capacity)
            m_fullAnswered = false;
        if (length() > m_capacity) {
            QMetaObject::invokeMethod(this, [this, position, added] { takeBackExcess(position, added); },
                                      Qt::QueuedConnection);
        }
    });
}

qsizetype TypingArea::length() const
{
    return document()->characterCount() - 1;
}

// How many characters may go in at the cursor, in place of the selection.
qsizetype TypingArea::room() const
{
    const QTextCursor cursor = textCursor();
    return m_capacity - length() + (cursor.selectionEnd() - cursor.selectionStart());
}

// Taken before the widget's own handling, which would move the focus on
// (Shift+Tab) or type a tab.
bool TypingArea::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit focusKept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TypingArea::keyPressEvent(QKeyEvent *event)
{
    const qsizetype typed = typedLength(event);
    if (typed > 0 && typed > room()) {
        event->accept();
        answerDroppedKey();
        return;
    }
    const int lines = blockCount();
    QPlainTextEdit::keyPressEvent(event);
    if (blockCount() != lines)
        emit linesTyped();
}

// Once, not at every key: a learner typing on at speed would hear a beep and
// the whole word for each letter lost.
void TypingArea::answerDroppedKey()
{
    if (std::exchange(m_fullAnswered, true))
        return;
    QApplication::beep();
    emit full();
}

void TypingArea::inputMethodEvent(QInputMethodEvent *event)
{
    const qsizetype fits = room() + event->replacementLength();
    if (event->commitString().size() <= fits) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent shortened(event->preeditString(), event->attributes());
    shortened.setCommitString(firstCharacters(event->commitString(), fits), event->replacementStart(),
                              event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&shortened);
    event->accept();
    answerDroppedKey();
}

// A paste or a drop longer than there is room for is cut at the limit, as
// an edit with a length limit does.
void TypingArea::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = firstCharacters(withPlainBreaks(source->text()), room());
    if (text.isEmpty())
        return;
    QMimeData fitting;
    fitting.setText(text);
    QPlainTextEdit::insertFromMimeData(&fitting);
}

// Undone whole where it can be: an excess cut off could not be joined to
// the undo step of the edit that brought it, and undoing the cut alone
// would bring the excess back.
void TypingArea::takeBackExcess(int position, int added)
{
    if (length() <= m_capacity)
        return;
    if (document()->isUndoAvailable()) {
        undo();
        return;
    }
    const int end = qMin(position + added, document()->characterCount() - 1);
    QTextCursor cursor(document());
    cursor.setPosition(int(qMax<qsizetype>(position, end - (length() - m_capacity))));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
