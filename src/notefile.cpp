#include "notefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTextDocument>

#include <array>

#include <iconv.h>

namespace {

// Windows-1251 as the C library's converter knows it. A byte that it leaves
// undefined (0x98) gets a private-use character of its own, so that a note
// opened and saved again keeps every byte it had.
struct CodePage
{
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;
};

constexpr char16_t undefinedByteBase = 0xF700;

char16_t convertByte(iconv_t converter, uchar byte)
{
    char in = char(byte);
    char out[8];
    char *inPos = &in;
    char *outPos = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    if (converter == iconv_t(-1)
        || iconv(converter, &inPos, &inLeft, &outPos, &outLeft) == size_t(-1)) {
        return undefinedByteBase + byte;
    }
    const QString converted = QString::fromUtf8(out, outPos - out);
    return converted.size() == 1 ? converted.front().unicode() : undefinedByteBase + byte;
}

CodePage buildCodePage()
{
    CodePage page;
    const iconv_t converter = iconv_open("UTF-8", "WINDOWS-1251");
    if (converter == iconv_t(-1))
        qWarning("NoteFile: the C library has no Windows-1251 converter");
    // NUL ends a note, so no character stands for it.
    for (int byte = 1; byte < 256; ++byte) {
        const char16_t unicode = convertByte(converter, uchar(byte));
        page.toUnicode[byte] = unicode;
        page.fromUnicode.insert(unicode, char(byte));
    }
    if (converter != iconv_t(-1))
        iconv_close(converter);
    return page;
}

const CodePage &codePage()
{
    static const CodePage page = buildCodePage();
    return page;
}

NoteFile::LoadResult failure(const QString &message)
{
    return {NoteFile::LoadStatus::Failed, {}, message};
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

} // namespace

namespace NoteFile {

QString fileName()
{
    return QStringLiteral("Memorial.txt");
}

qsizetype capacity()
{
    // A text edit lays out a million characters in well under a second,
    // and no note of a learner comes near it.
    return 1'000'000;
}

QByteArray encode(const QString &text, bool *ok)
{
    const CodePage &page = codePage();
    QByteArray bytes;
    bytes.reserve(text.size() + text.count(QLatin1Char('\n')));
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            bytes += "\r\n";
            continue;
        }
        const auto found = page.fromUnicode.constFind(c.unicode());
        if (found == page.fromUnicode.cend()) {
            if (ok)
                *ok = false;
            return {};
        }
        bytes += *found;
    }
    if (ok)
        *ok = true;
    return bytes;
}

QString decode(const QByteArray &bytes)
{
    const CodePage &page = codePage();
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = uchar(bytes[i]);
        if (byte == '\0')
            break;
        if (byte == '\r' || byte == '\n') {
            text += QLatin1Char('\n');
            if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += QChar(page.toUnicode[byte]);
        }
    }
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

LoadResult load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return {LoadStatus::NoFile, {}, {}};
    const QString cannotOpen = QStringLiteral("Cannot open file %1").arg(path);
    // A pipe would hold the window until someone writes to it, and a device
    // may never end: only a regular file can be a note.
    if (!info.isFile())
        return failure(cannotOpen);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failure(cannotOpen);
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

QString save(const QString &path, const QString &text)
{
    bool encodable = false;
    const QByteArray bytes = encode(text, &encodable);
    if (!encodable)
        return QStringLiteral("Text contains characters that cannot be saved in Windows-1251");
    // A note that could not be opened again would be as good as lost.
    if (text.size() > capacity())
        return QStringLiteral("Text exceeds memo capacity");
    const QString cannotCreate = QStringLiteral("Cannot create file %1").arg(path);
    // Replacing a pipe or a device by a regular file would hide the mistake.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return cannotCreate;
    // The old note stays until the new one is written whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotCreate;
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Stream write error");
    return {};
}

} // namespace NoteFile
