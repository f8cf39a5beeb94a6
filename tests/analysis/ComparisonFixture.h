#pragma once

#include <QStringList>

// Settlements for the comparison tests. Centres 0101 市职工医保 and 0201 省直职工医保 (fee
// category 3, listed), 9901 外院医保 (fee category 2, not listed).
// Patients (BRID00 name YBID00): 1 张三 YB001, 2 李四 YB002, 3 O'Neil 王 YB003, 4 赵六 '0'.
// Outpatient settlements SF_JZB000 (JZDH00 patient centre date: total = account + fund):
//   1 张三 0101 20261201: 150 = 50 + 100     4 张三 0101 20261203:   0 (a total of 0)
//   2 李四 0101 20261201:  80 = 30 + 50      5 赵六 0101 20261201:  20 (never insured)
//   3 王   0101 20261202:  60 = 10 + 50      6 李四 0201 20261201:  99 (another centre)
// Inpatient settlements ZY_JZB000 (the same numbers):
//   1 张三 0101 20261201: 150 = 50 + 100     4 张三 0101 20261203: 150 = 50 + 100
//   2 李四 0101 20261201:  80 = 30 + 50      5 赵六 0101 20261201:  20 (never insured)
//   3 王   0101 20261202:  60 = 10 + 50
inline QStringList ComparisonFixture()
{
    return {
        QStringLiteral("insert into IC_YBBRLB (YBLB00,YBMC00,FBBH00,YBZXLB) values "
                       "('0101','市职工医保',3,'01'),('0201','省直职工医保',3,'02'),"
                       "('9901','外院医保',2,'99')"),
        QStringLiteral(
            "insert into BM_BRXXB0 (BRID00,BRXM00,YBID00) values "
            "(1,'张三','YB001'),(2,'李四','YB002'),(3,'O''Neil 王','YB003'),(4,'赵六','0')"),
        QStringLiteral(
            "insert into SF_JZB000 (JZDH00,BRID00,YBLB00,JZRQ00,HJJE00,GRZHZF,TCJJZF) values "
            "(1,1,'0101','20261201',150,50,100),(2,2,'0101','20261201',80,30,50),"
            "(3,3,'0101','20261202',60,10,50),(4,1,'0101','20261203',0,0,0),"
            "(5,4,'0101','20261201',20,0,20),(6,2,'0201','20261201',99,0,99)"),
        QStringLiteral(
            "insert into ZY_JZB000 (JZDH00,BRID00,YBLB00,JZRQ00,HJJE00,GRZHZF,TCJJZF) values "
            "(1,1,'0101','20261201',150,50,100),(2,2,'0101','20261201',80,30,50),"
            "(3,3,'0101','20261202',60,10,50),(4,1,'0101','20261203',150,50,100),"
            "(5,4,'0101','20261201',20,0,20)"),
    };
}
