#pragma once

// Creates the three windows in their order: Form1, AboutBox, Form2. They
// stay hidden; the main window owns the other two.
void createForms();
void destroyForms();

// Starts the application, shows the main window centred and runs the event
// loop until the main window is closed.
int runVergas();
