-- Inpatient side: stays, transfers, bills and their cost lines, inpatient prescriptions
-- and drug requests, insurance settlements, deductions, clinical records, record
-- documents; the audit views and procedures over them.
-- The large tables get their keys and indexes after loading (70_indexes.sql).

CREATE SEQUENCE SQ_ZY_BRXXB0_ZYID00;
CREATE TABLE ZY_BRXXB0 (            -- inpatient stays
  ZYID00 numeric NOT NULL,
  ZYH000 varchar(20),               -- inpatient number
  BRID00 numeric,
  XM0000 varchar(40),
  XB0000 varchar(4),
  BRFB00 numeric,                   -- fee category
  FBBH00 numeric,                   -- the same fee category, as the income reports read it
  YBLB00 varchar(10),               -- insurance centre (null: not insured)
  YBZXLB varchar(10),               -- big centre of YBLB00
  YBBRLB varchar(10),               -- insured patient category
  YBKH00 varchar(30),
  TSBZBH varchar(10),               -- special disease
  RYRQ00 varchar(8), RYSJ00 varchar(8),   -- admission
  CYRQ00 varchar(8), CYSJ00 varchar(8),   -- discharge (null while in hospital)
  RZKS00 numeric,                   -- admission department
  RYBQ00 numeric,                   -- admission ward
  DQKS00 numeric,                   -- current / discharge department
  DQBQ00 numeric,                   -- current / discharge ward
  ZZYS00 numeric,                   -- attending doctor
  CH0000 varchar(10),               -- bed
  ZYZT00 varchar(1),                -- 0 in hospital, 1 discharged, 2 settled
  SHJG00 varchar(20)                -- audit result of the stay: 正常 / 异常
);

CREATE TABLE ZY_BRZKJL (            -- department transfers of a stay
  ZYID00 numeric NOT NULL,
  ZKXH00 numeric NOT NULL,
  ZCKS00 numeric,                   -- from department
  ZRKS00 numeric,                   -- to department
  ZKRQ00 varchar(8)
);

CREATE SEQUENCE SQ_ZY_BRFY00_DJH000;
-- The ordering department is on the cost lines (ZY_FYMX00.KDKS00), not on the bill: the
-- income reports join bills and lines and name KDKS00 without a table.
CREATE TABLE ZY_BRFY00 (            -- inpatient bills
  DJH000 numeric NOT NULL,
  ZYID00 numeric,
  BRID00 numeric,
  KDYS00 numeric,                   -- ordering doctor
  ZXKS00 numeric,                   -- executing department
  CZRQ00 varchar(8), CZSJ00 varchar(8),
  HJJE00 numeric(12,2)
);

CREATE SEQUENCE SQ_ZY_FYMX00_MXID00;
CREATE TABLE ZY_FYMX00 (            -- cost lines of the bills
  MXID00 numeric NOT NULL,
  DJH000 numeric NOT NULL,
  ZYID00 numeric NOT NULL,
  XMBH00 numeric,                   -- charge item (BM_YYSFXM.SFXMID)
  XMMC00 varchar(100),
  XMGG00 varchar(60),
  XMDW00 varchar(20),
  XMDJ00 numeric(12,4),
  XMSL00 numeric(12,2),
  HJJE00 numeric(12,2),
  ZFBL00 numeric(6,4),              -- self-pay ratio
  ZFJE00 numeric(12,2),             -- self-paid part (null: HJJE00 * ZFBL00)
  YPBZ00 varchar(1) DEFAULT '0',    -- '1' drug cost line carried from a prescription
  KDKS00 numeric,                   -- ordering department
  KDYS00 numeric,                   -- ordering doctor
  CZRQ00 varchar(8),
  SHJG00 varchar(200),              -- audit result
  TCJE00 numeric(12,2)              -- deducted amount
);

CREATE SEQUENCE SQ_YF_ZYCF00_CFLSH0;
CREATE TABLE YF_ZYCF00 (            -- inpatient prescriptions
  CFLSH0 numeric NOT NULL,
  ZYID00 numeric,
  BRID00 numeric,
  DJH000 numeric,                   -- bill carrying its cost
  KDKS00 numeric,
  KDYS00 numeric,
  CFRQ00 varchar(8), CFSJ00 varchar(8),
  HJJE00 numeric(12,2)
);

CREATE SEQUENCE SQ_YF_ZYCFMX_CFMXID;
CREATE TABLE YF_ZYCFMX (            -- inpatient prescription lines
  CFMXID numeric NOT NULL,
  CFLSH0 numeric NOT NULL,
  YPNM00 numeric,
  YPMC00 varchar(100),
  YPGG00 varchar(60),
  YPDW00 varchar(20),
  YPDJ00 numeric(12,4),
  YPSL00 numeric(12,2),
  HJJE00 numeric(12,2),
  ZFBL00 numeric(6,4),
  ZFJE00 numeric(12,2),
  SHJG00 varchar(200),
  TCJE00 numeric(12,2)
);

CREATE SEQUENCE SQ_YF_YZYPSQ_SQID00;
CREATE TABLE YF_YZYPSQ (            -- drug requests raised by orders
  SQID00 numeric NOT NULL,
  ZYID00 numeric,
  YZID00 numeric,
  YPNM00 numeric,
  YPSL00 numeric(12,2),
  SQRQ00 varchar(8),
  FYZT00 varchar(1) DEFAULT '1',    -- '1' dispensed
  SHJG00 varchar(200)
);

CREATE SEQUENCE SQ_ZY_YBJS00_JSID00;
CREATE TABLE ZY_YBJS00 (            -- insurance settlements of stays
  JSID00 numeric NOT NULL,
  ZYID00 numeric,
  YBLB00 varchar(10),
  JSRQ00 varchar(8), JSSJ00 varchar(8),
  ZFY000 numeric(12,2),             -- total
  TCJJZF numeric(12,2),             -- pooled fund
  GRZHZF numeric(12,2),             -- personal account
  ZFJE00 numeric(12,2),             -- paid by the patient
  JSZT00 varchar(1) DEFAULT '1'     -- '1' valid, '0' cancelled
);

CREATE TABLE YB_ZYTCJL (            -- deducted amounts as recorded, one row per recording
  ZYID00 numeric, XMBH00 numeric, XMBZ00 numeric, TCJE00 numeric(12,2),
  CZRQ00 varchar(8), CZSJ00 varchar(8)
);

-- ---------------------------------------------------------------- clinical records
CREATE TABLE ZY_BQYZ00 (            -- orders
  YZID00 numeric NOT NULL,
  YZMXID numeric NOT NULL,
  ZYID00 numeric,
  XMBZ00 numeric,                   -- 1 drug, 2 treatment, 3 examination, 4 nursing
  CQLS00 varchar(1),                -- '0' long-term, '1' one-off
  YZNR00 varchar(200),              -- order text
  YZNR01 varchar(100),              -- dose and usage
  QYRQ00 varchar(8), QYSJ00 varchar(8),
  ZXRQ00 varchar(8),
  TZRQ00 varchar(8),
  QYYS00 numeric, LRHS00 numeric, HDHS00 numeric,  -- doctor, entering and checking nurse
  TZYS00 numeric, TZCZY0 numeric                   -- stopping doctor and operator
);

CREATE TABLE ZY_BRZDXX (            -- diagnoses
  ZYID00 numeric NOT NULL,
  ZDXH00 numeric,
  ZDLB00 varchar(1),                -- 1 outpatient, 2 admission, 3 discharge, 4 complication
  ZDM000 varchar(20),               -- ICD-10
  ZDMC00 varchar(100),
  ZDRQ00 varchar(8), ZDSJ00 varchar(8),
  ZLXG00 varchar(1),                -- 1 cured, 2 improved, 3 not cured, 4 died, 5 other
  SFYZ00 varchar(1)                 -- '1' suspected
);

CREATE TABLE SS_YW0000 (            -- operations
  SSID00 numeric NOT NULL,
  BRID00 numeric,
  ZYID00 numeric,
  MZZYBZ numeric,                   -- 1 inpatient
  SSZT00 varchar(1),                -- 0 requested, 1 scheduled, 2 done, 9 cancelled
  SQZD00 varchar(100), SHZD00 varchar(100),
  SSMC00 varchar(100),
  MZMC00 varchar(80),               -- anaesthesia
  MZYS00 numeric,
  SSTBH0 varchar(10), SSTC00 numeric,
  SSDJ00 varchar(1),                -- grade 1..4
  SSQSRQ varchar(8), SSQSSJ varchar(8),
  SSYS00 numeric,
  SQKS00 numeric, SQRQ00 varchar(8),
  SSLX00 varchar(1),                -- 1 planned, 2 emergency
  SSSL00 varchar(1),                -- 1 smooth
  QXSM00 varchar(60),
  SSFY00 varchar(4), MZFY00 varchar(4),   -- fee state of operation / anaesthesia
  GLDJ00 varchar(1),                -- isolation
  BZ0000 varchar(20)
);

CREATE TABLE JY_YW0000 (            -- laboratory requests
  JYYWID numeric NOT NULL,
  BRLX00 varchar(4),                -- 住院 / 门诊
  ZYGHID numeric,                   -- stay id or registration id
  BRID00 numeric,
  ZLXMJC varchar(100),
  SQRQ00 varchar(8), SQSJ00 varchar(8),
  YBH000 varchar(6),                -- sample number
  JGZT00 varchar(1),                -- 6 reported, 8 checked
  BRXM00 varchar(40), XBMC00 varchar(4), NL0000 varchar(10),
  ZYHGHH varchar(20),
  SQKS00 numeric,
  CH0000 varchar(10),
  BBMC00 varchar(20),               -- specimen
  CYRQ00 varchar(8), BBCYSJ varchar(8),
  ZDMC00 varchar(100),
  BZDWMC varchar(200)
);

CREATE TABLE JY_JYJG00 (            -- laboratory results
  JYYWID numeric NOT NULL,
  YBH000 varchar(6),
  XH0000 numeric,
  BGXMMC varchar(20),
  ZWMC00 varchar(60),
  JYJG00 varchar(40),
  JGZCBZ varchar(4),                -- ↑ ↓ or empty
  JGDW00 varchar(20),
  CKFW00 varchar(40)
);

CREATE TABLE ZS_BLZC00 (            -- medical record items
  BLXMID numeric PRIMARY KEY,
  BLXMMC varchar(60),
  FZDYMC varchar(60),
  XSXH00 numeric
);
CREATE TABLE ZS_BLJL00 (            -- medical record documents
  LSH000 numeric NOT NULL,          -- stay id
  BLXMID numeric NOT NULL,
  XH0000 numeric NOT NULL,
  WJMC00 varchar(100),              -- file name
  CJYS00 numeric,                   -- creating doctor
  CJRQ00 varchar(8),
  JLNR00 bytea
);
CREATE TABLE ZS_FTPXX0 (FTPDZ0 varchar(60), FTPDKH numeric, ZDYHM0 varchar(40), ZDMM00 varchar(40),
                        DXYHM0 varchar(40), DXMM00 varchar(40));
CREATE TABLE ZS_BLLJMS (FWQIP0 varchar(60), GXM000 varchar(60), ZDYHM0 varchar(40), ZDMM00 varchar(40),
                        DXYHM0 varchar(40), DXMM00 varchar(40));

-- ---------------------------------------------------------------- views
-- Insured stays with their totals, settlement, centre, category and audit result.
-- Unsettled stays: the self-paid part comes from the cost lines and the rest is the
-- pooled fund's.
CREATE VIEW vw_yb_zyfyd AS
SELECT z.ZYID00, z.BRID00, z.ZYH000, z.XM0000, z.XB0000, z.YBKH00, z.BRFB00,
       z.YBLB00, c.YBMC00, c.YBZXLB, z.YBBRLB, l.BRLBMC,
       z.RYRQ00, z.RYSJ00, z.CYRQ00, z.CYSJ00,
       t.HJJE00,
       coalesce(j.GRZHZF, 0)::numeric(12,2)                 AS GRZHZF,
       coalesce(j.TCJJZF, t.HJJE00 - t.ZFJE00)::numeric(12,2) AS TCJJZF,
       coalesce(j.ZFJE00, t.ZFJE00)::numeric(12,2)          AS ZFJE00,
       coalesce(nullif(trim(z.SHJG00), ''), '未审')::varchar(20) AS SHJG00,
       z.DQKS00, dk.BMMC00 AS DQKSMC, z.DQBQ00, dq.BMMC00 AS DQBQMC,
       z.RZKS00, rk.BMMC00 AS RZKSMC, z.RYBQ00, rq.BMMC00 AS RYBQMC,
       z.ZZYS00, ys.ZWXM00, z.TSBZBH, ts.TSBZMC,
       (SELECT string_agg(a.BMMC00 || '->' || b.BMMC00, ',' ORDER BY k.ZKXH00)
          FROM ZY_BRZKJL k
          JOIN BM_BMBM00 a ON a.BMBH00 = k.ZCKS00
          JOIN BM_BMBM00 b ON b.BMBH00 = k.ZRKS00
         WHERE k.ZYID00 = z.ZYID00)::varchar(400)          AS ZKXX00,
       z.CH0000, z.ZYZT00
  FROM ZY_BRXXB0 z
  LEFT JOIN LATERAL (
         SELECT coalesce(sum(f.HJJE00), 0)::numeric(12,2) AS HJJE00,
                coalesce(sum(coalesce(f.ZFJE00, round(f.HJJE00 * coalesce(f.ZFBL00, 0), 2))), 0)
                  ::numeric(12,2) AS ZFJE00
           FROM ZY_FYMX00 f
          WHERE f.ZYID00 = z.ZYID00) t ON true
  LEFT JOIN LATERAL (
         SELECT s.TCJJZF, s.GRZHZF, s.ZFJE00
           FROM ZY_YBJS00 s
          WHERE s.ZYID00 = z.ZYID00 AND s.JSZT00 = '1'
          ORDER BY s.JSID00 DESC
          LIMIT 1) j ON true
  LEFT JOIN IC_YBBRLB c ON c.YBLB00 = z.YBLB00
  LEFT JOIN BM_YBBRLB l ON l.YBZXLB = c.YBZXLB AND l.FBBH00 = c.FBBH00 AND l.YBBRLB = z.YBBRLB
  LEFT JOIN BM_BMBM00 dk ON dk.BMBH00 = z.DQKS00
  LEFT JOIN BM_BMBM00 dq ON dq.BMBH00 = z.DQBQ00
  LEFT JOIN BM_BMBM00 rk ON rk.BMBH00 = z.RZKS00
  LEFT JOIN BM_BMBM00 rq ON rq.BMBH00 = z.RYBQ00
  LEFT JOIN BM_YGBM00 ys ON ys.YGBH00 = z.ZZYS00
  LEFT JOIN BM_TSBZ00 ts ON ts.TSBZBH = z.TSBZBH
 WHERE z.YBLB00 IS NOT NULL;

-- Discharged insured stays.
CREATE VIEW vw_yb_zyfyd0 AS SELECT * FROM vw_yb_zyfyd WHERE CYRQ00 IS NOT NULL;
-- Insured patients still in hospital.
CREATE VIEW vw_yb_zyfyd1 AS SELECT * FROM vw_yb_zyfyd WHERE CYRQ00 IS NULL;

-- Cost lines of stays as audited: charge items from the bills (XMBZ00 1) and the drugs
-- of the prescriptions (XMBZ00 0 western and patent, 2 herbal) in place of the bills'
-- drug cost lines, so that a stay's lines add up to its total.
CREATE VIEW vw_zy_ybfymx AS
SELECT f.ZYID00, z.BRID00, f.XMBH00, f.XMMC00, f.XMGG00, f.XMDW00, f.XMDJ00, f.XMSL00,
       f.HJJE00, f.ZFBL00, f.SHJG00, f.TCJE00, 1::numeric AS XMBZ00, f.CZRQ00,
       f.MXID00, f.DJH000
  FROM ZY_FYMX00 f
  JOIN ZY_BRXXB0 z ON z.ZYID00 = f.ZYID00
 WHERE f.YPBZ00 = '0'
UNION ALL
SELECT c.ZYID00, c.BRID00, m.YPNM00, m.YPMC00, m.YPGG00, m.YPDW00, m.YPDJ00, m.YPSL00,
       m.HJJE00, m.ZFBL00, m.SHJG00, m.TCJE00,
       CASE WHEN d.YPLB00 = '3' THEN 2 ELSE 0 END::numeric AS XMBZ00, c.CFRQ00,
       m.CFMXID, c.DJH000
  FROM YF_ZYCFMX m
  JOIN YF_ZYCF00 c ON c.CFLSH0 = m.CFLSH0
  LEFT JOIN YF_YPZD00 d ON d.YPNM00 = m.YPNM00;

-- All cost lines of a patient's stays, for the item history.
CREATE VIEW vw_yb_oldfyqk AS
SELECT ZYID00, BRID00, XMBH00, XMMC00, XMGG00, XMDW00, XMDJ00, XMSL00, HJJE00, XMBZ00,
       CZRQ00, SHJG00
  FROM vw_zy_ybfymx;

CREATE VIEW VW_YB_YZLL00 AS
SELECT o.ZYID00, o.XMBZ00, o.YZID00, o.YZMXID,
       CASE o.CQLS00 WHEN '0' THEN '长期' ELSE '临时' END::varchar(4) AS CLBZ00,
       o.YZNR00, o.YZNR01, o.QYRQ00, o.QYSJ00, o.ZXRQ00, o.TZRQ00,
       concat_ws('/', d.ZWXM00, n1.ZWXM00, n2.ZWXM00)::varchar(60) AS QYYSHS,
       nullif(concat_ws('/', t1.ZWXM00, t2.ZWXM00), '')::varchar(40) AS TYYSHS
  FROM ZY_BQYZ00 o
  LEFT JOIN BM_YGBM00 d  ON d.YGBH00 = o.QYYS00
  LEFT JOIN BM_YGBM00 n1 ON n1.YGBH00 = o.LRHS00
  LEFT JOIN BM_YGBM00 n2 ON n2.YGBH00 = o.HDHS00
  LEFT JOIN BM_YGBM00 t1 ON t1.YGBH00 = o.TZYS00
  LEFT JOIN BM_YGBM00 t2 ON t2.YGBH00 = o.TZCZY0;

CREATE VIEW VW_BQ_BRZDXX AS
SELECT g.ZYID00, g.ZDXH00, g.ZDLB00,
       CASE g.ZDLB00 WHEN '1' THEN '门诊诊断' WHEN '2' THEN '入院诊断'
                     WHEN '3' THEN '出院诊断' ELSE '并发症' END::varchar(20) AS ZDLBMC,
       g.ZDM000, g.ZDMC00, g.ZDRQ00, g.ZDSJ00,
       CASE g.ZLXG00 WHEN '1' THEN '治愈' WHEN '2' THEN '好转' WHEN '3' THEN '未愈'
                     WHEN '4' THEN '死亡' WHEN '5' THEN '其他' END::varchar(10) AS ZLXGMC,
       CASE g.SFYZ00 WHEN '1' THEN '是' ELSE '否' END::varchar(4) AS SFYZMC
  FROM ZY_BRZDXX g;

CREATE VIEW vw_ss_yw0000 AS
SELECT s.SSID00, s.BRID00, s.ZYID00, s.MZZYBZ,
       CASE s.SSZT00 WHEN '0' THEN '申请' WHEN '1' THEN '安排' WHEN '2' THEN '完成'
                     WHEN '9' THEN '取消' END::varchar(4) AS SSZTMC,
       s.SQZD00, s.SHZD00, s.SSMC00, s.MZMC00, m.ZWXM00 AS MZYSXM, s.SSTBH0, s.SSTC00,
       CASE s.SSDJ00 WHEN '1' THEN '一级' WHEN '2' THEN '二级' WHEN '3' THEN '三级'
                     WHEN '4' THEN '四级' END::varchar(20) AS SSDJMC,
       s.SSQSRQ, s.SSQSSJ, y.ZWXM00 AS SSYSXM, k.BMMC00 AS SQKSMC, s.SQRQ00,
       CASE s.SSLX00 WHEN '1' THEN '择期' WHEN '2' THEN '急诊' END::varchar(20) AS SSLXMC,
       CASE s.SSSL00 WHEN '1' THEN '顺利' WHEN '0' THEN '不顺利' END::varchar(20) AS SSSLMC,
       s.QXSM00, s.SSFY00,
       CASE s.GLDJ00 WHEN '1' THEN '接触隔离' WHEN '2' THEN '飞沫隔离'
                     WHEN '3' THEN '空气隔离' ELSE '无' END::varchar(20) AS GLDJMC,
       s.MZFY00, s.BZ0000
  FROM SS_YW0000 s
  LEFT JOIN BM_YGBM00 m ON m.YGBH00 = s.MZYS00
  LEFT JOIN BM_YGBM00 y ON y.YGBH00 = s.SSYS00
  LEFT JOIN BM_BMBM00 k ON k.BMBH00 = s.SQKS00;

CREATE VIEW vw_jy_yw0000 AS
SELECT j.JYYWID, j.BRLX00, j.ZYGHID, j.BRID00, j.ZLXMJC, j.SQRQ00, j.SQSJ00, j.YBH000,
       j.JGZT00, j.BRXM00, j.XBMC00, j.NL0000, j.ZYHGHH, j.SQKS00, k.BMMC00 AS SQKSMC,
       j.CH0000, j.BBMC00, j.CYRQ00, j.BBCYSJ, j.ZDMC00, j.BZDWMC
  FROM JY_YW0000 j
  LEFT JOIN BM_BMBM00 k ON k.BMBH00 = j.SQKS00;

CREATE VIEW VW_JY_JYJG00 AS
SELECT JYYWID, YBH000, XH0000, BGXMMC, ZWMC00, JYJG00, JGZCBZ, JGDW00, CKFW00
  FROM JY_JYJG00;

CREATE VIEW VW_ZS_BLZC00 AS
SELECT BLXMID, BLXMMC, FZDYMC, XSXH00 FROM ZS_BLZC00;

CREATE VIEW VW_ZS_BLJL00 AS
SELECT d.LSH000, d.BLXMID, d.XH0000, d.WJMC00, d.CJYS00, y.ZWXM00 AS CJYSMC, d.CJRQ00,
       d.JLNR00
  FROM ZS_BLJL00 d
  LEFT JOIN BM_YGBM00 y ON y.YGBH00 = d.CJYS00;

-- ---------------------------------------------------------------- procedures
-- Records the amount deducted from one cost item of a stay (XMBZ00 1: a charge item of
-- the bills; 0 or 2: a drug of the prescriptions). The whole amount is kept on the
-- item's first line and the item's other lines are set to 0, so the item's lines add up
-- to the amount; every recording is also kept in YB_ZYTCJL. Returns the lines changed.
CREATE FUNCTION SP_YB_UPDATETCJE(VZYID00 numeric, VXMBH00 numeric, VXMBZ00 numeric,
                                 VTCJE00 numeric) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  first_line numeric;
  changed integer := 0;
BEGIN
  IF VXMBZ00 = 1 THEN
    SELECT min(MXID00) INTO first_line
      FROM ZY_FYMX00 WHERE ZYID00 = VZYID00 AND XMBH00 = VXMBH00 AND YPBZ00 = '0';
    UPDATE ZY_FYMX00
       SET TCJE00 = CASE WHEN MXID00 = first_line THEN coalesce(VTCJE00, 0) ELSE 0 END
     WHERE ZYID00 = VZYID00 AND XMBH00 = VXMBH00 AND YPBZ00 = '0';
    GET DIAGNOSTICS changed = ROW_COUNT;
  ELSE
    SELECT min(m.CFMXID) INTO first_line
      FROM YF_ZYCFMX m
     WHERE m.CFLSH0 IN (SELECT CFLSH0 FROM YF_ZYCF00 WHERE ZYID00 = VZYID00)
       AND m.YPNM00 = VXMBH00;
    UPDATE YF_ZYCFMX m
       SET TCJE00 = CASE WHEN m.CFMXID = first_line THEN coalesce(VTCJE00, 0) ELSE 0 END
     WHERE m.CFLSH0 IN (SELECT CFLSH0 FROM YF_ZYCF00 WHERE ZYID00 = VZYID00)
       AND m.YPNM00 = VXMBH00;
    GET DIAGNOSTICS changed = ROW_COUNT;
  END IF;
  INSERT INTO YB_ZYTCJL (ZYID00, XMBH00, XMBZ00, TCJE00, CZRQ00, CZSJ00)
  VALUES (VZYID00, VXMBH00, VXMBZ00, VTCJE00,
          to_char(oracle.sysdate(), 'YYYYMMDD'), to_char(oracle.sysdate(), 'HH24:MI:SS'));
  RETURN changed;
END
$$;
