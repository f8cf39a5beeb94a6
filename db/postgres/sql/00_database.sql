-- Extension, schema and settings of a new hospital database (run as the cluster
-- superuser, connected to that database). Variables: owner, boot_user, schema.
CREATE EXTENSION IF NOT EXISTS orafce;

SELECT format('CREATE SCHEMA IF NOT EXISTS %I AUTHORIZATION %I', :'schema', :'owner') \gexec
SELECT format('ALTER DATABASE %I SET search_path = %I, oracle, public', current_database(), :'schema') \gexec

-- Nobody but the owner and the bootstrap account gets into the hospital schema; the
-- schema "public" stays empty and closed.
REVOKE ALL ON SCHEMA public FROM PUBLIC;
SELECT format('REVOKE ALL ON SCHEMA %I FROM PUBLIC', :'schema') \gexec
SELECT format('GRANT USAGE ON SCHEMA oracle TO %I, %I', :'owner', :'boot_user') \gexec
SELECT format('GRANT SELECT ON oracle.dual TO %I, %I', :'owner', :'boot_user') \gexec
