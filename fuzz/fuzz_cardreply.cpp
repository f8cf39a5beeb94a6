// The reply files of the card interface programs (reply.txt: GBK lines "key=value") and the
// numbers read from them. Any bytes are safe; the numbers taken out are pieces of what the
// reply says, of bounded length, and the 18-character form of a 15-digit identity number
// keeps its digits and carries a check character of the standard's set.
#include "FuzzInput.h"

#include "app/Gbk.h"
#include "services/InterfaceFiles.h"

#include <QStringList>

namespace {

QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.mid(eq + 1);
}

void checkLine(const QString &line)
{
    const QString value = valueOf(line);
    const QString cpu = CpuCardNumber(value.left(50));
    if (!cpu.isEmpty())
        FUZZ_CHECK(cpu.size() <= 50);
    const QString id = IdentityCardNumber(value);
    FUZZ_CHECK(id.size() <= 15 || id.size() == 18);
    FUZZ_CHECK(value.contains(id));
    const QString id18 = IdentityNumber18(id);
    if (id18 != id) {
        FUZZ_CHECK(id.size() == 15 && id18.size() == 18);
        FUZZ_CHECK(id18.left(6) == id.left(6) && id18.mid(8, 9) == id.mid(6));
        FUZZ_CHECK(QStringLiteral("0123456789X").contains(id18.back()));
    }
    // the check character of any text: one of the set, or none for what is not 17 digits
    const QChar check = IdentityCheckCharacter(value.left(17));
    FUZZ_CHECK(check.isNull() || QStringLiteral("0123456789X").contains(check));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = gbk::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines.mid(0, 8))
        checkLine(line);
    return 0;
}
