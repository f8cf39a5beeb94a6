/*
 * Keeps the one data module in a function-local pointer that the constructor sets and the
 * destructor clears, so frmDB() and HasDataModule() reach it from anywhere. The module's open and
 * close calls empty both general queries before the main connection changes, then pass the alias
 * and its transaction mode to the connection functions. OpenAdoConnection reads a scrambled schema
 * password through a query, decrypts it and opens a further connection on the query's server.
 */
#include "db/DataModule.h"

#include "app/AppError.h"
#include "db/DbError.h"
#include "db/DbStatements.h"
#include "db/PasswordForms.h"

namespace {

TfrmDB *&instance()
{
    static TfrmDB *module = nullptr;
    return module;
}

} // namespace

TfrmDB::TfrmDB(QObject *parent)
    : QObject(parent), m_qryGeneral(MainAlias, this), m_qryCmd(MainAlias, this)
{
    // A second module is refused before the pointer changes, so frmDB() keeps returning the first
    // one.
    if (instance())
        throw AppError(QStringLiteral("The data module exists already"));
    instance() = this;
}

TfrmDB::~TfrmDB()
{
    m_qryGeneral.close();
    m_qryCmd.close();
    // RemoveConnection returns at once for an alias never added, so this holds whichever
    // connections were opened.
    for (const QString &alias : {SecondAlias, BootstrapAlias, MainAlias})
        RemoveConnection(alias);
    instance() = nullptr;
}

void TfrmDB::openMain(const ConnectionSettings &settings)
{
    m_qryGeneral.close();
    m_qryCmd.close();
    OpenConnection(MainAlias, settings, TransactionMode::KeepOpen);
}

void TfrmDB::closeMain()
{
    m_qryGeneral.close();
    m_qryCmd.close();
    CloseConnection(MainAlias);
}

bool TfrmDB::isMainOpen() const
{
    return IsConnectionOpen(MainAlias);
}

QSqlDatabase TfrmDB::mainConnection() const
{
    return ConnectionOf(MainAlias);
}

void TfrmDB::openBootstrap(const ConnectionSettings &settings)
{
    OpenConnection(BootstrapAlias, settings, TransactionMode::AutoCommit);
}

void TfrmDB::closeBootstrap()
{
    CloseConnection(BootstrapAlias);
}

bool TfrmDB::isBootstrapOpen() const
{
    return IsConnectionOpen(BootstrapAlias);
}

TfrmDB &frmDB()
{
    if (!instance())
        throw AppError(QStringLiteral("The data module has not been created"));
    return *instance();
}

bool HasDataModule()
{
    return instance() != nullptr;
}

bool OpenAdoConnection(const QString &connectionName, DataSet &query, const QString &serverName,
                       const QString &userName)
{
    query.open(SchemaPasswordStatement(query.dialect(), userName));
    const QString scrambled = query.isEmpty() ? QString() : query.text(QStringLiteral("SJKKL0")).trimmed();
    const QSqlDatabase source = query.database();
    query.close();

    // Only an AppError from decrypting or opening becomes false; the password query above runs
    // outside this try.
    try {
        const QString password = DecryptWithSalt(scrambled).plain;
        OpenConnection(connectionName,
                       ConnectionSettings::sameServerAs(source, serverName, userName, password),
                       TransactionMode::AutoCommit);
        return true;
    } catch (const AppError &) {
        return false;
    }
}
