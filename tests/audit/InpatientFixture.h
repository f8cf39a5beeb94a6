#pragma once

#include <QStringList>

// Stays, bills, cost lines, prescriptions and drug requests for the inpatient audit tests.
// Fee categories 4 and 3 both name 医保; 3 comes last, so the stay list uses it.
//   stay 1 Z001 张三   centre 0101 (big 01) category 11, discharged 20240310, total 225,
//          charge item 5001 at two prices (split summary rows), 5002, drugs 8001/8003 (western,
//          patent) and 8002 (herbal) under prescription 71; drug panel 30/20/10 of 60.
//   stay 2 Z002 李四   centre 0201 (big 02), discharged 20240315, audited 正常, total 200 of
//          which 25 western medicine: the first ratio is 12.5 %.
//   stay 3 Z003 O'Neil 王  centre 0101, still in hospital, admission department 101.
//   stay 4 Z004 张三 again (patient 1), centre 0301, discharged 20240320, total 0 with 50 of
//          drugs; its prescription is numbered 2, the id of stay 2.
inline QStringList InpatientFixture()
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
        QStringLiteral(
            "insert into YF_YPZD00 (YPNM00,YPBM00,YPMC00,YPLB00) values "
            "(8001,'X1','阿莫西林','1'),(8002,'C1','当归','3'),(8003,'P1','六味地黄丸','2')"),
        QStringLiteral("insert into BM_YYSFXM (SFXMID,BH0000,XMMC00) values "
                       "(5001,'S1','血常规'),(5002,'S2','床位费')"),
        QStringLiteral("insert into ZY_BRXXB0 "
                       "(ZYID00,ZYH000,BRID00,XM0000,BRFB00,YBLB00,YBBRLB,YBKH00,RYRQ00,CYRQ00,"
                       "RZKS00,RYBQ00,DQKS00,DQBQ00,ZZYS00,SHJG00) values "
                       "(1,'Z001',1,'张三',3,'0101','11','K1','20240301','20240310',201,301,201,"
                       "301,1001,null),"
                       "(2,'Z002',2,'李四',3,'0201','21','K2','20240305','20240315',202,302,202,"
                       "302,1002,'正常'),"
                       "(3,'Z003',3,'O''Neil "
                       "王',3,'0101','11','K3','20240320',null,101,301,101,301,1002,null),"
                       "(4,'Z004',1,'张三',3,'0301',null,'K1','20240312','20240320',202,302,202,"
                       "302,1001,null)"),
        QStringLiteral(
            "insert into ZY_BRFY00 (DJH000,ZYID00,BRID00) values (11,1,1),(21,2,2),(41,4,1)"),
        QStringLiteral(
            "insert into ZY_FYMX00 "
            "(MXID00,DJH000,ZYID00,XMBH00,XMMC00,XMDJ00,XMSL00,HJJE00,ZFBL00,YPBZ00,CZRQ00) values "
            "(101,11,1,5001,'血常规',20,2,40,0,'0','20240302'),"
            "(102,11,1,5001,'血常规',25,1,25,0,'0','20240303'),"
            "(103,11,1,5002,'床位费',100,1,100,0,'0','20240303'),"
            "(104,11,1,9001,'西药费',30,1,30,0,'1','20240303'),"
            "(105,11,1,9002,'成药费',20,1,20,0,'1','20240303'),"
            "(106,11,1,9003,'草药费',10,1,10,0,'1','20240303'),"
            "(201,21,2,5002,'床位费',175,1,175,0,'0','20240306'),"
            "(202,21,2,9001,'西药费',25,1,25,0,'1','20240306'),"
            "(401,41,4,5002,'床位费',-50,1,-50,0,'0','20240313'),"
            "(402,41,4,9001,'西药费',50,1,50,0,'1','20240313')"),
        QStringLiteral("insert into YF_ZYCF00 (CFLSH0,ZYID00,BRID00,DJH000,CFRQ00) values "
                       "(71,1,1,11,'20240303'),(72,2,2,21,'20240306'),(2,4,1,41,'20240313')"),
        QStringLiteral("insert into YF_ZYCFMX "
                       "(CFMXID,CFLSH0,YPNM00,YPMC00,YPDJ00,YPSL00,HJJE00,ZFBL00) values "
                       "(711,71,8001,'阿莫西林',30,1,30,0),(712,71,8003,'六味地黄丸',20,1,20,0),"
                       "(713,71,8002,'当归',10,1,10,0),(721,72,8001,'阿莫西林',25,1,25,0),"
                       "(21,2,8001,'阿莫西林',50,1,50,0)"),
        QStringLiteral("insert into YF_YZYPSQ (SQID00,ZYID00,YPNM00,YPSL00) values "
                       "(1,1,8001,1),(2,1,8002,1),(3,2,8001,1),(4,4,8001,1)"),
    };
}

// What the audit tests put back before each test: no item, prescription line or drug request
// audited, stay 2 audited 正常, no reasons and no deducted amounts kept.
inline QString InpatientFixtureReset()
{
    return QStringLiteral("set search_path=vm_hospital,oracle,public; "
                          "update ZY_FYMX00 set SHJG00=null, TCJE00=null; update "
                          "YF_ZYCFMX set SHJG00=null, TCJE00=null; "
                          "update YF_YZYPSQ set SHJG00=null; update ZY_BRXXB0 "
                          "set SHJG00=case ZYID00 when 2 then '正常' end; "
                          "delete from YB_SHJGYY; delete from YB_ZYTCJL");
}
