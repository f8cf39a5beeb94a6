// The settlement import's workbook readers: any bytes read as a workbook file (.xls through
// FreeXL, .xlsx through the zip reader) without crashing, and an .xlsx assembled from
// fuzzed workbook, sheet, shared-string and style parts, so that the XML readers see inputs
// a zip container would otherwise hide. A failed read says why, rows stay within the column
// count, and an .xlsx reads the same twice.
#include "analysis/SheetCells.h"

#include "FuzzInput.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

void put16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8 & 0xff));
}
void put32(QByteArray &out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip archive of stored (uncompressed) entries.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &entries)
{
    QByteArray out, directory;
    for (const auto &[name, data] : entries) {
        const quint32 offset = quint32(out.size());
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0); // stored
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(data.size()));
        put32(out, quint32(data.size()));
        put16(out, quint32(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(data);

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(data.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint32(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name);
    }
    const quint32 directoryAt = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryAt);
    put16(out, 0);
    return out;
}

// The workbook parts in the order the assembled form carries them, NUL-separated.
QByteArray assembledXlsx(const QByteArray &parts)
{
    QList<QByteArray> p = parts.split('\0');
    while (p.size() < 4)
        p.append(QByteArray());
    static const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    return storedZip({{"xl/workbook.xml", p[0]},
                      {"xl/_rels/workbook.xml.rels", rels},
                      {"xl/worksheets/sheet1.xml", p[1]},
                      {"xl/worksheets/sheet2.xml", p[1]},
                      {"xl/sharedStrings.xml", p[2]},
                      {"xl/styles.xml", p[3]}});
}

bool sameCells(const SheetCells &a, const SheetCells &b)
{
    return a.sheetName == b.sheetName && a.sheetNames == b.sheetNames &&
           a.fellBackToFirst == b.fellBackToFirst && a.uncachedFormulas == b.uncachedFormulas &&
           a.rows == b.rows && a.columnCount == b.columnCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const bool assemble = in.flag();
    const QString wanted = in.from(QStringLiteral("Sheet12门诊结算"), 8);
    const QByteArray rest = in.rest();
    const QByteArray file = assemble ? assembledXlsx(rest) : rest;

    // The readers take a path: an anonymous in-memory file under /proc keeps the disk out.
    const int fd = memfd_create("sheet", 0);
    if (fd < 0)
        return 0;
    if (write(fd, file.constData(), size_t(file.size())) != file.size()) {
        close(fd);
        return 0;
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

    SheetCells first, second;
    QString firstError, secondError;
    const bool ok = ReadSheetCells(path, wanted, &first, &firstError);
    const bool again = ReadSheetCells(path, wanted, &second, &secondError);
    close(fd);

    if (!ok) {
        FUZZ_CHECK(!firstError.isEmpty());
    }
    // FreeXL reads bytes it never wrote on some malformed files (see asan.supp), so only the
    // zip reader's results are held to reading the same twice.
    if (assemble) {
        FUZZ_CHECK(ok == again);
        FUZZ_CHECK(firstError == secondError);
        FUZZ_CHECK(!ok || sameCells(first, second));
    }
    if (!ok)
        return 0;
    FUZZ_CHECK(first.sheetNames.contains(first.sheetName));
    FUZZ_CHECK(first.fellBackToFirst == !first.sheetNames.contains(wanted));
    for (const QStringList &row : first.rows)
        FUZZ_CHECK(row.size() <= first.columnCount);
    return 0;
}
