// The note file's reader and writer under libFuzzer. Any bytes read as a
// note give a text that is saved as bytes that read back as the same text;
// any text (the input taken as UTF-16) is either saved and opened again as
// the text the learner typed, composed, or refused with its message.

#include "platform/notefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz_notefile: %s\n", what);
        std::abort();
    }
}

// What opening a saved note gives back: a NUL ends the text, and a lone CR
// is a line break like CR LF.
QString asOpened(QString text)
{
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A folder of its own, on a RAM disk where there is one: every run saves.
bool enterFolder()
{
    static const bool entered = [] {
        const QByteArray base = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        QByteArray folder = base + "/fuzz_notefile-XXXXXX";
        return ::mkdtemp(folder.data()) && QDir::setCurrent(QFile::decodeName(folder));
    }();
    return entered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    require(enterFolder(), "no folder to work in");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The reader, from memory and from the file.
    const QString text = NoteFile::decode(bytes);
    qsizetype unsavable = -1;
    const QByteArray encoded = NoteFile::encode(text, &unsavable);
    require(unsavable < 0, "a text read from a note cannot be saved");
    require(NoteFile::decode(encoded) == text, "a text read from a note reads otherwise once saved");
    QFile file(NoteFile::fileName());
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
            "cannot write the note");
    file.close();
    const NoteFile::LoadResult loaded = NoteFile::load(NoteFile::fileName());
    if (text.size() <= NoteFile::capacity())
        require(loaded.status == NoteFile::LoadStatus::Loaded && loaded.text == text,
                "opening the note gives another text than its bytes hold");
    else
        require(loaded.status == NoteFile::LoadStatus::Failed, "a note over capacity opened");

    // The writer, through the whole save.
    const QString typed = QString::fromUtf16(reinterpret_cast<const char16_t *>(data), qsizetype(size / 2));
    const NoteFile::SaveResult saved
            = NoteFile::save(NoteFile::fileName(), typed, NoteFile::version(NoteFile::fileName()));
    const QString composed = typed.normalized(QString::NormalizationForm_C);
    NoteFile::encode(composed, &unsavable);
    if (unsavable >= 0 || composed.size() > NoteFile::capacity()) {
        require(!saved.error.isEmpty(), "a text the note cannot hold was saved");
        return 0;
    }
    require(saved.error.isEmpty() && saved.notice.isEmpty(), "a savable text was not saved");
    const NoteFile::LoadResult reopened = NoteFile::load(NoteFile::fileName());
    require(reopened.status == NoteFile::LoadStatus::Loaded && reopened.text == asOpened(composed),
            "a saved note opens as another text");
    return 0;
}
