// The services' part of the statement catalogue (see db/StatementCatalogue.h): the staff card
// read, with the card kinds and the cards read by the interface programs, and the stored
// messages.
#include "app/SessionContext.h"
#include "db/StatementCatalogue.h"
#include "services/CardReader.h"
#include "services/TfrmMessage.h"

namespace {

void addServicesStatements(StatementCatalogue &c)
{
    const SqlDialect &d = c.dialect();

    c.add(QStringLiteral("CardKindStatement"), CardKindStatement(d, QStringLiteral("YG")));
    c.add(QStringLiteral("CardRegisterStatement"),
          CardRegisterStatement(d, QStringLiteral("0000123456"), QStringLiteral("A1B2C3D4")));
    c.add(QStringLiteral("CardHospitalStatement"),
          CardHospitalStatement(d, QStringLiteral("350211")));
    c.add(QStringLiteral("CardReaderVersionStatement"), CardReaderVersionStatement(d));
    c.add(QStringLiteral("StoreCardReaderVersionStatement"), StoreCardReaderVersionStatement(d, 3));
    c.add(QStringLiteral("UnknownHospitalCardSettingStatement"),
          UnknownHospitalCardSettingStatement(d));
    for (const char *group : {"ALL", "YY-ALL", "YB-ALL"})
        c.add(QStringLiteral("CardKindGroupStatement/") + QLatin1String(group),
              CardKindGroupStatement(d, QLatin1String(group)));
    c.add(QStringLiteral("InterfaceWindowClassStatement"), InterfaceWindowClassStatement(d));
    c.add(QStringLiteral("CardInnerNumberStatement"),
          CardInnerNumberStatement(d, QStringLiteral("SF11010519491231002X")));
    c.add(QStringLiteral("PatientCardStatement"),
          PatientCardStatement(d, QStringLiteral("110105491231002")));

    SessionContext session;
    session.SystemCode = c.settings().systemCode;
    session.OperatorId = 1002;
    session.OperatorName = QStringLiteral("审核员甲");
    session.WorkstationName = QStringLiteral("WS-AUDIT-03");
    c.add(QStringLiteral("ErrorRowStatement"),
          ErrorRowStatement(d, session,
                            ErrorMessageText(QStringLiteral("保存失败; it's 'quoted'"),
                                             QStringLiteral("ORA-00001: unique constraint"))));
}

const bool registered = RegisterCatalogueSection("services", addServicesStatements);

} // namespace
