-- The bootstrap account: it reads the database accounts (XT_DBMS00), writes its own row
-- of the connection log (XT_XTLJ00) and reads its own session row (v$session), nothing
-- else. Run as the schema owner. Variables: schema, boot_user.
SELECT format('GRANT USAGE ON SCHEMA %I TO %I', :'schema', :'boot_user') \gexec
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA :"schema" FROM PUBLIC;
GRANT EXECUTE ON FUNCTION userenv(text) TO PUBLIC;
GRANT EXECUTE ON FUNCTION instrb(text, text) TO PUBLIC;
GRANT SELECT ON XT_DBMS00 TO :"boot_user";
GRANT INSERT ON XT_XTLJ00 TO :"boot_user";
GRANT SELECT ON v$session, v_session TO :"boot_user";
