-- Login roles of the hospital database (run as the cluster superuser in the maintenance
-- database). Variables: owner, boot_user; passwords from the environment.
--   owner      the schema owner ("vm_Hospital"): owns every object of the hospital schema
--   boot_user  the bootstrap account: reads XT_DBMS00, inserts into XT_XTLJ00, nothing else
\getenv owner_pw RZ_SCHEMA_PASSWORD
\getenv boot_pw RZ_BOOT_PASSWORD

SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'owner', :'owner_pw')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'owner') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'owner', :'owner_pw') \gexec

SELECT format('CREATE ROLE %I LOGIN PASSWORD %L', :'boot_user', :'boot_pw')
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'boot_user') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'boot_user', :'boot_pw') \gexec

-- Unqualified names resolve in the hospital schema first, then in orafce's "oracle"
-- schema (dual, sysdate(), nvl, decode, instr, substrb, to_char(number), ...).
-- Set per role as well as per database: databases copied from a template keep the
-- role settings but lose their own.
SELECT format('ALTER ROLE %I SET search_path = %I, oracle, public', :'owner', :'schema') \gexec
SELECT format('ALTER ROLE %I SET search_path = %I, oracle, public', :'boot_user', :'schema') \gexec
