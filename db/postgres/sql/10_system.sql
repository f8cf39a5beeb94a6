-- System tables of the hospital suite: database accounts, connection and session logs,
-- parameters, programs and modules, rights, employees and departments, workstations,
-- service windows, grid layouts, notices, error messages.
-- Conventions: dates are 'YYYYMMDD' texts, times 'HH24:MI:SS' texts; ids are numeric.

-- ---------------------------------------------------------------- sign-in and logs
CREATE TABLE XT_DBMS00 (            -- database accounts of the suite's programs
  SJKYH0 varchar(30) NOT NULL,      -- database user
  SJKMM0 varchar(200),              -- password, legacy form
  SJKKL0 varchar(200),              -- password, salted form (salt = hospital id)
  SYZT00 varchar(1) DEFAULT '1',    -- '1' in use
  BZ0000 varchar(100)
);

CREATE TABLE XT_XTLJ00 (            -- connection log, one row per opened connection
  IP0000  varchar(40),
  XTDM00  varchar(10),
  PROGRAM varchar(200),
  SID000  numeric,
  SERIAL  numeric,
  LJRQ00  varchar(8),
  LJSJ00  varchar(8),
  BZ0000  varchar(400)
);
CREATE INDEX XT_XTLJ00_SID ON XT_XTLJ00 (SID000, SERIAL);
CREATE INDEX XT_XTLJ00_LJRQ ON XT_XTLJ00 (LJRQ00);

CREATE SEQUENCE SQ_XT_XTRZ00_LSH000;
CREATE TABLE XT_XTRZ00 (            -- session log
  LSH000 numeric PRIMARY KEY,
  YGBH00 numeric,
  DLJSJ0 varchar(100),              -- workstation name
  XTDM00 varchar(10),
  JCID00 varchar(40),               -- database session id
  BZ0000 varchar(100),
  DLKS00 numeric,                   -- department signed in for
  DLRQ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'YYYYMMDD'),
  DLSJ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'HH24:MI:SS'),
  TCRQ00 varchar(8),                -- exit date
  TCSJ00 varchar(8)                 -- exit time
);

CREATE SEQUENCE SQ_XT_XTCZRZ_ID0000;
CREATE TABLE XT_XTCZRZ (            -- operation log
  CZID00  numeric PRIMARY KEY,
  CZTABLE varchar(30),
  CZLX00  numeric,
  CZRYBM  numeric,
  CZNR00  varchar(1000),
  DATAID  numeric,
  CZRQ00  varchar(8) DEFAULT to_char(oracle.sysdate(), 'YYYYMMDD'),
  CZSJ00  varchar(8) DEFAULT to_char(oracle.sysdate(), 'HH24:MI:SS')
);

CREATE SEQUENCE SQ_XT_ERROR0_E_ID00;
CREATE TABLE XT_ERROR0 (            -- error messages stored by operators
  E_ID00 numeric PRIMARY KEY,
  E_YGBH numeric,
  E_NAME varchar(40),
  E_JSJ0 varchar(100),
  E_XTDM varchar(10),
  E_MSG0 text,
  E_RQ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'YYYYMMDD'),
  E_SJ00 varchar(8) DEFAULT to_char(oracle.sysdate(), 'HH24:MI:SS')
);

-- Oracle's session views and userenv() for this server. v$session has one row per client
-- connection: SID is the backend process id, AUDSID the same as text (what
-- userenv('SESSIONID') returns), SERIAL (also "serial#") tells reused ids apart.
CREATE VIEW v$session AS
SELECT a.pid::numeric                                                   AS sid,
       (floor(extract(epoch FROM a.backend_start)) % 100000)::numeric   AS serial,
       (floor(extract(epoch FROM a.backend_start)) % 100000)::numeric   AS "serial#",
       a.pid::text                                                      AS audsid,
       a.usename::varchar(64)                                           AS username,
       coalesce(a.application_name, '')::varchar(64)                    AS program,
       coalesce(host(a.client_addr), 'localhost')::varchar(64)          AS machine,
       upper(coalesce(a.state, ''))::varchar(20)                        AS status,
       a.backend_start                                                  AS logon_time
  FROM pg_stat_activity a
 WHERE a.backend_type = 'client backend';

CREATE VIEW v$instance AS
SELECT current_database()::varchar(64)                                  AS instance_name,
       coalesce(host(inet_server_addr()), 'localhost')::varchar(64)     AS host_name,
       split_part(version(), ' ', 2)::varchar(20)                       AS version,
       pg_postmaster_start_time()                                       AS startup_time,
       'OPEN'::varchar(12)                                              AS status;

-- The same under names without "$", for drivers that mind it.
CREATE VIEW v_session AS SELECT * FROM v$session;
CREATE VIEW v_instance AS SELECT * FROM v$instance;

CREATE FUNCTION userenv(parameter text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE upper(trim(parameter))
           WHEN 'SESSIONID' THEN pg_backend_pid()::text
           WHEN 'SID'       THEN pg_backend_pid()::text
           WHEN 'TERMINAL'  THEN coalesce(host(inet_client_addr()), 'localhost')
           WHEN 'LANGUAGE'  THEN 'SIMPLIFIED CHINESE_CHINA.AL32UTF8'
           WHEN 'LANG'      THEN 'ZHS'
           ELSE NULL
         END
$$;

-- Oracle's instrb: byte position of a text in another (UTF-8 bytes), 0 when absent.
CREATE FUNCTION instrb(str text, patt text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN strpos(str, patt) = 0 THEN 0
              ELSE octet_length(substr(str, 1, strpos(str, patt) - 1)) + 1 END
$$;

-- ---------------------------------------------------------------- parameters
CREATE TABLE XT_XTCS00 (            -- system parameters
  NAME00 varchar(40) NOT NULL,
  VALUE0 varchar(400),
  SYXT00 varchar(200),              -- systems, comma-separated; '999' all
  BZ0000 varchar(200)
);
CREATE INDEX XT_XTCS00_NAME ON XT_XTCS00 (NAME00);

CREATE TABLE XT_YHCS00 (            -- user parameters
  YGBH00 numeric NOT NULL,
  NAME00 varchar(40) NOT NULL,
  VALUE0 varchar(400),
  BZ0000 varchar(200)
);
CREATE INDEX XT_YHCS00_YG ON XT_YHCS00 (YGBH00, NAME00);

-- ---------------------------------------------------------------- hospital, programs
CREATE TABLE XT_YYXX00 (            -- hospitals
  YYID00 varchar(20) PRIMARY KEY,
  YYQC00 varchar(100),              -- full name
  YYJC00 varchar(60),               -- short name
  FLAG00 varchar(1) DEFAULT '1'
);

CREATE TABLE XT_YYXT00 (            -- programs of the suite
  XTDM00 varchar(10) PRIMARY KEY,
  XTMC00 varchar(60),
  DLFS00 varchar(1) DEFAULT '0',    -- login mode: 0 password, 1 card+password, 2 card
  MMXSF0 varchar(2),                -- '1' hashed passwords in use
  BMXZ00 varchar(20),               -- allowed department kinds, one character each
  XTBB00 varchar(20),               -- version
  BBXH00 varchar(20)                -- version serial
);

CREATE TABLE XT_XTMK00 (            -- modules of the programs
  XTDM00 varchar(10) NOT NULL,
  MKDM00 varchar(40) NOT NULL,
  MKNBMC varchar(100),              -- internal name (action name)
  MKWBMC varchar(100),              -- caption
  BZ0000 varchar(1) DEFAULT '1',    -- '0' switched off
  XSXH00 numeric,
  PRIMARY KEY (XTDM00, MKDM00)
);

-- ---------------------------------------------------------------- departments, staff
CREATE TABLE BM_BMBM00 (            -- departments and wards
  BMBH00 numeric PRIMARY KEY,
  BH0000 varchar(20),               -- code
  BMMC00 varchar(60),
  BMXZ00 varchar(1),                -- kind: 0 clinical, 1 outpatient clinic, 9 ward,
                                    --       A administration, B medical technology, C pharmacy
  SJBMBH numeric,                   -- parent department (ward -> department)
  YYID00 varchar(20),
  FLAG00 varchar(1) DEFAULT '1',    -- '1' in use
  CZBZ00 varchar(1) DEFAULT '1',
  PYSM00 varchar(20),
  WBSM00 varchar(20)
);

CREATE TABLE BM_YGBM00 (            -- employees (operators)
  YGBH00 numeric PRIMARY KEY,
  XKH000 varchar(20),               -- badge number = login name
  ZWXM00 varchar(40),
  XB0000 varchar(4),
  BMBH00 numeric,
  ZC0000 varchar(20),               -- title
  YSBZ00 varchar(1) DEFAULT '0',    -- '1' doctor
  CZBZ00 varchar(1) DEFAULT '1',    -- '1' active
  YHKL00 varchar(40),               -- login password, operator hash
  YHKL01 varchar(40),               -- second password, operator hash
  DLMM00 varchar(200),              -- login password, legacy form
  MMQRRQ varchar(8),                -- last password confirmation
  YBSHQX varchar(400),              -- audit big centres, comma-separated
  MRGHLB numeric,                   -- default registration kind
  PYSM00 varchar(20),
  WBSM00 varchar(20)
);
CREATE INDEX BM_YGBM00_XKH ON BM_YGBM00 (upper(XKH000));
CREATE INDEX BM_YGBM00_BM ON BM_YGBM00 (BMBH00);

CREATE TABLE IC_YHXX00 (            -- IC cards (staff and patients)
  YGBH00 numeric,                   -- card holder, staff
  BRID00 numeric,                   -- card holder, patient
  ICKH00 varchar(40),               -- card number as printed
  ICKNBH varchar(40),               -- card number as the chip holds it
  KMH000 varchar(20),               -- card face number
  ICKMM0 varchar(200),              -- card password (legacy form)
  ZT0000 varchar(1) DEFAULT '1'     -- '1' valid
);
CREATE INDEX IC_YHXX00_YG ON IC_YHXX00 (YGBH00);
CREATE INDEX IC_YHXX00_NBH ON IC_YHXX00 (ICKNBH);

CREATE TABLE IC_KLDM00 (            -- card kinds the readers know
  KLDH00 varchar(20) NOT NULL,      -- kind code, e.g. SLE4442
  KLLB00 varchar(1),                -- '0' hospital card, '1' insurance card
  KHQZBH varchar(10),               -- card number prefix of the kind
  SYBZ00 varchar(2)                 -- in use
);

CREATE TABLE IC_YYID00 (            -- hospital ids whose cards are accepted
  YYID00 varchar(20) NOT NULL
);

-- Rights: module rights per operator, per group, group membership, departments.
CREATE TABLE XT_YHMKQX (            -- modules granted to an operator
  YGBH00 numeric NOT NULL,
  XTDM00 varchar(10) NOT NULL,
  MKDM00 varchar(40) NOT NULL,
  PRIMARY KEY (YGBH00, XTDM00, MKDM00)
);
CREATE TABLE XT_ZBXX00 (            -- rights groups
  ZBDM00 varchar(20) PRIMARY KEY,
  ZBMC00 varchar(60)
);
CREATE TABLE XT_ZBQX00 (            -- modules granted to a group
  ZBDM00 varchar(20) NOT NULL,
  XTDM00 varchar(10) NOT NULL,
  MKDM00 varchar(40) NOT NULL,
  PRIMARY KEY (ZBDM00, XTDM00, MKDM00)
);
CREATE TABLE XT_YHZB00 (            -- group membership
  YGBH00 numeric NOT NULL,
  ZBDM00 varchar(20) NOT NULL,
  PRIMARY KEY (YGBH00, ZBDM00)
);
CREATE TABLE XT_YHBMQX (            -- departments an operator may sign in for
  XTDM00 varchar(10) NOT NULL,
  YGBH00 numeric NOT NULL,
  BMBH00 numeric NOT NULL,
  PLXH00 numeric DEFAULT 0,         -- order in the department list
  PRIMARY KEY (XTDM00, YGBH00, BMBH00)
);

-- Groups of active operators.
CREATE VIEW VW_XT_YHZB00 AS
SELECT z.YGBH00, z.ZBDM00, b.ZBMC00
  FROM XT_YHZB00 z
  JOIN BM_YGBM00 y ON y.YGBH00 = z.YGBH00 AND y.CZBZ00 = '1'
  LEFT JOIN XT_ZBXX00 b ON b.ZBDM00 = z.ZBDM00;

-- Modules an operator holds: granted to him directly or to one of his groups.
CREATE VIEW VW_XT_YHMKQX AS
SELECT q.YGBH00, q.XTDM00, q.MKDM00
  FROM XT_YHMKQX q
UNION
SELECT z.YGBH00, g.XTDM00, g.MKDM00
  FROM XT_YHZB00 z
  JOIN XT_ZBQX00 g ON g.ZBDM00 = z.ZBDM00;

-- Departments an operator may sign in for, per program.
CREATE VIEW VW_XT_YHBMQX AS
SELECT q.XTDM00, q.YGBH00, q.BMBH00, q.PLXH00, b.BMMC00
  FROM XT_YHBMQX q
  JOIN BM_BMBM00 b ON b.BMBH00 = q.BMBH00;

-- ---------------------------------------------------------------- workstations, windows
CREATE TABLE XT_SQIPDZ (            -- registered workstations
  JQBH00 numeric PRIMARY KEY,
  IP0000 varchar(40),
  JQMC00 varchar(60),
  ZT0000 varchar(1) DEFAULT '0'     -- '1' a session runs on it
);

CREATE TABLE BM_CKBM00 (            -- service windows
  CKBH00 numeric PRIMARY KEY,
  CKMC00 varchar(60),
  BMBH00 numeric,
  JQBH00 numeric,
  FLAG00 varchar(1) DEFAULT '1',
  ZT0000 varchar(1) DEFAULT '3'     -- 0 working, 2 closed, 3 free
);

CREATE TABLE BM_TYZD00 (            -- general dictionary
  ZDMC00 varchar(60) NOT NULL,      -- dictionary name
  BH0000 varchar(20),
  MC0000 varchar(100),
  BZ0000 varchar(200)
);

-- Registration kinds and doctor schedules (read by the suite-wide parameter loaders).
CREATE TABLE BM_GHLBB0 (LBBH00 numeric PRIMARY KEY, LBMC00 varchar(40), GHDJ00 numeric(12,2));
CREATE TABLE SF_YSGHHB (GHLBBH numeric, GHLBMC varchar(40), GHKSBH numeric, GHYSBH numeric,
                        GHMZSJ varchar(8), GHQSSJ varchar(8), GHJSSJ varchar(8));
CREATE TABLE BM_KSGHDY (BMBH00 numeric, LBBH00 numeric);

-- ---------------------------------------------------------------- grid layouts
CREATE TABLE XT_ZDYLXS (
  YGBH00  numeric NOT NULL,         -- 0 shared by all operators
  BMBH00  numeric NOT NULL,         -- 0 any department
  DLXTMC  varchar(40),              -- program name
  CTMC00  varchar(60),              -- window
  DBGRIN  varchar(60),              -- grid
  LS0000  numeric,                  -- column position from 0
  SFXS00  varchar(1),               -- 'Y' shown
  FLDNME  varchar(60),
  CPTNNE  varchar(100),
  WIDTH00 numeric,
  BTBJYS  varchar(20),
  WGBJYS  varchar(20)
);
CREATE INDEX XT_ZDYLXS_K ON XT_ZDYLXS (DLXTMC, CTMC00, YGBH00, BMBH00);

-- ---------------------------------------------------------------- notices
CREATE SEQUENCE SQ_XT_XTTSXX_XH0000;
CREATE TABLE XT_XTTSXX (            -- notices and messages published to the programs
  XH0000 numeric PRIMARY KEY,
  XTDM00 varchar(10) DEFAULT '-1',  -- '-1' every program
  XXXZ00 varchar(1) DEFAULT '1',    -- '1' notice, '0' message
  YXQ000 varchar(8),                -- valid until
  JSKSBH varchar(1000),             -- receiving departments, comma-separated; null all
  CZYKS0 numeric,                   -- publishing department
  CZYGBH numeric,                   -- publisher
  CZRQ00 varchar(8),
  CZSJ00 varchar(8),
  TITLE0 varchar(200),
  XXNR00 text,                      -- plain content
  XXNR01 bytea,                     -- formatted content
  FOOTER varchar(200),
  ZT0000 varchar(1) DEFAULT '1'     -- '1' published, '0' withdrawn
);

-- Published notices, for the start-up check and the pop-up.
CREATE VIEW vw_ht_xttsxx AS
SELECT t.XH0000, t.XTDM00, t.XXXZ00, t.YXQ000, t.JSKSBH, t.CZYKS0,
       b.BMMC00 AS CZYBM0,
       trim(coalesce(b.BMMC00, '') || ' ' || coalesce(y.ZWXM00, '')) AS CZYKSM,
       t.CZRQ00, t.TITLE0, t.XXNR00, t.XXNR01, t.FOOTER
  FROM XT_XTTSXX t
  LEFT JOIN BM_BMBM00 b ON b.BMBH00 = t.CZYKS0
  LEFT JOIN BM_YGBM00 y ON y.YGBH00 = t.CZYGBH
 WHERE t.ZT0000 = '1';

-- The same notices for the notice window.
CREATE VIEW vw_bm_SystemMessage AS SELECT * FROM vw_ht_xttsxx;

CREATE SEQUENCE SQ_XT_YHXXRZ_ID0000;
CREATE TABLE XT_YHXXRZ (            -- which operator has read which notice
  ID0000 numeric PRIMARY KEY,
  XH0000 numeric,
  XTDM00 varchar(10),
  JSKSBH varchar(20),               -- department of the reader
  JSYGBH numeric,
  JSRQ00 varchar(8),
  JSSJ00 varchar(8)
);
CREATE INDEX XT_YHXXRZ_XH ON XT_YHXXRZ (XH0000, JSYGBH);

-- ---------------------------------------------------------------- reports, templates
CREATE TABLE BB_MBLX00 (MBLX00 varchar(10) PRIMARY KEY, MBLXMC varchar(60));
CREATE TABLE BB_FR3BB0 (            -- integrated reports
  BBID00 varchar(20) PRIMARY KEY,
  BBMC00 varchar(100),
  MBLX00 varchar(10),
  ZT0000 varchar(1) DEFAULT '0'     -- '0' in use
);
CREATE TABLE T_TEMPTYPE (F_TYPEID numeric, F_SYSID varchar(10), F_TYPENAME varchar(60));
CREATE TABLE T_CTLTEMP (F_TEMPID varchar(20), F_SYSID varchar(10), F_TEMPTYPE numeric,
                        F_TEMPNAME varchar(100));

