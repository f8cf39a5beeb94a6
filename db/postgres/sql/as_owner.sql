-- Everything after this runs as the schema owner, so the owner owns what is created.
SET ROLE :"owner";
SET search_path = :"schema", oracle, public;
SET client_min_messages = warning;
