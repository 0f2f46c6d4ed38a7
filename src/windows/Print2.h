#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;

// The finger-placement window: the keyboard chart of the stage chosen last.
// Which chart shows is decided by the exercise load, through the
// visibility of Image1..Image10.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);

    QLabel *Image(int number) const;  // Image1..Image10
    // The chart switch: the stage's picture shows, every other one is hidden.
    void showStage(int stage);
    // Opens beside the typing area's window, clear of the line being typed.
    // The keys typed here go on to the typing area.
    void showChart(QPlainTextEdit &typingArea);

    QFrame *Bevel1;
    QLabel *Image1;
    QLabel *Image2;
    QLabel *Image3;
    QLabel *Image4;
    QLabel *Image5;
    QLabel *Image6;
    QLabel *Image7;
    QLabel *Image8;
    QLabel *Image9;
    QLabel *Image10;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeBesideMainWindow(const QPlainTextEdit &typing);
    void redrawShownCharts();
    void focusWhatShows();

    bool followsScreen = false;
    QPointer<QPlainTextEdit> m_typingArea;
};
