#pragma once

// What the program changes in the accessibility events Qt raises, on their
// way to the accessibility bus: one update handler, each change for a limit
// of Qt or Orca named with it (docs/workarounds.md). Every function here
// installs the handler on first use.

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QString;
class QWidget;

// Line breaks typed into or put in a text edit reach the bus as "\n".
// Qt 6.4 and 6.8 report them as the paragraph separator U+2029, which Orca
// speaks as a raw character ("Enter" heard as a symbol's name); "\n" it takes
// for the new line it is. Only events that carry U+2029 are rewritten, so a
// Qt that reports "\n" itself passes through untouched.
void installAccessibleEventRewrites();

// A text the program puts in place of a text edit's whole text, at a menu
// command, not reported as inserted. Orca 43 takes any text inserted right
// after Enter for text the program completed and reads it aloud, so a hint
// put in by a command chosen with Enter was read with the focus coming back
// from the menu and once again. Not a version's check: the program cannot
// see which screen reader listens, and where one reads the text only as the
// focus returns nothing is lost.
void replaceTextUnreported(QPlainTextEdit *edit, const QString &text);

// The bar's value changes stay off the bus. Orca 43 and 48 speak every change
// of a progress bar as a percentage of its range ("0 percent" at each start),
// which says nothing to a learner who counts minutes, and no Qt up to 6.8
// lets the bar give its value in words that Orca would read instead; the
// window says the minutes left itself. Range and value stay readable.
void keepValueChangesUnreported(QProgressBar *bar);

// The widget's gaining the focus reaches the bus at the end of the event
// loop's turn, after what the command of that turn announced. Qt gives the
// focus back as a menu closes, before the chosen command runs, and Orca 43
// and 48 queue every utterance behind the one before (their speech server
// never interrupts): the outcome of a command was heard only after the
// focus's name, line and description, seconds later, and lost to the next
// key, which cancels what is queued. Held one turn, it is said first. Not a
// version's check: no screen reader loses by hearing the outcome first.
void sendFocusAfterOutcome(QWidget *widget);

// A removal from the edit reaches the bus as what it removed, named by
// name(): Qt 6.4 and 6.8 report the removed text as as many spaces, and
// Orca says "space" for every Backspace. Runs only on removals of one
// character that Qt reports as a blank. A removal after the caret (Delete) is handed to
// sayInstead() in place of going out: Orca 43 and 48 say at Delete the
// character now at the caret, whatever the event says.
void nameRemovedText(QPlainTextEdit *edit, std::function<QString(const QString &)> name,
                     std::function<void(const QString &)> sayInstead);
