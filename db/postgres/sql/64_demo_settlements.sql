-- Demo data, continued: the insurance settlements of the insured visits and stays, their
-- details per invoice item and the special-disease settlements. Runs in the session of
-- 60_demo.sql after 62_demo_outpatient.sql.
--
-- Every insured visit is settled on its day, every settled stay (ZY_YBJS00) on its
-- settlement day. The amounts add up with the cost lines: a settlement's HJJE00 is the sum
-- of the visit's or stay's lines and of its details; HJJE00 = TCJJZF + SBTCJJ + GRZHZF +
-- SBGRZH + ZFJE00, where the insured part (total - self-paid part of the lines) goes to the
-- pooled fund (special-disease visits: the supplementary fund SBTCJJ; stays: SBTCJJ takes
-- what exceeds 10000), the personal account pays part of the self-paid part and 离休 patients
-- (category 41) have the rest paid from the supplementary account SBGRZH.
-- Planted: about 1 visit in 200 and 1 stay in 100 was settled, reversed and settled again
-- on the same day (three rows netting to the final settlement); about 1 stay settlement in
-- 100 has no ward.

ANALYZE SF_BRXXB0, SF_FYMX00, ZY_YBJS00;

-- ---------------------------------------------------------------- outpatient
-- Each insured visit's lines per invoice item; the documents' drug cost lines carry their
-- prescriptions' totals.
CREATE TEMP TABLE demo_mzjs_item AS
SELECT f.GHID00 AS ghid, x.MZFPID AS fp, sum(f.HJJE00) AS hj, sum(f.ZFJE00) AS zf
  FROM SF_FYMX00 f
  JOIN SF_BRXXB0 g ON g.GHID00 = f.GHID00
  JOIN BM_YYSFXM x ON x.SFXMID = f.XMBH00
 WHERE g.YBLB00 IS NOT NULL
 GROUP BY f.GHID00, x.MZFPID;

CREATE TEMP TABLE demo_mzjs AS
SELECT g.GHID00 AS ghid, g.BRID00 AS brid, g.YBLB00 AS yblb, g.YBBRLB AS lb, g.TSBZBH AS tsbz,
       g.GHRQ00 AS rq, t.hj, t.zf,
       least(t.zf, (pg_temp.h(g.GHID00, 97) % 200)::numeric) AS gr,
       pg_temp.h(g.GHID00, 98) % 200 = 0 AS again
  FROM SF_BRXXB0 g
  JOIN (SELECT ghid, sum(hj) AS hj, sum(zf) AS zf FROM demo_mzjs_item GROUP BY ghid) t
    ON t.ghid = g.GHID00;

-- The settlement rows: JZDH00 = visit * 10 + 1; a settlement made again has 1 (cancelled),
-- 2 (its reversal) and 3.
CREATE TEMP TABLE demo_mzjs_row AS
SELECT s.*, r.n AS jzdh, r.sign, r.lx, r.zt, r.yjzdh, r.sj
  FROM demo_mzjs s
  CROSS JOIN LATERAL (
    SELECT s.ghid * 10 + 1 AS n, 1 AS sign, '1' AS lx, CASE WHEN s.again THEN '0' ELSE '1' END AS zt,
           NULL::numeric AS yjzdh, '11:30:00' AS sj
    UNION ALL
    SELECT s.ghid * 10 + 2, -1, '2', '1', s.ghid * 10 + 1, '11:40:00' WHERE s.again
    UNION ALL
    SELECT s.ghid * 10 + 3, 1, '1', '1', NULL, '11:45:00' WHERE s.again) r;

INSERT INTO SF_JZB000 (JZDH00, MZID00, BRID00, YBLB00, YBBRLB, JZRQ00, JZSJ00, HJJE00, TCJJZF,
                       GRZHZF, SBTCJJ, SBGRZH, ZFJE00, JSLX00, JZZT00, YJZDH0, CZY000)
SELECT s.jzdh, s.ghid, s.brid, s.yblb, s.lb, s.rq, s.sj,
       s.sign * s.hj,
       s.sign * CASE WHEN s.tsbz IS NULL THEN s.hj - s.zf ELSE 0 END,
       s.sign * s.gr,
       s.sign * CASE WHEN s.tsbz IS NULL THEN 0 ELSE s.hj - s.zf END,
       s.sign * CASE WHEN s.lb = '41' THEN s.zf - s.gr ELSE 0 END,
       s.sign * CASE WHEN s.lb = '41' THEN 0 ELSE s.zf - s.gr END,
       s.lx, s.zt, s.yjzdh, 1002
  FROM demo_mzjs_row s;

INSERT INTO SF_JZMX00 (JZDH00, XMBH00, XMMC00, XMJE00)
SELECT s.jzdh, i.fp, p.XMMC00, s.sign * i.hj
  FROM demo_mzjs_row s
  JOIN demo_mzjs_item i ON i.ghid = s.ghid
  JOIN BM_FPXM00 p ON p.FPXMID = i.fp;

INSERT INTO XT_YBTSBZ (GHID00, JZDH00, BRID00, TSBZBH)
SELECT s.ghid, s.jzdh, s.brid, s.tsbz FROM demo_mzjs_row s WHERE s.tsbz IS NOT NULL;

-- ---------------------------------------------------------------- inpatient
CREATE TEMP TABLE demo_zyjs_item AS
SELECT f.ZYID00 AS zyid, x.ZYFPID AS fp, sum(f.HJJE00) AS hj
  FROM ZY_FYMX00 f
  JOIN ZY_YBJS00 j ON j.ZYID00 = f.ZYID00 AND j.JSZT00 = '1'
  JOIN BM_YYSFXM x ON x.SFXMID = f.XMBH00
 GROUP BY f.ZYID00, x.ZYFPID;

CREATE TEMP TABLE demo_zyjs_row AS
SELECT j.JSID00 AS jsid, j.ZYID00 AS zyid, z.BRID00 AS brid, j.YBLB00 AS yblb, z.YBBRLB AS lb,
       j.JSRQ00 AS rq, j.ZFY000 AS hj, j.TCJJZF AS tc, j.GRZHZF AS gr, j.ZFJE00 AS zf,
       CASE WHEN pg_temp.h(z.ZYID00, 96) % 100 = 0 THEN NULL ELSE z.DQBQ00 END AS bq,
       r.n AS jzdh, r.sign, r.lx, r.zt, r.yjzdh, r.sj
  FROM ZY_YBJS00 j
  JOIN ZY_BRXXB0 z ON z.ZYID00 = j.ZYID00
  CROSS JOIN LATERAL (SELECT pg_temp.h(z.ZYID00, 99) % 100 = 0 AS again) a
  CROSS JOIN LATERAL (
    SELECT j.JSID00 * 10 + 1 AS n, 1 AS sign, '1' AS lx, CASE WHEN a.again THEN '0' ELSE '1' END AS zt,
           NULL::numeric AS yjzdh, coalesce(j.JSSJ00, '10:00:00') AS sj
    UNION ALL
    SELECT j.JSID00 * 10 + 2, -1, '2', '1', j.JSID00 * 10 + 1, coalesce(j.JSSJ00, '10:00:00') WHERE a.again
    UNION ALL
    SELECT j.JSID00 * 10 + 3, 1, '1', '1', NULL, coalesce(j.JSSJ00, '10:00:00') WHERE a.again) r
 WHERE j.JSZT00 = '1';

INSERT INTO ZY_JZB000 (JZDH00, ZYID00, BRID00, JSID00, YBLB00, YBBRLB, JZRQ00, JZSJ00, HJJE00,
                       TCJJZF, GRZHZF, SBTCJJ, SBGRZH, ZFJE00, JZBQH0, JSLX00, JZZT00, YJZDH0,
                       CZY000)
SELECT s.jzdh, s.zyid, s.brid, s.jsid, s.yblb, s.lb, s.rq, s.sj, s.sign * s.hj,
       s.sign * least(s.tc, 10000), s.sign * s.gr, s.sign * greatest(s.tc - 10000, 0), 0,
       s.sign * s.zf, s.bq, s.lx, s.zt, s.yjzdh, 1002
  FROM demo_zyjs_row s;

INSERT INTO ZY_JZMX00 (JZDH00, XMBH00, XMMC00, XMJE00)
SELECT s.jzdh, i.fp, p.XMMC00, s.sign * i.hj
  FROM demo_zyjs_row s
  JOIN demo_zyjs_item i ON i.zyid = s.zyid
  JOIN BM_FPXM00 p ON p.FPXMID = i.fp;
