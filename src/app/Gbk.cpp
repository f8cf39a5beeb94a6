#include "Gbk.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace gbk {
namespace {

// Windows code page 936, in which the suite's files are written: one table both ways, so
// that whatever is read can be written back ("€" is 0x80 there, which GB18030 lacks).
constexpr const char *CodePage = "CP936";

// One conversion through iconv. Unconvertible input is replaced by `replacement`
// (already in the target encoding) and the conversion goes on after it.
QByteArray convert(const char *to, const char *from, const QByteArray &in,
                   const QByteArray &replacement, int inStep)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = size_t(in.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (rc == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip one unit.
            out.append(replacement);
            size_t skip = std::min<size_t>(size_t(inStep), inLeft);
            inPtr += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    bool ascii = true;
    for (char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    const QByteArray utf8 = convert("UTF-8", CodePage, bytes, QByteArray("\xEF\xBF\xBD"), 1);
    return QString::fromUtf8(utf8);
}

QByteArray encode(const QString &text)
{
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray utf32(reinterpret_cast<const char *>(ucs4.constData()), ucs4.size() * 4);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const char *from = "UTF-32LE";
#else
    const char *from = "UTF-32BE";
#endif
    return convert(CodePage, from, utf32, QByteArray("?"), 4);
}

int byteLength(const QString &text)
{
    return int(encode(text).size());
}

} // namespace gbk
