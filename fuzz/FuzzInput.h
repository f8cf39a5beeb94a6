#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The fuzzer's bytes cut into typed pieces, front to back. Reading past the end gives
// zeros and empty pieces, so that every input is usable.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }

    uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    bool flag() { return byte() & 1; }
    // A number in [0, bound).
    uint32_t below(uint32_t bound)
    {
        if (bound <= 1)
            return 0;
        uint32_t v = byte();
        if (bound > 256)
            v = v << 8 | byte();
        return v % bound;
    }
    char16_t unit()
    {
        const uint8_t high = byte();
        return char16_t(high << 8 | byte());
    }
    qint64 int64()
    {
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | byte();
        return qint64(v);
    }
    // A piece of at most `max` bytes, its length given by the next byte.
    QByteArray bytes(int max = 255)
    {
        const size_t n = qMin<size_t>(qMin<size_t>(byte(), size_t(max)), remaining());
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }
    // Everything not yet read.
    QByteArray rest()
    {
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(remaining()));
        m_pos = m_size;
        return out;
    }
    // UTF-16 code units, any of them (lone surrogates included).
    QString utf16(int maxUnits = 64)
    {
        const int n = int(below(uint32_t(maxUnits) + 1));
        QString out;
        for (int i = 0; i < n && !atEnd(); ++i)
            out.append(QChar(unit()));
        return out;
    }
    // Characters drawn from `alphabet`, one byte each.
    QString from(const QString &alphabet, int maxLength = 32)
    {
        const int n = int(below(uint32_t(maxLength) + 1));
        QString out;
        for (int i = 0; i < n && !atEnd(); ++i)
            out.append(alphabet.at(byte() % alphabet.size()));
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Stops the run with the input saved as a crash when an invariant does not hold.
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);          \
            abort();                                                                               \
        }                                                                                          \
    } while (0)
