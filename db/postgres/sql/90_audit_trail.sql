-- The audit trail (optional per site): one row per saved change of a cost item's audit
-- result or deducted amount, chained by hashes. Without these objects the program keeps no
-- trail and saves as before. Run as the cluster superuser in the hospital database, after
-- the schema exists. Variables: owner (the program's role), schema.
--
-- The trail belongs to a role of its own that nobody signs in as: the program's role may
-- read it and append to it, never change or remove a row. Appends go through a trigger that
-- takes the chain head row, numbers the row, stamps the server's time and computes the
-- row's hash over its content and the previous row's hash; two saves appending at once are
-- serialised by the head row, which every save takes last.
SET client_min_messages = warning;
SELECT 'CREATE ROLE rz_trail NOLOGIN'
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rz_trail') \gexec
SELECT format('GRANT USAGE ON SCHEMA %I TO rz_trail', :'schema') \gexec
SET search_path = :"schema", oracle, public;

CREATE TABLE YB_SHGJ00 (
  GJID00 numeric PRIMARY KEY,       -- place in the chain, 1, 2, ... without gaps
  SHLB00 varchar(2) NOT NULL,       -- 'ZY' stay, 'MZ' outpatient visit
  ZYID00 numeric,                   -- the stay (inpatient)
  GHID00 numeric,                   -- the visit's registration (outpatient)
  BRID00 numeric,                   -- the patient
  XMBH00 numeric,                   -- item or drug id
  XMBZ00 numeric,                   -- 1 charge item, else drug
  MXID00 numeric,                   -- the outpatient line (SF_FYMX00.MXID00 / YF_MZCFMX.CFID00)
  XMMC00 varchar(200),              -- item name as shown
  YSHJG0 varchar(200),              -- result before
  XSHJG0 varchar(200),              -- result saved
  YTCJE0 numeric,                   -- deducted amount before
  XTCJE0 numeric,                   -- deducted amount saved
  SHYY00 varchar(200),              -- reason (the text after "异常--")
  CZYBH0 numeric,                   -- operator (YGBH00)
  CZYXM0 varchar(40),               -- operator's name
  GZZMC0 varchar(100),              -- workstation name
  GZZIP0 varchar(40),               -- workstation address
  CZRQ00 varchar(8) NOT NULL,       -- server date YYYYMMDD
  CZSJ00 varchar(8) NOT NULL,       -- server time HH24:MI:SS
  QHASH0 varchar(64) NOT NULL,      -- the previous row's hash (empty for the first)
  HASH00 varchar(64) NOT NULL       -- SHA-256 over this row and QHASH0, hex
);
CREATE INDEX YB_SHGJ00_ZY ON YB_SHGJ00 (ZYID00, GJID00);
CREATE INDEX YB_SHGJ00_MZ ON YB_SHGJ00 (GHID00, GJID00);

-- The chain head: the last row's number and hash, one row.
CREATE TABLE YB_SHGJ01 (
  GJID00 numeric NOT NULL,
  HASH00 varchar(64) NOT NULL
);
INSERT INTO YB_SHGJ01 (GJID00, HASH00) VALUES (0, '');

-- The hash of a row: SHA-256 over its fields in a fixed order, separated by chr(31), a
-- missing value as the empty text. The chain check computes the same over the stored rows.
CREATE FUNCTION YB_SHGJ_HASH(GJID numeric, SHLB text, ZYID numeric, GHID numeric,
    BRID numeric, XMBH numeric, XMBZ numeric, MXID numeric, XMMC text, YSHJG text,
    XSHJG text, YTCJE numeric, XTCJE numeric, SHYY text, CZYBH numeric, CZYXM text,
    GZZMC text, GZZIP text, CZRQ text, CZSJ text, QHASH text) RETURNS varchar
LANGUAGE sql IMMUTABLE AS $$
  SELECT encode(sha256(convert_to(concat_ws(chr(31),
    coalesce(GJID::text, ''), coalesce(SHLB, ''), coalesce(ZYID::text, ''),
    coalesce(GHID::text, ''), coalesce(BRID::text, ''), coalesce(XMBH::text, ''),
    coalesce(XMBZ::text, ''), coalesce(MXID::text, ''), coalesce(XMMC, ''),
    coalesce(YSHJG, ''), coalesce(XSHJG, ''), coalesce(YTCJE::text, ''),
    coalesce(XTCJE::text, ''), coalesce(SHYY, ''), coalesce(CZYBH::text, ''),
    coalesce(CZYXM, ''), coalesce(GZZMC, ''), coalesce(GZZIP, ''), coalesce(CZRQ, ''),
    coalesce(CZSJ, ''), coalesce(QHASH, '')), 'UTF8')), 'hex')
$$;

CREATE FUNCTION YB_SHGJ_APPEND() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  head record;
  at timestamp := clock_timestamp();
BEGIN
  SELECT GJID00, HASH00 INTO head FROM YB_SHGJ01 FOR UPDATE;
  NEW.GJID00 := head.GJID00 + 1;
  NEW.QHASH0 := head.HASH00;
  NEW.CZRQ00 := to_char(at, 'YYYYMMDD');
  NEW.CZSJ00 := to_char(at, 'HH24:MI:SS');
  NEW.HASH00 := YB_SHGJ_HASH(NEW.GJID00, NEW.SHLB00, NEW.ZYID00, NEW.GHID00, NEW.BRID00,
      NEW.XMBH00, NEW.XMBZ00, NEW.MXID00, NEW.XMMC00, NEW.YSHJG0, NEW.XSHJG0, NEW.YTCJE0,
      NEW.XTCJE0, NEW.SHYY00, NEW.CZYBH0, NEW.CZYXM0, NEW.GZZMC0, NEW.GZZIP0, NEW.CZRQ00,
      NEW.CZSJ00, NEW.QHASH0);
  UPDATE YB_SHGJ01 SET GJID00 = NEW.GJID00, HASH00 = NEW.HASH00;
  RETURN NEW;
END $$;
SELECT format('ALTER FUNCTION YB_SHGJ_APPEND() SET search_path = %I, oracle, public',
              :'schema') \gexec

CREATE FUNCTION YB_SHGJ_REFUSE() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION '审核轨迹只能追加，不能修改或删除 (%)', TG_OP;
END $$;

CREATE TRIGGER YB_SHGJ00_APPEND BEFORE INSERT ON YB_SHGJ00
  FOR EACH ROW EXECUTE FUNCTION YB_SHGJ_APPEND();
CREATE TRIGGER YB_SHGJ00_REFUSE BEFORE UPDATE OR DELETE ON YB_SHGJ00
  FOR EACH ROW EXECUTE FUNCTION YB_SHGJ_REFUSE();
CREATE TRIGGER YB_SHGJ00_TRUNCATE BEFORE TRUNCATE ON YB_SHGJ00
  FOR EACH STATEMENT EXECUTE FUNCTION YB_SHGJ_REFUSE();
CREATE TRIGGER YB_SHGJ01_REFUSE BEFORE DELETE ON YB_SHGJ01
  FOR EACH ROW EXECUTE FUNCTION YB_SHGJ_REFUSE();
CREATE TRIGGER YB_SHGJ01_TRUNCATE BEFORE TRUNCATE ON YB_SHGJ01
  FOR EACH STATEMENT EXECUTE FUNCTION YB_SHGJ_REFUSE();

ALTER TABLE YB_SHGJ00 OWNER TO rz_trail;
ALTER TABLE YB_SHGJ01 OWNER TO rz_trail;
ALTER FUNCTION YB_SHGJ_HASH(numeric, text, numeric, numeric, numeric, numeric, numeric,
    numeric, text, text, text, numeric, numeric, text, numeric, text, text, text, text,
    text, text) OWNER TO rz_trail;
ALTER FUNCTION YB_SHGJ_APPEND() OWNER TO rz_trail;
ALTER FUNCTION YB_SHGJ_REFUSE() OWNER TO rz_trail;
REVOKE ALL ON YB_SHGJ00, YB_SHGJ01 FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION YB_SHGJ_APPEND() FROM PUBLIC;
GRANT SELECT, INSERT ON YB_SHGJ00 TO :"owner";
GRANT SELECT ON YB_SHGJ01 TO :"owner";
GRANT EXECUTE ON FUNCTION YB_SHGJ_HASH(numeric, text, numeric, numeric, numeric, numeric,
    numeric, numeric, text, text, text, numeric, numeric, text, numeric, text, text, text,
    text, text, text) TO :"owner";
