// The reader of the notices' formatted content: every input reads to a document that a
// text area takes (a block for each paragraph), and the document's text is the text of its
// paragraphs.
#include "services/RtfReader.h"

#include "FuzzInput.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const rtf::Document document = ReadFormattedContent(bytes);
    QStringList paragraphs;
    for (const rtf::Paragraph &p : document.paragraphs)
        paragraphs << p.text();
    const QString plain = document.plainText();
    FUZZ_CHECK(plain.size() == paragraphs.join(u'\n').size());
    FUZZ_CHECK(FormattedContentText(bytes) == plain); // the same bytes read the same
    QTextDocument text;
    QTextCursor cursor(&text);
    rtf::Insert(cursor, document, QTextCharFormat());
    FUZZ_CHECK(text.blockCount() >= document.paragraphs.size());
    return 0;
}
