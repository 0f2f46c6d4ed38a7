#pragma once

// Qt ends the program with an abort when no platform can start, as when it
// is run with no graphical display at all (over ssh, from a text console).
// While the application object is constructed, this turns that case into
// one clear line and exit status 1; any other failure to start keeps Qt's
// own message and abort. Messages Qt logs during the construction are held
// back and passed on once it has succeeded.
class DisplayCheck
{
public:
    DisplayCheck();
    ~DisplayCheck();

    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;
};
