#!/usr/bin/env bash
# The Debian package's round trip, as a sysop meets it: builds the package,
# installs it into the system with apt-get, runs every installed program once
# in a scratch directory (grimvale on the sample nodelist, corvane and sequara
# on a small area, tessaron on a mail bundle, the viewer under Xvfb against the
# installed snoop-pipe server), checks that each man page is found and renders
# without warnings, removes the package again and runs lintian on it.
# A program that is not in the package yet is skipped and named at the end.
# Usage: scripts/package-check.sh [build-dir]   (default build-release/)
set -euo pipefail
cd "$(dirname "$0")/.."

programs=(grimvale tessaron scryvel corvane sequara snoopserve)
recommended=(unzip lhasa arj p7zip-full nomarch xfonts-base xfonts-75dpi xfonts-100dpi)
docs=/usr/share/doc/velmora-utils

bash scripts/setup.sh dpkg-dev file lintian desktop-file-utils man-db xvfb xauth x11-utils zip
deb=$(bash scripts/package.sh "${1:-build-release}")
deb=$(realpath "$deb")
echo "== package $deb"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
scratch=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    "${sudo_cmd[@]}" apt-get remove --purge -y -qq velmora-utils >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

skipped=()
present() {
  if [ -x "/usr/bin/$1" ]; then return 0; fi
  skipped+=("$1")
  echo "-- skipped: $1 is not in the package (not built yet)"
  return 1
}

# A message file: the 190-byte header (from, to, subject, date text, the
# numeric fields and links zero) and a body.
text_field() {
  printf '%s' "$1"
  head -c $(($2 - ${#1})) /dev/zero
}
write_message() {  # file subject body
  {
    text_field Sysop 36
    text_field All 36
    text_field "$2" 72
    text_field "01 Jan 26 10:00:00" 20
    head -c 26 /dev/zero
    printf '%s\r' "$3"
  } >"$1"
}
header_word() {  # file offset
  od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '
}

check_grimvale() {
  present grimvale || return 0
  local dir=$scratch/nodelist
  mkdir -p "$dir"
  cp "$docs"/examples/grimvale/* "$dir"/
  (cd "$dir" && grimvale >grimvale.out 2>&1) || fail "grimvale on the sample nodelist: $(cat "$dir/grimvale.out")"
  grep -q "Processing Completed Without Errors" "$dir/grimvale.out" || fail "grimvale did not report a complete run"
  for output in NODELIST.BBS NODELIST.FON NODELIST.DAT NODELIST.IDX INDEX.DOG QNL_DAT.BBS FIDOUSER.LST; do
    [ -s "$dir/$output" ] || fail "grimvale wrote no $output"
  done
  echo "ok: grimvale compiled the sample nodelist"
}

check_message_area() {
  local area=$scratch/msgs/echo
  mkdir -p "$area"
  write_message "$area/1.MSG" "High water" "mark"
  write_message "$area/2.MSG" "Test" "first"
  write_message "$area/3.MSG" "Other" "second"
  write_message "$area/4.MSG" "Re: test" "third"
  if present corvane; then
    (cd "$scratch" && corvane -q "$area" >corvane.out 2>&1) || fail "corvane on a small area: $(cat "$scratch/corvane.out")"
    [ "$(header_word "$area/2.MSG" 188)" = 4 ] && [ "$(header_word "$area/4.MSG" 184)" = 2 ] ||
      fail "corvane did not link 2.MSG and 4.MSG"
    echo "ok: corvane linked the reply chain of a small area"
  fi
  if present sequara; then
    # Skip the first message, keep the last, kill those between, renumber.
    (cd "$scratch" && sequara -Q -N 1 1 -R "$area" >sequara.out 2>&1) || fail "sequara on a small area: $(cat "$scratch/sequara.out")"
    [ -f "$area/2.MSG" ] && [ ! -e "$area/3.MSG" ] && [ ! -e "$area/4.MSG" ] || fail "sequara did not renumber 4.MSG to 2.MSG"
    tail -c 6 "$area/2.MSG" | grep -q third || fail "2.MSG does not hold the body of the old 4.MSG"
    echo "ok: sequara killed and renumbered a small area"
  fi
}

check_tessaron() {
  present tessaron || return 0
  local inbound=$scratch/inbound
  mkdir -p "$inbound/pack"
  printf 'packet' >"$inbound/pack/0000ABCD.PKT"
  (cd "$inbound/pack" && zip -q ../0000FFF0.MO0 0000ABCD.PKT)
  rm -r "$inbound/pack"
  (cd "$inbound" && ZIREZAD="$docs/examples/TESSARON.CFG" tessaron -F -Q >tessaron.out 2>&1) ||
    fail "tessaron on a mail bundle: $(cat "$inbound/tessaron.out")"
  [ -f "$inbound/0000ABCD.PKT" ] && [ ! -e "$inbound/0000FFF0.MO0" ] ||
    fail "tessaron did not unpack and delete the bundle: $(ls "$inbound")"
  echo "ok: tessaron unpacked a mail bundle with the example configuration"
}

# The viewer on a virtual display, connected to the installed server on a pipe
# of its own. The server waits for the first viewer, sends it two lines and
# ends once they are delivered, so its end shows that the viewer connected and
# read; the viewer's window must be there and the viewer still running. The
# slot table's directory is open to others, so the viewer refuses it and runs
# without a slot (title #0, no first-run dialog), with a profile of its own.
check_viewer() {
  local have_server=yes have_viewer=yes
  present snoopserve || have_server=no
  present scryvel || have_viewer=no
  [ "$have_server$have_viewer" = yesyes ] || return 0
  desktop-file-validate /usr/share/applications/scryvel.desktop || fail "the desktop entry does not validate"
  [ -f /usr/share/icons/hicolor/scalable/apps/scryvel.svg ] || fail "the viewer's icon is not installed"
  local home=$scratch/viewer
  mkdir -p "$home/run/os2" "$home/config"
  chmod 700 "$home/run"
  chmod 777 "$home/run/os2"
  XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config xvfb-run -a bash -c '
    set -euo pipefail
    pipe="\PIPE\VELCHECK"
    printf "first line\n!marked line\n" | snoopserve --wait -p "$pipe" -g "package check" &
    server=$!
    sleep 0.5
    scryvel "$pipe" 2>"$XDG_RUNTIME_DIR/viewer.err" &
    viewer=$!
    for _ in $(seq 100); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$server" 2>/dev/null; then
      kill "$server" "$viewer"
      echo "snoopserve did not deliver its lines to the viewer within 20 seconds"
      exit 1
    fi
    wait "$server" || { echo "snoopserve failed"; exit 1; }
    xwininfo -root -tree | grep -q "Dezaz Iruve #0" || { echo "no viewer window"; exit 1; }
    kill -0 "$viewer" || { echo "the viewer ended early: $(cat "$XDG_RUNTIME_DIR/viewer.err")"; exit 1; }
    kill "$viewer"
    wait "$viewer" 2>/dev/null || true
  ' || fail "the viewer under Xvfb"
  echo "ok: scryvel showed its window and read the lines snoopserve served, under Xvfb"
}

# The example systemd units name the installed programs with real switches;
# systemd-analyze checks them where systemd is there.
check_example_units() {
  if ! command -v systemd-analyze >/dev/null; then
    echo "-- skipped: systemd-analyze is not installed, the example units are not verified"
    return 0
  fi
  local units=$scratch/units report
  mkdir -p "$units"
  cp "$docs"/examples/*.service "$docs"/examples/*.timer "$units"/
  report=$(cd "$units" && systemd-analyze verify ./*.service ./*.timer 2>&1) || fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
  echo "ok: the example systemd units verify"
}

check_man_pages() {
  local program page
  for program in "${programs[@]}"; do
    [ -x "/usr/bin/$program" ] || continue
    page=$(man -w "$program") || fail "man -w $program finds no page"
    case "$page" in /usr/share/man/man1/"$program".1.gz) ;; *) fail "man -w $program gives $page" ;; esac
    local warnings
    warnings=$(MANWIDTH=80 man --warnings "$program" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $program warns: $warnings"
  done
  echo "ok: man -w finds every installed program's page, and each renders without warnings"
}

echo "== apt-get install $deb"
"${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
installed=yes
for package in "${recommended[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || fail "the recommended package $package is not installed"
done
for program in "${programs[@]}"; do
  if [ -x "/usr/bin/$program" ]; then
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program on PATH is not the installed one"
  fi
done

check_grimvale
check_message_area
check_tessaron
check_viewer
check_example_units
check_man_pages

echo "== apt-get remove velmora-utils"
"${sudo_cmd[@]}" apt-get remove --purge -y -qq velmora-utils >/dev/null
installed=no
for program in "${programs[@]}"; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after the removal"
done
[ ! -e "$docs" ] || fail "$docs is still there after the removal"
echo "ok: the package is removed without a trace in /usr/bin and $docs"

echo "== lintian"
# It warns that a package run as root is not recommended; nothing else to drop.
if ! report=$(lintian --fail-on error "$deb" 2>&1); then
  echo "$report"
  fail "lintian reports errors"
fi
grep -v 'running with root privileges' <<<"$report" || true
echo "ok: lintian reports no error"

if [ ${#skipped[@]} -gt 0 ]; then
  echo "== round trip passed; SKIPPED (not in the package yet): $(printf '%s\n' "${skipped[@]}" | sort -u | tr '\n' ' ')"
else
  echo "== round trip passed for every program"
fi
