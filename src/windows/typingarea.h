#pragma once

#include <QPlainTextEdit>

// The typing area: a plain text edit that holds no more than a fixed number
// of characters (a line break counts as one), as a note can be no longer.
// Typing past the limit does nothing but answer the first key dropped with a
// beep and full(), once until the text has room again; a paste, a drop or
// an input method's text is cut at the limit. Whatever else inserts text past the limit (the
// accessibility bus, for one) is undone, or cut at the limit when it cannot
// be undone.
//
// Long lines wrap at the area's right edge, so it never scrolls sideways;
// its vertical scroll bar stays, so the width lines wrap at never changes
// with the text. Tab types nothing and keeps the focus where it is: the
// area is the only control that Tab would reach.
//
// A paragraph with a very long run of characters and no place to break it
// costs Qt's word-boundary line breaker time that grows with the square of
// the run, freezing the window for seconds. While the text holds such a run,
// the area breaks lines anywhere, which costs time in proportion.
class TypingArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TypingArea(qsizetype capacity, QWidget *parent = nullptr);

    // Runs longer than this switch the whole area to breaking anywhere.
    static constexpr qsizetype kLongestUnbrokenRun = 500;

signals:
    // A key was dropped for want of room, the first since the text last had
    // room: for the window to say so.
    void full();

    // A key changed how many lines the text has: Enter, a Backspace that
    // joined two lines, a paste. Text set by the program does not count.
    void linesTyped();

    // Tab or Shift+Tab was pressed, which keep the focus here.
    void focusKept();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    qsizetype length() const;
    qsizetype room() const;
    void takeBackExcess(int position, int added);
    void answerDroppedKey();

    qsizetype m_capacity;
    bool m_fullAnswered = false;  // since the text last had room
};
