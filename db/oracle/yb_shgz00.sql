-- Pre-audit rules for a site's Oracle database: run once in SQL*Plus as the schema owner of
-- the hospital information system. Without this table the audit windows show no
-- suggestions and the rule window is not offered; with it, they read and the office head
-- edits the rules (db/postgres/sql/56_audit_rules.sql is the stand-in's copy and explains
-- the kinds). Rules naming the site's own items are added in the rule window or here.
WHENEVER SQLERROR EXIT FAILURE ROLLBACK

CREATE TABLE YB_SHGZ00 (
  GZID00 NUMBER PRIMARY KEY,
  GZLX00 VARCHAR2(1) NOT NULL,
  GZMC00 VARCHAR2(100),
  XMBZ00 NUMBER,
  XMBH00 NUMBER,
  XESL00 NUMBER(12,2),
  XB0000 VARCHAR2(4),
  NLXX00 NUMBER,
  NLSX00 NUMBER,
  YBBRLB VARCHAR2(10),
  SHJGYY VARCHAR2(200) NOT NULL,
  QYBZ00 VARCHAR2(1) DEFAULT '1' NOT NULL,
  CONSTRAINT YB_SHGZ00_LX CHECK (GZLX00 IN ('1', '2', '3', '4', '5', '6')),
  CONSTRAINT YB_SHGZ00_QY CHECK (QYBZ00 IN ('0', '1')),
  CONSTRAINT YB_SHGZ00_SL CHECK (XESL00 IS NULL OR XESL00 >= 0),
  CONSTRAINT YB_SHGZ00_NL CHECK (NLXX00 IS NULL OR NLSX00 IS NULL OR NLXX00 <= NLSX00)
);

INSERT INTO YB_SHGZ00 (GZID00, GZLX00, GZMC00, SHJGYY)
VALUES (1, '4', '费用日期超出住院期间', '异常--错帐剔除');
INSERT INTO YB_SHGZ00 (GZID00, GZLX00, GZMC00, SHJGYY)
VALUES (2, '6', '出院时间之后的收费', '异常--错帐剔除');

-- The rule window's module; the suite's rights maintenance grants it to the office head
-- (whoever holds Q15, the audit rights window).
INSERT INTO XT_XTMK00 (XTDM00, MKDM00, MKNBMC, MKWBMC, BZ0000, XSXH00)
SELECT 'Q', 'Q28', 'YB_SHGZWH', '审核规则维护', '1', nvl(max(XSXH00), 0) + 1
  FROM XT_XTMK00 WHERE XTDM00 = 'Q';

COMMIT;
