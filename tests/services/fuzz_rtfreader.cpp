// libFuzzer target for the reader of the notices' formatted content: every input must read
// to a document that a text area takes. Built with -DRZ_FUZZERS=ON and clang:
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRZ_FUZZERS=ON
//   cmake --build build-fuzz --target fuzz_rtfreader
//   build-fuzz/tests/services/fuzz_rtfreader -max_total_time=60 tests/services/data
#include "services/RtfReader.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const rtf::Document document = ReadFormattedContent(bytes);
    (void)document.plainText();
    QTextDocument text;
    QTextCursor cursor(&text);
    rtf::Insert(cursor, document, QTextCharFormat());
    return 0;
}
