-- Demo data, continued: pre-audit rules naming the demo's items, and stays with planted
-- violations of each rule kind. Runs in the session of 60_demo.sql, before the settlements
-- (64_demo_settlements.sql), which then take the planted lines into account.
--
-- Eight recent insured visits still to audit get one violation each of the kinds that
-- apply to visits (1, 2, 3, 5) on their first charge document.
--
-- Eighteen recent insured stays still to audit (the latest discharges, patient categories
-- of the catalogue rules) get one violation each, kind 1 to 6 in turn; the first of them
-- gets all six. Twelve audited stays get one each too, and their auditors' results agree
-- with the suggestion in two cases of three, so that the rule window has a precision to show.

-- A drug outside the insurance catalogue: never prescribed by the generator above.
INSERT INTO YF_YPZD00 (YPNM00, YPBM00, YPMC00, YPGG00, YPDW00, LSJ000, YPLB00, ZFBL00, PYSM00)
VALUES (2301, 'XY02301', '注射用胸腺法新', '1.6mg', '支', 180.00, '1', 1.0, 'zsyxxfx');

INSERT INTO YB_SHGZ00 (GZID00, GZLX00, GZMC00, XMBZ00, XMBH00, XESL00, XB0000, NLXX00, NLSX00,
                       YBBRLB, SHJGYY) VALUES
  (11, '1', '床位费每日限1次', 1, 1001, 1, NULL, NULL, NULL, NULL, '异常--重复收费'),
  (12, '1', '一级护理每日限1次', 1, 1002, 1, NULL, NULL, NULL, NULL, '异常--重复收费'),
  (13, '1', '住院诊查费每日限1次', 1, 1003, 1, NULL, NULL, NULL, NULL, '异常--重复收费'),
  (14, '1', '普通门诊诊查费每日限1次', 1, 1081, 1, NULL, NULL, NULL, NULL, '异常--重复收费'),
  (21, '2', '静脉留置针每次住院限10支', 1, 1052, 10, NULL, NULL, NULL, NULL, '异常--使用数量超标'),
  (22, '2', '吸氧每次住院限240小时', 1, 1045, 240, NULL, NULL, NULL, NULL, '异常--使用数量超标'),
  (31, '3', '剖宫产术限女性16至55岁', 1, 1064, NULL, '女', 16, 55, NULL, '异常--超治疗范围'),
  (32, '3', '前列腺电切术限男性', 1, 1066, NULL, '男', NULL, NULL, NULL, '异常--超治疗范围'),
  (51, '5', '胸腺法新不在在职职工目录', 0, 2301, NULL, NULL, NULL, NULL, '11', '异常--非医保对应成医保'),
  (52, '5', '胸腺法新不在退休人员目录', 0, 2301, NULL, NULL, NULL, NULL, '21', '异常--非医保对应成医保'),
  (53, '5', '胸腺法新不在城乡居民目录', 0, 2301, NULL, NULL, NULL, NULL, '31', '异常--非医保对应成医保');

-- The stays: n numbers them in order, kind is the violation planted (0: all six).
CREATE TEMP TABLE demo_pa AS
WITH open_stays AS (
  SELECT z.ZYID00 AS zyid, row_number() OVER (ORDER BY z.CYRQ00 DESC, z.ZYID00) - 1 AS n
    FROM ZY_BRXXB0 z JOIN demo_stay s ON s.zyid = z.ZYID00
   WHERE z.YBLB00 IS NOT NULL AND z.CYRQ00 IS NOT NULL AND z.SHJG00 IS NULL
     AND z.YBBRLB IN ('11', '21', '31') AND s.los >= 3),
audited AS (
  SELECT z.ZYID00 AS zyid, row_number() OVER (ORDER BY z.ZYID00) - 1 AS n
    FROM ZY_BRXXB0 z JOIN demo_stay s ON s.zyid = z.ZYID00
   WHERE z.YBLB00 IS NOT NULL AND z.SHJG00 IS NOT NULL
     AND z.YBBRLB IN ('11', '21', '31') AND s.los >= 3)
SELECT o.zyid, CASE WHEN o.n = 0 THEN k.kind ELSE 1 + o.n % 6 END AS kind, false AS audited,
       false AS agree
  FROM open_stays o
  CROSS JOIN LATERAL (SELECT generate_series(1, CASE WHEN o.n = 0 THEN 6 ELSE 1 END) AS kind) k
 WHERE o.n < 18
UNION ALL
SELECT a.zyid, 1 + a.n % 6, true, a.n % 3 <> 0
  FROM audited a WHERE a.n < 12;

CREATE TEMP TABLE demo_pa_stay AS
SELECT p.zyid, p.kind, p.audited, p.agree, z.BRID00 AS brid, z.RYRQ00 AS ryrq, z.CYRQ00 AS cyrq,
       b.XB0000 AS xb, s.los, s.zyid * 100 AS djh0,
       CASE p.kind WHEN 1 THEN '异常--重复收费' WHEN 2 THEN '异常--使用数量超标'
                   WHEN 3 THEN '异常--超治疗范围' WHEN 5 THEN '异常--非医保对应成医保'
                   ELSE '异常--错帐剔除' END AS reason
  FROM demo_pa p
  JOIN ZY_BRXXB0 z ON z.ZYID00 = p.zyid
  JOIN BM_BRXXB0 b ON b.BRID00 = z.BRID00
  JOIN demo_stay s ON s.zyid = p.zyid;

-- Kind 6 needs a bill on the discharge day, after the discharge time.
INSERT INTO ZY_BRFY00 (DJH000, ZYID00, BRID00, KDYS00, ZXKS00, CZRQ00, CZSJ00, HJJE00)
SELECT p.djh0 + 98, p.zyid, p.brid, z.ZZYS00, z.DQKS00, p.cyrq, '23:30:00', 0
  FROM demo_pa_stay p JOIN ZY_BRXXB0 z ON z.ZYID00 = p.zyid
 WHERE p.kind = 6;

-- Cost lines of kinds 1 to 4 and 6: a second bed fee on the first day, twelve indwelling
-- needles, an operation for the other sex, a blood count two days after discharge, a
-- dressing billed after the discharge time.
INSERT INTO ZY_FYMX00 (MXID00, DJH000, ZYID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00, XMSL00,
                       HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00, SHJG00, TCJE00)
SELECT l.djh * 100 + 60 + p.kind, l.djh, p.zyid, x.SFXMID, x.XMMC00, x.XMGG00, x.XMDW00, x.XMDJ00,
       l.sl, round(x.XMDJ00 * l.sl, 2), x.ZFBL00, round(round(x.XMDJ00 * l.sl, 2) * x.ZFBL00, 2),
       '0', z.DQKS00, z.ZZYS00, l.rq,
       CASE WHEN p.audited THEN CASE WHEN p.agree THEN p.reason ELSE '正常' END END,
       CASE WHEN p.audited THEN CASE WHEN p.agree THEN round(x.XMDJ00 * l.sl, 2) ELSE 0 END END
  FROM demo_pa_stay p
  JOIN ZY_BRXXB0 z ON z.ZYID00 = p.zyid
  CROSS JOIN LATERAL (
    SELECT CASE p.kind WHEN 1 THEN p.djh0 WHEN 2 THEN p.djh0 + 1 WHEN 3 THEN p.djh0 + 1
                       WHEN 4 THEN p.djh0 + p.los - 1 ELSE p.djh0 + 98 END AS djh,
           CASE p.kind WHEN 1 THEN 1001 WHEN 2 THEN 1052
                       WHEN 3 THEN CASE WHEN p.xb = '女' THEN 1066 ELSE 1064 END
                       WHEN 4 THEN 1021 ELSE 1044 END AS item,
           CASE p.kind WHEN 2 THEN 12 ELSE 1 END AS sl,
           CASE p.kind WHEN 1 THEN p.ryrq WHEN 2 THEN pg_temp.d(to_date(p.ryrq, 'YYYYMMDD'), -1)
                       WHEN 3 THEN pg_temp.d(to_date(p.ryrq, 'YYYYMMDD'), -1)
                       WHEN 4 THEN pg_temp.d(to_date(p.cyrq, 'YYYYMMDD'), -2)
                       ELSE p.cyrq END AS rq) l
  JOIN BM_YYSFXM x ON x.SFXMID = l.item
 WHERE p.kind <> 5;

-- A save writes one result to every line of an item: the auditors who agreed did so for all
-- lines of the item caught.
UPDATE ZY_FYMX00 f SET SHJG00 = g.SHJG00, TCJE00 = 0
  FROM (SELECT ZYID00, XMBH00, SHJG00, MXID00 FROM ZY_FYMX00
         WHERE MXID00 % 100 BETWEEN 61 AND 66
           AND ZYID00 IN (SELECT zyid FROM demo_pa_stay WHERE audited AND agree)) g
 WHERE f.ZYID00 = g.ZYID00 AND f.XMBH00 = g.XMBH00 AND f.MXID00 <> g.MXID00;

-- Kind 5: the drug outside the catalogue on the first day's prescription, its cost on the
-- day's western medicine line.
INSERT INTO YF_ZYCFMX (CFMXID, CFLSH0, YPNM00, YPMC00, YPGG00, YPDW00, YPDJ00, YPSL00, HJJE00,
                       ZFBL00, ZFJE00, SHJG00, TCJE00)
SELECT p.djh0 * 10 + 9, p.djh0, y.YPNM00, y.YPMC00, y.YPGG00, y.YPDW00, y.LSJ000, 1, y.LSJ000,
       y.ZFBL00, round(y.LSJ000 * y.ZFBL00, 2),
       CASE WHEN p.audited THEN CASE WHEN p.agree THEN p.reason ELSE '正常' END END,
       CASE WHEN p.audited THEN CASE WHEN p.agree THEN y.LSJ000 ELSE 0 END END
  FROM demo_pa_stay p JOIN YF_YPZD00 y ON y.YPNM00 = 2301
 WHERE p.kind = 5;
INSERT INTO ZY_FYMX00 (MXID00, DJH000, ZYID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00, XMSL00,
                       HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00)
SELECT p.djh0 * 100 + 69, p.djh0, p.zyid, x.SFXMID, x.XMMC00, '', x.XMDW00, 1, 180, 180, 1, 180,
       '1', z.DQKS00, z.ZZYS00, p.ryrq
  FROM demo_pa_stay p
  JOIN ZY_BRXXB0 z ON z.ZYID00 = p.zyid
  JOIN BM_YYSFXM x ON x.SFXMID = 9999999991
 WHERE p.kind = 5;
UPDATE YF_ZYCF00 c SET HJJE00 = t.hj
  FROM (SELECT m.CFLSH0, sum(m.HJJE00) AS hj FROM YF_ZYCFMX m
         WHERE m.CFLSH0 IN (SELECT djh0 FROM demo_pa_stay WHERE kind = 5) GROUP BY m.CFLSH0) t
 WHERE t.CFLSH0 = c.CFLSH0;

-- Bills, settlements and the audited stays' results follow their lines.
UPDATE ZY_BRFY00 b SET HJJE00 = t.hj
  FROM (SELECT f.DJH000, sum(f.HJJE00) AS hj FROM ZY_FYMX00 f
         WHERE f.ZYID00 IN (SELECT zyid FROM demo_pa_stay) GROUP BY f.DJH000) t
 WHERE t.DJH000 = b.DJH000;
UPDATE ZY_YBJS00 j SET ZFY000 = t.hj, TCJJZF = t.hj - j.ZFJE00 - j.GRZHZF
  FROM (SELECT f.ZYID00, sum(f.HJJE00) AS hj FROM ZY_FYMX00 f
         WHERE f.ZYID00 IN (SELECT zyid FROM demo_pa_stay) GROUP BY f.ZYID00) t
 WHERE t.ZYID00 = j.ZYID00;
UPDATE ZY_BRXXB0 z SET SHJG00 = '异常'
 WHERE z.ZYID00 IN (SELECT zyid FROM demo_pa_stay WHERE audited AND agree);

-- ---------------------------------------------------------------- visits
CREATE TEMP TABLE demo_pa_visit AS
SELECT v.GHID00 AS ghid, v.BRID00 AS brid, v.GHRQ00 AS rq, v.XB0000 AS xb, v.GHID00 * 10 + 1 AS djh,
       (ARRAY[1, 2, 3, 5])[(v.n % 4)::int + 1] AS kind
  FROM (SELECT g.*, row_number() OVER (ORDER BY g.GHRQ00 DESC, g.GHID00) - 1 AS n
          FROM SF_BRXXB0 g
         WHERE g.YBLB00 IS NOT NULL AND g.SHJG00 IS NULL AND g.YBBRLB IN ('11', '21', '31')
           AND EXISTS (SELECT 1 FROM YF_MZCF00 c WHERE c.CFLSH0 = g.GHID00 * 10 + 1)) v
 WHERE v.n < 8;

INSERT INTO SF_FYMX00 (MXID00, DJH000, GHID00, BRID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00,
                       XMSL00, HJJE00, ZFBL00, ZFJE00, YPBZ00, CZRQ00)
SELECT m.top + row_number() OVER (ORDER BY p.ghid), p.djh, p.ghid, p.brid, x.SFXMID, x.XMMC00,
       x.XMGG00, x.XMDW00, x.XMDJ00, l.sl, round(x.XMDJ00 * l.sl, 2), x.ZFBL00,
       round(round(x.XMDJ00 * l.sl, 2) * x.ZFBL00, 2), '0', p.rq
  FROM demo_pa_visit p
  CROSS JOIN (SELECT max(MXID00) AS top FROM SF_FYMX00) m
  CROSS JOIN LATERAL (
    SELECT CASE p.kind WHEN 1 THEN 1081 WHEN 2 THEN 1052
                       ELSE CASE WHEN p.xb = '女' THEN 1066 ELSE 1064 END END AS item,
           CASE p.kind WHEN 2 THEN 12 ELSE 1 END AS sl) l
  JOIN BM_YYSFXM x ON x.SFXMID = l.item
 WHERE p.kind <> 5;

INSERT INTO YF_MZCFMX (CFID00, CFLSH0, YPNM00, YPMC00, YPGG00, YPDW00, YPDJ00, YPSL00, HJJE00,
                       ZFBL00, ZFJE00)
SELECT p.djh * 10 + 9, p.djh, y.YPNM00, y.YPMC00, y.YPGG00, y.YPDW00, y.LSJ000, 1, y.LSJ000,
       y.ZFBL00, round(y.LSJ000 * y.ZFBL00, 2)
  FROM demo_pa_visit p JOIN YF_YPZD00 y ON y.YPNM00 = 2301
 WHERE p.kind = 5;
UPDATE SF_FYMX00 f SET XMSL00 = f.XMSL00 + 180, HJJE00 = f.HJJE00 + 180, ZFJE00 = f.ZFJE00 + 180
  FROM demo_pa_visit p
 WHERE p.kind = 5 AND f.DJH000 = p.djh AND f.XMBH00 = 9999999991;
