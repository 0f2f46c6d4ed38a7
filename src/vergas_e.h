#pragma once

class TAboutBox;
class TForm1;
class TForm2;
struct TForm1Collaborators;

// The names start-up gives its three windows. Nothing else reaches the
// windows through them: the main window is handed what it uses of the others.
extern TForm1 *Form1;
extern TAboutBox *AboutBox;
extern TForm2 *Form2;

// What the main window uses of the finger window and the About box.
TForm1Collaborators collaboratorsOf(TForm2 *fingerWindow, TAboutBox *aboutBox);

// Creates the three windows in their order: Form1, AboutBox, Form2, and hands
// the main window the finger window's chart switch and the About box. They
// stay hidden; the main window owns the other two.
void createForms();
void destroyForms();

// Where the desktop's locale is not a UTF-8 one (a locale that was never
// generated leaves the C library in "C"), switches the character type alone
// to C.UTF-8, as Qt itself encodes text in UTF-8: else Xlib would send the
// window titles as Latin-1 bytes. Call after the application object exists,
// which applies the desktop's locale.
void useUtf8Characters();

// Starts the application on the platform qtArguments() names for the
// command line, shows the main window centred and runs the event loop until
// the main window is closed.
int runVergas(int argc, char **argv);
