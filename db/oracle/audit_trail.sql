-- The audit trail (optional per site): one row per saved change of a cost item's audit
-- result or deducted amount, chained by hashes. Without these objects the program keeps no
-- trail and saves as before.
--
-- Run in SQL*Plus as a DBA:  @audit_trail.sql HOSPITAL_SCHEMA TRAIL_SCHEMA
--   HOSPITAL_SCHEMA  the schema the program signs in to (e.g. VM_HOSPITAL)
--   TRAIL_SCHEMA     a schema of its own for the trail (e.g. YB_TRAIL); it is created here
--                    locked and without a password, nobody signs in as it
--
-- The trail belongs to its own schema: the program's schema may read it and append to it
-- (grants), never change or remove a row (no grant, and a trigger refuses it even to the
-- trail's owner). Appends go through a trigger that takes the chain head row, numbers the
-- row, stamps the server's time and computes the row's hash over its content and the
-- previous row's hash; two saves appending at once are serialised by the head row, which
-- every save takes last. Synonyms in the hospital schema give the program the plain names.
-- STANDARD_HASH needs Oracle 12c or later.
WHENEVER SQLERROR EXIT FAILURE
DEFINE hospital = &1
DEFINE trail = &2

CREATE USER &trail NO AUTHENTICATION ACCOUNT LOCK QUOTA UNLIMITED ON USERS;

CREATE TABLE &trail..YB_SHGJ00 (
  GJID00 NUMBER PRIMARY KEY,
  SHLB00 VARCHAR2(2) NOT NULL,
  ZYID00 NUMBER,
  GHID00 NUMBER,
  BRID00 NUMBER,
  XMBH00 NUMBER,
  XMBZ00 NUMBER,
  MXID00 NUMBER,
  XMMC00 VARCHAR2(200),
  YSHJG0 VARCHAR2(200),
  XSHJG0 VARCHAR2(200),
  YTCJE0 NUMBER,
  XTCJE0 NUMBER,
  SHYY00 VARCHAR2(200),
  CZYBH0 NUMBER,
  CZYXM0 VARCHAR2(40),
  GZZMC0 VARCHAR2(100),
  GZZIP0 VARCHAR2(40),
  CZRQ00 VARCHAR2(8) NOT NULL,
  CZSJ00 VARCHAR2(8) NOT NULL,
  QHASH0 VARCHAR2(64),
  HASH00 VARCHAR2(64) NOT NULL
);
CREATE INDEX &trail..YB_SHGJ00_ZY ON &trail..YB_SHGJ00 (ZYID00, GJID00);
CREATE INDEX &trail..YB_SHGJ00_MZ ON &trail..YB_SHGJ00 (GHID00, GJID00);

CREATE TABLE &trail..YB_SHGJ01 (
  GJID00 NUMBER NOT NULL,
  HASH00 VARCHAR2(64)
);
INSERT INTO &trail..YB_SHGJ01 (GJID00, HASH00) VALUES (0, NULL);
COMMIT;

-- SHA-256 over the fields in a fixed order, separated by chr(31) (a missing value is the
-- empty text, as Oracle's concatenation makes it), in upper-case hex.
CREATE OR REPLACE FUNCTION &trail..YB_SHGJ_HASH(GJID NUMBER, SHLB VARCHAR2, ZYID NUMBER,
    GHID NUMBER, BRID NUMBER, XMBH NUMBER, XMBZ NUMBER, MXID NUMBER, XMMC VARCHAR2,
    YSHJG VARCHAR2, XSHJG VARCHAR2, YTCJE NUMBER, XTCJE NUMBER, SHYY VARCHAR2,
    CZYBH NUMBER, CZYXM VARCHAR2, GZZMC VARCHAR2, GZZIP VARCHAR2, CZRQ VARCHAR2,
    CZSJ VARCHAR2, QHASH VARCHAR2) RETURN VARCHAR2 DETERMINISTIC
IS
  s VARCHAR2(4000);
  h VARCHAR2(64);
  -- numbers in one form whatever the session's NLS settings
  FUNCTION n(x NUMBER) RETURN VARCHAR2 IS
  BEGIN
    RETURN to_char(x, 'TM', 'NLS_NUMERIC_CHARACTERS=''.,''');
  END;
BEGIN
  s := n(GJID) || chr(31) || SHLB || chr(31) || n(ZYID) || chr(31) || n(GHID)
    || chr(31) || n(BRID) || chr(31) || n(XMBH) || chr(31) || n(XMBZ) || chr(31) || n(MXID)
    || chr(31) || XMMC || chr(31) || YSHJG || chr(31) || XSHJG || chr(31) || n(YTCJE)
    || chr(31) || n(XTCJE) || chr(31) || SHYY || chr(31) || n(CZYBH) || chr(31) || CZYXM
    || chr(31) || GZZMC || chr(31) || GZZIP || chr(31) || CZRQ || chr(31) || CZSJ || chr(31)
    || QHASH;
  SELECT lower(rawtohex(standard_hash(utl_i18n.string_to_raw(s, 'AL32UTF8'), 'SHA256')))
    INTO h FROM dual;
  RETURN h;
END;
/

CREATE OR REPLACE TRIGGER &trail..YB_SHGJ00_APPEND BEFORE INSERT ON &trail..YB_SHGJ00
FOR EACH ROW
DECLARE
  last_id NUMBER;
  last_hash VARCHAR2(64);
BEGIN
  SELECT GJID00, HASH00 INTO last_id, last_hash FROM &trail..YB_SHGJ01 FOR UPDATE;
  :NEW.GJID00 := last_id + 1;
  :NEW.QHASH0 := last_hash;
  :NEW.CZRQ00 := to_char(SYSDATE, 'YYYYMMDD');
  :NEW.CZSJ00 := to_char(SYSDATE, 'HH24:MI:SS');
  :NEW.HASH00 := &trail..YB_SHGJ_HASH(:NEW.GJID00, :NEW.SHLB00, :NEW.ZYID00, :NEW.GHID00,
      :NEW.BRID00, :NEW.XMBH00, :NEW.XMBZ00, :NEW.MXID00, :NEW.XMMC00, :NEW.YSHJG0,
      :NEW.XSHJG0, :NEW.YTCJE0, :NEW.XTCJE0, :NEW.SHYY00, :NEW.CZYBH0, :NEW.CZYXM0,
      :NEW.GZZMC0, :NEW.GZZIP0, :NEW.CZRQ00, :NEW.CZSJ00, :NEW.QHASH0);
  UPDATE &trail..YB_SHGJ01 SET GJID00 = :NEW.GJID00, HASH00 = :NEW.HASH00;
END;
/

CREATE OR REPLACE TRIGGER &trail..YB_SHGJ00_REFUSE BEFORE UPDATE OR DELETE ON &trail..YB_SHGJ00
BEGIN
  raise_application_error(-20901, '审核轨迹只能追加，不能修改或删除');
END;
/

CREATE OR REPLACE TRIGGER &trail..YB_SHGJ01_REFUSE BEFORE DELETE ON &trail..YB_SHGJ01
BEGIN
  raise_application_error(-20901, '审核轨迹只能追加，不能修改或删除');
END;
/

GRANT SELECT, INSERT ON &trail..YB_SHGJ00 TO &hospital;
GRANT SELECT ON &trail..YB_SHGJ01 TO &hospital;
GRANT EXECUTE ON &trail..YB_SHGJ_HASH TO &hospital;
CREATE OR REPLACE SYNONYM &hospital..YB_SHGJ00 FOR &trail..YB_SHGJ00;
CREATE OR REPLACE SYNONYM &hospital..YB_SHGJ01 FOR &trail..YB_SHGJ01;
CREATE OR REPLACE SYNONYM &hospital..YB_SHGJ_HASH FOR &trail..YB_SHGJ_HASH;
