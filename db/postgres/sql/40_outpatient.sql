-- Outpatient side: registrations (visits), charge documents and their lines, outpatient
-- prescriptions; the audit views over them.

CREATE SEQUENCE SQ_SF_BRXXB0_GHID00;
CREATE TABLE SF_BRXXB0 (            -- registrations
  GHID00 numeric NOT NULL,
  GHH000 varchar(20),               -- registration number
  BRID00 numeric,
  XM0000 varchar(40),
  XB0000 varchar(4),
  BRFB00 numeric,
  YBLB00 varchar(10),
  YBBRLB varchar(10),
  YBKH00 varchar(30),
  TSBZBH varchar(10),
  GHLB00 numeric,                   -- registration kind
  GHKS00 numeric,                   -- registering department
  GHYS00 numeric,                   -- registered doctor
  JZYS00 numeric,                   -- doctor who saw the patient
  JZYSXM varchar(40),               -- his name (null: not seen by a doctor)
  GHRQ00 varchar(8), GHSJ00 varchar(8),
  SHJG00 varchar(20)                -- audit result of the visit
);

CREATE SEQUENCE SQ_SF_BRFY00_DJH000;
-- As on the inpatient side the ordering department is on the lines (SF_FYMX00.KDKS00).
CREATE TABLE SF_BRFY00 (            -- outpatient charge documents
  DJH000 numeric NOT NULL,
  GHID00 numeric,
  BRID00 numeric,
  KDYS00 numeric,
  CZRQ00 varchar(8), CZSJ00 varchar(8),
  SFY000 numeric                    -- cashier
);

CREATE SEQUENCE SQ_SF_FYMX00_MXID00;
CREATE TABLE SF_FYMX00 (            -- charge lines of the documents
  MXID00 numeric NOT NULL,
  DJH000 numeric NOT NULL,
  GHID00 numeric,
  BRID00 numeric,
  XMBH00 numeric,
  XMMC00 varchar(100), XMGG00 varchar(60), XMDW00 varchar(20),
  XMDJ00 numeric(12,4), XMSL00 numeric(12,2), HJJE00 numeric(12,2),
  ZFBL00 numeric(6,4), ZFJE00 numeric(12,2),
  YPBZ00 varchar(1) DEFAULT '0',    -- '1' drug cost line carried from the prescriptions
  KDKS00 numeric, KDYS00 numeric,
  CZRQ00 varchar(8),
  SHJG00 varchar(200),
  TCJE00 numeric(12,2)
);

CREATE SEQUENCE SQ_YF_MZCF00_CFLSH0;
CREATE TABLE YF_MZCF00 (            -- outpatient prescriptions
  CFLSH0 numeric NOT NULL,
  DJH000 numeric,                   -- charge document that collected it
  GHID00 numeric,
  BRID00 numeric,
  KDKS00 numeric, KDYS00 numeric,
  CFRQ00 varchar(8), CFSJ00 varchar(8)
);

CREATE SEQUENCE SQ_YF_MZCFMX_CFID00;
CREATE TABLE YF_MZCFMX (            -- outpatient prescription lines
  CFID00 numeric NOT NULL,
  CFLSH0 numeric NOT NULL,
  YPNM00 numeric,
  YPMC00 varchar(100), YPGG00 varchar(60), YPDW00 varchar(20),
  YPDJ00 numeric(12,4), YPSL00 numeric(12,2), HJJE00 numeric(12,2),
  ZFBL00 numeric(6,4), ZFJE00 numeric(12,2),
  SHJG00 varchar(200),
  TCJE00 numeric(12,2)
);

-- Cost lines of visits: charge lines (XMBZ00 1) and prescription lines (2 western and
-- patent drugs, 3 herbal) in place of the documents' drug cost lines (YPBZ00 '1'). MXID00 is
-- the line's key in its own table (SF_FYMX00.MXID00, YF_MZCFMX.CFID00).
CREATE VIEW vw_mz_ghfymx AS
SELECT f.DJH000, f.GHID00, f.BRID00, f.XMBH00, f.XMMC00, f.XMGG00, f.XMDW00, f.XMDJ00,
       f.XMSL00, f.HJJE00, f.CZRQ00, f.SHJG00, f.MXID00, 1::numeric AS XMBZ00,
       f.KDYS00, f.KDKS00, f.ZFBL00,
       coalesce(f.ZFJE00, round(f.HJJE00 * coalesce(f.ZFBL00, 0), 2)) AS ZFJE00, f.TCJE00
  FROM SF_FYMX00 f
 WHERE coalesce(f.YPBZ00, '0') <> '1'
UNION ALL
SELECT c.DJH000, c.GHID00, c.BRID00, m.YPNM00, m.YPMC00, m.YPGG00, m.YPDW00, m.YPDJ00,
       m.YPSL00, m.HJJE00, c.CFRQ00, m.SHJG00, m.CFID00,
       CASE WHEN d.YPLB00 = '3' THEN 3 ELSE 2 END::numeric,
       c.KDYS00, c.KDKS00, m.ZFBL00,
       coalesce(m.ZFJE00, round(m.HJJE00 * coalesce(m.ZFBL00, 0), 2)), m.TCJE00
  FROM YF_MZCFMX m
  JOIN YF_MZCF00 c ON c.CFLSH0 = m.CFLSH0
  LEFT JOIN YF_YPZD00 d ON d.YPNM00 = m.YPNM00;

-- Charge documents of insured visits with their amounts: HJJE00 the document's lines
-- (charges and prescriptions), ZFJE00 the self-paid part, JZJE00 the part charged to the
-- insurance.
CREATE VIEW vw_yb_mzidfy AS
SELECT d.DJH000, g.GHID00, g.GHH000, g.BRID00, p.BRBLH0, g.XM0000, g.XB0000, g.YBKH00,
       coalesce(nullif(trim(g.SHJG00), ''), '未审')::varchar(20) AS SHJG00,
       t.HJJE00, t.ZFJE00, (t.HJJE00 - t.ZFJE00)::numeric(12,2) AS JZJE00,
       g.BRFB00, g.YBLB00, c.YBMC00, c.YBZXLB, g.YBBRLB, l.BRLBMC, g.TSBZBH, ts.TSBZMC,
       p.BRZJBH, d.CZRQ00, d.CZSJ00, g.GHKS00, g.GHYS00, g.JZYS00, g.GHRQ00
  FROM SF_BRFY00 d
  JOIN SF_BRXXB0 g ON g.GHID00 = d.GHID00
  LEFT JOIN BM_BRXXB0 p ON p.BRID00 = g.BRID00
  LEFT JOIN LATERAL (
         SELECT coalesce(sum(x.HJJE00), 0)::numeric(12,2) AS HJJE00,
                coalesce(sum(x.ZFJE00), 0)::numeric(12,2) AS ZFJE00
           FROM (SELECT f.HJJE00, coalesce(f.ZFJE00, round(f.HJJE00 * coalesce(f.ZFBL00, 0), 2)) AS ZFJE00
                   FROM SF_FYMX00 f WHERE f.DJH000 = d.DJH000 AND coalesce(f.YPBZ00, '0') <> '1'
                 UNION ALL
                 SELECT m.HJJE00, coalesce(m.ZFJE00, round(m.HJJE00 * coalesce(m.ZFBL00, 0), 2))
                   FROM YF_MZCF00 r JOIN YF_MZCFMX m ON m.CFLSH0 = r.CFLSH0
                  WHERE r.DJH000 = d.DJH000) x) t ON true
  LEFT JOIN IC_YBBRLB c ON c.YBLB00 = g.YBLB00
  LEFT JOIN BM_YBBRLB l ON l.YBZXLB = c.YBZXLB AND l.FBBH00 = c.FBBH00 AND l.YBBRLB = g.YBBRLB
  LEFT JOIN BM_TSBZ00 ts ON ts.TSBZBH = g.TSBZBH
 WHERE g.YBLB00 IS NOT NULL;
