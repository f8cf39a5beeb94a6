#pragma once

#include <QByteArray>
#include <QString>

// GBK — Windows code page 936 — is the code page of the suite's files and of the byte-length
// rules of its columns. Decoding and encoding use the same table.
namespace gbk {

// Decodes GBK bytes; sequences that are not GBK come through as U+FFFD, never an error.
QString decode(const QByteArray &bytes);

// Encodes to GBK; characters GBK lacks become '?'.
QByteArray encode(const QString &text);

// The number of bytes the text takes in GBK.
int byteLength(const QString &text);

} // namespace gbk
