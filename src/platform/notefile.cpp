#include "platform/notefile.h"
#include "platform/safesave.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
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
// complain, or (a byte-order mark) drop the character unasked. One converter
// serves a whole text: the first character it cannot take ends the text, so
// its error never needs clearing (which resetState() does not do for
// Windows-1251 in Qt 6.4, 6.8 or 6.11).
std::optional<char> encodeCharacter(QStringEncoder &encoder, QStringView character)
{
    if (character == QChar(undefinedByteCharacter))
        return char(undefinedByte);
    if (character == QChar(undefinedByte))
        return std::nullopt;
    const QByteArray byte = encoder.encode(character);
    if (encoder.hasError() || byte.size() != 1)
        return std::nullopt;
    return byte.front();
}

NoteFile::LoadResult failure(const QString &message)
{
    return {NoteFile::LoadStatus::Failed, {}, message, {}};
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
    QStringEncoder characters(codePageName, QStringEncoder::Flag::Stateless);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            bytes += "\r\n";
            continue;
        }
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::optional<char> byte = encodeCharacter(characters, QStringView(text).mid(i, length));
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

SafeSave::Version version(const QString &path)
{
    return SafeSave::versionOf(QFile::encodeName(path));
}

QString recoverAtStart(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    SafeSave::clearKilledSaves(name);
    const SafeSave::RecoveryResult recovered = SafeSave::recover(name);
    switch (recovered.outcome) {
    case SafeSave::Recovery::None:
        return {};
    case SafeSave::Recovery::Finished:
        return QStringLiteral("vergas: прерванное сохранение %1 завершено / a save of %1 cut short was finished")
                .arg(path);
    case SafeSave::Recovery::RolledBack:
        return QStringLiteral("vergas: прерванное сохранение %1 отменено, файл прежний / a save of %1 cut short "
                              "was rolled back, the file unchanged")
                .arg(path);
    case SafeSave::Recovery::Failed:
        break;
    }
    return QStringLiteral("vergas: прерванное сохранение %1 не завершено: %2 / a save of %1 cut short could not "
                          "be finished: %2")
            .arg(path, qt_error_string(recovered.error));
}

LoadResult load(const QString &path)
{
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(path);
    // A save of the note cut short is finished before the note is read.
    if (SafeSave::recover(QFile::encodeName(path)).outcome == SafeSave::Recovery::Failed)
        return failure(cannotOpen);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {LoadStatus::NoFile, {}, {}, {}};
    const int fd = openRegular(path);
    if (fd < 0)
        return failure(cannotOpen);
    const SafeSave::Version version = SafeSave::versionOf(fd);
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
    return {LoadStatus::Loaded, text, {}, version};
}

SaveResult save(const QString &path, const QString &typed, const SafeSave::Version &seen)
{
    // A letter typed or pasted as a base and a combining mark ("И" and
    // U+0306) is saved as the one character the code page has for it ("Й");
    // the error names a character as the composed text holds it.
    const QString text = typed.normalized(QString::NormalizationForm_C);
    qsizetype unsavable = -1;
    const QByteArray bytes = encode(text, &unsavable);
    if (unsavable >= 0)
        return {unsavableMessage(text, unsavable), {}, seen};
    // A note that could not be opened again would be as good as lost.
    if (text.size() > capacity())
        return {QStringLiteral("Text exceeds memo capacity"), {}, seen};
    const SafeSave::Result saved = SafeSave::save(QFile::encodeName(path), bytes, seen);
    const QString backup = QFile::decodeName(saved.backup);
    switch (saved.status) {
    case SafeSave::Status::Saved:
        break;
    case SafeSave::Status::CannotCheck:
        return {QStringLiteral("Не удается проверить файл %1 (%2), памятка не сохранена")
                        .arg(path, qt_error_string(saved.error)),
                {}, saved.version};
    case SafeSave::Status::CannotCreate:
        return {QStringLiteral("Cannot create file %1").arg(path), {}, saved.version};
    case SafeSave::Status::WriteFailed:
        return {QStringLiteral("Stream write error"), {}, saved.version};
    case SafeSave::Status::BackupFailed:
        return {QStringLiteral("Файл %1 изменён другой программой, а сохранить его копию %2 не удается (%3), "
                               "памятка не сохранена")
                        .arg(path, backup, qt_error_string(saved.error)),
                {}, saved.version};
    }
    if (backup.isEmpty())
        return {{}, {}, saved.version};
    return {{}, QStringLiteral("Файл %1 был изменён другой программой: его копия сохранена как %2, памятка сохранена в %1")
                    .arg(path, backup), saved.version};
}

} // namespace NoteFile
