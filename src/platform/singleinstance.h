#pragma once

class QWidget;

// One window per note: the first start in a working folder holds the folder
// for the user; a later start there asks it to raise its window and ends, so
// that two windows never save over each other's note.
//
// The hold is a socket in the kernel's abstract namespace, named after the
// user and the folder's device and inode: no file is made anywhere (the
// folder may be read-only, the runtime folder missing), and the kernel lets
// the name go with the process however it ends, so a killed first start
// leaves nothing behind that could stop the next one.
class FolderClaim
{
public:
    // Takes the hold, or asks its holder to raise its window, handing it the
    // desktop's launch id (DESKTOP_STARTUP_ID) if the start has one: a few
    // system calls, no wait. Made before the application object, so that a later
    // start ends before it connects to the display.
    FolderClaim();
    ~FolderClaim();

    FolderClaim(const FolderClaim &) = delete;
    FolderClaim &operator=(const FolderClaim &) = delete;

    // Another start of the user's holds the folder and was asked to raise
    // its window.
    bool heldElsewhere() const { return m_heldElsewhere; }

    // From now on a later start in the folder raises this window, or the
    // modal dialog open over it.
    void raiseOnLaterStarts(QWidget *window);

private:
    int m_listener = -1;  // for as long as the claim lives
    bool m_heldElsewhere = false;
};

// The line a later start prints on standard error before it ends.
extern const char *const alreadyRunningMessage;
