#pragma once

#include <QLabel>
#include <QStringList>

// Speaks a text through the screen reader while the keyboard focus stays
// where it is (sendAnnouncement: an announcement event where Qt has one, the
// notification showing itself on Qt 6.4). The label is never shown on
// screen; its accessible role is Notification and its name is its text, the
// last announcement, which stays until the next one.
class Announcer : public QLabel
{
    Q_OBJECT  // the accessible factory matches the class name

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &text);
    void announceLines(const QStringList &lines);
};

// The lines as one utterance: each trimmed, empty ones left out. A Latin C
// that begins a Russian word (as in two result texts) is spoken as the
// Cyrillic letter it stands for, which a speech synthesiser would otherwise
// read as the Latin letter's name.
QString spokenText(const QStringList &lines);

// A caption of a menu or a control as said: without its access mark and
// the dots that tell a command opens a window ("Этапы..." is "Этапы"), which
// a voice reads out as a word.
QString spokenCaption(const QString &caption);
