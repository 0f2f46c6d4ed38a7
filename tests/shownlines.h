#pragma once

// What a count of the lines as shown must agree with: the first lines of a
// plain text edit's document, as the edit itself lays them out.

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

struct ShownLines {
    qint64 characters = 0;
    int lines = 0;  // at most the limit
};

inline ShownLines shownLines(QTextDocument *document, int maxLines)
{
    ShownLines shown;
    for (QTextBlock block = document->begin(); block.isValid() && shown.lines < maxLines;
         block = block.next()) {
        // Has the edit lay the block out wherever it is, on screen or not.
        document->documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < block.layout()->lineCount() && shown.lines < maxLines; ++i, ++shown.lines)
            shown.characters += block.layout()->lineAt(i).textLength();
    }
    return shown;
}
