#include "platform/notefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Windows-1251 as Qt's converter (ICU) knows it. The one byte the code page
// leaves undefined, 0x98, gets a private-use character of its own, so that a
// note opened and saved again keeps every byte it had; the converter would
// take it for the control character U+0098, which is no letter of the note.
const char codePageName[] = "windows-1251";
constexpr char16_t undefinedByte = 0x98;
constexpr char16_t undefinedByteCharacter = 0xF798;

// Each savable character is one byte. Anything else makes the converter
// complain, or (a byte-order mark) drop the character unasked. A converter of
// its own each time: in Qt 6.4, resetState() leaves an earlier error set.
std::optional<char> encodeCharacter(QStringView character)
{
    if (character == QChar(undefinedByteCharacter))
        return char(undefinedByte);
    if (character == QChar(undefinedByte))
        return std::nullopt;
    QStringEncoder encoder(codePageName, QStringEncoder::Flag::Stateless);
    const QByteArray byte = encoder.encode(character);
    if (encoder.hasError() || byte.size() != 1)
        return std::nullopt;
    return byte.front();
}

NoteFile::LoadResult failure(const QString &message)
{
    return {NoteFile::LoadStatus::Failed, {}, message};
}

// A pipe would hold the window until someone writes to it, and a device
// may never end: only a regular file can be a note. The file opened is
// asked, not the name, which may have become a pipe since it was looked at.
int openRegular(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads no more than limit bytes, and stops early at a NUL, past which
// nothing belongs to the note. Returns false on a read error.
bool readNote(QFile &file, qsizetype limit, QByteArray *bytes)
{
    constexpr qsizetype chunk = 64 * 1024;
    while (bytes->size() < limit) {
        const qsizetype done = bytes->size();
        bytes->resize(done + qMin(chunk, limit - done));
        const qint64 got = file.read(bytes->data() + done, bytes->size() - done);
        if (got < 0)
            return false;
        bytes->resize(done + got);
        if (got == 0 || bytes->indexOf('\0', done) >= 0)
            break;
    }
    return true;
}

// Where the first character that Windows-1251 lacks stands, so that the
// learner can find it: lines as ended by Enter, columns in characters.
QString unsavableMessage(const QString &text, qsizetype at)
{
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const qsizetype line = QStringView(text).left(lineStart).count(QLatin1Char('\n')) + 1;
    const qsizetype column = QStringView(text).mid(lineStart, at - lineStart).toUcs4().size() + 1;
    char32_t code = text.at(at).unicode();
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    const QString number = QStringLiteral("U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper();
    // A mark, a space or a control character would not show between quotes.
    const QChar::Category category = QChar::category(code);
    const bool visible = QChar::isPrint(code) && category != QChar::Mark_NonSpacing
            && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing
            && category != QChar::Separator_Space;
    const QString character = visible
            ? QStringLiteral("«%1» (%2)").arg(QString::fromUcs4(&code, 1), number)
            : number;
    return QStringLiteral("Символ %1 в строке %2, позиции %3 нельзя сохранить в кодировке Windows-1251")
            .arg(character).arg(line).arg(column);
}

// The file a chain of symbolic links ends at, which may not exist yet, as
// an in-place write would reach it; nothing for a loop.
std::optional<QByteArray> linkTarget(QByteArray path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        path = target.startsWith('/') || slash < 0 ? target : path.left(slash + 1) + target;
    }
    return std::nullopt;
}

bool writable(const QByteArray &path)
{
    return ::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// A save writes the new note beside the old one under a name that no
// learner gives a file, so that what a killed save left can be told apart.
QByteArray tempPrefix(const QByteArray &notePath)
{
    return '.' + notePath.mid(notePath.lastIndexOf('/') + 1) + ".vergas-save-";
}

constexpr int tempSuffixLength = 6;

bool isTempName(const QByteArray &name, const QByteArray &prefix)
{
    if (name.size() != prefix.size() + tempSuffixLength || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](char c) { return std::isalnum(uchar(c)); });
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

// By name first, which costs nothing per file: a start runs this in the
// learner's folder, which may be a home folder of thousands of files.
void removeKilledSaves(const QByteArray &notePath, uid_t noteOwner)
{
    const QByteArray folder = folderOf(notePath);
    const QByteArray prefix = tempPrefix(notePath);
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    while (const dirent *entry = ::readdir(entries)) {
        if (!isTempName(QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name))), prefix))
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        if (leftByKilledSave(path, noteOwner))
            ::unlink(path.constData());
    }
    ::closedir(entries);
}

int createTemp(const QByteArray &notePath, mode_t mode, QByteArray *tempPath)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray start = folderOf(notePath) + '/' + tempPrefix(notePath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = start;
        for (int i = 0; i < tempSuffixLength; ++i)
            *tempPath += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = ::open(tempPath->constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno != EINTR)
            return false;
        done += qMax<ssize_t>(written, 0);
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
    int result;
    do {
        result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// Makes the new file the note's equal in owner and mode.
bool takeOver(int fd, const struct stat &note)
{
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != note.st_uid || made.st_gid != note.st_gid)
        && ::fchown(fd, note.st_uid, note.st_gid) != 0)
        return false;
    return ::fchmod(fd, note.st_mode & 07777) == 0;
}

void syncFolder(const QByteArray &path)
{
    const int fd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Outcome { Written, NotHere, CannotCreate, WriteFailed };

// Writes a new file beside the note and puts it in the note's place. NotHere
// where that would lose one of the note's hard links, owner or mode.
Outcome replace(const QByteArray &path, const struct stat *note, const QByteArray &bytes)
{
    // An access list or another extended attribute would not come along.
    if (note && (note->st_nlink > 1 || ::listxattr(path.constData(), nullptr, 0) > 0))
        return Outcome::NotHere;
    QByteArray tempPath;
    const int fd = createTemp(path, note ? note->st_mode & 0777 : 0666, &tempPath);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? Outcome::NotHere : Outcome::CannotCreate;
    const auto discard = [&](Outcome outcome) {
        ::close(fd);
        ::unlink(tempPath.constData());
        return outcome;
    };
    ::flock(fd, LOCK_EX);
    if (note && !takeOver(fd, *note))
        return discard(Outcome::NotHere);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return discard(Outcome::WriteFailed);
    if (::rename(tempPath.constData(), path.constData()) != 0)
        return discard(errno == EACCES || errno == EPERM ? Outcome::NotHere : Outcome::WriteFailed);
    ::close(fd);
    syncFolder(path);
    return Outcome::Written;
}

// The old text is cut back only once the new one is written over it.
// Non-blocking: a pipe put in the note's place since it was looked at must
// not hold the window.
Outcome writeInPlace(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Outcome::CannotCreate;
    const bool written = reserve(fd, bytes.size()) && writeAll(fd, bytes)
            && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return written ? Outcome::Written : Outcome::WriteFailed;
}

// Where the folder lets a new file take the note's place unchanged, the old
// note stays whole until the new one is; elsewhere it is written over.
// QSaveFile cannot stand in: its rename gives the note the saver's owner and
// drops hard links, access lists and attributes; its fallback for a folder
// that cannot be written empties the note before writing (a full disk loses
// it); and its temporary name is one a learner's own file could bear.
Outcome writeNote(const QByteArray &path, const struct stat *note, const QByteArray &bytes)
{
    removeKilledSaves(path, note ? note->st_uid : ::geteuid());
    const Outcome replaced = replace(path, note, bytes);
    if (replaced != Outcome::NotHere)
        return replaced;
    return note ? writeInPlace(path, bytes) : Outcome::CannotCreate;
}

} // namespace

namespace NoteFile {

QString fileName()
{
    return QStringLiteral("Memorial.txt");
}

qsizetype capacity()
{
    // Measured: one paragraph this long still takes a key within a frame
    // at 60 Hz with room to spare, and loads, pastes and lays out again in
    // a few tens of milliseconds. Twice as long, a key costs most of a frame.
    // It is more than twice what the fastest verdict's lesson types.
    return 16'384;
}

QByteArray encode(const QString &text, qsizetype *unsavable)
{
    if (unsavable)
        *unsavable = -1;
    QString withBreaks = text;
    withBreaks.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QStringEncoder encoder(codePageName, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(withBreaks);
    // The converter would write U+0098 as the byte 0x98, which reads back
    // as the character that stands for that byte.
    if (!encoder.hasError() && bytes.size() == withBreaks.size() && !text.contains(QChar(undefinedByte)))
        return bytes;
    // Character by character, to find the first one the file cannot hold.
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            bytes += "\r\n";
            continue;
        }
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::optional<char> byte = encodeCharacter(QStringView(text).mid(i, length));
        if (!byte) {
            if (unsavable)
                *unsavable = i;
            return {};
        }
        bytes += *byte;
    }
    return bytes;
}

QString decode(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    QStringDecoder decoder(codePageName, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).first(end < 0 ? bytes.size() : end));
    text.replace(QChar(undefinedByte), QChar(undefinedByteCharacter));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString documentText(const QTextDocument &document)
{
    // toPlainText() would give a no-break space back as a space.
    QString text = document.toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

void clearKilledSaves(const QString &path)
{
    const std::optional<QByteArray> target = linkTarget(QFile::encodeName(path));
    if (!target)
        return;
    struct stat note {};
    removeKilledSaves(*target, ::lstat(target->constData(), &note) == 0 ? note.st_uid : ::geteuid());
}

LoadResult load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {LoadStatus::NoFile, {}, {}};
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(path);
    const int fd = openRegular(path);
    if (fd < 0)
        return failure(cannotOpen);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(cannotOpen);
    }
    // Even at two bytes (CR LF) a character, this many bytes without a NUL
    // make a text longer than the capacity.
    QByteArray bytes;
    if (!readNote(file, 2 * capacity() + 1, &bytes))
        return failure(cannotOpen);
    QString text = decode(bytes);
    if (text.size() > capacity())
        return failure(QStringLiteral("Text exceeds memo capacity"));
    return {LoadStatus::Loaded, text, {}};
}

QString save(const QString &path, const QString &typed)
{
    // A letter typed or pasted as a base and a combining mark ("И" and
    // U+0306) is saved as the one character the code page has for it ("Й");
    // the error names a character as the composed text holds it.
    const QString text = typed.normalized(QString::NormalizationForm_C);
    qsizetype unsavable = -1;
    const QByteArray bytes = encode(text, &unsavable);
    if (unsavable >= 0)
        return unsavableMessage(text, unsavable);
    // A note that could not be opened again would be as good as lost.
    if (text.size() > capacity())
        return QStringLiteral("Text exceeds memo capacity");
    const QString cannotCreate = QStringLiteral("Cannot create file %1").arg(path);
    const std::optional<QByteArray> target = linkTarget(QFile::encodeName(path));
    if (!target)
        return cannotCreate;
    struct stat note {};
    const bool exists = ::lstat(target->constData(), &note) == 0;
    // Replacing a pipe or a device by a regular file would hide the mistake,
    // and a note that may not be written is not replaced either.
    if (exists && (!S_ISREG(note.st_mode) || !writable(*target)))
        return cannotCreate;
    const Outcome outcome = writeNote(*target, exists ? &note : nullptr, bytes);
    if (outcome == Outcome::Written)
        return {};
    if (outcome == Outcome::WriteFailed)
        return QStringLiteral("Stream write error");
    return cannotCreate;
}

} // namespace NoteFile
