-- The pre-audit rules of this program (YB_SHGZ00): checks run over a stay's cost items when
-- the auditor opens it, each suggesting an abnormal result for the items it catches. The
-- program looks for this table: where it is missing the audit windows show no suggestions.
-- The same table for a site's Oracle database: db/oracle/yb_shgz00.sql. Run as the schema
-- owner after 50_reference.sql (it registers the rule window's module).
--
-- Kinds (GZLX00):
--   1  the item charged on one day in a quantity above XESL00 (daily limit)
--   2  the item charged over the stay in a quantity above XESL00
--   3  the item for a patient of another sex than XB0000, or of an age outside
--      NLXX00..NLSX00 (years at admission)
--   4  a charge dated before admission or after discharge (XMBH00 empty: every item)
--   5  a drug outside the insurance catalogue of the patient category YBBRLB
--   6  a charge dated on the discharge day, billed after the discharge time (XMBH00 empty:
--      every item)
CREATE TABLE YB_SHGZ00 (
  GZID00 numeric PRIMARY KEY,       -- rule number
  GZLX00 varchar(1) NOT NULL,       -- kind, above
  GZMC00 varchar(100),              -- name shown to the auditors
  XMBZ00 numeric,                   -- 1 a charge item, 0 a drug
  XMBH00 numeric,                   -- the item or drug (SFXMID / YPNM00)
  XESL00 numeric(12,2),             -- quantity limit (kinds 1, 2)
  XB0000 varchar(4),                -- the sex the item is for (kind 3)
  NLXX00 numeric,                   -- lowest and highest age (kind 3)
  NLSX00 numeric,
  YBBRLB varchar(10),               -- insured patient category (kind 5)
  SHJGYY varchar(200) NOT NULL,     -- the result suggested, "异常--" and the reason
  QYBZ00 varchar(1) DEFAULT '1' NOT NULL,  -- '1' in use, '0' switched off
  CHECK (GZLX00 IN ('1', '2', '3', '4', '5', '6')),
  CHECK (QYBZ00 IN ('0', '1')),
  CHECK (XESL00 IS NULL OR XESL00 >= 0),
  CHECK (NLXX00 IS NULL OR NLSX00 IS NULL OR NLXX00 <= NLSX00)
);

-- The rules that need no item of the site's own.
INSERT INTO YB_SHGZ00 (GZID00, GZLX00, GZMC00, XMBZ00, XMBH00, SHJGYY) VALUES
  (1, '4', '费用日期超出住院期间', NULL, NULL, '异常--错帐剔除'),
  (2, '6', '出院时间之后的收费', NULL, NULL, '异常--错帐剔除');

-- The rule window's module, granted to whoever maintains the audit rights (Q15): the
-- office head.
INSERT INTO XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000, XSXH00)
SELECT 'Q', 'Q28', 'YB_SHGZWH', '审核规则维护', '1', coalesce(max(XSXH00), 0) + 1
  FROM XT_XTMK00 WHERE XTDM00 = 'Q';
INSERT INTO XT_ZBQX00 (ZBDM00, XTDM00, MKDM00)
SELECT ZBDM00, 'Q', 'Q28' FROM XT_ZBQX00 WHERE XTDM00 = 'Q' AND MKDM00 = 'Q15';
INSERT INTO XT_YHMKQX (YGBH00, XTDM00, MKDM00)
SELECT YGBH00, 'Q', 'Q28' FROM XT_YHMKQX WHERE XTDM00 = 'Q' AND MKDM00 = 'Q15';
