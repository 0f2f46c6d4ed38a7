#pragma once

#include <QByteArray>
#include <QString>

#include "platform/safesave.h"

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
    SafeSave::Version version; // the file read, when Loaded
};

// No file, or a folder of that name, is NoFile: nothing to do, nothing to say.
LoadResult load(const QString &path);

struct SaveResult
{
    QString error;  // the message to report; empty on success
    QString notice; // what the learner is told beside success: another program's version kept
    SafeSave::Version version; // the note as the window now knows it
};

// Replaces the note with text ('\n' between lines), as SafeSave::save does.
// seen: the note as the window last opened or saved it; when another
// program has saved it since, its version is kept as a copy beside it.
SaveResult save(const QString &path, const QString &text, const SafeSave::Version &seen);

// The note on disk now, to tell later whether another program changed it.
SafeSave::Version version(const QString &path);

// For a start, before anything reads the note: removes what killed saves
// left beside it, and finishes or rolls back a save cut short. Returns the
// one line that says what was done, or nothing.
QString recoverAtStart(const QString &path);

// Text to file bytes. When the text holds a character the file cannot, the
// result is empty and *unsavable is its index (else -1).
QByteArray encode(const QString &text, qsizetype *unsavable = nullptr);

// File bytes to text; a NUL byte ends the text.
QString decode(const QByteArray &bytes);

// The typing area's text as a note holds it, '\n' between lines.
QString documentText(const QTextDocument &document);

} // namespace NoteFile
