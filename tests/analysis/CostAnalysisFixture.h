#pragma once

#include <QStringList>

// Settlements for the cost analysis tests (departments and wards are the reference rows).
// Centres: 0101 市职工医保 and 0201 省直职工医保 (fee category 3, listed), 9901 外院医保 (fee
// category 2, not listed). Special diseases M04 糖尿病, M05 高血压病.
//
// Outpatient visits (GHID00 name, doctor) and their settlements (JZDH00 centre date: total =
// pooled + account + supplementary fund + supplementary account + cash; details by item):
//   1 张三 王医生      101 0101 20240305: 100 = 60+10+0+0+30; 1:40 4:5 6:10 9:45
//                     106 0101 20240305:  40 = 20+0+0+0+20; no details
//   2 李四 王医生      102 0101 20240331: 200 = 120+20+20+0+40; 1:100 8:60 14:40; 糖尿病
//   3 O'Neil 王 赵医生 103 0101 20240401:  50 = 30+5+0+5+10; 2:20 15:30
//   4 钱五 (no doctor) 104 0101 20240310:  80 = 80+0+0+0+0; 1:80
//   5 孙六 赵医生      105 0101 20240320:  70 = 50+0+0+0+20; 3:70
//   6 周七 王医生      107 0201 20240315:  90 = 90+0+0+0+0; 1:90
// Stays (ZYID00 name) and their settlements (ward; details by item):
//   11 王一  201 0101 20240310 ward 301: 1000 = 600+100+100+0+200; 1:300 5:200 7:100 8:400
//            205 0101 20240405 ward 301:  400 = 400+0+0+0+0; 1:400
//   12 王二  202 0101 20240320 ward 301:  500 = 300+50+0+0+150; 1:100 10:400
//            206 0201 20240315 ward 302:  600 = 600+0+0+0+0; 1:600
//   13 王三  203 0101 20240325 ward 302:  300 = 200+0+0+50+50; 11:300
//            204 0101 20240326 no ward:   100 = 100+0+0+0+0; 21:100
inline QStringList CostAnalysisFixture()
{
    return {
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB) values "
                       "('0101','市职工医保 ',3,'01'),('0201','省直职工医保',3,'02'),"
                       "('9901','外院医保',2,'99')"),
        QStringLiteral("insert into BM_TSBZ00 (TSBZBH,TSBZMC) values ('M04','糖尿病'),"
                       "('M05','高血压病')"),
        QStringLiteral("insert into SF_BRXXB0 (GHID00,XM0000,JZYSXM,YBLB00) values "
                       "(1,'张三','王医生','0101'),(2,'李四','王医生','0101'),"
                       "(3,'O''Neil 王','赵医生','0101'),(4,'钱五',null,'0101'),"
                       "(5,'孙六','赵医生','0101'),(6,'周七','王医生','0201')"),
        QStringLiteral(
            "insert into SF_JZB000 "
            "(JZDH00,MZID00,YBLB00,JZRQ00,HJJE00,TCJJZF,GRZHZF,SBTCJJ,SBGRZH,ZFJE00) values "
            "(101,1,'0101','20240305',100,60,10,0,0,30),(106,1,'0101','20240305',40,20,0,0,0,20),"
            "(102,2,'0101','20240331',200,120,20,20,0,40),"
            "(103,3,'0101','20240401',50,30,5,0,5,10),(104,4,'0101','20240310',80,80,0,0,0,0),"
            "(105,5,'0101','20240320',70,50,0,0,0,20),(107,6,'0201','20240315',90,90,0,0,0,0)"),
        QStringLiteral("insert into SF_JZMX00 (JZDH00,XMBH00,XMJE00) values "
                       "(101,1,40),(101,4,5),(101,6,10),(101,9,45),(102,1,100),(102,8,60),"
                       "(102,14,40),(103,2,20),(103,15,30),(104,1,80),(105,3,70),(107,1,90)"),
        QStringLiteral("insert into XT_YBTSBZ (GHID00,JZDH00,TSBZBH) values (2,102,'M04')"),
        QStringLiteral("insert into ZY_BRXXB0 (ZYID00,XM0000,YBLB00) values "
                       "(11,'王一','0101'),(12,'王二','0101'),(13,'王三','0101')"),
        QStringLiteral(
            "insert into ZY_JZB000 "
            "(JZDH00,ZYID00,YBLB00,JZRQ00,HJJE00,TCJJZF,GRZHZF,SBTCJJ,SBGRZH,ZFJE00,JZBQH0) values "
            "(201,11,'0101','20240310',1000,600,100,100,0,200,301),"
            "(205,11,'0101','20240405',400,400,0,0,0,0,301),"
            "(202,12,'0101','20240320',500,300,50,0,0,150,301),"
            "(206,12,'0201','20240315',600,600,0,0,0,0,302),"
            "(203,13,'0101','20240325',300,200,0,0,50,50,302),"
            "(204,13,'0101','20240326',100,100,0,0,0,0,null)"),
        QStringLiteral("insert into ZY_JZMX00 (JZDH00,XMBH00,XMJE00) values "
                       "(201,1,300),(201,5,200),(201,7,100),(201,8,400),(205,1,400),(202,1,100),"
                       "(202,10,400),(206,1,600),(203,11,300),(204,21,100)"),
    };
}
