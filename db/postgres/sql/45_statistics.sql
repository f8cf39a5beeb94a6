-- Statistics of the report windows: the shared result table BM_YYSFTJ with its run
-- numbers, and the statistics procedures that fill it from visits, stays and their costs.
-- A procedure checks its inputs, writes its rows under a new run number and returns
-- (AD_ID0000, AS_YHMSG0, AS_SYSMSG); a non-empty AS_YHMSG0 means nothing was written.
--
-- Figures, the same in every procedure (the views vw_yb_tjfy_mz and vw_yb_tjfy_zy):
--   costs of a visit  its charge lines (SF_FYMX00 without the drug cost lines) and the lines
--                     of its prescriptions (YF_MZCFMX), as the outpatient audit shows them;
--   costs of a stay   its charge lines (ZY_FYMX00 without the drug cost lines) and the lines
--                     of its prescriptions (YF_ZYCFMX), as the inpatient audit shows them;
--   drugs             the prescription lines;
--   examinations      charge lines whose invoice item (BM_FPXM00, through MZFPID / ZYFPID
--                     of the charge item) is named like '%检查%', as the income reports;
--   consumables       charge lines whose charge item has JSXM00 '2', as the income reports;
--   outside the catalogue / not insured  lines the patient pays entirely (ZFBL00 >= 1);
--   shares            percentages rounded to two decimals (0 where the whole is 0).
-- Visits count by registration date (GHRQ00), stays by discharge date (CYRQ00).
-- The procedures run without JIT compilation: compiling their statements takes longer than
-- running them for a month.

CREATE SEQUENCE SQ_BM_YYSFTJ_ID0000;
CREATE TABLE BM_YYSFTJ (            -- rows of statistics runs, read and removed by the reports
  ID0000 numeric NOT NULL,          -- run number
  BMBH00 numeric,                   -- row order (department number, ...)
  BMMC00 varchar(60),               -- row name
  SJYSXM varchar(40),               -- doctor, or big centre code
  XMHJ00 numeric,                   -- count (visits, stays) or second order key
  SFXM01 numeric, SFXM02 numeric, SFXM03 numeric, SFXM04 numeric,
  SFXM05 numeric, SFXM06 numeric, SFXM07 numeric, SFXM08 numeric,
  SFXM09 numeric, SFXM10 numeric, SFXM11 numeric, SFXM12 numeric,
  CZRQ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'YYYYMMDD'),
  CZSJ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'HH24:MI:SS')
);
CREATE INDEX BM_YYSFTJ_ID ON BM_YYSFTJ (ID0000);

-- a as a percentage of b, two decimals without trailing zeros (as Oracle keeps numbers, so
-- SFXM09||'%' reads "60%"); 0 when b is 0 or missing.
CREATE FUNCTION FN_YB_BFB(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN coalesce(b, 0) = 0 THEN 0 ELSE trim_scale(round(coalesce(a, 0) * 100 / b, 2)) END
$$;

-- Whether code is one of the comma-separated codes of list (the rights lists' test).
CREATE FUNCTION FN_YB_INLIST(list text, code text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT strpos(',' || list || ',', ',' || code || ',') > 0
$$;

-- The message for the user when a period is not usable, else null: both dates given, as
-- real dates YYYYMMDD, the first not after the second.
CREATE FUNCTION FN_YB_BBRQJY(AS_KSRQ00 text, AS_JSRQ00 text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  d text;
BEGIN
  IF coalesce(trim(AS_KSRQ00), '') = '' OR coalesce(trim(AS_JSRQ00), '') = '' THEN
    RETURN '请输入统计的起止日期！';
  END IF;
  FOREACH d IN ARRAY ARRAY[AS_KSRQ00, AS_JSRQ00] LOOP
    IF d !~ '^[0-9]{8}$' THEN
      RETURN '日期格式不对（应为YYYYMMDD）：' || d;
    END IF;
    BEGIN
      IF to_char(pg_catalog.to_date(d, 'YYYYMMDD'), 'YYYYMMDD') <> d THEN
        RETURN '日期不存在：' || d;
      END IF;
    EXCEPTION WHEN others THEN
      RETURN '日期不存在：' || d;
    END;
  END LOOP;
  IF AS_KSRQ00 > AS_JSRQ00 THEN
    RETURN '开始日期不能大于结束日期！';
  END IF;
  RETURN NULL;
END
$$;

-- The cost lines of visits and of stays as the statistics count them: the charge lines
-- without the drug cost lines and the prescription lines, each line's amount (HJJE00) also
-- under the figures it belongs to: YPJE00 drugs, MLWYP0 drugs outside the catalogue, QZFJE0
-- paid entirely by the patient, JCJE00 examinations, HCJE00 consumables. KDKS00 / KDYS00
-- the ordering department and doctor of the line, DJH000 its bill. The procedures read them
-- per visit or stay (a lateral subquery), so each branch is read through its index.
CREATE VIEW vw_yb_tjfy_mz AS
SELECT f.GHID00, f.DJH000, f.KDKS00, f.KDYS00, f.HJJE00, 0::numeric AS YPJE00, 0::numeric AS MLWYP0,
       CASE WHEN f.ZFBL00 >= 1 THEN f.HJJE00 ELSE 0 END AS QZFJE0,
       CASE WHEN strpos(p.XMMC00, '检查') > 0 THEN f.HJJE00 ELSE 0 END AS JCJE00,
       CASE WHEN e.JSXM00 = '2' THEN f.HJJE00 ELSE 0 END AS HCJE00
  FROM SF_FYMX00 f
  LEFT JOIN BM_YYSFXM e ON e.SFXMID = f.XMBH00
  LEFT JOIN BM_FPXM00 p ON p.FPXMID = e.MZFPID
 WHERE coalesce(f.YPBZ00, '0') <> '1'
UNION ALL
SELECT c.GHID00, c.DJH000, c.KDKS00, c.KDYS00, m.HJJE00, m.HJJE00,
       CASE WHEN m.ZFBL00 >= 1 THEN m.HJJE00 ELSE 0 END, CASE WHEN m.ZFBL00 >= 1 THEN m.HJJE00 ELSE 0 END,
       0, 0
  FROM YF_MZCF00 c JOIN YF_MZCFMX m ON m.CFLSH0 = c.CFLSH0;

CREATE VIEW vw_yb_tjfy_zy AS
SELECT f.ZYID00, f.DJH000, f.KDKS00, f.KDYS00, f.HJJE00, 0::numeric AS YPJE00, 0::numeric AS MLWYP0,
       CASE WHEN f.ZFBL00 >= 1 THEN f.HJJE00 ELSE 0 END AS QZFJE0,
       CASE WHEN strpos(p.XMMC00, '检查') > 0 THEN f.HJJE00 ELSE 0 END AS JCJE00,
       CASE WHEN e.JSXM00 = '2' THEN f.HJJE00 ELSE 0 END AS HCJE00
  FROM ZY_FYMX00 f
  LEFT JOIN BM_YYSFXM e ON e.SFXMID = f.XMBH00
  LEFT JOIN BM_FPXM00 p ON p.FPXMID = e.ZYFPID
 WHERE coalesce(f.YPBZ00, '0') <> '1'
UNION ALL
SELECT c.ZYID00, c.DJH000, c.KDKS00, c.KDYS00, m.HJJE00, m.HJJE00,
       CASE WHEN m.ZFBL00 >= 1 THEN m.HJJE00 ELSE 0 END, CASE WHEN m.ZFBL00 >= 1 THEN m.HJJE00 ELSE 0 END,
       0, 0
  FROM YF_ZYCF00 c JOIN YF_ZYCFMX m ON m.CFLSH0 = c.CFLSH0;

-- ---------------------------------------------------------------- average costs
-- Average cost per visit or stay with the drug, examination and consumables shares.
--   as_TJLB00  1 insured visits per clinic (GHKS00), 2 per clinic and doctor (JZYS00),
--              3 insured stays per discharge department (DQKS00), 4 per big centre
--   AS_YBDZX0  big centre: '-2' all, '-1' provincial insurance off-site (categories with
--              YBZXLB '1' and SFXNH0 '3', as the sub-centre list shows them), else YBZXLB
--   AS_YBFZX0  centre: '-2' all, else YBLB00
--   as_DZXQX0, as_KSQX00  the operator's big centres and departments (comma lists); null
--              when report rights are off. '无' (none) leaves every row out.
-- Rows: BMBH00 department (kind 4: the centre's PXH000), BMMC00 its name, SJYSXM doctor
-- (kind 4: the big centre code, the report's order), XMHJ00 visits or stays, SFXM01 total,
-- SFXM02 drugs, SFXM03 examinations, SFXM04 consumables, SFXM06..08 their shares of the
-- total, SFXM09 total per visit or stay; outpatient also SFXM05 drugs not insured, SFXM10
-- the row's share of all costs, SFXM11 of all visits, SFXM12 drugs not insured / drugs.
CREATE FUNCTION SP_YB_MZCJFY_BB0000(
  AS_KSRQ00 text, AS_JSRQ00 text, AS_YBDZX0 text DEFAULT '-2', AS_YBFZX0 text DEFAULT '-2',
  as_TJLB00 text DEFAULT '1', as_DZXQX0 text DEFAULT NULL, as_KSQX00 text DEFAULT NULL,
  OUT AD_ID0000 numeric, OUT AS_YHMSG0 text, OUT AS_SYSMSG text)
LANGUAGE plpgsql SET jit = off AS $$
DECLARE
  kind text := trim(coalesce(as_TJLB00, ''));
  dzx text := coalesce(nullif(trim(AS_YBDZX0), ''), '-2');
  fzx text := coalesce(nullif(trim(AS_YBFZX0), ''), '-2');
  run numeric;
BEGIN
  AS_SYSMSG := format('SP_YB_MZCJFY_BB0000(%s, %s, %s, %s, %s)', AS_KSRQ00, AS_JSRQ00,
                      AS_YBDZX0, AS_YBFZX0, as_TJLB00);
  AS_YHMSG0 := FN_YB_BBRQJY(AS_KSRQ00, AS_JSRQ00);
  IF AS_YHMSG0 IS NULL AND kind NOT IN ('1', '2', '3', '4') THEN
    AS_YHMSG0 := '统计类别不对：' || coalesce(as_TJLB00, '（空）');
  END IF;
  IF AS_YHMSG0 IS NOT NULL THEN
    RETURN;
  END IF;
  run := nextval('SQ_BM_YYSFTJ_ID0000');

  IF kind IN ('1', '2') THEN
    INSERT INTO BM_YYSFTJ (ID0000, BMBH00, BMMC00, SJYSXM, XMHJ00, SFXM01, SFXM02, SFXM03,
                           SFXM04, SFXM05, SFXM06, SFXM07, SFXM08, SFXM09, SFXM10, SFXM11,
                           SFXM12)
    WITH cat AS (
      SELECT c.YBLB00 FROM IC_YBBRLB c
       WHERE (dzx = '-2' OR (dzx = '-1' AND c.YBZXLB = '1' AND c.SFXNH0 = '3') OR c.YBZXLB = dzx)
         AND (fzx = '-2' OR c.YBLB00 = fzx)
         AND (as_DZXQX0 IS NULL OR FN_YB_INLIST(as_DZXQX0, c.YBZXLB))),
    visit AS (
      SELECT g.GHID00, g.GHKS00 AS ks, CASE WHEN kind = '2' THEN g.JZYS00 END AS ys
        FROM SF_BRXXB0 g JOIN cat ON cat.YBLB00 = g.YBLB00
       WHERE g.GHRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00
         AND (as_KSQX00 IS NULL OR FN_YB_INLIST(as_KSQX00, trim_scale(g.GHKS00)::text))),
    grp AS (
      SELECT v.ks, v.ys, count(*) AS rc, coalesce(sum(t.hj), 0) AS hj,
             coalesce(sum(t.yp), 0) AS yp, coalesce(sum(t.fyb), 0) AS fyb,
             coalesce(sum(t.jc), 0) AS jc, coalesce(sum(t.hc), 0) AS hc
        FROM visit v
        CROSS JOIN LATERAL (
          SELECT sum(l.HJJE00) AS hj, sum(l.YPJE00) AS yp, sum(l.MLWYP0) AS fyb,
                 sum(l.JCJE00) AS jc, sum(l.HCJE00) AS hc
            FROM vw_yb_tjfy_mz l WHERE l.GHID00 = v.GHID00) t
       GROUP BY v.ks, v.ys)
    SELECT run, g.ks, coalesce(b.BMMC00, trim_scale(g.ks)::text), y.ZWXM00, g.rc,
           g.hj, g.yp, g.jc, g.hc, g.fyb,
           FN_YB_BFB(g.yp, g.hj), FN_YB_BFB(g.jc, g.hj), FN_YB_BFB(g.hc, g.hj),
           round(g.hj / g.rc, 2),
           FN_YB_BFB(g.hj, sum(g.hj) OVER ()), FN_YB_BFB(g.rc, sum(g.rc) OVER ()),
           FN_YB_BFB(g.fyb, g.yp)
      FROM grp g
      LEFT JOIN BM_BMBM00 b ON b.BMBH00 = g.ks
      LEFT JOIN BM_YGBM00 y ON y.YGBH00 = g.ys;
  ELSE
    INSERT INTO BM_YYSFTJ (ID0000, BMBH00, BMMC00, SJYSXM, XMHJ00, SFXM01, SFXM02, SFXM03,
                           SFXM04, SFXM06, SFXM07, SFXM08, SFXM09)
    WITH cat AS (
      SELECT c.YBLB00, c.YBZXLB FROM IC_YBBRLB c
       WHERE (dzx = '-2' OR (dzx = '-1' AND c.YBZXLB = '1' AND c.SFXNH0 = '3') OR c.YBZXLB = dzx)
         AND (fzx = '-2' OR c.YBLB00 = fzx)
         AND (as_DZXQX0 IS NULL OR FN_YB_INLIST(as_DZXQX0, c.YBZXLB))),
    stay AS (
      SELECT z.ZYID00, z.DQKS00 AS ks, cat.YBZXLB AS zx
        FROM ZY_BRXXB0 z JOIN cat ON cat.YBLB00 = z.YBLB00
       WHERE z.CYRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00
         AND (as_KSQX00 IS NULL OR FN_YB_INLIST(as_KSQX00, trim_scale(z.DQKS00)::text))),
    grp AS (
      SELECT CASE WHEN kind = '3' THEN s.ks END AS ks, CASE WHEN kind = '4' THEN s.zx END AS zx,
             count(*) AS rc, coalesce(sum(t.hj), 0) AS hj, coalesce(sum(t.yp), 0) AS yp,
             coalesce(sum(t.jc), 0) AS jc, coalesce(sum(t.hc), 0) AS hc
        FROM stay s
        CROSS JOIN LATERAL (
          SELECT sum(l.HJJE00) AS hj, sum(l.YPJE00) AS yp, sum(l.JCJE00) AS jc, sum(l.HCJE00) AS hc
            FROM vw_yb_tjfy_zy l WHERE l.ZYID00 = s.ZYID00) t
       GROUP BY 1, 2)
    SELECT run, CASE WHEN kind = '3' THEN g.ks ELSE c.PXH000 END,
           CASE WHEN kind = '3' THEN coalesce(b.BMMC00, trim_scale(g.ks)::text)
                ELSE coalesce(c.YBMC00, g.zx) END,
           g.zx, g.rc, g.hj, g.yp, g.jc, g.hc,
           FN_YB_BFB(g.yp, g.hj), FN_YB_BFB(g.jc, g.hj), FN_YB_BFB(g.hc, g.hj),
           round(g.hj / g.rc, 2)
      FROM grp g
      LEFT JOIN BM_BMBM00 b ON b.BMBH00 = g.ks
      LEFT JOIN IC_YBBRLB c ON c.YBLB00 = g.zx;
  END IF;
  AD_ID0000 := run;
EXCEPTION WHEN others THEN
  AD_ID0000 := NULL;
  AS_YHMSG0 := '统计失败，请与信息科联系！';
  AS_SYSMSG := AS_SYSMSG || ': ' || SQLSTATE || ' ' || SQLERRM;
END
$$;

-- ---------------------------------------------------------------- rural cooperative scheme
-- Stays of the rural cooperative scheme discharged in the period (fee category named like
-- '%新农合%', or a centre of SFXNH0 '1'), per ordering department and doctor of their
-- lines (ZY_FYMX00.KDKS00 / KDYS00, YF_ZYCF00.KDKS00 / KDYS00). Rows: BMBH00 department,
-- BMMC00 its name, SJYSXM doctor, XMHJ00 doctor number (order within the department),
-- SFXM10 stays, SFXM01 total, SFXM02 drugs, SFXM03 examinations, SFXM04 consumables, SFXM05
-- paid entirely by the patient, SFXM06..08 shares of the total, SFXM09 share of the drugs
-- outside the catalogue in the drugs.
CREATE FUNCTION SP_YB_ZYXNH0_BB0000(AS_KSRQ00 text, AS_JSRQ00 text,
  OUT AD_ID0000 numeric, OUT AS_YHMSG0 text, OUT AS_SYSMSG text)
LANGUAGE plpgsql SET jit = off AS $$
DECLARE
  run numeric;
BEGIN
  AS_SYSMSG := format('SP_YB_ZYXNH0_BB0000(%s, %s)', AS_KSRQ00, AS_JSRQ00);
  AS_YHMSG0 := FN_YB_BBRQJY(AS_KSRQ00, AS_JSRQ00);
  IF AS_YHMSG0 IS NOT NULL THEN
    RETURN;
  END IF;
  run := nextval('SQ_BM_YYSFTJ_ID0000');
  INSERT INTO BM_YYSFTJ (ID0000, BMBH00, BMMC00, SJYSXM, XMHJ00, SFXM10, SFXM01, SFXM02,
                         SFXM03, SFXM04, SFXM05, SFXM06, SFXM07, SFXM08, SFXM09)
  WITH stay AS (
    SELECT z.ZYID00, z.DQKS00, z.ZZYS00
      FROM ZY_BRXXB0 z
     WHERE z.CYRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00
       AND (EXISTS (SELECT 1 FROM BM_BRFBB0 f WHERE f.FBBH00 = z.BRFB00 AND f.FBMC00 LIKE '%新农合%')
            OR EXISTS (SELECT 1 FROM IC_YBBRLB c WHERE c.YBLB00 = z.YBLB00 AND c.SFXNH0 = '1'))),
  line AS (
    SELECT l.*, coalesce(l.KDKS00, s.DQKS00) AS ks, coalesce(l.KDYS00, d.KDYS00, s.ZZYS00) AS ys
      FROM stay s
      CROSS JOIN LATERAL (SELECT * FROM vw_yb_tjfy_zy l WHERE l.ZYID00 = s.ZYID00) l
      LEFT JOIN ZY_BRFY00 d ON d.DJH000 = l.DJH000),
  grp AS (
    SELECT ks, ys, count(DISTINCT ZYID00) AS rc, sum(HJJE00) AS hj, sum(YPJE00) AS yp,
           sum(MLWYP0) AS mlw, sum(QZFJE0) AS wqzf, sum(JCJE00) AS jc, sum(HCJE00) AS hc
      FROM line GROUP BY ks, ys)
  SELECT run, g.ks, coalesce(b.BMMC00, trim_scale(g.ks)::text), y.ZWXM00, g.ys, g.rc,
         g.hj, g.yp, g.jc, g.hc, g.wqzf,
         FN_YB_BFB(g.yp, g.hj), FN_YB_BFB(g.jc, g.hj), FN_YB_BFB(g.hc, g.hj),
         FN_YB_BFB(g.mlw, g.yp)
    FROM grp g
    LEFT JOIN BM_BMBM00 b ON b.BMBH00 = g.ks
    LEFT JOIN BM_YGBM00 y ON y.YGBH00 = g.ys;
  AD_ID0000 := run;
EXCEPTION WHEN others THEN
  AD_ID0000 := NULL;
  AS_YHMSG0 := '统计失败，请与信息科联系！';
  AS_SYSMSG := AS_SYSMSG || ': ' || SQLSTATE || ' ' || SQLERRM;
END
$$;

-- ---------------------------------------------------------------- insured income share
-- Insured and total income of outpatients (visits registered in the period) and inpatients
-- (stays discharged in the period), and of both together; insured means a visit or stay
-- with an insurance centre (YBLB00). Nine rows, three per side (门诊 1-3, 住院 4-6, 全院
-- 7-9, in BMBH00):
--   "…医保收入" and "…总收入": SFXM01 income, XMHJ00 visits / stays, SFXM02 drugs, SFXM03
--       examinations, SFXM04 consumables, SFXM05 the row's visits / stays as a share of the
--       side's, SFXM06..08 drugs, examinations and consumables as shares of the row's income;
--   "…医保收入占比(%)": each of SFXM01..SFXM05 the insured row's figure as a percentage of
--       the total row's (SFXM01 the insured share of the income, SFXM05 of the visits).
CREATE FUNCTION SP_YB_YBSR00_ZSRBL0(AS_KSRQ00 text, AS_JSRQ00 text,
  OUT AD_ID0000 numeric, OUT AS_YHMSG0 text, OUT AS_SYSMSG text)
LANGUAGE plpgsql SET jit = off AS $$
DECLARE
  run numeric;
BEGIN
  AS_SYSMSG := format('SP_YB_YBSR00_ZSRBL0(%s, %s)', AS_KSRQ00, AS_JSRQ00);
  AS_YHMSG0 := FN_YB_BBRQJY(AS_KSRQ00, AS_JSRQ00);
  IF AS_YHMSG0 IS NOT NULL THEN
    RETURN;
  END IF;
  run := nextval('SQ_BM_YYSFTJ_ID0000');
  INSERT INTO BM_YYSFTJ (ID0000, BMBH00, BMMC00, XMHJ00, SFXM01, SFXM02, SFXM03, SFXM04,
                         SFXM05, SFXM06, SFXM07, SFXM08)
  WITH visit AS (
    SELECT g.GHID00, g.YBLB00 IS NOT NULL AS yb FROM SF_BRXXB0 g
     WHERE g.GHRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00),
  stay AS (
    SELECT z.ZYID00, z.YBLB00 IS NOT NULL AS yb FROM ZY_BRXXB0 z
     WHERE z.CYRQ00 BETWEEN AS_KSRQ00 AND AS_JSRQ00),
  amount AS (
    SELECT 1 AS side, v.GHID00 AS id, t.* FROM visit v
     CROSS JOIN LATERAL (SELECT sum(l.HJJE00) AS hj, sum(l.YPJE00) AS yp, sum(l.JCJE00) AS jc,
                                sum(l.HCJE00) AS hc
                           FROM vw_yb_tjfy_mz l WHERE l.GHID00 = v.GHID00) t
    UNION ALL
    SELECT 2, s.ZYID00, t.* FROM stay s
     CROSS JOIN LATERAL (SELECT sum(l.HJJE00) AS hj, sum(l.YPJE00) AS yp, sum(l.JCJE00) AS jc,
                                sum(l.HCJE00) AS hc
                           FROM vw_yb_tjfy_zy l WHERE l.ZYID00 = s.ZYID00) t),
  unit AS (                         -- every visit and stay, with or without costs
    SELECT 1 AS side, v.GHID00 AS id, v.yb FROM visit v
    UNION ALL
    SELECT 2, s.ZYID00, s.yb FROM stay s),
  per_side AS (
    SELECT k.side,
           count(u.id) FILTER (WHERE u.yb) AS yb_rc, count(u.id) AS rc,
           coalesce(sum(a.hj) FILTER (WHERE u.yb), 0) AS yb_hj, coalesce(sum(a.hj), 0) AS hj,
           coalesce(sum(a.yp) FILTER (WHERE u.yb), 0) AS yb_yp, coalesce(sum(a.yp), 0) AS yp,
           coalesce(sum(a.jc) FILTER (WHERE u.yb), 0) AS yb_jc, coalesce(sum(a.jc), 0) AS jc,
           coalesce(sum(a.hc) FILTER (WHERE u.yb), 0) AS yb_hc, coalesce(sum(a.hc), 0) AS hc
      FROM (VALUES (1), (2), (3)) AS k(side)
      LEFT JOIN unit u ON u.side = k.side OR k.side = 3
      LEFT JOIN amount a ON a.side = u.side AND a.id = u.id
     GROUP BY k.side),
  named AS (
    SELECT p.*, (ARRAY['门诊', '住院', '全院'])[p.side] AS mc FROM per_side p)
  SELECT run, side * 3 - 2, mc || '医保收入', yb_rc, yb_hj, yb_yp, yb_jc, yb_hc,
         FN_YB_BFB(yb_rc, rc), FN_YB_BFB(yb_yp, yb_hj), FN_YB_BFB(yb_jc, yb_hj),
         FN_YB_BFB(yb_hc, yb_hj)
    FROM named
  UNION ALL
  SELECT run, side * 3 - 1, mc || '总收入', rc, hj, yp, jc, hc,
         CASE WHEN rc = 0 THEN 0 ELSE 100 END, FN_YB_BFB(yp, hj), FN_YB_BFB(jc, hj),
         FN_YB_BFB(hc, hj)
    FROM named
  UNION ALL
  SELECT run, side * 3, mc || '医保收入占比(%)', NULL, FN_YB_BFB(yb_hj, hj),
         FN_YB_BFB(yb_yp, yp), FN_YB_BFB(yb_jc, jc), FN_YB_BFB(yb_hc, hc),
         FN_YB_BFB(yb_rc, rc), NULL, NULL, NULL
    FROM named;
  AD_ID0000 := run;
EXCEPTION WHEN others THEN
  AD_ID0000 := NULL;
  AS_YHMSG0 := '统计失败，请与信息科联系！';
  AS_SYSMSG := AS_SYSMSG || ': ' || SQLSTATE || ' ' || SQLERRM;
END
$$;
