-- Base codes shared by the inpatient and outpatient sides: fee categories, insurance
-- centres and categories, special diseases, charge items, drugs, patients.

CREATE TABLE BM_BRFBB0 (            -- fee categories (自费, 公费, 医保, ...)
  FBBH00 numeric PRIMARY KEY,
  FBMC00 varchar(40)
);

CREATE TABLE IC_YBBRLB (            -- insurance centres; a big centre has YBLB00 = YBZXLB
  YBLB00 varchar(10) PRIMARY KEY,   -- centre code
  YBMC00 varchar(60),
  FBBH00 numeric,                   -- fee category
  YBZXLB varchar(10),               -- big centre code
  PXH000 numeric,                   -- sort number in the report centre lists
  SFXNH0 varchar(1) DEFAULT '0'     -- kind: 0 insurance, 1 rural cooperative scheme,
                                    --       3 provincial insurance treated off-site
);

CREATE TABLE BM_YBBRLB (            -- insured patient categories per big centre
  YBZXLB varchar(10) NOT NULL,
  FBBH00 numeric NOT NULL,
  YBBRLB varchar(10) NOT NULL,
  BRLBMC varchar(60),
  PRIMARY KEY (YBZXLB, FBBH00, YBBRLB)
);

CREATE TABLE BM_TSBZ00 (            -- special diseases
  TSBZBH varchar(10) PRIMARY KEY,
  TSBZMC varchar(60)
);

CREATE TABLE BM_YYSFXM (            -- the hospital's charge items
  SFXMID numeric PRIMARY KEY,
  BH0000 varchar(20),
  XMMC00 varchar(100),
  XMGG00 varchar(60),
  XMDW00 varchar(20),
  XMDJ00 numeric(12,2),             -- unit price
  ZFBL00 numeric(6,4) DEFAULT 0,    -- self-pay ratio for insured patients
  XMLB00 varchar(20),               -- category (床位费, 检查费, ...)
  YPBZ00 varchar(1) DEFAULT '0',    -- '1' a drug cost line (西药费, 成药费, 草药费); their
                                    -- ids are above 9999999990, as the income reports expect
  JSXM00 varchar(1) DEFAULT '0',    -- settlement kind: '2' consumables
  ZYFPID numeric,                   -- invoice item on inpatient bills (BM_FPXM00)
  MZFPID numeric,                   -- invoice item on outpatient bills (BM_FPXM00)
  FLAG00 varchar(1) DEFAULT '1',
  PYSM00 varchar(20),
  WBSM00 varchar(20)
);

CREATE TABLE YF_YPZD00 (            -- drugs
  YPNM00 numeric PRIMARY KEY,
  YPBM00 varchar(20),
  YPMC00 varchar(100),
  YPGG00 varchar(60),
  YPDW00 varchar(20),
  LSJ000 numeric(12,4),             -- retail price
  YPLB00 varchar(1),                -- 1 western, 2 patent, 3 herbal
  ZFBL00 numeric(6,4) DEFAULT 0,
  FLAG00 varchar(1) DEFAULT '1',
  PYSM00 varchar(20),
  WBSM00 varchar(20)
);

CREATE SEQUENCE SQ_BM_BRXXB0_BRID00;
CREATE TABLE BM_BRXXB0 (            -- patients
  BRID00 numeric NOT NULL,
  BRBLH0 varchar(20),               -- record number
  XM0000 varchar(40),
  BRXM00 varchar(40),               -- name as the settlement comparison reads it (= XM0000)
  XB0000 varchar(4),
  CSRQ00 varchar(8),
  BRZJBH varchar(20),               -- identity card number
  YBKH00 varchar(30),               -- insurance card number
  YBID00 varchar(30),               -- the centre's personal number; '0' never insured
  YBLB00 varchar(10),               -- insurance centre of the patient (null: self-pay)
  FBBH00 numeric,                   -- fee category of the patient
  YBZXLB varchar(10),               -- big centre of YBLB00
  LXDH00 varchar(20),
  JTDZ00 varchar(100),
  PYSM00 varchar(20)
);

-- Look-up lists of the audit windows.
CREATE VIEW vw_yb_xmcx AS
SELECT SFXMID, BH0000, XMMC00, XMGG00, XMDW00, XMDJ00, ZFBL00, XMLB00, PYSM00, WBSM00
  FROM BM_YYSFXM
 WHERE FLAG00 = '1' AND YPBZ00 = '0';

CREATE VIEW vw_yb_ypcx AS
SELECT YPNM00, YPBM00, YPMC00, YPGG00, YPDW00, LSJ000, YPLB00, ZFBL00, PYSM00, WBSM00
  FROM YF_YPZD00
 WHERE FLAG00 = '1';

-- Audit reasons offered to the auditors; SP_YB_SHJGYY adds the ones in use.
CREATE TABLE YB_SHJGYY (
  SHJGYY varchar(200) PRIMARY KEY,
  SYCS00 numeric DEFAULT 0,         -- times used
  ZHSYRQ varchar(8)                 -- last used
);

-- Keeps an abnormal audit result text among the reasons.
-- Returns how often the text has been used, 0 for an empty text.
CREATE FUNCTION SP_YB_SHJGYY(VSHJGYY text) RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
  reason varchar(200) := substr(trim(VSHJGYY), 1, 200);
  used numeric;
BEGIN
  IF reason IS NULL OR reason = '' THEN
    RETURN 0;
  END IF;
  INSERT INTO YB_SHJGYY (SHJGYY, SYCS00, ZHSYRQ)
  VALUES (reason, 1, to_char(oracle.sysdate(), 'YYYYMMDD'))
  ON CONFLICT (SHJGYY) DO UPDATE
     SET SYCS00 = YB_SHJGYY.SYCS00 + 1, ZHSYRQ = EXCLUDED.ZHSYRQ
  RETURNING SYCS00 INTO used;
  RETURN used;
END
$$;

-- Report rights per report and employee.
CREATE TABLE YB_DZXQX0 (
  TJBBID numeric NOT NULL,          -- report number
  YGBH00 numeric NOT NULL,
  DZXQX0 varchar(400),              -- big centres, comma-separated
  KSQX00 varchar(2000)              -- departments, comma-separated
);
CREATE INDEX YB_DZXQX0_K ON YB_DZXQX0 (TJBBID, YGBH00);
