#pragma once

#include <QStringList>

// Patients, registrations, charge documents, charge lines and prescriptions for the
// outpatient audit tests. Fee categories 4 and 3 both name 医保; 3 comes last, so the visit
// list uses it.
//   visit 1 G001 B001 张三     centre 0101 (big 01) category 11, clinic 401, seen by 1002;
//          documents 11 (20240305: 血常规 40, 诊查费 10, prescription 71: 阿莫西林 30, 当归 10;
//          its drug cost line 西药费 is no cost line of its own) and 12 (20240306: 血常规 25):
//          total 115 in five lines.
//   visit 2 G002 B002 O'Neil 王 centre 0201 (big 02) category 21, clinic 402, seen by 1001,
//          audited 正常; document 21 (20240310: 诊查费 15, prescription 72: 阿莫西林 25).
//   visit 3 G003 B001 张三 again, centre 0101, clinic 401, seen by 1001; document 31
//          (20240320: 血常规 20).
//   visit 4 G004 B003 李四     centre 0301 (big 03), 20240401 (after March), seen by 1002.
//   visit 5 G005 B004 王五     self-paying (no centre): never listed.
inline QStringList OutpatientFixture()
{
    return {
        QStringLiteral(
            "insert into BM_BRFBB0 (FBBH00,FBMC00) values (1,'自费'),(4,'省医保'),(3,'市医保')"),
        QStringLiteral(
            "insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB) values "
            "('01','市医保中心',3,'01'),('0101','市医保在职',3,'01'),('02','省医保中心',3,'02'),"
            "('0201','省医保在职',3,'02'),('04','外省医保',4,'04'),('03','异地医保',3,'03'),('0301'"
            ",'异地在职',3,'03')"),
        QStringLiteral("insert into BM_YBBRLB (YBZXLB,FBBH00,YBBRLB,BRLBMC) values "
                       "('01',3,'11','在职'),('01',3,'12','退休'),('02',3,'21','省在职')"),
        QStringLiteral("insert into BM_TSBZ00 (TSBZBH,TSBZMC) values ('M01','高血压')"),
        QStringLiteral(
            "insert into YF_YPZD00 (YPNM00,YPBM00,YPMC00,YPLB00) values "
            "(8001,'X1','阿莫西林','1'),(8002,'C1','当归','3'),(8003,'P1','六味地黄丸','2')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,BH0000,XMMC00) values "
                       "(5001,'S1','血常规'),(5002,'S2','诊查费'),(9001,'S9','西药费')"),
        QStringLiteral("insert into BM_BRXXB0 (BRID00,BRBLH0,XM0000,BRZJBH,YBKH00) values "
                       "(1,'B001','张三','350200198001010011','K1'),"
                       "(2,'B002','O''Neil 王','350200198202020022','K2'),"
                       "(3,'B003','李四','350200198303030033','K3'),"
                       "(4,'B004','王五',null,null)"),
        QStringLiteral(
            "insert into SF_BRXXB0 (GHID00,GHH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,YBKH00,"
            "TSBZBH,GHKS00,GHYS00,JZYS00,GHRQ00,SHJG00) values "
            "(1,'G001',1,'张三',3,'0101','11','K1','M01',401,1002,1002,'20240305',null),"
            "(2,'G002',2,'O''Neil 王',3,'0201','21','K2',null,402,1001,1001,'20240310','正常'),"
            "(3,'G003',1,'张三',3,'0101','11','K1',null,401,1001,1001,'20240320',null),"
            "(4,'G004',3,'李四',3,'0301',null,'K3',null,401,1002,1002,'20240401',null),"
            "(5,'G005',4,'王五',1,null,null,null,null,401,1002,1002,'20240312',null)"),
        QStringLiteral(
            "insert into SF_BRFY00 (DJH000,GHID00,BRID00,KDYS00,CZRQ00) values "
            "(11,1,1,1002,'20240305'),(12,1,1,1002,'20240306'),(21,2,2,1001,'20240310'),"
            "(31,3,1,1001,'20240320'),(41,4,3,1002,'20240401'),(51,5,4,1002,'20240312')"),
        QStringLiteral(
            "insert into SF_FYMX00 (MXID00,DJH000,GHID00,BRID00,XMBH00,XMMC00,XMDJ00,XMSL00,"
            "HJJE00,ZFBL00,YPBZ00,KDKS00,KDYS00,CZRQ00) values "
            "(111,11,1,1,5001,'血常规',20,2,40,0.1,'0',401,1002,'20240305'),"
            "(112,11,1,1,5002,'诊查费',10,1,10,0,'0',401,1002,'20240305'),"
            "(113,11,1,1,9001,'西药费',30,1,30,0,'1',401,1002,'20240305'),"
            "(121,12,1,1,5001,'血常规',25,1,25,0,'0',401,1002,'20240306'),"
            "(211,21,2,2,5002,'诊查费',15,1,15,0,'0',402,1001,'20240310'),"
            "(311,31,3,1,5001,'血常规',20,1,20,0,'0',401,1001,'20240320'),"
            "(411,41,4,3,5002,'诊查费',10,1,10,0,'0',401,1002,'20240401'),"
            "(511,51,5,4,5002,'诊查费',10,1,10,1,'0',401,1002,'20240312')"),
        QStringLiteral("insert into YF_MZCF00 (CFLSH0,DJH000,GHID00,BRID00,KDKS00,KDYS00,CFRQ00) "
                       "values (71,11,1,1,401,1002,'20240305'),(72,21,2,2,402,1001,'20240310')"),
        QStringLiteral("insert into YF_MZCFMX "
                       "(CFID00,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,ZFBL00) values "
                       "(711,71,8001,'阿莫西林',15,2,30,0),(712,71,8002,'当归',1,10,10,0),"
                       "(721,72,8001,'阿莫西林',25,1,25,0)"),
    };
}
