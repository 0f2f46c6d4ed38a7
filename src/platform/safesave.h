#pragma once

#include <QByteArray>

#include <ctime>
#include <sys/types.h>

// Replacing a small file so that a kill, a crash, a power cut or a failed
// system call leaves it exactly as it was or exactly as new, with its owner,
// group, mode, hard links and extended attributes. A symbolic link is
// written through to its file. Where a new file may take the old one's place
// unchanged, it is written beside it and renamed over it; elsewhere the new
// bytes go first into a journal, made durable before the file is touched,
// so that a save cut short can be finished later (recover()).
namespace SafeSave {

// A file as it was last read or written, to tell another program's save.
struct Version
{
    enum class State { Missing, Present, Unknown };
    State state = State::Unknown;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
};
bool operator==(const Version &a, const Version &b);

// Of the file a path names, through symbolic links.
Version versionOf(const QByteArray &path);
// Of an open file.
Version versionOf(int fd);

enum class Status {
    Saved,        // the new bytes are on disk, and the folder with them
    CannotCheck,  // the file's state could not be read; nothing touched
    CannotCreate, // no new file, nor a write over the old one, could be begun
    WriteFailed,  // writing or syncing failed; the file is old, or new once recovered
    BackupFailed, // another program's version could not be kept; nothing touched
};

struct Result
{
    Status status = Status::CannotCheck;
    int error = 0;     // errno of the call that failed
    QByteArray backup; // the file that keeps another program's version, if made
    Version version;   // the file as the caller now knows it
};

// Replaces the file with bytes. When the file on disk is no longer the
// version the caller last saw, it is first copied beside it (backup).
Result save(const QByteArray &path, const QByteArray &bytes, const Version &seen);

enum class Recovery {
    None,       // no save was cut short
    Finished,   // a save cut short while writing the file was completed
    RolledBack, // a save cut short before it touched the file was dropped
    Failed,     // one was found and could not be completed (error says why)
};

struct RecoveryResult
{
    Recovery outcome = Recovery::None;
    int error = 0;
};

// Completes or drops what a save cut short left in the journal of the file.
RecoveryResult recover(const QByteArray &path);

// Removes the new files that saves killed before their rename left beside
// the file, and no other file: a save's own name pattern, held by no save
// under way, owned by the user or the file's owner.
void clearKilledSaves(const QByteArray &path);

} // namespace SafeSave
