#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// The learner's one note, kept in a fixed text file in the working directory:
// the typing area's whole text in Windows-1251, one byte a character, CR LF
// between lines.
namespace NoteFile {

// "Memorial.txt", relative to the working directory.
QString fileName();

// The most characters the typing area takes from a note.
qsizetype capacity();

enum class LoadStatus { Loaded, NoFile, Failed };

struct LoadResult
{
    LoadStatus status = LoadStatus::NoFile;
    QString text;  // with '\n' between lines, when Loaded
    QString error; // the message to report, when Failed
};

// No file, or a folder of that name, is NoFile: nothing to do, nothing to say.
LoadResult load(const QString &path);

// Replaces the note with text ('\n' between lines). Returns the error message,
// or an empty string on success. A failed save leaves the old note as it was.
QString save(const QString &path, const QString &text);

// Text to file bytes; *ok is false when the text holds a character the file
// cannot, and the result is then empty.
QByteArray encode(const QString &text, bool *ok = nullptr);

// File bytes to text; a NUL byte ends the text.
QString decode(const QByteArray &bytes);

// The typing area's text as a note holds it, '\n' between lines.
QString documentText(const QTextDocument &document);

} // namespace NoteFile
