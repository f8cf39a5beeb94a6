// libFuzzer target for the reader of the notices' formatted content: every input must read
// to a document that a text area takes. It needs only the reader, the GBK decoder and Qt Gui;
// built by hand from the checkout's root with clang:
//   clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//     $(pkg-config --cflags Qt6Gui) tests/services/fuzz_rtfreader.cpp \
//     src/services/RtfReader.cpp src/app/Gbk.cpp $(pkg-config --libs Qt6Gui) -o fuzz_rtfreader
//   mkdir -p corpus && cp tests/services/data/*.rtf corpus/ && ./fuzz_rtfreader -max_total_time=600
//   corpus
#include "services/RtfReader.h"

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
