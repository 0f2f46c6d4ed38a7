#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QPushButton;
class QLabel;

// A "whole font" as the dialog offers it: face, size and style in the QFont,
// the text colour beside it, and the script the user picked for it.
struct PaneFont {
    QFont font;
    QColor color;
    QFontDatabase::WritingSystem script = QFontDatabase::Any;
};

// Gives the pane the font and its text colour (palette Text and WindowText).
// The script stays the dialog's: a QFont has none, as Qt finds the glyphs of
// every script the text holds, so a pane has nothing to wear it with.
void setPaneFont(QWidget *pane, const PaneFont &font);

// "Шрифт Courier New, 12 пунктов": the face and size the panes now wear, as
// said after OK.
QString spokenFont(const QFont &font);

// The font dialog FontDialog1. Qt's own dialog offers no colour and no script,
// so this one is built from the plain widgets. It keeps a font of its own that
// each use starts from and that OK takes the choice into.
class FontDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FontDialog(QWidget *parent = nullptr);

    PaneFont selectedFont() const { return m_font; }
    bool choose();

signals:
    // What a screen reader is to say: the value an arrow key chose in a
    // closed list. Said by the main window's announcer: a notification
    // inside the dialog has Orca read the whole dialog again first.
    void announcement(const QString &text);

private:
    void setUpInputs();
    void layOut();
    void connectInputs();
    void speakChoices(QComboBox *list);
    void showFont(const PaneFont &font);
    void fillScripts(const QString &family);
    void updateSample();
    void checkInput();
    QString chosenFamily() const;
    QFont chosenFont() const;
    QColor chosenColor() const;
    QFontDatabase::WritingSystem chosenScript() const;
    PaneFont choice() const;

    PaneFont m_font;
    QFontDatabase::WritingSystem m_wantedScript = QFontDatabase::Any;
    bool m_colorTouched = false;
    bool m_scriptTouched = false;

    QComboBox *m_face;
    QComboBox *m_style;
    QComboBox *m_size;
    QCheckBox *m_strikeOut;
    QCheckBox *m_underline;
    QComboBox *m_color;
    QComboBox *m_script;
    QLabel *m_sample;
    QLabel *m_missingFace;  // says when the typed face is not installed
    QDialogButtonBox *m_buttons;
    QPushButton *m_ok = nullptr;
};
