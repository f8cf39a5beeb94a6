// Code page 936 both ways. Bytes: whatever decodes encodes back to bytes that decode to the
// same text (U+FFFD, which the code page lacks, turns into "?"), and encoding is stable.
// Text: every character either comes back from a round trip or turns into "?", one "?" per
// character (a surrogate pair is one character), and byteLength is the encoded length.
#include "FuzzInput.h"

#include "app/Gbk.h"

#include <QList>

namespace {

void checkBytes(const QByteArray &bytes)
{
    const QString text = gbk::decode(bytes);
    const QByteArray encoded = gbk::encode(text);
    QString expected = text;
    expected.replace(QChar(0xFFFD), QLatin1Char('?'));
    FUZZ_CHECK(gbk::decode(encoded) == expected);
    FUZZ_CHECK(gbk::encode(gbk::decode(encoded)) == encoded);
    FUZZ_CHECK(gbk::byteLength(text) == encoded.size());
    // Bytes that are plain ASCII pass as they are.
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii)
        FUZZ_CHECK(encoded == bytes && text.size() == bytes.size());
}

void checkText(const QString &text)
{
    const QByteArray encoded = gbk::encode(text);
    FUZZ_CHECK(gbk::byteLength(text) == encoded.size());
    const QString back = gbk::decode(encoded);
    const QList<uint> in = text.toUcs4();
    const QList<uint> out = back.toUcs4();
    FUZZ_CHECK(in.size() == out.size());
    for (qsizetype i = 0; i < in.size(); ++i)
        FUZZ_CHECK(out[i] == in[i] || out[i] == '?');
    // What came back as itself encodes the same way again.
    FUZZ_CHECK(gbk::encode(back) == encoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    if (input.flag()) {
        checkBytes(input.rest());
    } else {
        QString text;
        while (!input.atEnd())
            text.append(QChar(input.unit()));
        checkText(text);
    }
    return 0;
}
