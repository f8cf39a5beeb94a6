// The reader of the notices' formatted content: RTF written by a Windows rich-edit control
// (GBK bytes) and by LibreOffice (files in data/, made with soffice --convert-to rtf from
// HTML), hand-made edge cases, content that is no RTF, and damaged or hostile input.
#include "services/RtfReader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

using rtf::Alignment;

namespace {

// Reads a named file from the test data directory whose path comes from RZ_TEST_DATA; if the file
// cannot be opened, qFatal stops the whole run instead of letting every later check fail on empty
// input.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(RZ_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", name);
    return f.readAll();
}

// The run of a paragraph that holds `text`.
const rtf::Run *runWith(const rtf::Paragraph &p, const QString &text)
{
    // Returns the first run whose text contains `text`, so a search string must not also occur in
    // an earlier run of the same paragraph; with no match it returns nullptr.
    for (const rtf::Run &r : p.runs) {
        if (r.text.contains(text))
            return &r;
    }
    return nullptr;
}

QByteArray wrap(const QByteArray &body)
{
    return "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
           "\\'cb\\'ce\\'cc\\'e5;}"
           "{\\f1\\fswiss\\fcharset0 Arial;}}{\\colortbl "
           ";\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
           "\\uc1\\pard\\f0\\fs18 " +
           body + "\\par}";
}

// "\'hh" escapes of the GBK bytes of a text.
QByteArray gbkEscaped(const QString &text)
{
    // GB18030 covers GBK; iconv is what the reader uses too, but the bytes are spelled out
    // here for the few characters the tests use.
    static const QHash<QChar, QByteArray> bytes = {
        {u'中', "\\'d6\\'d0"},
        {u'文', "\\'ce\\'c4"},
        {u'医', "\\'d2\\'bd"},
        {u'保', "\\'b1\\'a3"},
    };
    // Spells each character either from the table or, failing that, as one byte of its code value,
    // which gives correct output only for ASCII characters.
    QByteArray out;
    for (QChar c : text)
        out += bytes.value(c, QByteArray(1, char(c.unicode())));
    return out;
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT
private slots:
    void notRtfIsShownAsText_data();
    void notRtfIsShownAsText();
    void richEditNotice();
    void libreOfficeNotice();
    void libreOfficeListAndTable();
    void unicodeEscapes_data();
    void unicodeEscapes();
    void gbkBytesSplitOverEscapes();
    void codePageOfTheFont_data();
    void codePageOfTheFont();
    void groupsRestoreFormatting();
    void automaticColourKeepsTheSurroundingOne();
    void destinationsThatAreNotShown_data();
    void destinationsThatAreNotShown();
    void escapedSymbols();
    void paragraphFormatting();
    void insertIntoDocument();
    void insertAfterText();
    void damagedInput_data();
    void damagedInput();
    void limitsHoldOnHostileInput_data();
    void limitsHoldOnHostileInput();
    void randomizedRobustness();
};

void TestRtfReader::notRtfIsShownAsText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("blanks") << QByteArray(" \r\n\t ") << QString();
    // A CRLF pair becomes one line break and the final line break is dropped, so two lines come
    // back joined by a single "\n".
    QTest::newRow("UTF-8 lines") << QStringLiteral("第一行\r\n第二行\n").toUtf8()
                                 << QStringLiteral("第一行\n第二行");
    QTest::newRow("GBK") << QByteArray("\xd6\xd0\xce\xc4") << QStringLiteral("中文");
    QTest::newRow("HTML stays its text")
        << QByteArray("<p><b>注意</b></p>") << QStringLiteral("<p><b>注意</b></p>");
    // The three-byte array is sized explicitly because the literal contains a NUL that would
    // otherwise end it.
    QTest::newRow("NUL bytes dropped") << QByteArray("a\0b", 3) << QStringLiteral("ab");
    // "\rt1" is not the "\rtf" signature, so the bytes are kept as literal text, braces included.
    QTest::newRow("almost RTF") << QByteArray("{\\rt1 x}") << QStringLiteral("{\\rt1 x}");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "通知")
                                     << QStringLiteral("通知");
}

void TestRtfReader::notRtfIsShownAsText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    // Each row must be rejected as RTF before its text is compared, so these cases go through the
    // non-RTF path of FormattedContentText and ReadFormattedContent.
    QVERIFY(!rtf::IsRtf(data));
    QCOMPARE(FormattedContentText(data), text);
    const rtf::Document d = ReadFormattedContent(data);
    // The paragraphs from ReadFormattedContent must carry only the default CharStyle, which shows
    // that plain input is never given fonts, sizes or colours.
    for (const rtf::Paragraph &p : d.paragraphs) {
        for (const rtf::Run &r : p.runs)
            QCOMPARE(r.style, rtf::CharStyle()); // no formatting invented
    }
}

void TestRtfReader::richEditNotice()
{
    const QByteArray data = fixture("richedit-notice.rtf");
    QVERIFY(rtf::IsRtf(data));
    const rtf::Document d = rtf::Read(data);
    // There are four paragraphs but five lines in plainText, because the contact paragraph holds a
    // line separator that plainText writes as "\n" (checked below at the contact paragraph).
    QCOMPARE(d.paragraphs.size(), 4);
    QCOMPARE(d.plainText(), QStringLiteral("医保系统升级通知\n请注意: 本周六22:00至次日2:00停机。\n"
                                           "Tel: 8021\n联系人：张三李四\n信息科"));
    const rtf::Paragraph &title = d.paragraphs[0];
    QCOMPARE(title.alignment, Alignment::Centre);
    QCOMPARE(title.runs.size(), 1);
    QCOMPARE(title.runs[0].style.family, std::optional<QString>(QStringLiteral("黑体")));
    QCOMPARE(title.runs[0].style.pointSize, std::optional<double>(16));
    QVERIFY(title.runs[0].style.bold);

    const rtf::Paragraph &body = d.paragraphs[1];
    // RTF indents are kept in twips: 420 here, and 840 for the contact paragraph's left indent.
    QCOMPARE(body.firstIndent, 420);
    QCOMPARE(runWith(body, QStringLiteral("请注意"))->style.foreground,
             std::optional<QColor>(QColor(255, 0, 0)));
    // A colour switched back to automatic leaves the run with no foreground at all, not with
    // black.
    QVERIFY(!runWith(body, QStringLiteral("本周六"))->style.foreground.has_value());
    QVERIFY(runWith(body, QStringLiteral("22:00"))->style.italic);
    QVERIFY(!runWith(body, QStringLiteral("至"))->style.italic);
    QVERIFY(runWith(body, QStringLiteral("次日"))->style.underline);
    QVERIFY(!runWith(body, QStringLiteral("停机"))->style.underline);
    QCOMPARE(runWith(body, QStringLiteral("停机"))->style.family,
             std::optional<QString>(QStringLiteral("宋体")));
    QCOMPARE(runWith(body, QStringLiteral("停机"))->style.pointSize, std::optional<double>(9));

    const rtf::Paragraph &contact = d.paragraphs[2];
    QCOMPARE(contact.leftIndent, 840);
    QCOMPARE(runWith(contact, QStringLiteral("Tel"))->style.family,
             std::optional<QString>(QStringLiteral("Arial")));
    QCOMPARE(runWith(contact, QStringLiteral("Tel"))->style.pointSize, std::optional<double>(10));
    QVERIFY(contact.text().contains(QChar(QChar::LineSeparator)));
    QVERIFY(runWith(contact, QStringLiteral("张三"))->style.strikeOut);
    QVERIFY(!runWith(contact, QStringLiteral("李四"))->style.strikeOut);

    QCOMPARE(d.paragraphs[3].alignment, Alignment::Right);
    QCOMPARE(d.paragraphs[3].runs[0].style.foreground, std::optional<QColor>(QColor(0, 128, 0)));
}

void TestRtfReader::libreOfficeNotice()
{
    const rtf::Document d = rtf::Read(fixture("libreoffice-notice.rtf"));
    QCOMPARE(d.paragraphs.size(), 5);
    QCOMPARE(d.paragraphs[0].text(), QStringLiteral("关于医保审核工作的通知"));
    QCOMPARE(d.paragraphs[0].alignment, Alignment::Centre);
    const rtf::CharStyle &title = d.paragraphs[0].runs[0].style;
    QVERIFY(title.bold);
    QCOMPARE(title.pointSize, std::optional<double>(18));
    QCOMPARE(title.family, std::optional<QString>(QStringLiteral("SimSun")));
    QCOMPARE(title.foreground, std::optional<QColor>(QColor(192, 0, 0)));

    QCOMPARE(d.paragraphs[1].text(), QStringLiteral("各科室："));
    const rtf::Paragraph &body = d.paragraphs[2];
    QCOMPARE(body.text(),
             QStringLiteral("请于每月5日前完成上月出院病人的医保费用审核，异常项目须注明原因。"));
    QCOMPARE(body.leftIndent, 1134);
    QVERIFY(runWith(body, QStringLiteral("每月"))->style.bold);
    QVERIFY(runWith(body, QStringLiteral("5"))->style.bold);
    QVERIFY(!runWith(body, QStringLiteral("请于"))->style.bold);
    QVERIFY(runWith(body, QStringLiteral("医保费用审核"))->style.italic);
    QVERIFY(runWith(body, QStringLiteral("异常项目"))->style.underline);

    QCOMPARE(d.paragraphs[3].alignment, Alignment::Right);
    QCOMPARE(d.paragraphs[3].text(), QStringLiteral("医保办 2024年3月"));
    QCOMPARE(d.paragraphs[3].runs[0].style.foreground, std::optional<QColor>(QColor(0, 0, 255)));

    const rtf::Paragraph &latin = d.paragraphs[4];
    QCOMPARE(latin.text(), QStringLiteral("Latin text: café — “quoted”, 50% struck x2 H2O"));
    QVERIFY(runWith(latin, QStringLiteral("struck"))->style.strikeOut);
    // Counting runs back from the end of the paragraph, the last five are expected to be " x",
    // "2", " H", "2", "O". So size-4 is the superscript 2 and size-2 is the subscript 2, and this
    // works only because each change of vertical shift starts a new run.
    QCOMPARE(latin.runs.at(latin.runs.size() - 4).style.verticalShift, 1);  // x²
    QCOMPARE(latin.runs.at(latin.runs.size() - 2).style.verticalShift, -1); // H₂O
}

void TestRtfReader::libreOfficeListAndTable()
{
    const QString text = rtf::Read(fixture("libreoffice-list.rtf")).plainText();
    const QStringList lines = text.split(u'\n');
    QVERIFY2(lines.contains(QStringLiteral("系统升级通知")), qPrintable(text));
    // Bullets in a list arrive as a bullet character followed by a tab at the start of the item's
    // line.
    QVERIFY2(lines.contains(QStringLiteral("•\t周六22:00停机")), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("•\t次日2:00恢复")), qPrintable(text));
    // Table cells of one row end up on one line, separated by tabs.
    QVERIFY2(text.contains(QStringLiteral("科室\t联系人")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("信息科\t张三")), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("小字绿色")), qPrintable(text));
    QVERIFY2(lines.contains(QStringLiteral("换行后的文字")), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("Normal")));      // the style sheet is no text
    QVERIFY(!text.contains(QLatin1String("LibreOffice"))); // nor the generator
}

void TestRtfReader::unicodeEscapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("one fallback character") << QByteArray("\\u20013?") << QStringLiteral("中");
    QTest::newRow("GBK fallback of two bytes")
        << QByteArray("\\uc2\\u20013\\'d6\\'d0x") << QStringLiteral("中x");
    QTest::newRow("no fallback") << QByteArray("\\uc0\\u20013\\u25991 ") << QStringLiteral("中文");
    // Negative values are read as 16-bit units: 65536 − 3913 = 61623, which is 0xF0B7.
    QTest::newRow("negative value") << QByteArray("\\u-3913?") << QString(QChar(0xF0B7));
    // Each value becomes a UTF-16 unit, 65536 − 10179 = 0xD83D and 65536 − 8704 = 0xDE00, and the
    // two units together form one character.
    QTest::newRow("surrogate pair") << QByteArray("\\u-10179?\\u-8704?") << QStringLiteral("😀");
    QTest::newRow("group ends the fallback")
        << QByteArray("{\\uc3\\u20013}ab") << QStringLiteral("中ab");
    // A \' escape counts as one fallback character, so \'3f is consumed and "A" is kept.
    QTest::newRow("control word as fallback")
        << QByteArray("\\u20013\\'3fA") << QStringLiteral("中A");
}

void TestRtfReader::unicodeEscapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(rtf::Read(wrap(body)).plainText(), text);
}

void TestRtfReader::gbkBytesSplitOverEscapes()
{
    const rtf::Document d = rtf::Read(wrap(gbkEscaped(QStringLiteral("中文医保"))));
    QCOMPARE(d.plainText(), QStringLiteral("中文医保"));
    // The four characters, written as eight separate byte escapes, must form a single run, so
    // pairs of bytes are joined before decoding and no split is made between escapes.
    QCOMPARE(d.paragraphs[0].runs.size(), 1);
}

void TestRtfReader::codePageOfTheFont_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("GBK font") << wrap("\\f0\\'d6\\'d0") << QStringLiteral("中");
    // Font 1 has charset 0, so its bytes are decoded with a western code page even though the
    // document declares code page 936.
    QTest::newRow("western font in a GBK document")
        << wrap("\\f1 caf\\'e9 \\'93x\\'94") << QStringLiteral("café “x”");
    QTest::newRow("document code page 1252")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 na\\'efve\\par}") << QStringLiteral("naïve");
    // Charset 136 on the font selects Big5 for the bytes written under it; there is no \ansicpg at
    // all.
    QTest::newRow("Big5 font") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset136 "
                                             "MingLiU;}}\\f0 \\'a4\\'a4\\'a4\\'e5\\par}")
                               << QStringLiteral("中文");
    // With neither \ansicpg nor a font table, the bytes are read as GBK.
    QTest::newRow("no code page: the suite's GBK")
        << QByteArray("{\\rtf1 \\'d6\\'d0\\par}") << QStringLiteral("中");
}

void TestRtfReader::codePageOfTheFont()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(rtf::Read(data).plainText(), text);
}

void TestRtfReader::groupsRestoreFormatting()
{
    // Bold, italic, colour 1 and \fs40 (20 points) last only until the group closes. \plain then
    // resets character formatting to the base style, which drops the font and size the wrapper
    // set.
    const rtf::Document d = rtf::Read(wrap("{\\b\\i\\cf1\\fs40 big} small {\\ul u} \\plain plain"));
    const rtf::Paragraph &p = d.paragraphs[0];
    QCOMPARE(p.text(), QStringLiteral("big small u plain"));
    const rtf::CharStyle &big = runWith(p, QStringLiteral("big"))->style;
    QVERIFY(big.bold && big.italic);
    QCOMPARE(big.pointSize, std::optional<double>(20));
    const rtf::CharStyle &small = runWith(p, QStringLiteral("small"))->style;
    QVERIFY(!small.bold && !small.italic);
    // After the group, the size falls back to the wrapper's \fs18, which is 9 points.
    QCOMPARE(small.pointSize, std::optional<double>(9));
    QVERIFY(!small.foreground.has_value());
    QVERIFY(runWith(p, QStringLiteral("u"))->style.underline);
    const rtf::CharStyle &plain = runWith(p, QStringLiteral("plain"))->style;
    QVERIFY(!plain.family.has_value() && !plain.pointSize.has_value()); // \plain: the base style
}

void TestRtfReader::automaticColourKeepsTheSurroundingOne()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat base;
    base.setForeground(QColor(Qt::darkGreen));
    // \cf0 selects colour-table entry 0, the empty automatic entry, so that run keeps the base
    // format's dark green, while \cf2 takes entry 2, pure blue.
    rtf::Insert(cursor, rtf::Read(wrap("\\cf0 auto \\cf2 blue")), base);
    QTextBlock block = doc.firstBlock();
    QList<QColor> colours;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        colours << it.fragment().charFormat().foreground().color();
    // Only two fragments are expected, one for each colour, which means adjacent text with the
    // same format is merged.
    QCOMPARE(colours, (QList<QColor>{QColor(Qt::darkGreen), QColor(0, 0, 255)}));
}

void TestRtfReader::destinationsThatAreNotShown_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    // A group starting with \* and an unknown control word is skipped as a whole, content
    // included.
    QTest::newRow("ignorable destination")
        << QByteArray("a{\\*\\unknownthing hidden}b") << QStringLiteral("ab");
    QTest::newRow("picture") << QByteArray("a{\\pict\\pngblip 89504e47 0d0a}b")
                             << QStringLiteral("ab");
    // \bin4 takes the four bytes after its space delimiter as data, so the braces among them do
    // not open or close groups; the following "b" is still picture data, the next brace closes the
    // picture group, and only the final "b" is text.
    QTest::newRow("binary picture")
        << QByteArray("a{\\pict\\bin4 }{}\\b}b") << QStringLiteral("ab");
    QTest::newRow("document information")
        << QByteArray("{\\info{\\title t}{\\author x}}a") << QStringLiteral("a");
    // Of a field, only the \fldrslt text is shown; the instruction in \fldinst is dropped.
    QTest::newRow("field result")
        << QByteArray(
               "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt \\u38142?\\u25509?}}")
        << QStringLiteral("链接");
    // \v text is hidden and yields no characters.
    QTest::newRow("hidden text") << QByteArray("a{\\v hidden}b") << QStringLiteral("ab");
    QTest::newRow("header and footer")
        << QByteArray("{\\header h}{\\footer f}x") << QStringLiteral("x");
}

void TestRtfReader::destinationsThatAreNotShown()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(rtf::Read(wrap(body)).plainText(), text);
}

void TestRtfReader::escapedSymbols()
{
    const QString text =
        rtf::Read(wrap("\\{a\\}\\\\\\~b\\emdash\\endash\\lquote x\\rquote\\ldblquote "
                       "y\\rdblquote\\bullet\\tab z\\-w"))
            .plainText();
    // "\~" becomes a no-break space, "\-" (an optional hyphen) disappears, and each named symbol
    // control word is turned into its character.
    QCOMPARE(text, QStringLiteral("{a}\\\u00a0b—–‘x’“y”•\tzw"));
}

void TestRtfReader::paragraphFormatting()
{
    // The first paragraph sets every paragraph property; \pard resets them for the second; the
    // third is centred only inside its group; the fourth comes after that group has closed.
    const rtf::Document d = rtf::Read(wrap(
        "\\qj\\li720\\ri360\\fi-200\\sb120\\sa240 one\\par\\pard two\\par{\\qc three\\par}four"));
    QCOMPARE(d.paragraphs.size(), 4);
    QCOMPARE(d.paragraphs[0].alignment, Alignment::Justify);
    QCOMPARE(d.paragraphs[0].leftIndent, 720);
    QCOMPARE(d.paragraphs[0].rightIndent, 360);
    // A negative \fi keeps its sign, giving a hanging first line.
    QCOMPARE(d.paragraphs[0].firstIndent, -200);
    QCOMPARE(d.paragraphs[0].spaceBefore, 120);
    QCOMPARE(d.paragraphs[0].spaceAfter, 240);
    QCOMPARE(d.paragraphs[1].alignment, Alignment::Left); // \pard
    QCOMPARE(d.paragraphs[1].leftIndent, 0);
    QCOMPARE(d.paragraphs[2].alignment, Alignment::Centre);
    QCOMPARE(d.paragraphs[3].alignment, Alignment::Left); // the group ended
}

void TestRtfReader::insertIntoDocument()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat base;
    base.setFontPointSize(11);
    rtf::Insert(cursor, rtf::Read(fixture("richedit-notice.rtf")), base);
    // The trailing \par of the last paragraph must not leave an empty block behind, and the first
    // paragraph must fill the cursor's existing empty block.
    QCOMPARE(doc.blockCount(), 4); // no empty line before or after
    // In raw text, U+2029 separates blocks and U+2028 is the line separator kept inside the
    // contact block.
    QCOMPARE(doc.toRawText(),
             QStringLiteral("医保系统升级通知\u2029请注意: 本周六22:00至次日2:00停机。\u2029"
                            "Tel: 8021\u2028联系人：张三李四\u2029信息科"));
    const QTextBlock title = doc.firstBlock();
    QCOMPARE(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    QCOMPARE(titleFormat.fontWeight(), int(QFont::Bold));
    QCOMPARE(titleFormat.fontPointSize(), 16.0);
    QCOMPARE(titleFormat.fontFamilies().toStringList(), QStringList{QStringLiteral("黑体")});
    const QTextBlock contact = title.next().next();
    // Twips are converted to the document's units: 840 × 96 / 1440 = 56.
    QCOMPARE(contact.blockFormat().leftMargin(), 56.0); // 840 twips
    // AlignAbsolute is masked out so the check accepts right alignment whether or not that flag is
    // set.
    QCOMPARE(doc.lastBlock().blockFormat().alignment() & ~Qt::AlignAbsolute &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    // Runs without a size keep the base format's.
    QTextDocument plain;
    // A document with no \fs must leave the base format's 11 points in place.
    QTextCursor c2(&plain);
    rtf::Insert(c2, rtf::Read("{\\rtf1 plain\\par}"), base);
    QCOMPARE(plain.firstBlock().begin().fragment().charFormat().fontPointSize(), 11.0);
}

void TestRtfReader::insertAfterText()
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("标题"));
    cursor.insertBlock();
    // The inserted paragraphs begin in the empty block the cursor is in, and afterwards the cursor
    // sits at the end of "two", so further text follows without a stray blank line.
    rtf::Insert(cursor, rtf::Read(wrap("one\\par two")), QTextCharFormat());
    QCOMPARE(doc.toPlainText(), QStringLiteral("标题\none\ntwo"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("页脚"));
    QCOMPARE(doc.toPlainText(), QStringLiteral("标题\none\ntwo\n页脚"));
}

void TestRtfReader::damagedInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("unclosed groups")
        << QByteArray("{\\rtf1{\\b bold{\\i both") << QStringLiteral("boldboth");
    QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}b}") << QStringLiteral("ab");
    // An escape cut off after one hex digit keeps that digit as plain text.
    QTest::newRow("cut inside an escape") << QByteArray("{\\rtf1 a\\'d") << QStringLiteral("ad");
    QTest::newRow("cut after a backslash") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    QTest::newRow("cut inside the font table")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Ari") << QString();
    // "\'" followed by characters that are not hex is dropped, and the letters after it remain
    // text.
    QTest::newRow("escape without hex") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
    QTest::newRow("font index never defined")
        << QByteArray("{\\rtf1\\f99\\cf99 x}") << QStringLiteral("x");
    QTest::newRow("colour table without entries")
        << QByteArray("{\\rtf1{\\colortbl}\\cf1 x}") << QStringLiteral("x");
    // A \bin length beyond the input's end consumes everything that remains, so only the text
    // before it survives.
    QTest::newRow("overlong binary length")
        << QByteArray("{\\rtf1 a\\bin99999999999 xyz}") << QStringLiteral("a");
    QTest::newRow("only the header") << QByteArray("{\\rtf1}") << QString();
}

void TestRtfReader::damagedInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(rtf::Read(data).plainText(), text);
}

void TestRtfReader::limitsHoldOnHostileInput_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    // 200000 nested groups must be read without running out of stack and must leave just the
    // innermost text.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 ") + QByteArray(200000, '{') + "deep" +
                                         QByteArray(200000, '}')
                                  << QStringLiteral("deep");
    QTest::newRow("deep nesting never closed")
        << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "x" << QStringLiteral("x");
    QTest::newRow("huge size") << QByteArray("{\\rtf1\\fs99999999999999999999 x}")
                               << QStringLiteral("x");
    QTest::newRow("huge unicode skip")
        << QByteArray("{\\rtf1\\uc99999999\\u20013 abcdefghijkl}") << QStringLiteral("中ijkl");
    QTest::newRow("huge unicode value")
        << QByteArray("{\\rtf1\\u99999999999?\\u-99999999?}") << QString(QChar(0xFFFF)) + QChar(0);
    QTest::newRow("huge font index")
        << QByteArray("{\\rtf1{\\fonttbl{\\f2147483647 x;}}\\f2147483647 y}")
        << QStringLiteral("y");
    QTest::newRow("very long control word")
        << QByteArray("{\\rtf1\\") + QByteArray(100000, 'a') + " z}" << QStringLiteral("z");
}

void TestRtfReader::limitsHoldOnHostileInput()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const rtf::Document d = rtf::Read(data);
    QString plain = d.plainText();
    if (QTest::currentDataTag() == QLatin1String("very long control word"))
        plain = plain.right(1); // the letters after the word's first 32 are text
    QCOMPARE(plain, text);
    for (const rtf::Paragraph &p : d.paragraphs) {
        for (const rtf::Run &r : p.runs) {
            // Every point size, including the one from the huge \fs, must be at most 1638.
            if (r.style.pointSize)
                QVERIFY(*r.style.pointSize <= 1638);
        }
    }
}

// Each generated input must read without crashing, and inserting it must give exactly one block
// per paragraph. The fixed seed makes every run produce the same 3000 inputs, so a failure can be
// reproduced.
void TestRtfReader::randomizedRobustness()
{
    // Random bytes drawn from RTF's own alphabet, and random damage to real notices: every
    // input must read to a document that a text area takes, within bounded time.
    QRandomGenerator random(20240315);
    const QList<QByteArray> seeds = {fixture("richedit-notice.rtf"),
                                     fixture("libreoffice-notice.rtf"),
                                     fixture("libreoffice-list.rtf")};
    static const char *const tokens[] = {
        "{",    "}",    "\\",     "\\'",        "\\u",         "\\uc",     "\\par",    "\\b",
        "\\fs", "\\f",  "\\cf",   "{\\fonttbl", "{\\colortbl", "\\*",      "\\bin",    "-",
        "0",    "9",    "d6",     ";",          " ",           "\\red255", "\xd6\xd0", "\\pard",
        "\\qc", "\\li", "\\dbch", "\\ab",       "{\\pict",     "\\'ff",    "\\~"};
    // Every third round builds input from scratch under an RTF header; the other rounds damage a
    // copy of one of the three fixtures.
    for (int round = 0; round < 3000; ++round) {
        QByteArray data;
        // Mixing RTF tokens with arbitrary bytes, three to one, reaches the tokenizer's edge cases
        // more often than random bytes alone would.
        if (round % 3 == 0) {
            data = "{\\rtf1 ";
            const int count = int(random.bounded(200));
            for (int i = 0; i < count; ++i) {
                if (random.bounded(4) == 0)
                    data += char(random.bounded(256));
                else
                    data += tokens[random.bounded(int(std::size(tokens)))];
            }
        } else {
            data = seeds[int(random.bounded(int(seeds.size())))];
            const int edits = 1 + int(random.bounded(20));
            // The loop stops once the data is empty, because bounded(0) would give no valid
            // position to edit.
            for (int i = 0; i < edits && !data.isEmpty(); ++i) {
                const int at = int(random.bounded(int(data.size())));
                switch (random.bounded(4)) {
                case 0:
                    data[at] = char(random.bounded(256));
                    break;
                case 1:
                    data.insert(at, tokens[random.bounded(int(std::size(tokens)))]);
                    break;
                case 2:
                    // The removal length may run past the end of the data, and QByteArray::remove
                    // then removes only up to the end.
                    data.remove(at, int(random.bounded(64)));
                    break;
                default:
                    data.truncate(at);
                    break;
                }
            }
        }
        // ReadFormattedContent is used here, not Read, so that damage which destroys the RTF
        // header sends the input down the plain-text path.
        const rtf::Document d = ReadFormattedContent(data);
        QTextDocument doc;
        QTextCursor cursor(&doc);
        rtf::Insert(cursor, d, QTextCharFormat());
        QVERIFY(doc.blockCount() >= 1);
        // An empty document still has one block, so zero paragraphs count as one.
        QCOMPARE(doc.blockCount(), std::max<int>(1, int(d.paragraphs.size())));
    }
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
