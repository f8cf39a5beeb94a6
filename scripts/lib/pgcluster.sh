# Shell functions to run a private PostgreSQL 15 cluster for tests and the demo.
# Sourced by scripts/test and scripts/devdb. The server runs as the `postgres` OS user
# (initdb refuses root), listens on a unix socket in the cluster folder only, and asks
# for passwords (scram) even there, so a wrong schema password really fails.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}

# (From "/": the caller's folder may be one the postgres user cannot enter; every path
# given is absolute.)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}

# pgcluster_init DIR PASSWORD: a new cluster in DIR/data with superuser postgres.
pgcluster_init() {
  local dir=$1 password=$2
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$dir"; fi
  chmod 700 "$dir"
  printf '%s\n' "$password" | as_pg tee "$dir/.pw" >/dev/null
  as_pg "$PG_BIN/initdb" -D "$dir/data" -U postgres --pwfile="$dir/.pw" \
    --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >/dev/null
  as_pg rm -f "$dir/.pw"
  cat <<CONF | as_pg tee -a "$dir/data/postgresql.conf" >/dev/null
listen_addresses = ''
unix_socket_directories = '$dir'
unix_socket_permissions = 0777
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 256MB
max_connections = 100
CONF
}

# pgcluster_start DIR PORT
pgcluster_start() {
  local dir=$1 port=$2
  as_pg "$PG_BIN/pg_ctl" -D "$dir/data" -o "-p $port" -l "$dir/server.log" -w -t 60 start >/dev/null
}

# pgcluster_stop DIR
pgcluster_stop() {
  local dir=$1
  [ -f "$dir/data/postmaster.pid" ] || return 0
  as_pg "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
}

# pgcluster_free_port: a port number whose socket name is not taken in DIR.
pgcluster_free_port() {
  local dir=$1 port=54321
  while [ -e "$dir/.s.PGSQL.$port" ]; do port=$((port + 1)); done
  echo "$port"
}
