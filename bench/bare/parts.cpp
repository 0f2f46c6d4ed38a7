// The bare window with pieces of the real program added, chosen by BARE_PARTS
// (comma-separated), to tell what a start-up difference is made of. "all"
// adds every piece of the program; the two button boxes come only by name.
// This binary links the program's sound libraries whatever it is asked for:
// with no parts it differs from the bare window by them alone.
//   fontname    the window font asked for as "MS Sans Serif", substituted
//   icon        the program's window icon
//   sound       the program's sound set-up
//   fontdialog  the program's font dialog, created hidden
//   buttonbox   only Qt's OK/Cancel button box, in a hidden dialog, as the
//               font dialog has one
//   plainbuttons the same box with OK and Cancel added as plain buttons,
//               which carry no standard icons
//   about       the program's About box, created hidden
//   chart       the program's finger-placement window, created hidden

#include "window.h"

#include "windows/About.h"
#include "windows/Print2.h"
#include "windows/fontdialog.h"
#include "platform/soundcue.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList parts = qEnvironmentVariable("BARE_PARTS").split(u',', Qt::SkipEmptyParts);
    const auto named = [&parts](const char *part) { return parts.contains(QLatin1String(part)); };
    const auto with = [&](const char *part) { return named(part) || parts.contains(u"all"); };
    if (with("sound"))
        SoundCue::silenceLibraryMessages();

    BareWindow window({with("fontname")});
    if (with("icon")) {
        Q_INIT_RESOURCE(resources);
        window.setWindowIcon(QIcon(QStringLiteral(":/icons/vergas-32.png")));
    }
    if (with("fontdialog"))
        new FontDialog(&window);
    if (named("buttonbox"))
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, new QDialog(&window));
    if (named("plainbuttons")) {
        auto *box = new QDialogButtonBox(new QDialog(&window));
        box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    }
    if (with("about"))
        new TAboutBox(&window);
    if (with("chart"))
        new TForm2(&window);
    window.showCentred();
    return app.exec();
}
