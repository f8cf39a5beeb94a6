// Medical record tab: statements, the record tree, and "显示" fetching a document from the
// database, an FTP server on loopback, a mounted share or the stand-by file.
#include "app/ui/Messages.h"
#include "audit/MedicalRecords.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/SqlDialect.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// Tests the medical record panel against a scratch database: the SQL text its statements build for
// Oracle, how local file names are made safe, how the document source is read from the FTP and
// share tables, the tree built for a stay, and where the show action gets a document from (the
// database, a loopback FTP server, a mounted or SMB share, or the stand-by file). initTestCase
// seeds stays, staff, record items and documents once for the whole run. init then clears the
// captured messages, the opened paths, the work folder and both source tables before every test,
// so each test inserts its own source row before creating a panel. Messages go to a capturing
// presenter, and the panel's opener only records paths. Registering Statement as a metatype lets
// it serve as a data-driven test column.
Q_DECLARE_METATYPE(Statement)

namespace {

// Stay ids match the seeded rows: Stay1 owns five documents, Stay2 one, whose file name is also
// used by a Stay1 document.
constexpr qint64 Stay1 = 910001;
constexpr qint64 Stay2 = 910002;
// First folder level on the FTP server and the share; the admission date folder and then the file
// sit below it.
const QString Instance = QStringLiteral("RZTEST");
const QString FtpUser = QStringLiteral("blzd");
// The quote and semicolon test quoting; in SQL literals the quote is written doubled, as
// 'p''w;密码'.
const QString FtpPassword = QStringLiteral("p'w;密码");

// Collects every message the panel presents, in order; init empties it so counts are per test.
QList<ShownMessage> g_shown;
bool Capture(const ShownMessage &message)
{
    g_shown.append(message);
    return true;
}

// Returns a marker rather than an empty array for an unreadable file, so a missing file and an
// empty file compare differently.
QByteArray Contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, and reports success only when every byte was written.
bool WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A share whose copies always fail.
class FailingShare : public ShareAccess
{
public:
    // Counts copyTo calls so a test can check how many attempts were made.
    int copies = 0;
    bool connectShare(const QString &, const QString &, const QString &) override { return true; }
    void disconnectShare(const QString &) override {}
    bool exists(const QString &) override { return true; }
    // The comma operator counts the attempt and then reports failure, so every copy fails while
    // connecting and existence checks succeed.
    bool copyTo(const QString &, const QString &) override { return ++copies, false; }
};

// An FTP server on 127.0.0.1 serving `root` to one account; it ends with the test (its
// standard input closing) or after ten minutes at most.
class FtpServer
{
public:
    // Stopping here keeps the Python process from outliving the test that started it.
    ~FtpServer() { stop(); }
    // brokenDataChannel: after the login every passive data connection is sent to a closed port
    bool start(const QString &root, QString *error, bool brokenDataChannel = false)
    {
        QString python;
        // Tries the absolute interpreter path first and then whatever PATH finds; a candidate
        // counts only if it imports pyftpdlib and exits normally with code 0.
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
            QProcess probe;
            probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
            if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                python = candidate;
                break;
            }
        }
        if (python.isEmpty()) {
            *error = QStringLiteral("no python3 with pyftpdlib (bootstrap installs python3-pyftpdlib)");
            return false;
        }
        // The script gives the account list, change-folder and retrieve rights on root. The broken
        // handler answers PASV and EPSV with a port that was just bound and closed, so nothing
        // listens there. It prints the bound port as its first stdout line, exits when stdin
        // reaches end of file, and exits after 600 seconds in any case.
        const QString script = QStringLiteral(
            "import os, sys, threading\n"
            "from pyftpdlib.authorizers import DummyAuthorizer\n"
            "from pyftpdlib.handlers import FTPHandler\n"
            "from pyftpdlib.servers import FTPServer\n"
            "root, user, password = sys.argv[1:4]\n"
            "a = DummyAuthorizer(); a.add_user(user, password, root, perm='elr')\n"
            "FTPHandler.authorizer = a\n"
            "class Broken(FTPHandler):\n"
            "    def closed(self):\n"
            "        import socket\n"
            "        s = socket.socket(); s.bind(('127.0.0.1', 0)); p = s.getsockname()[1]; s.close()\n"
            "        return p\n"
            "    def ftp_EPSV(self, line):\n"
            "        self.respond('229 Entering extended passive mode (|||%d|).' % self.closed())\n"
            "    def ftp_PASV(self, line):\n"
            "        p = self.closed(); self.respond('227 Entering passive mode (127,0,0,1,%d,%d).' % (p >> 8, p & 255))\n"
            "handler = Broken if sys.argv[4] == 'broken' else FTPHandler\n"
            "server = FTPServer(('127.0.0.1', 0), handler)\n"
            "print(server.socket.getsockname()[1], flush=True)\n"
            "def watch():\n"
            "    sys.stdin.read(); os._exit(0)\n"
            "threading.Thread(target=watch, daemon=True).start()\n"
            "threading.Timer(600, lambda: os._exit(0)).start()\n"
            "server.serve_forever()\n");
        // Keeping stdout separate means the first line read is only the port, while stderr is kept
        // for the error text.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Everything after the script becomes sys.argv[1:]: root, user, password and the handler
        // mode.
        m_process.start(python, {QStringLiteral("-c"), script, root, FtpUser, FtpPassword,
                                 brokenDataChannel ? QStringLiteral("broken") : QStringLiteral("plain")});
        if (!m_process.waitForStarted(10000)) {
            *error = m_process.errorString();
            return false;
        }
        // Waits until a whole line has arrived; the loop also ends if waitForReadyRead gives up
        // after 20 seconds or the process dies.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        // With no line read, toInt yields 0, which the check below treats as failure.
        port = m_process.readLine().trimmed().toInt();
        if (port <= 0)
            *error = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
        return port > 0;
    }
    void stop()
    {
        // Nothing to do before start or after the process has ended.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Closing stdin gives the script's watcher end of file, so it exits; kill is the last
        // resort after ten seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Holds the server's listening port only after start returned true; otherwise 0 or whatever
    // start read.
    int port = 0;

private:
    QProcess m_process;
};

} // namespace

// Data-driven Qt test of the medical record panel; the slots run in declaration order, with init
// before each.
class TestMedicalRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void oracleText_data();
    void oracleText();
    void safeLocalFileName_data();
    void safeLocalFileName();
    void documentSource_data();
    void documentSource();

    void treeOfTheStay();
    void showOnRootOrItemDoesNothing_data();
    void showOnRootOrItemDoesNothing();
    void documentFromTheDatabase_data();
    void documentFromTheDatabase();
    void sameFileNameOfAnotherStayOverwrites();
    void emptyContentsTakeTheFallbackFile();
    void openerFailureIsSaid();
    void hostileFileNameStaysInTheWorkFolder();

    void ftpFetchesTheDocument();
    void ftpWithoutTheDocumentFallsBackToTheDatabase_data();
    void ftpWithoutTheDocumentFallsBackToTheDatabase();
    void ftpConnectionFailureWarnsTwice_data();
    void ftpConnectionFailureWarnsTwice();

    void mountedShareFetchesTheDocument();
    void mountedShareWithoutTheDocumentFallsBack();
    void shareConnectionFailureWarns();
    void shareCopyGivesUpAfterSixAttempts();
    void smbUrlOfUncPath_data();
    void smbUrlOfUncPath();
    void smbConnectionFailureWarns();

private:
    void setSource(const QStringList &statements);
    std::unique_ptr<TMedicalRecordPanel> newPanel(qint64 stay = Stay1);
    QTreeWidgetItem *documentNode(TMedicalRecordPanel &panel, const QString &itemId, const QString &sequence);

    TestDatabase m_database;
    std::unique_ptr<TfrmDB> m_module;
    QTemporaryDir m_temp;
    // Work folder the panel writes fetched documents into; init deletes it so files from an
    // earlier test cannot satisfy a comparison.
    QString m_work;
    // Stand-by document containing "FALLBACK", used when a document row has no contents.
    QString m_fallback;
    // Paths handed to the panel's opener, in order.
    QStringList m_opened;
};

// Seeds Stay1 and Stay2, one doctor, three record items whose display order puts item 2 first,
// then 1, then 3, and six documents. Stay1 has a name with surrounding blanks, a path-like name
// and a row with null contents; Stay2 has one item 2 document named bc1.doc with contents OTHER.
void TestMedicalRecord::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_work = m_temp.filePath(QStringLiteral("work/Templet"));
    m_fallback = m_temp.filePath(QStringLiteral("DZBL00.DOC"));
    QVERIFY(WriteFile(m_fallback, "FALLBACK"));
    QString error;
    QVERIFY2(m_database.create(&error), qPrintable(error));
    QVERIFY2(m_database.exec(
                 {QStringLiteral("insert into ZY_BRXXB0 (ZYID00, BRID00, XM0000, RYRQ00, CYRQ00) values "
                                 "(910001, 890001, '王五', '20260301', '20260310'), (910002, 890002, '赵六', '20260101', '20260105')"),
                  QStringLiteral("insert into BM_YGBM00 (YGBH00, ZWXM00) values (97001, '孙医生')"),
                  QStringLiteral("insert into ZS_BLZC00 (BLXMID, BLXMMC, FZDYMC, XSXH00) values "
                                 "(1, '入院记录', 'RYJL', 2), (2, '病程记录', 'BCJL', 1), (3, '手术记录', 'SSJL', 3)"),
                  QStringLiteral("insert into ZS_BLJL00 (LSH000, BLXMID, XH0000, WJMC00, CJYS00, JLNR00) values "
                                 "(910001, 1, 1, 'ry.doc', 97001, 'RY1'), "
                                 "(910001, 2, 3, 'bc3.doc', 97001, 'BC3'), "
                                 "(910001, 2, 1, ' bc1.doc ', 97001, 'BC1'), "
                                 "(910001, 3, 1, '../../evil\\x.doc', 97001, 'EVIL'), "
                                 "(910001, 3, 2, 'empty.doc', 97001, null), "
                                 "(910002, 2, 1, 'bc1.doc', 97001, 'OTHER')")},
                 &error),
             qPrintable(error));
    // Opens the main connection and a second alias in auto-commit mode, then routes every message
    // to Capture.
    m_module = std::make_unique<TfrmDB>();
    m_module->openMain(m_database.superuser());
    OpenConnection(SecondAlias, m_database.superuser(), TransactionMode::AutoCommit);
    SetMessagePresenter(&Capture);
}

// Resets the shared state so each test starts with no messages, no opened paths, no work folder
// and no document source.
void TestMedicalRecord::init()
{
    g_shown.clear();
    m_opened.clear();
    QDir(m_work).removeRecursively();
    setSource({});
}

void TestMedicalRecord::cleanupTestCase()
{
    SetMessagePresenter(nullptr);
    CloseConnection(SecondAlias);
    m_module.reset();
    m_database.drop();
}

// Both source tables are emptied before the given rows run, so a test's rows are the only source;
// with an empty list the mode is none.
void TestMedicalRecord::setSource(const QStringList &statements)
{
    QString error;
    QVERIFY2(m_database.exec(QStringList{QStringLiteral("delete from ZS_FTPXX0"), QStringLiteral("delete from ZS_BLLJMS")} + statements, &error),
             qPrintable(error));
}

// The order matters: work folder, stand-by file, instance and opener are set before the source is
// loaded and the stay shown. Because loadDocumentSource runs here, setSource must be called before
// newPanel for its rows to take effect.
std::unique_ptr<TMedicalRecordPanel> TestMedicalRecord::newPanel(qint64 stay)
{
    auto panel = std::make_unique<TMedicalRecordPanel>();
    panel->setWorkDirectory(m_work);
    panel->setFallbackFile(m_fallback);
    panel->setInstanceName(Instance);
    // The opener records the path and reports success, so nothing is really launched.
    panel->setOpener([this](const QString &path) { return m_opened.append(path), true; });
    panel->loadDocumentSource();
    // Any stay other than Stay1 is shown as Stay2.
    if (stay == Stay1)
        panel->showStay(RecordStay{Stay1, QStringLiteral("王五"), QStringLiteral("20260301"), QStringLiteral("20260310")});
    else
        panel->showStay(RecordStay{Stay2, QStringLiteral("赵六"), QStringLiteral("20260101"), QStringLiteral("20260105")});
    return panel;
}

// Searches the two levels below the root for a document whose tree info has the given item id and
// sequence; returns null when the stay has no such document.
QTreeWidgetItem *TestMedicalRecord::documentNode(TMedicalRecordPanel &panel, const QString &itemId, const QString &sequence)
{
    QTreeWidgetItem *root = panel.tree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        for (int j = 0; j < root->child(i)->childCount(); ++j) {
            const TBLInfo info = TMedicalRecordPanel::infoOf(root->child(i)->child(j));
            if (info.itemId == itemId && info.sequence == sequence)
                return root->child(i)->child(j);
        }
    return nullptr;
}

// Expected texts are compared exactly, including leading blanks and embedded newlines.
void TestMedicalRecord::oracleText_data()
{
    const OracleDialect oracle;
    QTest::addColumn<Statement>("statement");
    QTest::addColumn<QString>("text");
    QTest::newRow("ftp source") << FtpSourceStatement(oracle)
                                << "SELECT a.*, to_char(sysdate,'YYYYMMDD') TODATE0 FROM ZS_FTPXX0 a";
    QTest::newRow("share source") << ShareSourceStatement(oracle)
                                  << "SELECT a.*, to_char(sysdate,'YYYYMMDD') TODATE0 FROM ZS_BLLJMS a";
    QTest::newRow("record items") << RecordItemsStatement(oracle)
                                  << "SELECT BLXMID,BLXMMC,FZDYMC FROM VW_ZS_BLZC00 ORDER BY XSXH00";
    QTest::newRow("documents of the stay")
        << StayDocumentsStatement(Stay1, oracle)
        << " SELECT BLXMID,XH0000,WJMC00,CJYSMC,WJMC00||'-'||CJYSMC XSMC00\n FROM VW_ZS_BLJL00\n WHERE LSH000=:LSH000\n ORDER BY BLXMID,XH0000";
    QTest::newRow("document row")
        << DocumentRowStatement(Stay1, 2, 3, oracle)
        << " SELECT LSH000,BLXMID,XH0000,WJMC00,JLNR00\n FROM VW_ZS_BLJL00\n WHERE LSH000=:LSH000 AND\n BLXMID=:BLXMID AND\n XH0000>=:XH0000\n ORDER BY XH0000";
    QTest::newRow("admission date") << AdmissionDateStatement(Stay1, oracle)
                                    << "SELECT RYRQ00 FROM ZY_BRXXB0 WHERE ZYID00=:ZYID00";
}

void TestMedicalRecord::oracleText()
{
    QFETCH(Statement, statement);
    QFETCH(QString, text);
    QCOMPARE(statement.text(), text);
    // Every bound value must be a 64-bit integer, whatever its name.
    for (const auto &[name, value] : statement.binds())
        QCOMPARE(value.typeId(), QMetaType::LongLong);
}

// Separators, drive colons, control characters and wildcards each become an underscore and
// surrounding blanks are trimmed. A name of only dots, or an empty one, becomes "_". For example
// "../../x.doc" keeps its dots but loses both slashes: ".._.._x.doc".
void TestMedicalRecord::safeLocalFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain, trimmed") << " 入院记录-1.doc " << "入院记录-1.doc";
    QTest::newRow("parent folders") << "../../x.doc" << ".._.._x.doc";
    QTest::newRow("windows path") << "C:\\Windows\\x.doc" << "C__Windows_x.doc";
    QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd";
    QTest::newRow("dots only") << ".." << "_";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("control and wildcards") << "a\nb*?.doc" << "a_b__.doc";
}

void TestMedicalRecord::safeLocalFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(SafeLocalFileName(name), safe);
    // Whatever the input, the safe name joined to the work folder must land directly in that
    // folder.
    QCOMPARE(QFileInfo(QDir(m_work).filePath(safe)).absolutePath(), QDir(m_work).absolutePath());
}

// Mode is N with no row, F for FTP and Y for a share. Host, user and password are trimmed, so '
// mm''1 ' yields mm'1. A share path is built as two backslashes, the host, one backslash and the
// folder. With rows in both tables, FTP wins.
void TestMedicalRecord::documentSource_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QChar>("mode");
    QTest::addColumn<QString>("where"); // host:port or share path
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("none") << QStringList{} << QChar('N') << "" << "" << "";
    QTest::newRow("ftp") << QStringList{"insert into ZS_FTPXX0 values (' 10.0.0.5 ', 2121, ' blzd ', ' mm''1 ', 'dx', 'dxmm')"}
                         << QChar('F') << "10.0.0.5:2121" << "blzd" << "mm'1";
    QTest::newRow("share") << QStringList{"insert into ZS_BLLJMS values (' 10.0.0.6 ', ' 病历 ', 'gx', 'gxmm', 'dx', 'dxmm')"}
                           << QChar('Y') << "\\\\10.0.0.6\\病历" << "gx" << "gxmm";
    QTest::newRow("ftp before share")
        << QStringList{"insert into ZS_BLLJMS values ('10.0.0.6', 'bl', 'gx', 'gxmm', null, null)",
                       "insert into ZS_FTPXX0 values ('10.0.0.5', 21, 'blzd', 'mm', null, null)"}
        << QChar('F') << "10.0.0.5:21" << "blzd" << "mm";
}

void TestMedicalRecord::documentSource()
{
    QFETCH(QStringList, rows);
    QFETCH(QChar, mode);
    QFETCH(QString, where);
    QFETCH(QString, user);
    QFETCH(QString, password);
    setSource(rows);
    const DocumentSource source = LoadDocumentSource();
    QCOMPARE(source.modeCode(), mode);
    // Host and port are checked only in FTP mode, the share path only in share mode; user and
    // password are checked in every mode.
    if (mode == QLatin1Char('F'))
        QCOMPARE(source.host + ':' + QString::number(source.port), where);
    else if (mode == QLatin1Char('Y'))
        QCOMPARE(source.sharePath, where);
    QCOMPARE(source.user, user);
    QCOMPARE(source.password, password);
}

// Root label is the name, a full-width colon and the admission and discharge dates, and its info
// carries the discharge date. Items follow the display order and documents follow their sequence.
// A document's label is the stored file name, blanks kept, then '-' and the doctor's name.
void TestMedicalRecord::treeOfTheStay()
{
    auto panel = newPanel();
    QTreeWidget *tree = panel->tree();
    QCOMPARE(tree->objectName(), QStringLiteral("TrvBLXX00"));
    QCOMPARE(panel->showAction()->text(), QStringLiteral("显示"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("王五：20260301-20260310"));
    QCOMPARE(TMedicalRecordPanel::infoOf(root), (TBLInfo{"0", "0", "20260310", ""}));

    QStringList items;
    for (int i = 0; i < root->childCount(); ++i)
        items.append(root->child(i)->text(0));
    QCOMPARE(items, (QStringList{"病程记录", "入院记录", "手术记录"}));
    QCOMPARE(TMedicalRecordPanel::infoOf(root->child(0)), (TBLInfo{"2", "0", "病程记录", "BCJL"}));

    QTreeWidgetItem *progress = root->child(0);
    QCOMPARE(progress->childCount(), 2); // not the other stay's document
    QCOMPARE(progress->child(0)->text(0), QStringLiteral(" bc1.doc -孙医生"));
    QCOMPARE(progress->child(1)->text(0), QStringLiteral("bc3.doc-孙医生"));
    QCOMPARE(TMedicalRecordPanel::infoOf(progress->child(1)), (TBLInfo{"2", "3", "bc3.doc-孙医生", "BCJL"}));

    // An empty stay leaves the previous tree in place: the root still has its three items.
    panel->showStay(std::nullopt); // no current stay: the tree stays as it is
    QCOMPARE(tree->topLevelItem(0)->childCount(), 3);
    // Showing another stay rebuilds the tree; Stay2 has one document, under the progress item
    // only.
    panel->showStay(RecordStay{Stay2, QStringLiteral("赵六"), QStringLiteral("20260101"), QStringLiteral("20260105")});
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->child(1)->childCount(), 0);
}

void TestMedicalRecord::showOnRootOrItemDoesNothing_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("root") << 0;
    QTest::newRow("record item") << 1;
}

// Show on the root or on a record item must neither open anything nor write any file into the work
// folder.
void TestMedicalRecord::showOnRootOrItemDoesNothing()
{
    QFETCH(int, depth);
    auto panel = newPanel();
    QTreeWidgetItem *node = panel->tree()->topLevelItem(0);
    if (depth == 1)
        node = node->child(0);
    panel->tree()->setCurrentItem(node);
    panel->showAction()->trigger();
    QCOMPARE(m_opened, QStringList());
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList());
}

// The first row's stored name has blanks around it, yet the local file is the trimmed bc1.doc.
void TestMedicalRecord::documentFromTheDatabase_data()
{
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("first of the item") << "2" << "1" << "bc1.doc" << QByteArray("BC1");
    QTest::newRow("later sequence") << "2" << "3" << "bc3.doc" << QByteArray("BC3");
    QTest::newRow("other item") << "1" << "1" << "ry.doc" << QByteArray("RY1");
}

void TestMedicalRecord::documentFromTheDatabase()
{
    QFETCH(QString, itemId);
    QFETCH(QString, sequence);
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    auto panel = newPanel();
    QTreeWidgetItem *node = documentNode(*panel, itemId, sequence);
    QVERIFY(node);
    panel->tree()->setCurrentItem(node);
    panel->showAction()->trigger();
    // With no source row, the contents come from the database into the work folder under the
    // document's name.
    const QString expected = QDir(m_work).filePath(file);
    QCOMPARE(m_opened, QStringList{expected});
    QCOMPARE(Contents(expected), contents);
    QCOMPARE(g_shown.size(), 0);
}

// The local name depends only on the file name, not on the stay, so a same-named document of Stay2
// lands on the same path and replaces the contents.
void TestMedicalRecord::sameFileNameOfAnotherStayOverwrites()
{
    auto panel = newPanel();
    const QString first = panel->showDocument(documentNode(*panel, QStringLiteral("2"), QStringLiteral("1")));
    QCOMPARE(Contents(first), QByteArray("BC1"));
    auto other = newPanel(Stay2);
    const QString second = other->showDocument(documentNode(*other, QStringLiteral("2"), QStringLiteral("1")));
    QCOMPARE(second, first);
    QCOMPARE(Contents(first), QByteArray("OTHER"));
}

// A document with null contents gets a copy of the stand-by file under its own name, opened
// without any message.
void TestMedicalRecord::emptyContentsTakeTheFallbackFile()
{
    auto panel = newPanel();
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("3"), QStringLiteral("2")));
    QCOMPARE(path, QDir(m_work).filePath(QStringLiteral("empty.doc")));
    QCOMPARE(Contents(path), QByteArray("FALLBACK"));
    QCOMPARE(m_opened, QStringList{path});
    QCOMPARE(g_shown.size(), 0);
    // without a stand-by document there is no file: said, nothing opened
    m_opened.clear();
    panel->setFallbackFile(m_temp.filePath(QStringLiteral("missing/DZBL00.DOC")));
    // Removing the earlier copy ensures the second fetch cannot reuse it.
    QFile::remove(path);
    // With no stand-by file either, the result is an empty path, nothing opened and one message
    // naming the document.
    QCOMPARE(panel->showDocument(documentNode(*panel, QStringLiteral("3"), QStringLiteral("2"))), QString());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(g_shown.size(), 1);
    QCOMPARE(g_shown.first().text, QStringLiteral("没有找到病历文件：empty.doc"));
}

// No program on the workstation opens the file: the auditor is told so.
void TestMedicalRecord::openerFailureIsSaid()
{
    // Even when opening fails the file stays written, and the message ends with its path.
    auto panel = newPanel();
    panel->setOpener([](const QString &) { return false; });
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1")));
    QCOMPARE(Contents(path), QByteArray("RY1"));
    QCOMPARE(g_shown.size(), 1);
    QVERIFY(g_shown.first().text.endsWith(path));
}

// The stored name "../../evil\x.doc" must become ".._.._evil_x.doc" inside the work folder, and
// neither path it could escape to may exist afterwards.
void TestMedicalRecord::hostileFileNameStaysInTheWorkFolder()
{
    auto panel = newPanel();
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("3"), QStringLiteral("1")));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_work).absolutePath());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral(".._.._evil_x.doc"));
    QCOMPARE(Contents(path), QByteArray("EVIL"));
    QVERIFY(!QFileInfo::exists(m_temp.filePath(QStringLiteral("evil\\x.doc"))));
    QVERIFY(!QFileInfo::exists(m_temp.filePath(QStringLiteral("x.doc"))));
}

// The server layout is root, instance, admission date, file; Stay1 was admitted on 20260301. The
// database name ' bc1.doc ' is looked up trimmed, so the server's bc1.doc is fetched and its
// contents win over the database's BC1.
void TestMedicalRecord::ftpFetchesTheDocument()
{
    QTemporaryDir root;
    QVERIFY(WriteFile(root.filePath(Instance + QStringLiteral("/20260301/bc1.doc")), "FTP-BC1"));
    FtpServer server;
    QString error;
    QVERIFY2(server.start(root.path(), &error), qPrintable(error));
    // The port is filled in with arg, and the password's quote is doubled for the SQL literal.
    setSource({QStringLiteral("insert into ZS_FTPXX0 values ('127.0.0.1', %1, 'blzd', 'p''w;密码', 'dx', 'dx')").arg(server.port)});
    auto panel = newPanel();
    QCOMPARE(panel->documentSource().modeCode(), QChar('F'));
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("2"), QStringLiteral("1")));
    QCOMPARE(path, QDir(m_work).filePath(QStringLiteral("bc1.doc")));
    QCOMPARE(Contents(path), QByteArray("FTP-BC1"));
    QCOMPARE(g_shown.size(), 0);
}

// None of these rows puts ry.doc on the server: the date folder lacks it, the date folder is
// absent, or data connections go to a closed port. The test expects the database contents with no
// message in every case.
void TestMedicalRecord::ftpWithoutTheDocumentFallsBackToTheDatabase_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("brokenDataChannel");
    QTest::newRow("stay's folder without the file")
        << Instance + QStringLiteral("/20260301") << "other.doc" << false;
    QTest::newRow("no folder for the admission date")
        << Instance + QStringLiteral("/20250101") << "other.doc" << false;
    QTest::newRow("data connection refused after the login")
        << Instance + QStringLiteral("/20260301") << "bc1.doc" << true;
}

void TestMedicalRecord::ftpWithoutTheDocumentFallsBackToTheDatabase()
{
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(bool, brokenDataChannel);
    QTemporaryDir root;
    QVERIFY(WriteFile(root.filePath(folder + u'/' + file), "OTHER"));
    FtpServer server;
    QString error;
    QVERIFY2(server.start(root.path(), &error, brokenDataChannel), qPrintable(error));
    setSource({QStringLiteral("insert into ZS_FTPXX0 values ('127.0.0.1', %1, 'blzd', 'p''w;密码', null, null)").arg(server.port)});
    auto panel = newPanel();
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1")));
    QCOMPARE(Contents(path), QByteArray("RY1"));
    QCOMPARE(g_shown.size(), 0);
}

// Either nothing listens on the port, or the server refuses the password.
void TestMedicalRecord::ftpConnectionFailureWarnsTwice_data()
{
    QTest::addColumn<bool>("serverRuns");
    QTest::newRow("nothing listens") << false;
    QTest::newRow("password refused") << true;
}

void TestMedicalRecord::ftpConnectionFailureWarnsTwice()
{
    QFETCH(bool, serverRuns);
    QTemporaryDir root;
    QVERIFY(WriteFile(root.filePath(Instance + QStringLiteral("/20260301/bc1.doc")), "FTP-BC1"));
    FtpServer server;
    int port = 0;
    // Doubled quote because this text is substituted straight into the SQL literal.
    QString password = QStringLiteral("p''w;密码");
    if (serverRuns) {
        QString error;
        QVERIFY2(server.start(root.path(), &error), qPrintable(error));
        port = server.port;
        password = QStringLiteral("wrong");
    } else {
        // The probe closes when it goes out of scope, leaving a port nothing listens on.
        QTcpServer probe; // a free port, closed again
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    setSource({QStringLiteral("insert into ZS_FTPXX0 values ('127.0.0.1', %1, 'blzd', '%2', null, null)").arg(port).arg(password)});
    // A same-named file already in the work folder must survive: a failed FTP connection writes
    // nothing and takes nothing from the database.
    QVERIFY(WriteFile(QDir(m_work).filePath(QStringLiteral("bc1.doc")), "EARLIER"));
    auto panel = newPanel();
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("2"), QStringLiteral("1")));
    QCOMPARE(path, QString());
    QCOMPARE(m_opened, QStringList());
    // Two warnings are expected; their texts differ only in an ASCII versus a full-width
    // exclamation mark.
    QCOMPARE(g_shown.size(), 2);
    QCOMPARE(g_shown[0].text, QStringLiteral("连接FTP服务器失败!"));
    QCOMPARE(g_shown[1].text, QStringLiteral("连接FTP服务器失败！"));
    QCOMPARE(g_shown[0].kind, MessageKind::Warning);
    QCOMPARE(Contents(QDir(m_work).filePath(QStringLiteral("bc1.doc"))), QByteArray("EARLIER"));
    // The refused password must not appear in any message text or details.
    for (const ShownMessage &m : std::as_const(g_shown))
        QVERIFY(!m.text.contains(QStringLiteral("wrong")) && !m.details.contains(QStringLiteral("wrong")));
}

// MountedShare maps the share's host and folder onto folders below mounts, with the same instance
// and admission-date layout as FTP.
void TestMedicalRecord::mountedShareFetchesTheDocument()
{
    QTemporaryDir mounts;
    QVERIFY(WriteFile(mounts.filePath(QStringLiteral("srv/病历/") + Instance + QStringLiteral("/20260301/bc1.doc")), "SHARE-BC1"));
    setSource({QStringLiteral("insert into ZS_BLLJMS values ('srv', '病历', 'gx', 'gxmm', null, null)")});
    auto panel = newPanel();
    panel->setShareAccess(std::make_unique<MountedShare>(mounts.path()));
    QCOMPARE(panel->documentSource().sharePath, QStringLiteral("\\\\srv\\病历"));
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("2"), QStringLiteral("1")));
    QCOMPARE(Contents(path), QByteArray("SHARE-BC1"));
    QCOMPARE(m_opened, QStringList{path});
    QCOMPARE(g_shown.size(), 0);
}

// The share's folder exists but holds no document, so the database contents are used without a
// message.
void TestMedicalRecord::mountedShareWithoutTheDocumentFallsBack()
{
    QTemporaryDir mounts;
    QVERIFY(QDir(mounts.path()).mkpath(QStringLiteral("srv/bl")));
    setSource({QStringLiteral("insert into ZS_BLLJMS values ('srv', 'bl', 'gx', 'gxmm', null, null)")});
    auto panel = newPanel();
    panel->setShareAccess(std::make_unique<MountedShare>(mounts.path()));
    const QString path = panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1")));
    QCOMPARE(Contents(path), QByteArray("RY1"));
    QCOMPARE(g_shown.size(), 0);
}

// With the share's folder absent, the connection fails: one message, nothing opened and no
// database fallback.
void TestMedicalRecord::shareConnectionFailureWarns()
{
    QTemporaryDir mounts; // the share's folder is not there
    setSource({QStringLiteral("insert into ZS_BLLJMS values ('srv', 'bl', 'gx', 'gxmm', null, null)")});
    auto panel = newPanel();
    panel->setShareAccess(std::make_unique<MountedShare>(mounts.path()));
    QCOMPARE(panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1"))), QString());
    QCOMPARE(m_opened, QStringList());
    QCOMPARE(g_shown.size(), 1);
    QCOMPARE(g_shown[0].text, QStringLiteral("连接服务器失败！"));
}

// Every copy fails, so the panel makes six attempts and then gives up with one message and no
// file.
void TestMedicalRecord::shareCopyGivesUpAfterSixAttempts()
{
    setSource({QStringLiteral("insert into ZS_BLLJMS values ('srv', 'bl', 'gx', 'gxmm', null, null)")});
    auto panel = newPanel();
    auto share = std::make_unique<FailingShare>();
    // Kept before the move so the attempt count can still be read once the panel owns the share.
    FailingShare *fake = share.get();
    panel->setShareAccess(std::move(share));
    QCOMPARE(panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1"))), QString());
    QCOMPARE(fake->copies, 6);
    QCOMPARE(m_opened, QStringList());
    QCOMPARE(g_shown.size(), 1);
    QCOMPARE(g_shown[0].text, QStringLiteral("复制文件失败，请与系统管理员联系！"));
}

void TestMedicalRecord::smbUrlOfUncPath_data()
{
    QTest::addColumn<QString>("unc");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("file") << "\\\\srv\\docs\\RZ\\20260301\\a.doc" << QByteArray("smb://srv/docs/RZ/20260301/a.doc");
    QTest::newRow("blanks and Chinese") << "\\\\10.0.0.6\\病 历" << QByteArray("smb://10.0.0.6/%E7%97%85%20%E5%8E%86");
    QTest::newRow("url characters") << "\\\\srv\\a#b?c%d" << QByteArray("smb://srv/a%23b%3Fc%25d");
}

void TestMedicalRecord::smbUrlOfUncPath()
{
    QFETCH(QString, unc);
    QFETCH(QByteArray, url);
    QCOMPARE(SmbShare::urlOf(unc), url);
}

// An SMB share pointed at a loopback port nothing listens on must fail to connect and show one
// message.
void TestMedicalRecord::smbConnectionFailureWarns()
{
    QTcpServer probe; // a free loopback port, closed again
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    // Closed explicitly so the port is free before the panel tries it.
    probe.close();
    setSource({QStringLiteral("insert into ZS_BLLJMS values ('127.0.0.1', 'bl', 'gx', 'gxmm', null, null)")});
    auto panel = newPanel();
    panel->setShareAccess(std::make_unique<SmbShare>(port));
    QCOMPARE(panel->showDocument(documentNode(*panel, QStringLiteral("1"), QStringLiteral("1"))), QString());
    QCOMPARE(m_opened, QStringList());
    QCOMPARE(g_shown.size(), 1);
    QCOMPARE(g_shown[0].text, QStringLiteral("连接服务器失败！"));
}

QTEST_MAIN(TestMedicalRecord)
#include "tst_medicalrecord.moc"
