-- The remote data server of OperatorDesk on the PostgreSQL that holds the
-- shared tables: functions that serve a desk the rows of the abonents it has
-- subscribed, and queue its unit commands and archive queries. The desk's
-- role may only call them; it has no right on any table.
--
--   psql -v ON_ERROR_STOP=1 -v desk_role=quillmar_desk -v owner_role=quillmar_desk_owner \
--        -v tables_schema=public -f desk_server.sql postgresql://admin@host/quillmar
--
-- Run it as the owner of the tables (or a superuser); running it again
-- replaces the functions. The desk's role is made (LOGIN, no password) when
-- missing: give it a password and put it into the desk user's .pgpass.

\set ON_ERROR_STOP 1
\if :{?desk_role}
\else
\set desk_role quillmar_desk
\endif
\if :{?owner_role}
\else
\set owner_role quillmar_desk_owner
\endif
\if :{?tables_schema}
\else
\set tables_schema public
\endif

BEGIN;

CREATE EXTENSION IF NOT EXISTS pgcrypto;
SELECT extnamespace::regnamespace AS crypto_schema FROM pg_extension WHERE extname = 'pgcrypto' \gset

SELECT set_config('quillmar.desk_role', :'desk_role', true),
       set_config('quillmar.owner_role', :'owner_role', true),
       set_config('quillmar.tables_schema', :'tables_schema', true);

DO $roles$
DECLARE
  desk text := current_setting('quillmar.desk_role');
  owner text := current_setting('quillmar.owner_role');
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = owner) THEN
    EXECUTE format('CREATE ROLE %I NOLOGIN', owner);
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = desk) THEN
    EXECUTE format('CREATE ROLE %I LOGIN', desk);
  END IF;
END
$roles$;

-- The owner of the functions reads the watched tables and Users, appends to
-- Send and Manage, and changes passwords; nothing else.
DO $grants$
DECLARE
  owner text := current_setting('quillmar.owner_role');
  s text := current_setting('quillmar.tables_schema');
  t text;
BEGIN
  EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', s, owner);
  FOREACH t IN ARRAY ARRAY['Log', 'Receive', 'Send', 'Manage', 'Response', 'Users'] LOOP
    EXECUTE format('GRANT SELECT ON %I.%I TO %I', s, t, owner);
  END LOOP;
  EXECUTE format('GRANT INSERT ("Phone", "Message", "SendStatus") ON %I.%I TO %I', s, 'Send', owner);
  EXECUTE format('GRANT INSERT ("Command", "CommandStatus") ON %I.%I TO %I', s, 'Manage', owner);
  EXECUTE format('GRANT UPDATE ("UserPassword") ON %I.%I TO %I', s, 'Users', owner);
  FOREACH t IN ARRAY ARRAY['Send', 'Manage'] LOOP
    EXECUTE format('GRANT USAGE ON SEQUENCE %s TO %I', pg_get_serial_sequence(format('%I.%I', s, t), 'Nmbr'), owner);
  END LOOP;
END
$grants$;

CREATE SCHEMA IF NOT EXISTS quillmar_desk;
REVOKE ALL ON SCHEMA quillmar_desk FROM PUBLIC;

-- RC4 with a whole key, no keystream dropped.
CREATE OR REPLACE FUNCTION quillmar_desk.rc4(key bytea, data bytea) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s int[] := ARRAY(SELECT generate_series(0, 255));
  klen int := length(key);
  out bytea := data;
  i int := 0;
  j int := 0;
  t int;
  k int;
BEGIN
  IF klen = 0 THEN RETURN NULL; END IF;
  FOR i IN 0..255 LOOP
    j := (j + s[i + 1] + get_byte(key, i % klen)) % 256;
    t := s[i + 1]; s[i + 1] := s[j + 1]; s[j + 1] := t;
  END LOOP;
  i := 0;
  j := 0;
  FOR k IN 0..length(data) - 1 LOOP
    i := (i + 1) % 256;
    j := (j + s[i + 1]) % 256;
    t := s[i + 1]; s[i + 1] := s[j + 1]; s[j + 1] := t;
    out := set_byte(out, k, get_byte(data, k) # s[(s[i + 1] + s[j + 1]) % 256 + 1]);
  END LOOP;
  RETURN out;
END
$$;

-- The plain bytes of a stored password, NULL when it is no stored form. The
-- 12-character head holds cipher 0, key 4, key 0, cipher 1, the version, key
-- 2, cipher 2, key 5, key 1, cipher 3, key 3, cipher 4; the cipher text goes
-- on after it. The key is the time of day "hhmmss" the form was made at.
CREATE OR REPLACE FUNCTION quillmar_desk.decode_password(stored text) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, :"crypto_schema", pg_temp AS $$
DECLARE
  key text;
  cipher text;
BEGIN
  IF stored IS NULL OR length(stored) < 12 OR substr(stored, 5, 1) <> '0' THEN RETURN NULL; END IF;
  key := substr(stored, 3, 1) || substr(stored, 9, 1) || substr(stored, 6, 1) || substr(stored, 11, 1)
      || substr(stored, 2, 1) || substr(stored, 8, 1);
  cipher := substr(stored, 1, 1) || substr(stored, 4, 1) || substr(stored, 7, 1) || substr(stored, 10, 1)
         || substr(stored, 12, 1) || substr(stored, 13);
  IF key !~ '^[0-9]{6}$' OR length(cipher) % 4 <> 0 OR cipher !~ '^[A-Za-z0-9+/]*={0,2}$' THEN RETURN NULL; END IF;
  RETURN quillmar_desk.rc4(digest(convert_to(key, 'UTF8'), 'sha1'), decode(cipher, 'base64'));
END
$$;

-- Two stored forms of the same password (each keyed by its own time).
CREATE OR REPLACE FUNCTION quillmar_desk.same_password(a text, b text) RETURNS boolean
LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT coalesce(quillmar_desk.decode_password(a) = quillmar_desk.decode_password(b)
                  AND length(quillmar_desk.decode_password(a)) > 0, false)
$$;

-- The phones this connection has subscribed, in a temporary table of the
-- owner: it ends with the connection, and the caller can neither read nor
-- write it. One that the caller made itself under that name is refused.
CREATE OR REPLACE FUNCTION quillmar_desk.subscription_table() RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel regclass := to_regclass('pg_temp.quillmar_desk_subscription');
BEGIN
  IF rel IS NULL THEN
    CREATE TEMPORARY TABLE quillmar_desk_subscription (phone text PRIMARY KEY);
  ELSIF (SELECT relowner FROM pg_class WHERE oid = rel) <> (SELECT oid FROM pg_roles WHERE rolname = current_user)
        OR (SELECT relkind FROM pg_class WHERE oid = rel) <> 'r' THEN
    RAISE EXCEPTION 'the subscription of this connection was tampered with' USING ERRCODE = '42501';
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION quillmar_desk.subscribed(p text) RETURNS boolean
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM quillmar_desk.subscription_table();
  RETURN p IS NOT NULL AND p <> 'BROADCAST'
     AND EXISTS (SELECT 1 FROM pg_temp.quillmar_desk_subscription WHERE phone = p);
END
$$;

CREATE OR REPLACE FUNCTION quillmar_desk.watched(tbl text) RETURNS text
LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF tbl IS NULL OR tbl NOT IN ('Log', 'Receive', 'Send', 'Manage', 'Response') THEN
    RAISE EXCEPTION 'no watched table %', tbl USING ERRCODE = '42P01';
  END IF;
  RETURN tbl;
END
$$;

-- Subscribe: [[phone, stored password], ...]. Every password must be the
-- abonent's (both stored forms decode to the same text); one that is not
-- refuses the whole subscription, and the connection then sees nothing. An
-- accepted one shows BROADCAST and the listed phones.
CREATE OR REPLACE FUNCTION quillmar_desk.subscribe(abonents json) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  a json;
  stored text;
BEGIN
  PERFORM quillmar_desk.subscription_table();
  DELETE FROM pg_temp.quillmar_desk_subscription;
  FOR a IN SELECT value FROM json_array_elements(abonents) LOOP
    SELECT "UserPassword" INTO stored FROM "Users" WHERE "Phone" = a ->> 0;
    IF NOT FOUND OR NOT quillmar_desk.same_password(a ->> 1, stored) THEN
      DELETE FROM pg_temp.quillmar_desk_subscription;
      RETURN false;
    END IF;
    INSERT INTO pg_temp.quillmar_desk_subscription VALUES (a ->> 0) ON CONFLICT DO NOTHING;
  END LOOP;
  INSERT INTO pg_temp.quillmar_desk_subscription VALUES ('BROADCAST') ON CONFLICT DO NOTHING;
  RETURN true;
END
$$;

CREATE OR REPLACE FUNCTION quillmar_desk.record_count(tbl text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  n integer;
BEGIN
  PERFORM quillmar_desk.subscription_table();
  EXECUTE format('SELECT count(*) FROM %I WHERE "Phone" IN (SELECT phone FROM pg_temp.quillmar_desk_subscription)',
                 quillmar_desk.watched(tbl)) INTO n;
  RETURN n;
END
$$;

-- The table's highest row number, and the fingerprint (md5 of the texts that
-- never change, joined by chr(31)) of row `pos` when this connection may see it.
CREATE OR REPLACE FUNCTION quillmar_desk.table_mark(tbl text, pos integer, OUT highest integer, OUT fingerprint text)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  stable text := CASE quillmar_desk.watched(tbl)
                   WHEN 'Manage' THEN 'coalesce("Command", '''')'
                   WHEN 'Response' THEN 'coalesce("Request", '''') || chr(31) || coalesce("Message", '''')'
                   ELSE 'coalesce("Phone", '''') || chr(31) || coalesce("Message", '''')' END;
BEGIN
  PERFORM quillmar_desk.subscription_table();
  EXECUTE format('SELECT coalesce(max("Nmbr"), 0) FROM %I', tbl) INTO highest;
  IF pos > 0 THEN
    EXECUTE format('SELECT md5(%s) FROM %I WHERE "Nmbr" = $1 AND "Phone" IN '
                   '(SELECT phone FROM pg_temp.quillmar_desk_subscription)', stable, tbl)
      INTO fingerprint USING pos;
  END IF;
END
$$;

-- The subscribed rows numbered above `pos`, in order, at most `lim` (10000).
CREATE OR REPLACE FUNCTION quillmar_desk.rows_after(tbl text, pos integer, lim integer) RETURNS TABLE (item json)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
BEGIN
  PERFORM quillmar_desk.subscription_table();
  RETURN QUERY EXECUTE format(
    'SELECT row_to_json(t) FROM %I t WHERE "Nmbr" > $1 AND "Phone" IN '
    '(SELECT phone FROM pg_temp.quillmar_desk_subscription) ORDER BY "Nmbr" LIMIT $2',
    quillmar_desk.watched(tbl)) USING pos, least(greatest(lim, 0), 10000);
END
$$;

-- The Receive rows of one subscribed abonent numbered above `pos` and up to
-- `upto`, in order, at most `lim` (10000): its stored messages shown again.
-- Nothing for a phone this connection has not subscribed.
CREATE OR REPLACE FUNCTION quillmar_desk.abonent_rows(p text, pos integer, upto integer, lim integer)
RETURNS TABLE (item json)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
BEGIN
  IF NOT quillmar_desk.subscribed(p) THEN RETURN; END IF;
  RETURN QUERY SELECT row_to_json(t) FROM "Receive" t
    WHERE t."Phone" = p AND t."Nmbr" > pos AND t."Nmbr" <= upto
    ORDER BY t."Nmbr" LIMIT least(greatest(lim, 0), 10000);
END
$$;

-- A unit command for a subscribed abonent; anything else is refused.
CREATE OR REPLACE FUNCTION quillmar_desk.queue_send(p text, message text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  n integer;
BEGIN
  IF NOT quillmar_desk.subscribed(p) THEN
    RAISE EXCEPTION 'abonent % is not subscribed', p USING ERRCODE = '42501';
  END IF;
  IF coalesce(message, '') = '' THEN
    RAISE EXCEPTION 'no message' USING ERRCODE = '22023';
  END IF;
  INSERT INTO "Send" ("Phone", "Message", "SendStatus") VALUES (p, message, 0) RETURNING "Nmbr" INTO n;
  RETURN n;
END
$$;

-- An archive query "COMMAND: QUERY,type,request,phone,..." about a
-- subscribed abonent; no other service command is taken from a desk.
CREATE OR REPLACE FUNCTION quillmar_desk.queue_query(command text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  n integer;
BEGIN
  IF command IS NULL OR left(command, 15) <> 'COMMAND: QUERY,' THEN
    RAISE EXCEPTION 'only archive queries are taken' USING ERRCODE = '42501';
  END IF;
  IF NOT quillmar_desk.subscribed(split_part(command, ',', 4)) THEN
    RAISE EXCEPTION 'abonent % is not subscribed', split_part(command, ',', 4) USING ERRCODE = '42501';
  END IF;
  INSERT INTO "Manage" ("Command", "CommandStatus") VALUES (command, 0) RETURNING "Nmbr" INTO n;
  RETURN n;
END
$$;

-- A subscribed abonent's new password, given its present one; the new stored
-- form must be one and fit UserPassword (20 characters).
CREATE OR REPLACE FUNCTION quillmar_desk.change_password(p text, stored text, new_stored text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, :"tables_schema", pg_temp AS $$
DECLARE
  present text;
BEGIN
  IF NOT quillmar_desk.subscribed(p) OR new_stored IS NULL OR length(new_stored) > 20
     OR coalesce(length(quillmar_desk.decode_password(new_stored)), 0) = 0 THEN
    RETURN false;
  END IF;
  SELECT "UserPassword" INTO present FROM "Users" WHERE "Phone" = p FOR UPDATE;
  IF NOT FOUND OR NOT quillmar_desk.same_password(stored, present) THEN RETURN false; END IF;
  UPDATE "Users" SET "UserPassword" = new_stored WHERE "Phone" = p;
  RETURN true;
END
$$;

-- The owner runs them all; the desk's role may call those of the desk.
DO $owner$
DECLARE
  owner text := current_setting('quillmar.owner_role');
  desk text := current_setting('quillmar.desk_role');
  f text;
BEGIN
  EXECUTE format('ALTER SCHEMA quillmar_desk OWNER TO %I', owner);
  FOR f IN SELECT p.oid::regprocedure::text FROM pg_proc p WHERE p.pronamespace = 'quillmar_desk'::regnamespace LOOP
    EXECUTE format('ALTER FUNCTION %s OWNER TO %I', f, owner);
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  END LOOP;
  EXECUTE format('GRANT USAGE ON SCHEMA quillmar_desk TO %I', desk);
  FOREACH f IN ARRAY ARRAY['quillmar_desk.subscribe(json)', 'quillmar_desk.record_count(text)',
                           'quillmar_desk.table_mark(text, integer)', 'quillmar_desk.rows_after(text, integer, integer)',
                           'quillmar_desk.abonent_rows(text, integer, integer, integer)',
                           'quillmar_desk.queue_send(text, text)', 'quillmar_desk.queue_query(text)',
                           'quillmar_desk.change_password(text, text, text)'] LOOP
    EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', f, desk);
  END LOOP;
END
$owner$;

COMMIT;
