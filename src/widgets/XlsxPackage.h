#pragma once

// The pieces of an .xlsx workbook that every reader of one needs: the zip package, the
// shared strings and the cell references. Unpacked with zlib rather than QuaZip (see
// SheetXlsx.cpp for why).
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtEndian>

// The entries of a zip package (stored or deflated), read from memory.
class ZipPackage
{
public:
    bool open(const QString &fileName)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_data = file.readAll();
        const qsizetype size = m_data.size();
        // the end of the central directory: 22 bytes and a comment of up to 64 KiB
        for (qsizetype at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
            if (u32(at) != 0x06054b50)
                continue;
            const int entries = u16(at + 10);
            qsizetype p = qsizetype(u32(at + 16));
            for (int i = 0; i < entries; ++i) {
                if (p + 46 > size || u32(p) != 0x02014b50)
                    return false;
                Entry e;
                e.method = u16(p + 10);
                e.compressedSize = u32(p + 20);
                e.size = u32(p + 24);
                const int nameLength = u16(p + 28), extraLength = u16(p + 30),
                          commentLength = u16(p + 32);
                e.localHeader = u32(p + 42);
                if (p + 46 + nameLength > size)
                    return false;
                m_entries.insert(QString::fromUtf8(m_data.constData() + p + 46, nameLength), e);
                p += 46 + nameLength + extraLength + commentLength;
            }
            return true;
        }
        return false;
    }

    bool read(const QString &name, QByteArray *out) const
    {
        const auto it = m_entries.find(name);
        if (it == m_entries.end())
            return false;
        const Entry &e = *it;
        const qsizetype header = qsizetype(e.localHeader);
        if (header + 30 > m_data.size() || u32(header) != 0x04034b50)
            return false;
        const qsizetype start = header + 30 + u16(header + 26) + u16(header + 28);
        if (start + qsizetype(e.compressedSize) > m_data.size())
            return false;
        if (e.method == 0) {
            *out = m_data.mid(start, qsizetype(e.compressedSize));
            return true;
        }
        if (e.method != 8)
            return false;
        // The directory's size is only a claim: deflate packs at most 1032 bytes into one, so
        // a larger claim is a damaged (or hostile) package, refused before any memory is
        // reserved for it.
        if (quint64(e.size) > quint64(e.compressedSize) * 1032 + 1024 ||
            e.size > maxInflatedSize)
            return false;
        out->resize(qsizetype(e.size));
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.constData() + start));
        z.avail_in = uInt(e.compressedSize);
        z.next_out = reinterpret_cast<Bytef *>(out->data());
        z.avail_out = uInt(e.size);
        const int result = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        return result == Z_STREAM_END && z.total_out == e.size;
    }

private:
    static constexpr quint32 maxInflatedSize = 1u << 30; // far beyond any sheet a person keeps
    struct Entry
    {
        int method = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localHeader = 0;
    };
    quint32 u32(qsizetype at) const
    {
        return at + 4 <= m_data.size() ? qFromLittleEndian<quint32>(m_data.constData() + at) : 0;
    }
    int u16(qsizetype at) const
    {
        return at + 2 <= m_data.size() ? qFromLittleEndian<quint16>(m_data.constData() + at) : 0;
    }
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

// "AB12" -> (row 12, column 28); false for anything else.
bool XlsxCellReference(QStringView ref, int *row, int *column);
// The texts of xl/sharedStrings.xml in their order (rich runs joined, phonetic runs left out).
QStringList ReadXlsxSharedStrings(const QByteArray &xml);
