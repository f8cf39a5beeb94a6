-- Demo data, continued: the codes the settlements and reports read (centre order and kinds,
-- invoice items), the patients' own insurance, and the outpatient visits with their charge
-- documents, charge lines and prescriptions. Runs in the session of 60_demo.sql (its
-- temporary functions h, d and tables demo_cfg, demo_items, demo_drugs).
-- Per unit of scale 10000 visits over the two years before the base date, about ten cost
-- lines each (scale 100: 10^6 visits, 10^7 lines).

-- ---------------------------------------------------------------- codes
-- Report order of the centres; the provincial off-site centre '1' (SFXNH0 '3') is what the
-- report windows' entry "省保（异地）" stands for.
UPDATE IC_YBBRLB c SET PXH000 = v.pxh, SFXNH0 = '0'
  FROM (VALUES ('01', 1), ('0101', 2), ('0102', 3), ('02', 4), ('0201', 5), ('03', 6),
               ('0301', 7)) AS v(yblb, pxh)
 WHERE c.YBLB00 = v.yblb;
INSERT INTO IC_YBBRLB (YBLB00, YBMC00, FBBH00, YBZXLB, PXH000, SFXNH0) VALUES
  ('1', '省医保异地联网结算', 3, '1', 8, '3'), ('1001', '省内异地职工', 3, '1', 9, '3'),
  ('1002', '省内异地居民', 3, '1', 10, '3');
INSERT INTO BM_YBBRLB (YBZXLB, FBBH00, YBBRLB, BRLBMC) VALUES
  ('1', 3, '11', '异地职工'), ('1', 3, '31', '异地居民');

-- Invoice items: the cost categories of the settlements and the cost analysis.
INSERT INTO BM_FPXM00 (FPXMID, XMMC00, PXH000)
SELECT n, mc, n FROM (VALUES
  (1, '西药费'), (2, '成药费'), (3, '中药费'), (4, '挂号费'), (5, '床位费'), (6, '诊查费'),
  (7, '护理费'), (8, '检查费'), (9, '化验费'), (10, '治疗费'), (11, '手术费'), (12, '救护车费'),
  (13, '其他费'), (14, '磁共振检查费'), (15, 'CT检查费'), (16, '彩超检查费'), (17, '输氧费'),
  (18, '输血费'), (19, '麻醉费'), (20, '麻醉相关费'), (21, '其他医疗费')) AS v(n, mc);

-- Registration fees of the clinics.
INSERT INTO BM_YYSFXM (SFXMID, BH0000, XMMC00, XMGG00, XMDW00, XMDJ00, ZFBL00, XMLB00, YPBZ00, PYSM00)
VALUES (1083, '110001083', '普通挂号费', '', '次', 1.00, 1.0, '挂号费', '0', 'ptghf'),
       (1084, '110001084', '专家挂号费', '', '次', 5.00, 1.0, '挂号费', '0', 'zjghf');

-- Each charge item's invoice item (the same on both sides) and the consumables.
UPDATE BM_YYSFXM x SET ZYFPID = v.fp, MZFPID = v.fp, JSXM00 = CASE WHEN v.fp = 13 THEN '2' ELSE '0' END
  FROM (SELECT SFXMID,
               CASE WHEN SFXMID > 9999999990 THEN SFXMID - 9999999990
                    WHEN SFXMID = 1013 THEN 16 WHEN SFXMID IN (1014, 1015) THEN 15
                    WHEN SFXMID = 1016 THEN 14 WHEN SFXMID = 1045 THEN 17
                    ELSE CASE XMLB00 WHEN '床位费' THEN 5 WHEN '护理费' THEN 7 WHEN '诊查费' THEN 6
                                     WHEN '检查费' THEN 8 WHEN '化验费' THEN 9 WHEN '治疗费' THEN 10
                                     WHEN '材料费' THEN 13 WHEN '手术费' THEN 11 WHEN '麻醉费' THEN 19
                                     WHEN '挂号费' THEN 4 ELSE 21 END
               END AS fp
          FROM BM_YYSFXM) v
 WHERE v.SFXMID = x.SFXMID;

-- ---------------------------------------------------------------- patients' insurance
-- About 78 % of the patients are insured with a centre and a category; some have a special
-- disease. Their visits are insured with that centre. YBID00 is the centre's personal
-- number of every patient insured here or in any stay ('0' for the others).
CREATE TEMP TABLE demo_pat AS
SELECT p.BRID00 AS brid, c.yblb, (SELECT b.YBZXLB FROM IC_YBBRLB b WHERE b.YBLB00 = c.yblb) AS ybzx,
       CASE WHEN c.yblb IS NOT NULL THEN
         (CASE left(c.yblb, 2) WHEN '01' THEN ARRAY['11', '21', '31'] WHEN '02' THEN ARRAY['11', '21', '41']
                               ELSE ARRAY['11', '31'] END)
           [(pg_temp.h(p.BRID00, 91) % 2)::int + 1
            + (left(c.yblb, 2) IN ('01', '02') AND pg_temp.h(p.BRID00, 92) % 5 = 0)::int]
       END AS lb,
       CASE WHEN c.yblb IS NOT NULL AND pg_temp.h(p.BRID00, 93) % 12 = 0
            THEN 'M0' || (1 + pg_temp.h(p.BRID00, 94) % 7) END AS tsbz
  FROM BM_BRXXB0 p
  CROSS JOIN LATERAL (
    SELECT CASE WHEN pg_temp.h(p.BRID00, 90) % 100 < 78 THEN
             (ARRAY['01', '01', '0101', '0101', '0101', '0102', '0102', '0102', '0101', '0102',
                    '02', '0201', '0201', '0201', '0201', '03', '0301', '0301', '1001', '1002'])
               [(pg_temp.h(p.BRID00, 95) % 20)::int + 1] END AS yblb) c;
ALTER TABLE demo_pat ADD PRIMARY KEY (brid);

-- Insured stays of an insured patient are insured with his centre and category (their
-- settlements too); then every stay gets its fee category and big centre as the income
-- reports read them.
UPDATE ZY_BRXXB0 z SET YBLB00 = d.yblb, YBBRLB = d.lb
  FROM demo_pat d
 WHERE d.brid = z.BRID00 AND z.YBLB00 IS NOT NULL AND d.yblb IS NOT NULL;
UPDATE ZY_YBJS00 j SET YBLB00 = z.YBLB00 FROM ZY_BRXXB0 z WHERE z.ZYID00 = j.ZYID00;
UPDATE ZY_BRXXB0 z
   SET FBBH00 = z.BRFB00, YBZXLB = (SELECT c.YBZXLB FROM IC_YBBRLB c WHERE c.YBLB00 = z.YBLB00);

UPDATE BM_BRXXB0 p
   SET BRXM00 = p.XM0000, YBLB00 = d.yblb, YBZXLB = d.ybzx,
       FBBH00 = CASE WHEN d.yblb IS NULL THEN 1 ELSE 3 END,
       YBID00 = CASE WHEN d.yblb IS NOT NULL
                       OR EXISTS (SELECT 1 FROM ZY_BRXXB0 z WHERE z.BRID00 = p.BRID00 AND z.YBLB00 IS NOT NULL)
                     THEN '35020' || lpad(p.BRID00::text, 9, '0') ELSE '0' END
  FROM demo_pat d
 WHERE d.brid = p.BRID00;

-- ---------------------------------------------------------------- visits
-- Clinic d (401..412), one to three charge documents, seen by one of the department's four
-- doctors (about 2 % were registered but not seen: no doctor). Visits older than 30 days
-- are audited: 55 % 正常, 5 % 异常 with one abnormal, struck-out line.
CREATE TEMP TABLE demo_doctor AS
SELECT YGBH00 AS ygbh, ZWXM00 AS xm FROM BM_YGBM00 WHERE YSBZ00 = '1';
ALTER TABLE demo_doctor ADD PRIMARY KEY (ygbh);

CREATE TEMP TABLE demo_visit AS
SELECT v.*, p.yblb, p.lb, CASE WHEN v.tsbz_day THEN p.tsbz END AS tsbz,
       CASE WHEN p.yblb IS NULL THEN 1 ELSE 3 END AS fb, 400 + v.d AS ks, pg_temp.d(v.base, v.ago) AS rq,
       CASE WHEN p.yblb IS NULL THEN NULL
            WHEN v.ago >= 30 AND v.audit < 55 THEN '正常' WHEN v.ago >= 30 AND v.audit < 60 THEN '异常' END AS shjg
  FROM (SELECT i AS ghid, 1 + pg_temp.h(i, 61) % c.patients AS brid, 1 + pg_temp.h(i, 62) % 12 AS d,
               pg_temp.h(i, 63) % 730 AS ago, pg_temp.h(i, 65) % 100 AS audit,
               1 + (pg_temp.h(i, 66) % 10 < 4)::int + (pg_temp.h(i, 66) % 10 < 1)::int AS docs,
               2000 + (1 + pg_temp.h(i, 62) % 12) * 10 + pg_temp.h(i, 72) % 4 AS ys,
               pg_temp.h(i, 82) % 50 <> 0 AS seen, 1 + pg_temp.h(i, 71) % 2 AS ghlb,
               pg_temp.h(i, 69) % 10 < 6 AS tsbz_day, c.base
          FROM demo_cfg c, generate_series(1, c.visits) i) v
  JOIN demo_pat p ON p.brid = v.brid;

INSERT INTO SF_BRXXB0 (GHID00, GHH000, BRID00, XM0000, XB0000, BRFB00, YBLB00, YBBRLB, YBKH00,
                       TSBZBH, GHLB00, GHKS00, GHYS00, JZYS00, JZYSXM, GHRQ00, GHSJ00, SHJG00)
SELECT v.ghid, 'G' || lpad(v.ghid::text, 9, '0'), v.brid, p.XM0000, p.XB0000, v.fb, v.yblb, v.lb,
       CASE WHEN v.yblb IS NOT NULL THEN p.YBKH00 END, v.tsbz,
       v.ghlb, v.ks, v.ys, CASE WHEN v.seen THEN v.ys END, CASE WHEN v.seen THEN y.xm END,
       v.rq, lpad((8 + pg_temp.h(v.ghid, 73) % 9)::text, 2, '0') || ':'
             || lpad((pg_temp.h(v.ghid, 74) % 60)::text, 2, '0') || ':00',
       v.shjg
  FROM demo_visit v
  JOIN BM_BRXXB0 p ON p.BRID00 = v.brid
  JOIN demo_doctor y ON y.ygbh = v.ys;

-- Charge documents (DJH000 = visit * 10 + k), all on the day of the visit.
CREATE TEMP TABLE demo_doc AS
SELECT v.ghid * 10 + k AS djh, k = 1 AS first, v.ghid, v.brid, v.ks, v.ys, v.rq, v.shjg, v.fb, v.ghlb,
       lpad((9 + k + pg_temp.h(v.ghid, 75) % 6)::text, 2, '0') || ':15:00' AS sj
  FROM demo_visit v CROSS JOIN LATERAL generate_series(1, v.docs) k;

INSERT INTO SF_BRFY00 (DJH000, GHID00, BRID00, KDYS00, CZRQ00, CZSJ00, SFY000)
SELECT djh, ghid, brid, ys, rq, sj, 1002 FROM demo_doc;

-- Charge lines (MXID00 = document * 10 + k): the consultation and registration fees on the
-- first document (k 0 and 1), one to four further items on every document: the first any
-- item, the others laboratory tests, treatments and materials.
INSERT INTO SF_FYMX00 (MXID00, DJH000, GHID00, BRID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00,
                       XMSL00, HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00, SHJG00,
                       TCJE00)
SELECT l.djh * 10 + l.k, l.djh, l.ghid, l.brid, x.SFXMID, x.XMMC00, x.XMGG00, x.XMDW00, x.XMDJ00,
       sl.q, round(x.XMDJ00 * sl.q, 2), zf.r, round(round(x.XMDJ00 * sl.q, 2) * zf.r, 2), '0',
       l.ks, l.ys, l.rq,
       CASE WHEN l.shjg IS NULL THEN NULL
            WHEN l.shjg = '异常' AND l.first AND l.k = 2
              THEN (ARRAY['异常--超治疗范围', '异常--重复收费', '异常--使用数量超标'])[(pg_temp.h(l.ghid, 84) % 3)::int + 1]
            ELSE '正常' END,
       CASE WHEN l.shjg IS NULL THEN NULL
            WHEN l.shjg = '异常' AND l.first AND l.k = 2 THEN round(x.XMDJ00 * sl.q, 2)
            ELSE 0 END
  FROM (SELECT d.*, k,
               CASE WHEN d.first AND k = 0 THEN 1081 + (d.ghlb = 2)::int
                    WHEN d.first AND k = 1 THEN 1083 + (d.ghlb = 2)::int END AS fixed,
               CASE WHEN k = CASE WHEN d.first THEN 2 ELSE 1 END
                    THEN pg_temp.h(d.djh * 10 + k, 76) % 28
                    ELSE 8 + pg_temp.h(d.djh * 10 + k, 76) % 20 END AS n
          FROM demo_doc d
          CROSS JOIN LATERAL generate_series(CASE WHEN d.first THEN 0 ELSE 1 END,
                                             CASE WHEN d.first THEN 2 ELSE 1 END
                                             + (pg_temp.h(d.djh, 77) % 4)::int) k) l
  LEFT JOIN demo_items di ON di.n = l.n
  JOIN BM_YYSFXM x ON x.SFXMID = coalesce(l.fixed, di.id)
  CROSS JOIN LATERAL (SELECT CASE WHEN x.SFXMID BETWEEN 1041 AND 1053
                                  THEN 1 + pg_temp.h(l.djh * 10 + l.k, 83) % 3 ELSE 1 END AS q) sl
  CROSS JOIN LATERAL (SELECT CASE WHEN l.fb = 1 THEN 1.0 ELSE x.ZFBL00 END AS r) zf;

-- Prescriptions (CFLSH0 = document) on 85 % of the documents, one to six drugs each
-- (CFID00 = prescription * 10 + k); herbal drugs in grams. Their cost goes onto the document
-- as drug cost lines (西药费, 成药费, 草药费; MXID00 = document * 10 + 6 + drug kind), as the
-- cashier books it.
CREATE TEMP TABLE demo_cf AS
SELECT * FROM demo_doc WHERE pg_temp.h(djh, 78) % 20 < 17;

INSERT INTO YF_MZCF00 (CFLSH0, DJH000, GHID00, BRID00, KDKS00, KDYS00, CFRQ00, CFSJ00)
SELECT djh, djh, ghid, brid, ks, ys, rq, sj FROM demo_cf;

CREATE TEMP TABLE demo_cfmx AS
SELECT l.djh * 10 + l.k AS cfid, l.djh, l.ghid, l.brid, l.ks, l.ys, l.rq, l.shjg, y.YPNM00, y.YPMC00,
       y.YPGG00, y.YPDW00, y.LSJ000, y.YPLB00, sl.q, round(y.LSJ000 * sl.q, 2) AS hj, zf.r,
       round(round(y.LSJ000 * sl.q, 2) * zf.r, 2) AS zf
  FROM (SELECT c.*, k, pg_temp.h(c.djh * 10 + k, 79) % 34 AS n
          FROM demo_cf c
          CROSS JOIN LATERAL generate_series(1, 1 + (pg_temp.h(c.djh, 80) % 6)::int) k) l
  JOIN demo_drugs dr ON dr.n = l.n
  JOIN YF_YPZD00 y ON y.YPNM00 = dr.id
  CROSS JOIN LATERAL (SELECT CASE WHEN y.YPLB00 = '3' THEN 10 + pg_temp.h(l.djh * 10 + l.k, 81) % 21
                                  ELSE 1 + pg_temp.h(l.djh * 10 + l.k, 81) % 2 END AS q) sl
  CROSS JOIN LATERAL (SELECT CASE WHEN l.fb = 1 THEN 1.0 ELSE y.ZFBL00 END AS r) zf;

INSERT INTO YF_MZCFMX (CFID00, CFLSH0, YPNM00, YPMC00, YPGG00, YPDW00, YPDJ00, YPSL00, HJJE00,
                       ZFBL00, ZFJE00, SHJG00, TCJE00)
SELECT cfid, djh, YPNM00, YPMC00, YPGG00, YPDW00, LSJ000, q, hj, r, zf,
       CASE WHEN shjg IS NULL THEN NULL ELSE '正常' END, CASE WHEN shjg IS NULL THEN NULL ELSE 0 END
  FROM demo_cfmx;

INSERT INTO SF_FYMX00 (MXID00, DJH000, GHID00, BRID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00,
                       XMSL00, HJJE00, ZFBL00, ZFJE00, YPBZ00, KDKS00, KDYS00, CZRQ00)
SELECT m.djh * 10 + 6 + m.YPLB00::int, m.djh, m.ghid, m.brid, x.SFXMID, x.XMMC00, '', x.XMDW00,
       m.hj, 1, m.hj, round(m.zf / nullif(m.hj, 0), 4), m.zf, '1', m.ks, m.ys, m.rq
  FROM (SELECT djh, ghid, brid, ks, ys, rq, YPLB00, sum(hj) AS hj, sum(zf) AS zf
          FROM demo_cfmx GROUP BY djh, ghid, brid, ks, ys, rq, YPLB00) m
  JOIN BM_YYSFXM x ON x.SFXMID = 9999999990 + m.YPLB00::int;
