// The services' part of the statement catalogue (see db/StatementCatalogue.h): the staff card
// read, with the card kinds and the cards read by the interface programs, and the stored
// messages.
#include "app/SessionContext.h"
#include "db/StatementCatalogue.h"
#include "services/CardReader.h"
#include "services/NoticeStatements.h"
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

    const QString code = c.settings().systemCode;
    const QString today = QStringLiteral("20240315");
    c.add(QStringLiteral("NoticeCountStatement/notices"), NoticeCountStatement(d, code, 12, today, false));
    c.add(QStringLiteral("NoticeCountStatement/with messages"), NoticeCountStatement(d, code, 12, today, true));
    c.add(QStringLiteral("NoticeDeptListStatement/notices"),
          NoticeDeptListStatement(d, 12, NoticeKind::Notice, code));
    c.add(QStringLiteral("NoticeDeptListStatement/all"), NoticeDeptListStatement(d, 12, NoticeKind::All, code));
    c.add(QStringLiteral("NoticeDeptListStatement/messages"),
          NoticeDeptListStatement(d, 12, NoticeKind::Message, code));
    c.add(QStringLiteral("NoticeFontStatement"), NoticeFontStatement(d));
    c.add(QStringLiteral("NoticeOrderStatement"), NoticeOrderStatement(d));
    NoticeListConditions list;
    list.systemCode = code;
    list.deptId = 12;
    list.today = today;
    c.add(QStringLiteral("NoticeListStatement/valid notices"), NoticeListStatement(d, list));
    list.expired = true;
    list.kind = NoticeKind::All;
    list.publisher = 101;
    list.byDate = true;
    list.from = QDate(2024, 3, 8);
    list.to = QDate(2024, 3, 15);
    list.descending = true;
    c.add(QStringLiteral("NoticeListStatement/expired, every condition"), NoticeListStatement(d, list));
    c.add(QStringLiteral("UnreadNoticesStatement/notices and messages"),
          UnreadNoticesStatement(d, code, 12, 1002, false));
    c.add(QStringLiteral("UnreadNoticesStatement/messages only"), UnreadNoticesStatement(d, code, 12, 1002, true));
    c.add(QStringLiteral("ReadLogStatement"), ReadLogStatement(d, 7, QStringLiteral("Q"), 12, 1002));
}

const bool registered = RegisterCatalogueSection("services", addServicesStatements);

} // namespace
