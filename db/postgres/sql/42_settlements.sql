-- Insurance settlements of visits and stays as the hospital books them, their breakdown by
-- invoice item, the special-disease settlements, the work tables that take the centres'
-- settlement sheets, and the per-period breakdown views of the cost analysis.
-- The large tables get their keys and indexes after loading (70_indexes.sql).

-- Invoice items (西药费, 床位费, 检查费, ...): the charge items' ZYFPID / MZFPID point here,
-- and the settlement details are booked per invoice item (XMBH00 = FPXMID).
CREATE TABLE BM_FPXM00 (
  FPXMID numeric PRIMARY KEY,
  XMMC00 varchar(40),
  PXH000 numeric                    -- sort number
);

-- ---------------------------------------------------------------- settlements
-- One row per settlement, reversal or re-settlement. A reversal (JSLX00 '2') carries the
-- negated amounts of the settlement it cancels (YJZDH0), which keeps JZZT00 '0'; so sums
-- over a visit, a stay or a patient-day give what was finally settled.
-- The amounts add up: HJJE00 = TCJJZF + SBTCJJ + GRZHZF + SBGRZH + ZFJE00.
CREATE TABLE SF_JZB000 (            -- outpatient settlements
  JZDH00 numeric NOT NULL,          -- settlement number
  MZID00 numeric,                   -- registration (SF_BRXXB0.GHID00)
  BRID00 numeric,
  YBLB00 varchar(10),               -- insurance centre
  YBBRLB varchar(10),               -- insured patient category
  JZRQ00 varchar(8), JZSJ00 varchar(8),   -- settlement date and time
  HJJE00 numeric(12,2),             -- total
  TCJJZF numeric(12,2),             -- paid by the pooled fund
  GRZHZF numeric(12,2),             -- paid from the personal account
  SBTCJJ numeric(12,2),             -- paid by the supplementary fund (special diseases)
  SBGRZH numeric(12,2),             -- paid from the supplementary account (离休)
  ZFJE00 numeric(12,2),             -- paid by the patient in cash
  JSLX00 varchar(1) DEFAULT '1',    -- '1' settlement, '2' reversal
  JZZT00 varchar(1) DEFAULT '1',    -- '1' valid, '0' cancelled by a reversal
  YJZDH0 numeric,                   -- reversal: the settlement it cancels
  CZY000 numeric                    -- cashier
);

CREATE TABLE SF_JZMX00 (            -- outpatient settlement details per invoice item
  JZDH00 numeric NOT NULL,
  XMBH00 numeric NOT NULL,          -- invoice item (BM_FPXM00.FPXMID)
  XMMC00 varchar(40),
  XMJE00 numeric(12,2)
);

CREATE TABLE ZY_JZB000 (            -- inpatient settlements
  JZDH00 numeric NOT NULL,
  ZYID00 numeric,
  BRID00 numeric,
  JSID00 numeric,                   -- the stay's settlement (ZY_YBJS00.JSID00)
  YBLB00 varchar(10),
  YBBRLB varchar(10),
  JZRQ00 varchar(8), JZSJ00 varchar(8),
  HJJE00 numeric(12,2),
  TCJJZF numeric(12,2),             -- pooled fund, up to the ceiling
  GRZHZF numeric(12,2),
  SBTCJJ numeric(12,2),             -- supplementary fund: the pooled share above the ceiling
  SBGRZH numeric(12,2),
  ZFJE00 numeric(12,2),
  JZBQH0 numeric,                   -- ward of the settlement (null: settled without ward)
  JSLX00 varchar(1) DEFAULT '1',
  JZZT00 varchar(1) DEFAULT '1',
  YJZDH0 numeric,
  CZY000 numeric
);

CREATE TABLE ZY_JZMX00 (            -- inpatient settlement details per invoice item
  JZDH00 numeric NOT NULL,
  XMBH00 numeric NOT NULL,
  XMMC00 varchar(40),
  XMJE00 numeric(12,2)
);

CREATE TABLE XT_YBTSBZ (            -- settlements of outpatient special diseases
  GHID00 numeric,
  JZDH00 numeric,
  BRID00 numeric,
  TSBZBH varchar(10)
);

-- The special-disease list of the cost analysis: the same codes as BM_TSBZ00 (a simple
-- view, so rows can be inserted through it).
CREATE VIEW BM_TSBZB0 AS
SELECT TSBZBH AS BH0000, TSBZMC AS MC0000 FROM BM_TSBZ00;

-- ---------------------------------------------------------------- centres' sheets
-- One row per imported spreadsheet row: the cells by position as text, name00 the import
-- (the sheet name with "$").
CREATE TABLE XT_MZYBSJ_TEMP00 (     -- outpatient settlement sheets
  temp00 varchar(200), temp01 varchar(200), temp02 varchar(200), temp03 varchar(200),
  temp04 varchar(200), temp05 varchar(200), temp06 varchar(200), temp07 varchar(200),
  temp08 varchar(200), temp09 varchar(200), temp10 varchar(200), temp11 varchar(200),
  temp12 varchar(200), temp13 varchar(200), temp14 varchar(200), temp15 varchar(200),
  temp16 varchar(200), temp17 varchar(200), temp18 varchar(200), temp19 varchar(200),
  temp20 varchar(200), temp21 varchar(200), temp22 varchar(200), temp23 varchar(200),
  temp24 varchar(200), temp25 varchar(200), temp26 varchar(200),
  name00 varchar(260)
);
CREATE INDEX XT_MZYBSJ_TEMP00_NAME ON XT_MZYBSJ_TEMP00 (name00);

CREATE TABLE XT_ZYYBSJ_TEMP00 (     -- inpatient settlement sheets
  temp00 varchar(200), temp01 varchar(200), temp02 varchar(200), temp03 varchar(200),
  temp04 varchar(200), temp05 varchar(200), temp06 varchar(200), temp07 varchar(200),
  temp08 varchar(200), temp09 varchar(200), temp10 varchar(200), temp11 varchar(200),
  temp12 varchar(200), temp13 varchar(200), temp14 varchar(200), temp15 varchar(200),
  temp16 varchar(200), temp17 varchar(200), temp18 varchar(200), temp19 varchar(200),
  temp20 varchar(200), temp21 varchar(200), temp22 varchar(200), temp23 varchar(200),
  temp24 varchar(200), temp25 varchar(200), temp26 varchar(200), temp27 varchar(200),
  name00 varchar(260)
);
CREATE INDEX XT_ZYYBSJ_TEMP00_NAME ON XT_ZYYBSJ_TEMP00 (name00);

-- ---------------------------------------------------------------- cost analysis
-- The settlement details of a period, one column per invoice item. Older analysis programs
-- define these views anew for their period ("create or replace view"); installed here over
-- every period with the same columns and types, so a replacement keeps the view's shape.
-- This program's cost analysis carries the breakdown inside its result statements instead.
CREATE VIEW vw_sf_jzmx01 AS
SELECT a.jzdh00,
       sum(decode(xmbh00, 1::numeric, xmje00, 0)) xyf000, sum(decode(xmbh00, 2::numeric, xmje00, 0)) cyf000,
       sum(decode(xmbh00, 3::numeric, xmje00, 0)) zyf000, sum(decode(xmbh00, 4::numeric, xmje00, 0)) ghf000,
       sum(decode(xmbh00, 5::numeric, xmje00, 0)) cwf000, sum(decode(xmbh00, 6::numeric, xmje00, 0)) zcf000,
       sum(decode(xmbh00, 8::numeric, xmje00, 0)) jcf000, sum(decode(xmbh00, 9::numeric, xmje00, 0)) hyf000,
       sum(decode(xmbh00, 10::numeric, xmje00, 0)) zlf000, sum(decode(xmbh00, 11::numeric, xmje00, 0)) ssf000,
       sum(decode(xmbh00, 12::numeric, xmje00, 0)) jhf000, sum(decode(xmbh00, 13::numeric, xmje00, 0)) qtf000,
       sum(decode(xmbh00, 14::numeric, xmje00, 0)) MRI000, sum(decode(xmbh00, 15::numeric, xmje00, 0)) CT0000,
       sum(decode(xmbh00, 16::numeric, xmje00, 0)) ccf000, sum(decode(xmbh00, 17::numeric, xmje00, 0)) syf000,
       sum(decode(xmbh00, 18::numeric, xmje00, 0)) sxf000, sum(decode(xmbh00, 19::numeric, xmje00, 0)) mzf000,
       sum(decode(xmbh00, 20::numeric, xmje00, 0)) mzxgf0, sum(decode(xmbh00, 21::numeric, xmje00, 0)) qtylf0
  FROM sf_jzmx00 a, sf_jzb000 b
 WHERE a.jzdh00 = b.jzdh00 AND b.jzrq00 >= '00000000' AND b.jzrq00 <= '99999999'
 GROUP BY a.jzdh00;

CREATE VIEW vw_zy_jzmx00_temp AS
SELECT a.jzdh00,
       sum(decode(xmbh00, 1::numeric, xmje00, 0)) xyf000, sum(decode(xmbh00, 2::numeric, xmje00, 0)) cyf000,
       sum(decode(xmbh00, 3::numeric, xmje00, 0)) zyf000, sum(decode(xmbh00, 5::numeric, xmje00, 0)) cwf000,
       sum(decode(xmbh00, 6::numeric, xmje00, 0)) zcf000, sum(decode(xmbh00, 7::numeric, xmje00, 0)) hlf000,
       sum(decode(xmbh00, 8::numeric, xmje00, 0)) jcf000, sum(decode(xmbh00, 9::numeric, xmje00, 0)) hyf000,
       sum(decode(xmbh00, 10::numeric, xmje00, 0)) zlf000, sum(decode(xmbh00, 11::numeric, xmje00, 0)) ssf000,
       sum(decode(xmbh00, 12::numeric, xmje00, 0)) jhf000, sum(decode(xmbh00, 13::numeric, xmje00, 0)) qtf000,
       sum(decode(xmbh00, 14::numeric, xmje00, 0)) MRI000, sum(decode(xmbh00, 15::numeric, xmje00, 0)) CT0000,
       sum(decode(xmbh00, 16::numeric, xmje00, 0)) ccf000, sum(decode(xmbh00, 17::numeric, xmje00, 0)) syf000,
       sum(decode(xmbh00, 18::numeric, xmje00, 0)) sxf000, sum(decode(xmbh00, 19::numeric, xmje00, 0)) mzf000,
       sum(decode(xmbh00, 20::numeric, xmje00, 0)) mzxgf0, sum(decode(xmbh00, 21::numeric, xmje00, 0)) qtylf0
  FROM zy_jzmx00 a, zy_jzb000 b
 WHERE a.jzdh00 = b.jzdh00 AND b.jzrq00 >= '00000000' AND b.jzrq00 <= '99999999'
 GROUP BY a.jzdh00;
