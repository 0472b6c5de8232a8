#!/usr/bin/env bash
# Runs a command (the test suite) with the services its tests need started
# around it, and stops them afterwards whatever the command's result. Exits
# with the command's status.
#
# PostgreSQL: a throw-away cluster (initdb into a temporary directory, trust
# authentication, listening on 127.0.0.1 on a free port, its socket in that
# directory) with a test database. The tests find it in
#   QUILLMAR_TEST_PG=postgresql://USER@127.0.0.1:PORT/quillmar_test
# and QUILLMAR_TEST_PG_REQUIRED=1 makes a test that cannot reach it fail
# rather than skip. Without the server binaries the command runs without it.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

pg_bin=""
for dir in "${QUILLMAR_PG_BIN:-}" /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
  if [ -n "$dir" ] && [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then
    pg_bin="$dir"
    break
  fi
done

if [ -z "$pg_bin" ]; then
  echo "with-test-services: no PostgreSQL server binaries; tests on PostgreSQL are skipped" >&2
  "$@"
  exit $?
fi

# The cluster runs as the postgres user when we are root (the server refuses
# to run as root), else as ourselves.
run_as=()
pg_user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  run_as=(runuser -u postgres --)
  pg_user=postgres
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quillmar-pg.XXXXXX")"
chmod 755 "$work"
data="$work/data"
mkdir "$data" && chmod 700 "$data"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$work"

started=0
cleanup() {
  if [ "$started" -eq 1 ]; then
    "${run_as[@]}" "$pg_bin/pg_ctl" -D "$data" -m immediate -w -t 20 stop >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()' 2>/dev/null ||
    echo $((20000 + RANDOM % 20000))
}

if ! "${run_as[@]}" "$pg_bin/initdb" -D "$data" -U "$pg_user" -A trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1; then
  echo "with-test-services: initdb failed; tests on PostgreSQL will not find a server" >&2
  cat "$work/initdb.log" >&2
  QUILLMAR_TEST_PG_REQUIRED=1 "$@"
  exit $?
fi

for attempt in 1 2 3 4 5; do
  port="$(free_port)"
  if "${run_as[@]}" "$pg_bin/pg_ctl" -D "$data" -l "$work/server.log" -w -t 30 \
       -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off -c max_connections=300 -c shared_buffers=32MB" \
       start >/dev/null 2>&1; then
    started=1
    break
  fi
done

if [ "$started" -ne 1 ] || ! "${run_as[@]}" "$pg_bin/createdb" -h "$work" -p "$port" -U "$pg_user" quillmar_test; then
  echo "with-test-services: the PostgreSQL server did not start" >&2
  cat "$work/server.log" >&2 2>/dev/null
  QUILLMAR_TEST_PG_REQUIRED=1 "$@"
  exit $?
fi

export QUILLMAR_TEST_PG="postgresql://$pg_user@127.0.0.1:$port/quillmar_test"
export QUILLMAR_TEST_PG_REQUIRED=1
echo "with-test-services: PostgreSQL at $QUILLMAR_TEST_PG" >&2
"$@"
status=$?
exit $status
