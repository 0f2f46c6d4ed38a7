#pragma once

#include <string>

class QWidget;

// One window per note: the first start in a working folder holds the folder
// for the user; a later start there asks it to raise its window and ends, so
// that two windows never save over each other's note.
//
// The hold is a lock (flock) on two files of the user's, which no other user
// can open, take or block, and which the kernel lets go with the process
// however it ends: ".Memorial.txt.vergas-lock" in the folder, which every
// start on that note sees from any namespace, sandbox or machine that sees
// the note, and one named after the folder's device and inode in the user's
// private runtime folder ($XDG_RUNTIME_DIR/vergas, else /tmp/vergas-UID),
// which holds a read-only folder as well. Beside the latter the holder listens
// on a socket, the way a later start asks it to raise its window.
class FolderClaim
{
public:
    enum class State {
        Holds,      // this start holds the folder, or none could be held at all
        Raised,     // another start of the user's holds it and raised its window
        Unanswered, // another start holds it but did not answer in time
        Elsewhere,  // held from where this start cannot ask: another session,
                    // sandbox or machine
    };

    // Takes the hold, or asks its holder to raise its window, handing it the
    // desktop's launch id (DESKTOP_STARTUP_ID) if the start has one, and waits
    // for its answer: a holder still starting up answers once its window is
    // shown, a hung one is given up on after a few seconds. Made before the
    // application object, so that a later start ends before it connects to
    // the display.
    FolderClaim();
    ~FolderClaim();

    FolderClaim(const FolderClaim &) = delete;
    FolderClaim &operator=(const FolderClaim &) = delete;

    State state() const { return m_state; }

    // From now on a later start in the folder raises this window, or the
    // modal dialog open over it.
    void raiseOnLaterStarts(QWidget *window);

private:
    void listen(const std::string &folder, const std::string &key);

    int m_folderLock = -1;   // these three for as long as the claim lives
    int m_privateLock = -1;
    int m_listener = -1;
    std::string m_socketPath;
    State m_state = State::Holds;
};

// The line a later start prints on standard error before it ends, for each
// state but Holds.
const char *alreadyRunningLine(FolderClaim::State state);

// What the error box of a later start that could not reach the holder says.
const char *unreachableReport(FolderClaim::State state);
