#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: product, version, the maker's notice and two links that
// the desktop opens with whatever it associates with them.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Controls, named as their object names.
    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;  // web link; its caption is the address opened
    QLabel *Label2 = nullptr;  // e-mail link; likewise
    QFrame *Bevel1 = nullptr;
    QPushButton *Button1 = nullptr;

    void Label4Click();
    void Label2Click();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *createLabel(const char *name, const QString &text, const QRect &place);
    QLabel *createLink(const char *name, const QString &text, const QRect &place,
                       void (TAboutBox::*handler)());
    QLabel *placeLabel(QLabel *label, const char *name, const QString &text, const QRect &place);
};
