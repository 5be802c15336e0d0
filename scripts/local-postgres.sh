# A PostgreSQL server of the benchmark's own, on a free port of 127.0.0.1, its data and socket in
# a folder of the caller's: sourced, not run. As root the server runs as the postgres user.
#   pg_start DIR   makes DIR/pg and starts the server; sets pg_port
#   pg_restart     stops it (fast) and starts it again on the same port
#   pg_stop        stops it (nothing when it is not running)
#   pg_psql ARG... psql as postgres on the server's database
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | tail -n 1)
pg_as=()
pg_dir=
pg_port=
pg_start() {
  pg_dir=$1
  [ "$(id -u)" -eq 0 ] && { chown postgres "$pg_dir"; pg_as=(runuser -u postgres --); }
  pg_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "${pg_as[@]}" "$pg_bin/initdb" -A trust -U postgres -D "$pg_dir/pg" >/dev/null
  pg_up
}
pg_up() {
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/pg" -l "$pg_dir/pg.log" \
    -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1" -w start >/dev/null
}
pg_stop() {
  [ -n "$pg_dir" ] && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/pg" -m fast -w stop >/dev/null 2>&1 || true
}
pg_restart() {
  pg_stop
  pg_up
}
pg_psql() {
  "${pg_as[@]}" psql -h "$pg_dir" -p "$pg_port" -d postgres -U postgres "$@"
}
