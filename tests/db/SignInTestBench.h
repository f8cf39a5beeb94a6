#pragma once
// What the sign-in and session log tests share: a fresh copy of the hospital database per
// test, a temporary application folder whose Login.INI points at it, the data module, and
// sign-in prompts that record what they would have shown.
//
// The hospital database is the template that scripts/test installs (db/postgres/install,
// scale 0); the passwords of its roles come from RZ_TEST_SCHEMA_PASSWORD and
// RZ_TEST_BOOT_PASSWORD.

#include "app/LoginIni.h"
#include "app/SessionContext.h"
#include "common/TestDatabase.h"
#include "db/DataModule.h"
#include "db/DataSet.h"
#include "db/DbError.h"
#include "db/PasswordForms.h"
#include "db/SignIn.h"
#include "db/SqlDialect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A statement builder of the tests' tables: the statement in a dialect's words.
using Builder = std::function<Statement(const SqlDialect &)>;
Q_DECLARE_METATYPE(Builder)

// Runs statements as the superuser on the bench's database; a failure fails the test.
#define EXEC(...)                                                                                  \
    do {                                                                                           \
        QString execError_;                                                                        \
        QVERIFY2(m_bench.exec(QStringList{__VA_ARGS__}, &execError_), qPrintable(execError_));     \
    } while (0)

// A text as an SQL literal, for the tests' own set-up statements.
inline QString sqlText(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

struct RecordedPrompt
{
    QString kind; // error, info, ask, detail, callerDisplay
    QString caption;
    QString text;
    QString details;
};

class SignInTestBench
{
public:
    // The [SECURITY] section of Login.INI (set up: BOOTPASS in the salted form).
    QString security;
    // The [DATABASE] section of Login.INI (set up: the test server through the driver under
    // test).
    QString databaseSection;
    // The answer of the yes/no questions.
    bool answerYes = true;
    QList<RecordedPrompt> prompts;

    QString schemaPassword() const { return qEnvironmentVariable("RZ_TEST_SCHEMA_PASSWORD"); }
    QString bootPassword() const { return qEnvironmentVariable("RZ_TEST_BOOT_PASSWORD"); }
    TestDatabase &database() { return *m_database; }

    // Runs the statement `build` makes on PostgreSQL as the schema owner (opened or executed
    // by its first word); the database's error text with the statement, or empty.
    QString runAsSchemaOwner(const Builder &build)
    {
        frmDB().openMain(database().as(QStringLiteral("vm_Hospital"), schemaPassword()));
        DataSet query(MainAlias);
        query.setStatement(build(query.dialect()));
        try {
            if (query.sql().trimmed().startsWith(u"select", Qt::CaseInsensitive))
                query.open();
            else
                query.execute();
        } catch (const DbError &e) {
            return e.text() + QStringLiteral("\n  in: ") + e.statement();
        }
        return {};
    }
    QString appDir() const { return m_appDir ? m_appDir->path() : QString(); }

    // A fresh database, app folder, session and prompts. False with the reason on failure.
    bool setUp(QString *error)
    {
        for (const char *name :
             {"RZ_TEST_SCHEMA_PASSWORD", "RZ_TEST_BOOT_PASSWORD", "RZ_TEST_TEMPLATE"}) {
            if (qEnvironmentVariable(name).isEmpty()) {
                *error =
                    QStringLiteral("%1 is not set: run the database tests through scripts/test")
                        .arg(QLatin1String(name));
                return false;
            }
        }
        if (!HasDataModule())
            m_module = std::make_unique<TfrmDB>();
        m_database = std::make_unique<TestDatabase>();
        if (!m_database->create(error))
            return false;
        if (!m_database->fromTemplate()) {
            *error = QStringLiteral("the test database is not a copy of the hospital template");
            return false;
        }
        m_appDir = std::make_unique<QTemporaryDir>();
        qputenv("RARIZIROVU_HOME", m_appDir->path().toLocal8Bit());
        answerYes = true;
        prompts.clear();
        ClearProgramEndRequest();
        Session() = SessionContext{};
        Session().SystemCode = ThisSystemCode;
        Session().WorkstationName = WorkstationHostName();
        SetSignInPrompts(recordingPrompts());
        // The bootstrap password in the salted form, as a site would keep it.
        databaseSection = m_database->loginIniDatabaseSection();
        security = QStringLiteral("[SECURITY]\nBOOTPASS=") +
                   EncryptWithSalt(QStringLiteral("rztest"), bootPassword()) + u'\n';
        return writeLoginIni();
    }

    void tearDown()
    {
        if (HasDataModule()) {
            frmDB().closeBootstrap();
            frmDB().closeMain();
        }
        SetSignInPrompts({});
        m_database.reset();
        m_appDir.reset();
        qunsetenv("RARIZIROVU_HOME");
    }

    // Login.INI pointing at the test database, with `security` and `sections` appended, read
    // as the start sequence reads it.
    bool writeLoginIni(const QString &sections = QString())
    {
        const QString text =
            QStringLiteral("[MAIN]\nSERVERNAME=%1\nUSERNAME=vm_Hospital\nLoginType=0\n")
                .arg(m_database->name()) +
            databaseSection + security + sections;
        if (!writeFile(LoginIniName, text))
            return false;
        ReadLoginIni();
        return true;
    }

    bool writeFirstLoginIni(const QString &text) { return writeFile(FirstLoginIniName, text); }

    // Runs statements on the test database as the superuser; QFAIL-friendly.
    bool exec(const QStringList &statements, QString *error)
    {
        return m_database->exec(statements, error);
    }
    QString scalarText(const QString &query) const { return m_database->scalar(query).toString(); }
    int count(const QString &query) const { return m_database->scalar(query).toInt(); }

    QStringList promptTexts(const QString &kind) const
    {
        QStringList texts;
        for (const RecordedPrompt &p : prompts)
            if (p.kind == kind)
                texts << p.text;
        return texts;
    }

private:
    bool writeFile(const QString &name, const QString &text)
    {
        QFile file(QDir(m_appDir->path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write("\xEF\xBB\xBF"); // UTF-8, so that any text reads back as written
        file.write(text.toUtf8());
        return true;
    }

    SignInPrompts recordingPrompts()
    {
        SignInPrompts p;
        p.error = [this](const QString &caption, const QString &text) {
            prompts << RecordedPrompt{QStringLiteral("error"), caption, text, {}};
        };
        p.info = [this](const QString &caption, const QString &text) {
            prompts << RecordedPrompt{QStringLiteral("info"), caption, text, {}};
        };
        p.askYesNo = [this](const QString &text, const QString &caption) {
            prompts << RecordedPrompt{QStringLiteral("ask"), caption, text, {}};
            return answerYes;
        };
        p.detail = [this](const QString &caption, const QString &message, const QString &details) {
            prompts << RecordedPrompt{QStringLiteral("detail"), caption, message, details};
        };
        p.callerDisplay = [this](const QString &action, const QString &text) {
            prompts << RecordedPrompt{QStringLiteral("callerDisplay"), action, text, {}};
        };
        return p;
    }

    std::unique_ptr<TfrmDB> m_module;
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<QTemporaryDir> m_appDir;
};
