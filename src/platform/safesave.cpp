#include "platform/safesave.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using SafeSave::Recovery;
using SafeSave::RecoveryResult;
using SafeSave::Result;
using SafeSave::Status;
using SafeSave::Version;

// A call that a signal interrupted is made again: EINTR says nothing about
// the file.
template <typename Call>
auto again(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

// Linux has let the descriptor go even when close() reports EINTR.
bool closeFile(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

Result failure(Status status, const Version &version, const QByteArray &backup = {})
{
    return {status, errno, backup, version};
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Where the name leads beyond a loop or a name too long, nothing can be
// created; any other failure leaves the file's state unknown.
Status lookupFailure(int error)
{
    return error == ELOOP || error == ENOTDIR || error == ENAMETOOLONG ? Status::CannotCreate
                                                                        : Status::CannotCheck;
}

struct Target
{
    QByteArray path;
    int error = 0;
};

// The file a chain of symbolic links ends at, which may not exist yet, as
// an in-place write would reach it.
Target resolve(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (again([&] { return ::lstat(path.constData(), &info); }) != 0)
            return errno == ENOENT ? Target{path} : Target{{}, errno};
        if (!S_ISLNK(info.st_mode))
            return {path};
        QByteArray target(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = again(
                [&] { return ::readlink(path.constData(), target.data(), size_t(target.size())); });
        if (length < 0)
            return {{}, errno};
        if (length >= target.size())
            return {{}, EAGAIN}; // the link changed while it was read
        target.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return {{}, ELOOP};
}

Version versionFrom(const struct stat &info)
{
    return {Version::State::Present, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool syncFolder(const QByteArray &folder)
{
    const int fd = again([&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    if (again([fd] { return ::fsync(fd); }) != 0) {
        const int error = errno;
        closeFile(fd);
        errno = error;
        return false;
    }
    return closeFile(fd);
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Takes the disk space for the new text before the old one is touched, so
// that a full disk leaves it whole. A file system that cannot say in advance
// is written at its word.
bool reserve(int fd, qsizetype size)
{
    if (size == 0)
        return true;
    return again([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)); }) == 0
            || errno == EOPNOTSUPP || errno == ENOSYS;
}

// The new text over the old, the old one's tail cut after, and both on disk.
bool writeOver(int fd, const QByteArray &bytes)
{
    return reserve(fd, bytes.size()) && writeAll(fd, bytes.constData(), bytes.size())
            && again([&] { return ::ftruncate(fd, off_t(bytes.size())); }) == 0
            && again([fd] { return ::fsync(fd); }) == 0;
}

// Opens the file to write it in place, if it still is the one looked at.
// Non-blocking: a pipe put in the note's place since must not hold the window.
int openSame(const QByteArray &path, const struct stat &file)
{
    const int fd = again([&] { return ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return -1;
    struct stat opened {};
    const bool looked = again([&] { return ::fstat(fd, &opened); }) == 0;
    if (looked && sameFile(opened, file))
        return fd;
    const int error = looked ? ESTALE : errno;
    closeFile(fd);
    errno = error;
    return -1;
}

// --- The journal of a save made in place ------------------------------------

// The new bytes with the file they are for and a checksum, so that a journal
// cut short, which never reached the file, is told from a whole one.
struct JournalHeader
{
    char magic[8];
    quint64 device;
    quint64 inode;
    quint64 size;
    quint64 checksum;
};
constexpr char journalMagic[8] = {'V', 'R', 'G', 'S', 'J', 'N', 'L', '1'};

quint64 checksum(const JournalHeader &header, const QByteArray &bytes)
{
    quint64 hash = 14695981039346656037ULL; // FNV-1a
    const auto add = [&hash](const char *data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ uchar(data[i])) * 1099511628211ULL;
    };
    add(reinterpret_cast<const char *>(&header.device), 3 * sizeof(quint64));
    add(bytes.constData(), size_t(bytes.size()));
    return hash;
}

// Beside the file where its folder may be written, so that it goes with it.
QByteArray folderJournal(const QByteArray &file)
{
    return folderOf(file) + "/." + nameOf(file) + ".vergas-journal";
}

// Else in the user's state folder, named after the file it is for.
QByteArray stateFolder()
{
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    if (state.startsWith('/'))
        return state + "/vergas";
    const QByteArray home = qgetenv("HOME");
    return home.startsWith('/') ? home + "/.local/state/vergas" : QByteArray();
}

QByteArray stateJournal(const struct stat &file)
{
    return stateFolder() + '/' + QByteArray::number(quint64(file.st_dev)) + '-'
            + QByteArray::number(quint64(file.st_ino)) + ".journal";
}

bool makeFolders(const QByteArray &folder)
{
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (again([&] { return ::mkdir(part.constData(), 0700); }) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

bool readAll(int fd, QByteArray *bytes)
{
    struct stat info {};
    if (again([&] { return ::fstat(fd, &info); }) != 0)
        return false;
    bytes->resize(qsizetype(std::min<off_t>(info.st_size, off_t(1) << 30)));
    qsizetype done = 0;
    while (done < bytes->size()) {
        const ssize_t got = again([&] { return ::read(fd, bytes->data() + done, size_t(bytes->size() - done)); });
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->truncate(done);
    return true;
}

// The new bytes, when the journal is whole and for this file.
std::optional<QByteArray> journalBytes(const QByteArray &journal, const struct stat &file)
{
    JournalHeader header {};
    if (journal.size() < qsizetype(sizeof header))
        return std::nullopt;
    std::memcpy(&header, journal.constData(), sizeof header);
    const QByteArray bytes = journal.mid(sizeof header);
    if (std::memcmp(header.magic, journalMagic, sizeof journalMagic) != 0 || header.size != quint64(bytes.size())
        || header.checksum != checksum(header, bytes) || header.device != quint64(file.st_dev)
        || header.inode != quint64(file.st_ino))
        return std::nullopt;
    return bytes;
}

RecoveryResult recoveryFailure()
{
    return {Recovery::Failed, errno};
}

// A journal nobody holds was left by a save cut short: whole, the file may
// be half written, and the save is finished; cut short itself, the file was
// not yet touched, and it is dropped.
// A state folder the user may not read holds no journal of the user's.
RecoveryResult recoverFrom(const QByteArray &file, const QByteArray &journal, bool own)
{
    const int fd = again([&] { return ::open(journal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return errno == ENOENT || (own && errno == EACCES) ? RecoveryResult{} : recoveryFailure();
    const auto fail = [fd] {
        const RecoveryResult result = recoveryFailure();
        closeFile(fd);
        return result;
    };
    if (again([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        if (errno != EWOULDBLOCK)
            return fail();
        closeFile(fd); // a save under way holds it
        return {};
    }
    QByteArray contents;
    if (!readAll(fd, &contents))
        return fail();
    struct stat info {};
    const bool exists = again([&] { return ::lstat(file.constData(), &info); }) == 0;
    if (!exists && errno != ENOENT)
        return fail();
    const std::optional<QByteArray> bytes = exists ? journalBytes(contents, info) : std::nullopt;
    if (bytes) {
        const int target = openSame(file, info);
        if (target < 0)
            return fail();
        if (!writeOver(target, *bytes)) {
            const RecoveryResult result = recoveryFailure();
            closeFile(target);
            closeFile(fd);
            return result;
        }
        if (!closeFile(target))
            return fail();
    }
    if (again([&] { return ::unlink(journal.constData()); }) != 0 || !syncFolder(folderOf(journal)))
        return fail();
    if (!closeFile(fd))
        return recoveryFailure();
    return {bytes ? Recovery::Finished : Recovery::RolledBack, 0};
}

RecoveryResult recoverTarget(const QByteArray &file)
{
    const RecoveryResult beside = recoverFrom(file, folderJournal(file), false);
    if (beside.outcome != Recovery::None || stateFolder().isEmpty())
        return beside;
    struct stat info {};
    if (again([&] { return ::lstat(file.constData(), &info); }) != 0)
        return errno == ENOENT ? RecoveryResult{} : recoveryFailure();
    return S_ISREG(info.st_mode) ? recoverFrom(file, stateJournal(info), true) : RecoveryResult{};
}

// The journal beside the file, or where its folder may not be written, in
// the user's state folder; locked for as long as the save runs.
int createJournal(const QByteArray &file, const struct stat &note, QByteArray *journal)
{
    *journal = folderJournal(file);
    const auto create = [journal] {
        return again([journal] {
            return ::open(journal->constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
    };
    int fd = create();
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const QByteArray folder = stateFolder();
        if (folder.isEmpty() || !makeFolders(folder))
            return -1;
        *journal = stateJournal(note);
        fd = create();
    }
    if (fd < 0)
        return -1;
    if (again([fd] { return ::flock(fd, LOCK_EX); }) != 0
        || again([fd] { return ::ftruncate(fd, 0); }) != 0) {
        const int error = errno;
        closeFile(fd);
        ::unlink(journal->constData());
        errno = error;
        return -1;
    }
    return fd;
}

// Writes over the file, which keeps its inode and with it everything a new
// file would not have; the journal, on disk first, lets a later start finish
// what a kill or a power cut interrupted.
Result writeInPlace(const QByteArray &file, const struct stat &note, const QByteArray &bytes, Result result)
{
    QByteArray journal;
    const int fd = createJournal(file, note, &journal);
    if (fd < 0)
        return failure(Status::CannotCreate, result.version, result.backup);
    // Until the file is touched, a failure drops the journal again.
    const auto drop = [&](Status status) {
        const Result dropped = failure(status, result.version, result.backup);
        ::unlink(journal.constData());
        syncFolder(folderOf(journal));
        closeFile(fd);
        return dropped;
    };
    JournalHeader header {};
    std::memcpy(header.magic, journalMagic, sizeof journalMagic);
    header.device = quint64(note.st_dev);
    header.inode = quint64(note.st_ino);
    header.size = quint64(bytes.size());
    header.checksum = checksum(header, bytes);
    if (!writeAll(fd, reinterpret_cast<const char *>(&header), sizeof header)
        || !writeAll(fd, bytes.constData(), bytes.size()) || again([fd] { return ::fsync(fd); }) != 0
        || !syncFolder(folderOf(journal)))
        return drop(Status::WriteFailed);
    const int target = openSame(file, note);
    if (target < 0)
        return drop(Status::CannotCreate);
    if (!reserve(target, bytes.size())) {
        closeFile(target);
        return drop(Status::WriteFailed);
    }
    // From here the journal stays until the file is whole.
    struct stat written {};
    if (!writeOver(target, bytes) || again([&] { return ::fstat(target, &written); }) != 0) {
        result = failure(Status::WriteFailed, result.version, result.backup);
        closeFile(target);
        closeFile(fd);
        return result;
    }
    result.version = versionFrom(written);
    if (!closeFile(target) || again([&] { return ::unlink(journal.constData()); }) != 0
        || !syncFolder(folderOf(journal))) {
        result = failure(Status::WriteFailed, result.version, result.backup);
        closeFile(fd);
        return result;
    }
    if (!closeFile(fd))
        return failure(Status::WriteFailed, result.version, result.backup);
    result.status = Status::Saved;
    return result;
}

// --- A new file renamed over the old one ------------------------------------

// A save writes the new file beside the old one under a name that no
// learner gives a file, so that what a killed save left can be told apart.
QByteArray tempPrefix(const QByteArray &path)
{
    return '.' + nameOf(path) + ".vergas-save-";
}

constexpr int tempSuffixLength = 6;

bool isTempName(const QByteArray &name, const QByteArray &prefix)
{
    if (name.size() != prefix.size() + tempSuffixLength || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](char c) { return std::isalnum(uchar(c)); });
}

// O_EXCL under a random name, as mkstemp, but with the mode given.
int createExclusive(const QByteArray &start, int suffixLength, mode_t mode, QByteArray *path)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = start;
        for (int i = 0; i < suffixLength; ++i)
            *path += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = again([&] {
            return ::open(path->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        });
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool refused(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// Makes the new file the note's equal in owner and mode. False with EPERM
// where the saver may not give it the note's owner.
bool takeOver(int fd, const struct stat &note)
{
    struct stat made {};
    if (again([&] { return ::fstat(fd, &made); }) != 0)
        return false;
    if ((made.st_uid != note.st_uid || made.st_gid != note.st_gid)
        && again([&] { return ::fchown(fd, note.st_uid, note.st_gid); }) != 0)
        return false;
    return again([&] { return ::fchmod(fd, note.st_mode & 07777); }) == 0;
}

// Writes a new file beside the note and puts it in the note's place; nullopt
// where that would lose the note's owner, or the folder takes no new file.
std::optional<Result> replaceBeside(const QByteArray &file, const struct stat *note, const QByteArray &bytes,
                                    Result result)
{
    QByteArray temp;
    const int fd = createExclusive(folderOf(file) + '/' + tempPrefix(file), tempSuffixLength,
                                   note ? note->st_mode & 0777 : 0666, &temp);
    if (fd < 0) {
        if (refused(errno))
            return std::nullopt;
        return failure(Status::CannotCreate, result.version, result.backup);
    }
    const auto removeTemp = [&] {
        const int error = errno;
        closeFile(fd);
        ::unlink(temp.constData());
        errno = error;
    };
    const auto discard = [&](Status status) {
        removeTemp();
        return failure(status, result.version, result.backup);
    };
    // A save under way holds its file, which a start then leaves alone.
    if (again([fd] { return ::flock(fd, LOCK_EX); }) != 0)
        return discard(Status::CannotCreate);
    if (note && !takeOver(fd, *note)) {
        if (errno != EPERM)
            return discard(Status::WriteFailed);
        removeTemp();
        return std::nullopt;
    }
    struct stat made {};
    if (!writeAll(fd, bytes.constData(), bytes.size()) || again([fd] { return ::fsync(fd); }) != 0
        || again([&] { return ::fstat(fd, &made); }) != 0)
        return discard(Status::WriteFailed);
    if (again([&] { return ::rename(temp.constData(), file.constData()); }) != 0) {
        if (!refused(errno)) // refused: a sticky folder, the note another user's
            return discard(Status::WriteFailed);
        removeTemp();
        return std::nullopt;
    }
    result.version = versionFrom(made);
    if (!closeFile(fd) || !syncFolder(folderOf(file)))
        return failure(Status::WriteFailed, result.version, result.backup);
    result.status = Status::Saved;
    return result;
}

// --- Another program's version ----------------------------------------------

// "Memorial.txt" is kept as "Memorial.backup-1.txt", or the next number free.
QByteArray backupName(const QByteArray &name, int number)
{
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray stem = dot > 0 ? name.left(dot) : name;
    const QByteArray suffix = dot > 0 ? name.mid(dot) : QByteArray();
    return stem + ".backup-" + QByteArray::number(number) + suffix;
}

bool copyInto(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = again([&] { return ::read(from, buffer, sizeof buffer); });
        if (got <= 0)
            return got == 0;
        if (!writeAll(to, buffer, got))
            return false;
    }
}

// A copy of the file as another program left it, on disk beside it, before
// the save replaces it. *name is the copy's, or the first one tried.
bool keepBackup(const QByteArray &file, const struct stat &note, QByteArray *name)
{
    const QByteArray folder = folderOf(file);
    *name = backupName(nameOf(file), 1);
    int from = again([&] { return ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (from < 0)
        return false;
    int to = -1;
    for (int number = 1; to < 0 && number < 1000; ++number) {
        const QByteArray candidate = backupName(nameOf(file), number);
        to = again([&] {
            return ::open((folder + '/' + candidate).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, note.st_mode & 0666);
        });
        if (to >= 0)
            *name = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (to < 0) {
        const int error = errno;
        closeFile(from);
        errno = error;
        return false;
    }
    const bool copied = copyInto(from, to) && again([to] { return ::fsync(to); }) == 0
            && closeFile(std::exchange(to, -1)) && closeFile(std::exchange(from, -1)) && syncFolder(folder);
    if (copied)
        return true;
    const int error = errno;
    if (to >= 0)
        closeFile(to);
    if (from >= 0)
        closeFile(from);
    ::unlink((folder + '/' + *name).constData());
    errno = error;
    return false;
}

// Where the folder lets a new file take the note's place unchanged (no
// other hard link, no extended attribute such as an access list or an
// SELinux label, an owner the saver may give), the old note stays whole
// until the new one is renamed over it; elsewhere it is written over in
// place, through a journal. QSaveFile cannot stand in: its rename gives the
// note the saver's owner and drops hard links, access lists and attributes,
// and its fallback for a folder that cannot be written empties the note
// before writing.
Result saveTo(const QByteArray &file, const QByteArray &bytes, Result result)
{
    struct stat note {};
    const bool exists = again([&] { return ::lstat(file.constData(), &note); }) == 0;
    if (!exists && errno != ENOENT)
        return failure(Status::CannotCheck, result.version);
    // Replacing a pipe or a device by a regular file would hide the mistake,
    // and a note that may not be written is not replaced either.
    if (exists && !S_ISREG(note.st_mode)) {
        errno = EINVAL;
        return failure(Status::CannotCreate, result.version);
    }
    if (exists && again([&] { return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS); }) != 0)
        return failure(refused(errno) || errno == ETXTBSY ? Status::CannotCreate : Status::CannotCheck,
                       result.version);
    if (exists && !(versionFrom(note) == result.version)) {
        if (!keepBackup(file, note, &result.backup))
            return failure(Status::BackupFailed, result.version, result.backup);
        result.version = versionFrom(note);
    }
    ssize_t attributes = 0;
    if (exists) {
        attributes = again([&] { return ::llistxattr(file.constData(), nullptr, 0); });
        if (attributes < 0 && errno != ENOTSUP)
            return failure(Status::CannotCheck, result.version, result.backup);
    }
    if (!exists || (note.st_nlink == 1 && attributes <= 0)) {
        if (std::optional<Result> replaced = replaceBeside(file, exists ? &note : nullptr, bytes, result))
            return *replaced;
        if (!exists)
            return failure(Status::CannotCreate, result.version, result.backup);
    }
    return writeInPlace(file, note, bytes, result);
}

// A save under way holds a lock on its file for as long as it writes, so a
// file nobody holds was left by a save that was killed.
bool leftByKilledSave(const QByteArray &path, uid_t noteOwner)
{
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held {};
    struct stat named {};
    const bool stray = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1
            && (held.st_uid == ::geteuid() || held.st_uid == noteOwner)
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino;
    ::close(fd);
    return stray;
}

} // namespace

namespace SafeSave {

bool operator==(const Version &a, const Version &b)
{
    if (a.state == Version::State::Unknown || a.state != b.state)
        return false;
    return a.state == Version::State::Missing
            || (a.device == b.device && a.inode == b.inode && a.size == b.size
                && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}

Version versionOf(const QByteArray &path)
{
    struct stat info {};
    if (again([&] { return ::stat(path.constData(), &info); }) == 0)
        return versionFrom(info);
    return {errno == ENOENT ? Version::State::Missing : Version::State::Unknown};
}

Version versionOf(int fd)
{
    struct stat info {};
    if (again([&] { return ::fstat(fd, &info); }) == 0)
        return versionFrom(info);
    return {};
}

Result save(const QByteArray &path, const QByteArray &bytes, const Version &seen)
{
    const Target target = resolve(path);
    if (target.error != 0) {
        errno = target.error;
        return failure(lookupFailure(target.error), seen);
    }
    Result result {Status::CannotCheck, 0, {}, seen};
    // A save of this window's own that was cut short is finished first: what
    // it wrote is no other program's.
    const RecoveryResult recovered = recoverTarget(target.path);
    if (recovered.outcome == Recovery::Failed) {
        errno = recovered.error;
        return failure(Status::CannotCheck, seen);
    }
    if (recovered.outcome == Recovery::Finished)
        result.version = versionOf(target.path);
    return saveTo(target.path, bytes, result);
}

RecoveryResult recover(const QByteArray &path)
{
    const Target target = resolve(path);
    if (target.error != 0)
        return {Recovery::Failed, target.error};
    return recoverTarget(target.path);
}

// By name first, which costs nothing per file: a start runs this in the
// learner's folder, which may be a home folder of thousands of files.
void clearKilledSaves(const QByteArray &path)
{
    const Target target = resolve(path);
    if (target.error != 0)
        return;
    struct stat note {};
    const uid_t noteOwner = ::lstat(target.path.constData(), &note) == 0 ? note.st_uid : ::geteuid();
    const QByteArray folder = folderOf(target.path);
    const QByteArray prefix = tempPrefix(target.path);
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTempName(QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name))), prefix))
            continue;
        const QByteArray stray = folder + '/' + entry->d_name;
        if (leftByKilledSave(stray, noteOwner))
            ::unlink(stray.constData());
    }
    ::closedir(entries);
}

} // namespace SafeSave
