#pragma once

#include "db/Connections.h"
#include "db/DataSet.h"

#include <QObject>

// The data module: the program's connections and its two general query objects, both bound
// to the main connection. One instance for the life of the process, created by the start
// sequence with every connection closed; the sign-in opens them.
class TfrmDB : public QObject
{
    Q_OBJECT
public:
    explicit TfrmDB(QObject *parent = nullptr);
    ~TfrmDB() override;

    DataSet &qryGeneral() { return m_qryGeneral; }
    DataSet &qryCmd() { return m_qryCmd; }

    // His_DB: a transaction is always open ("Commit"/"RollBack" end it and begin the next).
    void openMain(const ConnectionSettings &settings);
    void closeMain();
    bool isMainOpen() const;
    QSqlDatabase mainConnection() const;

    // Login: the bootstrap connection, committing every statement.
    void openBootstrap(const ConnectionSettings &settings);
    void closeBootstrap();
    bool isBootstrapOpen() const;

private:
    DataSet m_qryGeneral;
    DataSet m_qryCmd;
};

// The process's data module; AppError when none exists.
TfrmDB &frmDB();
bool HasDataModule();

// Opens the connection `connectionName` (e.g. ADOHIS) to `serverName` on the server of the
// connection `query` is bound to, as `userName` with the schema password read through
// `query` from XT_DBMS00. True when it opened, false on any failure of the opening; a
// failure of the password query itself reaches the caller.
bool OpenAdoConnection(const QString &connectionName, DataSet &query, const QString &serverName,
                       const QString &userName);
