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
// or an empty string on success. A symbolic link is written through to its
// file. The note keeps its owner, mode and hard links; where the folder lets
// a new file take the note's place with all of these, the old note stays
// whole until the new one is, and what an interrupted save left is cleared.
QString save(const QString &path, const QString &text);

// Removes the files that saves killed midway left beside the note, and no
// other file: a save's own name pattern, held by no save under way.
void clearKilledSaves(const QString &path);

// Text to file bytes. When the text holds a character the file cannot, the
// result is empty and *unsavable is its index (else -1).
QByteArray encode(const QString &text, qsizetype *unsavable = nullptr);

// File bytes to text; a NUL byte ends the text.
QString decode(const QByteArray &bytes);

// The typing area's text as a note holds it, '\n' between lines.
QString documentText(const QTextDocument &document);

} // namespace NoteFile
