// The administrator's password tool: forms the program reads back as given, and texts the
// forms cannot keep refused with a message instead of being stored cut.
#include "db/PasswordForms.h"

#include <QProcess>
#include <QTest>

namespace {

// exitCode stays -1 when the tool does not finish within 30 seconds, and that fails every
// exit-code check.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool with the text on standard input ("-"), so that any text can be passed.
Run runTool(const QStringList &args, const QString &stdinText)
{
    QProcess tool;
    // RZ_PASSWD_TOOL is the tool's path, given as a macro.
    tool.start(QStringLiteral(RZ_PASSWD_TOOL), args);
    // The trailing newline ends the line that the tool reads for "-".
    tool.write((stdinText + u'\n').toUtf8());
    tool.closeWriteChannel();
    Run r;
    if (!tool.waitForFinished(30000))
        return r;
    r.exitCode = tool.exitCode();
    // trimmed() drops the output's newline, so it compares equal to the bare form.
    r.out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    return r;
}

} // namespace

class TestPasswdTool : public QObject
{
    Q_OBJECT
private slots:
    void saltedForms_data();
    void saltedForms();
    void operatorHashes_data();
    void operatorHashes();
};

// The limit is in UTF-8 bytes: each Chinese character here takes three, so six take 18; 23 letters
// and one such character take 26, which splits the character across byte 24.
void TestPasswdTool::saltedForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "s3cret-Pass" << true;
    QTest::newRow("24 bytes") << QString(24, u'a') << true;
    QTest::newRow("Chinese within 24 bytes") << "口令口令口令" << true;
    QTest::newRow("quote and semicolon") << "a'b;c" << true;
    QTest::newRow("25 bytes") << QString(25, u'a') << false;
    QTest::newRow("a character split at byte 24")
        << QString(23, u'a') + QStringLiteral("口") << false;
    QTest::newRow("blank in front") << " secret" << false;
    QTest::newRow("blank at the end") << "secret " << false;
}

void TestPasswdTool::saltedForms()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // Salt 350211; an accepted text must come back from DecryptWithSalt with both the text and the
    // salt unchanged.
    const Run r =
        runTool({QStringLiteral("salted"), QStringLiteral("350211"), QStringLiteral("-")}, text);
    if (accepted) {
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(DecryptWithSalt(r.out).plain, text);
        QCOMPARE(DecryptWithSalt(r.out).salt, QStringLiteral("350211"));
    } else {
        // A refused text leaves standard output empty, so no shortened form can be stored.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("cannot keep this text unchanged")),
                 qPrintable(r.err));
    }
}

// Both refused rows, the long password and the negative number, must exit with 1 and write a
// message on standard error.
void TestPasswdTool::operatorHashes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("operator") << "1001"
                              << "admin123" << 0;
    QTest::newRow("too long a password") << "1001" << QString(30, u'p') << 1;
    QTest::newRow("negative number") << "-12345678"
                                     << "admin123" << 1;
}

void TestPasswdTool::operatorHashes()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, exitCode);
    const Run r = runTool({QStringLiteral("operator"), number, QStringLiteral("-")}, text);
    QCOMPARE(r.exitCode, exitCode);
    // On success the tool's output must equal the library's hash for the same number and text.
    if (exitCode == 0)
        QCOMPARE(r.out, OperatorPasswordHash(number.toLongLong(), text));
    else
        QVERIFY(!r.err.isEmpty());
}

QTEST_GUILESS_MAIN(TestPasswdTool)
#include "tst_passwdtool.moc"
