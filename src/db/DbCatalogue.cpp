// The database layer's part of the statement catalogue (see StatementCatalogue.h): the
// statements of the data module, the sign-in, the session and operation logs and the
// parameters.
#include "db/DbStatements.h"
#include "db/Parameters.h"
#include "db/SignInStatements.h"
#include "db/StatementCatalogue.h"

namespace {

// Registers the statements of this section under fixed names, each built with the catalogue's
// dialect and fixed sample arguments, so the text a constructor yields for that dialect can be
// looked up by name. Where one constructor has several cases, the name carries a suffix after a
// slash, one entry per case.
void addDbStatements(StatementCatalogue &c)
{
    // The dialect and the two settings are read once and shared by all the calls below, so the
    // configured schema user and system code appear in the entries in place of sample literals.
    const SqlDialect &d = c.dialect();
    const QString schemaUser = c.settings().schemaUser;
    const QString systemCode = c.settings().systemCode;

    // Its code ignores the dialect and binds the schema user upper-cased as :sjkyh, so this
    // entry's text is the same under every dialect.
    c.add(QStringLiteral("SchemaPasswordStatement"), SchemaPasswordStatement(d, schemaUser));
    // The name is trimmed and pasted into the text through the dialect's nextValue, with the value
    // aliased Val.
    c.add(QStringLiteral("NextSequenceStatement"),
          NextSequenceStatement(d, QStringLiteral("SQ_XT_YHXXRZ_ID0000")));
    c.add(QStringLiteral("ServerTimeStatement"), ServerTimeStatement(d));

    // Connection
    const ConnectionLogRow logRow{QStringLiteral("192.168.10.21"),
                                  systemCode,
                                  QStringLiteral("rarizirovu"),
                                  QStringLiteral("rarizirovu"),
                                  QStringLiteral("137"),
                                  QStringLiteral("20211"),
                                  QStringLiteral("vm_Hospital@SHY01:0F3A'9C")};
    c.add(QStringLiteral("SessionRowStatement"), SessionRowStatement(d));
    // The row declared above feeds this entry and the bootstrap one.
    c.add(QStringLiteral("ConnectionLogStatement/main"), ConnectionLogStatement(d, logRow));
    // Same row as the main entry plus the schema user, so the two entries differ only by what that
    // extra argument changes.
    c.add(QStringLiteral("ConnectionLogStatement/bootstrap"),
          ConnectionLogStatement(d, logRow, schemaUser));
    // Every field is empty except the system code and the fourth one, giving the case the suffix
    // names.
    c.add(QStringLiteral("ConnectionLogStatement/empty session numbers"),
          ConnectionLogStatement(d, ConnectionLogRow{QString(), systemCode, QString(),
                                                     QStringLiteral("rarizirovu"), QString(),
                                                     QString(), QString()}));
    c.add(QStringLiteral("SchemaPasswordsStatement"), SchemaPasswordsStatement(d, schemaUser));
    c.add(QStringLiteral("LegacySchemaPasswordStatement"),
          LegacySchemaPasswordStatement(d, schemaUser));
    c.add(QStringLiteral("HospitalOfSaltStatement"),
          HospitalOfSaltStatement(d, QStringLiteral("350211")));
    c.add(QStringLiteral("EmployeeOfLoginStatement"),
          EmployeeOfLoginStatement(d, QStringLiteral("shy01")));
    c.add(QStringLiteral("ServerTimeOfDayStatement"), ServerTimeOfDayStatement(d));
    c.add(QStringLiteral("PruneConnectionLogStatement"), PruneConnectionLogStatement(d));

    // Operator check
    c.add(QStringLiteral("LoginModeStatement"), LoginModeStatement(d, systemCode));
    c.add(QStringLiteral("LoginModeWithoutFlagStatement"),
          LoginModeWithoutFlagStatement(d, systemCode));
    c.add(QStringLiteral("OperatorPasswordsStatement"),
          OperatorPasswordsStatement(d, QStringLiteral("SHY01")));
    c.add(QStringLiteral("OperatorLegacyPasswordStatement"),
          OperatorLegacyPasswordStatement(d, QStringLiteral("LAOMIMA")));
    c.add(QStringLiteral("OperatorCardStatement"),
          OperatorCardStatement(d, QStringLiteral("SHY01")));
    c.add(QStringLiteral("AlgorithmFlagStatement"), AlgorithmFlagStatement(d, systemCode));
    c.add(QStringLiteral("StoreOperatorHashStatement"),
          StoreOperatorHashStatement(d, 1002, QStringLiteral("5A0D2C7E9B1F3A46")));

    // Operator context and workstation
    c.add(QStringLiteral("OperatorNameStatement"), OperatorNameStatement(d, 1002));
    c.add(QStringLiteral("HospitalStatement"), HospitalStatement(d));
    c.add(QStringLiteral("WorkstationStatement"),
          WorkstationStatement(d, QStringLiteral("192.168.10.21")));
    c.add(QStringLiteral("WorkstationParametersStatement"), WorkstationParametersStatement(d));
    c.add(QStringLiteral("WorkstationInUseStatement"),
          WorkstationInUseStatement(d, QStringLiteral("12")));
    // Two cases for the same id 3001. The first passes the previous numbers "5", "7" and "12". The
    // second passes "0" for all three, the case labelled first sign-in.
    c.add(QStringLiteral("ServiceWindowStatement/previous window"),
          ServiceWindowStatement(d, 3001, QStringLiteral("5"), QStringLiteral("7"),
                                 QStringLiteral("12")));
    c.add(QStringLiteral("ServiceWindowStatement/first sign-in"),
          ServiceWindowStatement(d, 3001, QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("0")));
    c.add(QStringLiteral("WindowWorkingStatement"), WindowWorkingStatement(d, QStringLiteral("5")));
    c.add(QStringLiteral("WindowClosedStatement"), WindowClosedStatement(d, QStringLiteral("7")));

    // Session and operation logs
    c.add(QStringLiteral("SessionIdStatement"), SessionIdStatement(d));
    c.add(QStringLiteral("SessionSerialStatement"), SessionSerialStatement(d));
    c.add(QStringLiteral("ConnectionRemarkStatement"), ConnectionRemarkStatement(d));
    // The ids recur on purpose: 90001 is passed again to SessionExitStatement, 1002 to the
    // operator and log statements, and 3001 to DeptHospitalStatement and the user parameter
    // loader.
    c.add(QStringLiteral("SessionInsertStatement"),
          SessionInsertStatement(d,
                                 SessionLogRow{90001, 1002, QStringLiteral("WS-AUDIT-03"),
                                               systemCode, QStringLiteral("137"),
                                               QStringLiteral("192.168.10.21#137:20211@x"), 3001}));
    // Another id, with the fifth and sixth fields empty, for the case the suffix names.
    c.add(QStringLiteral("SessionInsertStatement/no session id"),
          SessionInsertStatement(d, SessionLogRow{90002, 1002, QStringLiteral("WS-AUDIT-03"),
                                                  systemCode, QString(), QString(), 3001}));
    c.add(QStringLiteral("DeptHospitalStatement"), DeptHospitalStatement(d, 3001));
    c.add(QStringLiteral("SessionExitStatement"), SessionExitStatement(d, 90001));
    c.add(QStringLiteral("WorkstationFreeStatement"),
          WorkstationFreeStatement(d, QStringLiteral("12")));
    // WindowStateChangeText builds the log text first, from the system code, an operator name
    // holding an apostrophe and the three numbers. That text is then passed with id 1002 and "5".
    c.add(QStringLiteral("OperationLogStatement"),
          OperationLogStatement(d, 1002,
                                WindowStateChangeText(systemCode, QStringLiteral("审核员'甲"),
                                                      QStringLiteral("192.168.10.21"),
                                                      QStringLiteral("5"), QStringLiteral("3"),
                                                      QStringLiteral("0")),
                                QStringLiteral("5")));

    // Parameters
    c.add(QStringLiteral("SystemParametersStatement"), SystemParametersStatement(d, systemCode));
    // These two take no dialect, so their entries do not change with the dialect the catalogue
    // holds.
    c.add(QStringLiteral("NoticeSwitchStatement"), NoticeSwitchStatement());
    c.add(QStringLiteral("NoticeIntervalStatement"), NoticeIntervalStatement());
    c.add(QStringLiteral("SystemParameterLoaderStatements"), SystemParameterLoaderStatements(d));
    c.add(QStringLiteral("UserParameterLoaderStatements"),
          UserParameterLoaderStatements(d, 1002, 3001));
}

// A namespace-scope constant, so RegisterCatalogueSection runs with "db" and addDbStatements
// during this unit's static initialization, before main. The flag itself is not read anywhere
// shown.
const bool registered = RegisterCatalogueSection("db", addDbStatements);

} // namespace
