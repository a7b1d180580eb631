# Shared by the tests of root's runs against a board of another user's: what
# only root may read or write, a file and a folder for new files (as
# /etc/cron.d or /root/.ssh are), and the attacker, nobody (uid 65534).
#
#   source tests/support/root_vault.sh    after checks.sh; sets $vault
#
# The checks name what they check by $what, or by $case where a test calls it so.
# shellcheck shell=bash disable=SC2034,SC2154 # the variables are for the tests; $scratch is checks.sh's

vault=$scratch/vault
mkdir -m 755 "$vault"
printf 'SECRET LINE 1\r\nSECRET LINE 2\r\n' >"$vault/secret"
chmod 600 "$vault/secret"
cp "$vault/secret" "$scratch/secret.bytes"

as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# The vault as it was made: its secret put back, anything new in it gone.
reset_vault() {
  find "$vault" -mindepth 1 ! -name secret -delete
  cp "$scratch/secret.bytes" "$vault/secret"
  chmod 600 "$vault/secret"
}
# Fails unless the secret is as it was, root's alone, and the folder holds nothing new.
secret_untouched() {
  local label=${what:-${case:-}}
  cmp -s "$vault/secret" "$scratch/secret.bytes" || fail "$label: the root-only file was changed"
  [[ $(stat -c %U:%a "$vault/secret") == root:600 ]] || fail "$label: the root-only file is now $(stat -c %U:%a "$vault/secret")"
  [[ $(find "$vault" -mindepth 1 | wc -l) == 1 ]] || fail "$label: new files in root's folder: $(ls -A "$vault")"
}
# no_secret_in FILE...: fails when a file holds the secret's lines.
no_secret_in() {
  local file
  for file in "$@"; do
    ! grep -qs 'SECRET LINE' "$file" || fail "${what:-${case:-}}: the root-only file's lines are in $file"
  done
}
