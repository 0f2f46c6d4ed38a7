#pragma once

#include <QMainWindow>

// The reference window: the typing tutor's main window rebuilt from plain Qt
// widgets with the same sizes, fonts, captions and menu shape, and nothing
// else. Every figure of the benchmark is shown against this window.
class BareWindow : public QMainWindow
{
public:
    struct Options {
        bool namedFont = false;     // the window font asked for as "MS Sans Serif"
    };

    explicit BareWindow(const Options &options);

    // Centred on the desktop, the typing area focused, as the program starts.
    void showCentred();

private:
    void createPanes();
    void createButtonRow();
    void createStatusLine();
    void createMenus();

    class QPlainTextEdit *m_edit = nullptr;
};
