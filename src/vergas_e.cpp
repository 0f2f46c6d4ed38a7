#include "vergas_e.h"

#include "windows/About.h"
#include "windows/Print2.h"
#include "windows/errorreport.h"
#include "windows/firstpaint.h"
#include "windows/programicon.h"
#include "platform/nodisplay.h"
#include "platform/notefile.h"
#include "platform/placement.h"
#include "platform/platformchoice.h"
#include "windows/print1.h"
#include "platform/qttranslations.h"
#include "platform/singleinstance.h"
#include "platform/soundcue.h"

#include <QApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <langinfo.h>

TForm1 *Form1 = nullptr;
TAboutBox *AboutBox = nullptr;
TForm2 *Form2 = nullptr;

TForm1Collaborators collaboratorsOf(TForm2 *fingerWindow, TAboutBox *aboutBox)
{
    return {std::bind_front(&TForm2::showStage, fingerWindow),
            std::bind_front(&TForm2::showChart, fingerWindow), aboutBox};
}

void useUtf8Characters()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

void createForms()
{
    Form1 = new TForm1;
    AboutBox = new TAboutBox(Form1);
    Form2 = new TForm2(Form1);
    Form1->setCollaborators(collaboratorsOf(Form2, AboutBox));
}

void destroyForms()
{
    delete Form1;
    Form1 = nullptr;
    AboutBox = nullptr;
    Form2 = nullptr;
}

int runVergas(int argc, char **argv)
{
    // A second window onto the same note would lose what the first saved.
    FolderClaim claim;
    const FolderClaim::State claimed = claim.state();
    if (claimed != FolderClaim::State::Holds)
        std::fputs(alreadyRunningLine(claimed), stderr);
    if (claimed == FolderClaim::State::Raised)
        return 0;
    QByteArrayList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.append(argv[i]);
    QByteArrayList arguments = qtArguments(commandLine);
    std::vector<char *> qtArgv;
    for (QByteArray &argument : arguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(arguments.size());
    auto displayCheck = std::make_unique<DisplayCheck>();
    QApplication app(qtArgc, qtArgv.data());
    displayCheck.reset();
    useUtf8Characters();
    Q_INIT_RESOURCE(resources);
    installQtTranslations(QLocale::system());
    // No display name: Qt would append it to every window title on X11.
    QApplication::setApplicationName(QStringLiteral("vergas"));
    // The name of the installed desktop entry: under Wayland it is the
    // window's app_id, by which the desktop finds the entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vergas"));
    // The window's font is named after a face Linux lacks; fontconfig would
    // pick a wide default in which the button captions don't fit.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    SoundCue::silenceLibraryMessages();
    // A start launched from a desktop's menu has no terminal to show the line.
    if (claimed != FolderClaim::State::Holds) {
        showErrorReport(nullptr, QString::fromUtf8(unreachableReport(claimed)));
        return 1;
    }
    // Before the window can read the note, and only by the folder's holder:
    // a save under way is another window's.
    const QString recovered = NoteFile::recoverAtStart(NoteFile::fileName());
    if (!recovered.isEmpty())
        std::fprintf(stderr, "%s\n", recovered.toLocal8Bit().constData());

    createForms();
    Placement::placeMainWindow(Form1);
    Form1->show();
    // The task bar shows it a few milliseconds later, unseen.
    afterFirstPaint(Form1, [] { QApplication::setWindowIcon(programIcon()); });
    claim.raiseOnLaterStarts(Form1);
    const int result = app.exec();
    destroyForms();
    return result;
}
