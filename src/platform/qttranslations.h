#pragma once

class QLocale;

// Puts the texts that Qt itself draws (the typing area's context menu, the
// scroll bars' menus, the font dialog's standard parts) into the language of
// the locale, from the Qt translations installed with the system. Where none
// is installed for it, Qt stays English.
void installQtTranslations(const QLocale &locale);
