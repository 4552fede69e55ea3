#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages' round trip, as a sysop and a Debian maintainer meet
# them: builds velmora-utils and velmora-scryvel twice from the same commit in
# two build directories and requires the same bytes; checks the programs'
# hardening (hardening-check) and lintian --pedantic (no error, no warning);
# installs both packages with apt-get, runs every installed program once in a
# scratch directory (grimvale on the sample nodelist, corvane and sequara on a
# small area, tessaron on a mail bundle, the viewer under Xvfb against the
# installed snoop-pipe server), checks the example systemd units with
# systemd-analyze (verify, and security --offline below 5), checks that each
# man page is found and renders without warnings, and removes the packages
# again. A program that is not in the packages is skipped and named at the end.
# Usage: scripts/package-check.sh [build-dir]   (default build-package/; the
# second build goes to <build-dir>-again/)
set -euo pipefail
cd "$(dirname "$0")/.."

programs=(grimvale tessaron scryvel corvane sequara snoopserve)
recommended=(unzip lhasa arj p7zip-full nomarch xfonts-base xfonts-75dpi xfonts-100dpi)
docs=/usr/share/doc/velmora-utils
viewer_docs=/usr/share/doc/velmora-scryvel

bash scripts/setup.sh dpkg-dev file lintian devscripts systemd desktop-file-utils man-db xvfb xauth x11-utils zip strace

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Two builds of the same commit, in two directories, at the same time (each
# has its serial steps, configuring, linking and packing, which the other's
# compiling fills), dated with the same commit even when another lands in
# between. The first build's output is shown; the second's only when it fails.
build_dir=${1:-build-package}
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
build_logs=$(mktemp -d)
rm -rf "$build_dir-again"
bash scripts/package.sh "$build_dir" >"$build_logs/first" 2>"$build_logs/first.log" &
first_build=$!
bash scripts/package.sh "$build_dir-again" >"$build_logs/second" 2>"$build_logs/second.log" &
second_build=$!
first_status=0 second_status=0
wait "$first_build" || first_status=$?
wait "$second_build" || second_status=$?
cat "$build_logs/first.log" >&2
[ "$first_status" -eq 0 ] || fail "the package build in $build_dir ended with $first_status"
[ "$second_status" -eq 0 ] || {
  cat "$build_logs/second.log" >&2
  fail "the package build in $build_dir-again ended with $second_status"
}
mapfile -t first <"$build_logs/first"
mapfile -t second <"$build_logs/second"
rm -rf "$build_logs"
[ ${#first[@]} -eq ${#second[@]} ] || fail "the two builds made different sets of packages"
debs=()
for i in "${!first[@]}"; do
  [ "$(basename "${first[$i]}")" = "$(basename "${second[$i]}")" ] || fail "the two builds named their packages differently"
  cmp -s "${first[$i]}" "${second[$i]}" || fail "$(basename "${first[$i]}") differs between two builds of one commit"
  case "${first[$i]}" in *.deb) debs+=("$(realpath "${first[$i]}")") ;; esac
done
echo "ok: two builds of one commit give byte-identical packages: $(printf '%s ' "${first[@]##*/}")"
# Built at the same moment, the two builds could carry the same leaked build
# time and still agree; so every packed file, and every compressed file in
# them, must carry the commit's date (or, in a gzip header, none).
commit_time=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
date_scratch=$(mktemp -d)
for deb in "${debs[@]}"; do
  dated=$( (dpkg-deb --fsys-tarfile "$deb" && dpkg-deb --ctrl-tarfile "$deb") | TZ=UTC tar -tv --full-time 2>/dev/null |
    awk -v t="$commit_time" '$4 " " $5 != t' || true)
  [ -z "$dated" ] || fail "$(basename "$deb") holds files not dated with the commit ($commit_time): $dated"
  rm -rf "$date_scratch/tree"
  dpkg-deb -x "$deb" "$date_scratch/tree"
  while IFS= read -r -d '' gz; do
    stamp=$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')
    [ "$stamp" = 0 ] || [ "$stamp" = "$SOURCE_DATE_EPOCH" ] || fail "${gz#"$date_scratch/tree"} in $(basename "$deb") is dated $stamp"
  done < <(find "$date_scratch/tree" -name '*.gz' -print0)
done
rm -rf "$date_scratch"
echo "ok: every packed file is dated with the commit ($commit_time UTC)"
deb_of() {  # package name
  local deb
  for deb in "${debs[@]}"; do
    case "$(basename "$deb")" in "$1"_*) echo "$deb"; return 0 ;; esac
  done
  return 1
}
utils_deb=$(deb_of velmora-utils) || fail "no velmora-utils package was built"
viewer_deb=$(deb_of velmora-scryvel) || viewer_deb=
echo "== packages ${debs[*]}"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
scratch=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then
    "${sudo_cmd[@]}" apt-get remove --purge -o DPkg::Lock::Timeout=300 -y -qq velmora-utils velmora-scryvel >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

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

# The example systemd units name the installed programs with real switches:
# systemd-analyze verify finds no fault in them (it does not look at
# directories: a missing one fails the start through AssertPathIsDirectory=,
# which systemd-analyze condition shows), and their sandbox scores below 5
# with systemd-analyze security. All three run without a running systemd.
check_example_units() {
  if ! command -v systemd-analyze >/dev/null; then
    echo "-- skipped: systemd-analyze is not installed, the example units are not verified"
    return 0
  fi
  local units=$scratch/units root=$scratch/unit-dirs report unit score
  mkdir -p "$units" "$root"
  # The settings as a sysop sets them, to directories of the scratch area.
  for unit in "$docs"/examples/*.service "$docs"/examples/*.timer; do
    sed -e "s|/srv/bbs|$root/bbs|g" -e "s|/srv/fido/nodelist|$root/nodelist|g" -e "s|^User=fido|User=root|" \
      "$unit" >"$units/$(basename "$unit")"
  done
  mkdir -p "$root/bbs" "$root/nodelist"
  # The jobs name the installed programs (verify does not look for them).
  local program_path
  for program_path in $(grep -ho '/[^ ]*/\(grimvale\|tessaron\|corvane\|sequara\)\b' "$units"/*.service); do
    [ -x "$program_path" ] || fail "an example unit runs $program_path, which is not installed"
  done
  grep -q '^PATH=/usr/bin:' "$docs/examples/velmora-utils.cron" || fail "the cron file's PATH does not begin with /usr/bin"
  report=$(cd "$units" && systemd-analyze verify ./*.service ./*.timer 2>&1) || fail "systemd-analyze verify: $report"
  [ -z "$report" ] || fail "systemd-analyze verify: $report"
  # A start on a machine without the job's directory fails on its assertion,
  # which names the directory (systemd-analyze condition evaluates it as a
  # start would).
  local asserts
  for unit in "$units"/*.service; do
    mapfile -t asserts < <(grep '^Assert' "$unit")
    [ ${#asserts[@]} -gt 0 ] || fail "$(basename "$unit") asserts nothing about its directory"
    report=$(systemd-analyze condition "${asserts[@]}" 2>&1) || fail "$(basename "$unit"): $report"
  done
  rmdir "$root/bbs"
  mapfile -t asserts < <(grep '^Assert' "$units/velmora-msgareas.service")
  if report=$(systemd-analyze condition "${asserts[@]}" 2>&1); then
    fail "velmora-msgareas.service would start without its BBS directory"
  fi
  grep -q "AssertPathIsDirectory=$root/bbs failed" <<<"$report" || fail "no clear failure: $report"
  mkdir "$root/bbs"
  echo "ok: a unit whose directory is missing fails its start naming it"
  for unit in "$units"/*.service; do
    report=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) ||
      fail "systemd-analyze security $(basename "$unit"): $report"
    score=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p' <<<"$report")
    [ -n "$score" ] || fail "no exposure level for $(basename "$unit"): $report"
    awk -v s="$score" 'BEGIN { exit !(s < 5) }' || fail "$(basename "$unit") scores $score, not below 5"
    echo "ok: $(basename "$unit") verifies; exposure $score"
  done
}

# The system calls a filter names, its groups expanded.
filter_calls() {  # name-or-@group...
  local word call
  for word in "$@"; do
    case "$word" in
      @*)
        while read -r call; do
          case "$call" in '' | '#'*) ;; *) filter_calls "$call" ;; esac
        done < <(systemd-analyze syscall-filter --no-pager "$word" | tail -n +2)
        ;;
      *) echo "$word" ;;
    esac
  done
}

# Each example unit's job, run as root (as the copies above have it) on the
# sample base or nodelist under strace, makes only the system calls its
# SystemCallFilter= lets through, unless the unit answers a refused call with
# an error (SystemCallErrorNumber=) instead of killing the job: sequara, run
# as root, keeps the owner of a rewritten pointer file with fchown, which
# the filter refuses.
check_unit_system_calls() {
  if ! command -v strace >/dev/null; then
    echo "-- skipped: strace is not installed, the units' system calls are not checked"
    return 0
  fi
  local units=$scratch/units root=$scratch/unit-dirs unit name directory command calls refused value
  rm -rf "$root/bbs" "$root/nodelist"
  mkdir -p "$root/bbs" "$root/nodelist/pack"
  cp -r "$docs"/examples/bbs/. "$root/bbs"/
  cp "$docs"/examples/grimvale/* "$docs"/examples/TESSARON.CFG "$root/nodelist"/
  printf 'the week\r\n' >"$root/nodelist/pack/README.TXT"
  (cd "$root/nodelist/pack" && zip -q ../NODEDIFF.A01 README.TXT)
  rm -r "$root/nodelist/pack"
  for unit in "$units"/*.service; do
    name=$(basename "$unit")
    directory=$(sed -n 's/^WorkingDirectory=//p' "$unit")
    local env=() allowed=() denied=()
    while read -r value; do env+=("$value"); done < <(sed -n 's/^Environment=//p' "$unit")
    while read -r value; do
      case "$value" in '~'*) denied+=(${value#\~}) ;; *) allowed+=($value) ;; esac
    done < <(sed -n 's/^SystemCallFilter=//p' "$unit")
    : >"$scratch/calls"
    # Each ExecStart= as the shell reads it ("$$" is "$", a leading "-" lets it fail).
    while read -r command; do
      command=${command#-}
      (cd "$directory" && eval "env ${env[*]} strace -f -qq -o '$scratch/trace' $command" >/dev/null 2>&1) || true
      sed -E 's/^[0-9]+ +//; s/\(.*//' "$scratch/trace" | grep -E '^[a-z0-9_]+$' >>"$scratch/calls" || true
    done < <(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$unit" | sed -n 's/^ExecStart=//p' | sed 's/\$\$/$/g')
    [ -s "$scratch/calls" ] || fail "$name: strace saw no system call of its job"
    calls=$(sort -u "$scratch/calls")
    refused=$(comm -23 <(echo "$calls") <(comm -23 <(filter_calls "${allowed[@]}" | sort -u) <(filter_calls "${denied[@]}" | sort -u)) | tr '\n' ' ')
    if [ -n "$refused" ] && ! grep -q '^SystemCallErrorNumber=' "$unit"; then
      fail "$name: its job makes system calls the filter refuses, which would kill it: $refused"
    fi
    echo "ok: $name's job makes no system call that kills it${refused:+ (refused with an error: $refused)}"
  done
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

# The programs as Debian's hardening asks for them. Control-flow protection
# cannot be had on Debian 12, whose C library start files carry no CET marks,
# so hardening-check is told not to ask for it.
check_hardening() {
  local extract=$scratch/extract report
  rm -rf "$extract"
  mkdir -p "$extract"
  for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$extract"; done
  report=$(hardening-check --nocfprotection "$extract"/usr/bin/* 2>&1) || fail "hardening-check: $report"
  echo "ok: hardening-check finds every protection in $(ls "$extract/usr/bin" | tr '\n' ' ')"
}

# lintian --pedantic: no error and no warning in any package.
check_lintian() {
  local report
  report=$(lintian --pedantic --fail-on error,warning "${debs[@]}" 2>&1) || {
    echo "$report"
    fail "lintian reports errors or warnings"
  }
  grep -v 'running with root privileges' <<<"$report" || true
  echo "ok: lintian --pedantic reports no error and no warning"
}

# The console package alone pulls in no X library.
check_dependencies() {
  local depends
  depends=$(dpkg-deb -f "$utils_deb" Depends)
  ! grep -q 'libx11' <<<"$depends" || fail "velmora-utils depends on X: $depends"
  if [ -n "$viewer_deb" ]; then
    grep -q libx11 <<<"$(dpkg-deb -f "$viewer_deb" Depends)" || fail "velmora-scryvel does not depend on libx11"
  fi
  local contents
  contents=$(dpkg-deb -c "$utils_deb")
  for doc in README.md.gz changelog.gz changelog.Debian.gz copyright; do
    grep -q "$docs/$doc\$" <<<"$contents" || fail "velmora-utils has no $docs/$doc"
  done
  echo "ok: velmora-utils needs no X ($depends), and has its compressed README and changelog"
}

check_hardening
check_lintian
check_dependencies

echo "== apt-get install ${debs[*]}"
# --reinstall: packages of the same version installed earlier (say, by hand
# from an older build) would otherwise stay, and be what is checked. The lock
# timeout waits for another apt run (unattended upgrades, another job).
"${sudo_cmd[@]}" apt-get install --reinstall -o DPkg::Lock::Timeout=300 -y -qq "${debs[@]}" >/dev/null
installed=yes
for package in "${recommended[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || fail "the recommended package $package is not installed"
done
for program in "${programs[@]}"; do
  if [ -x "/usr/bin/$program" ]; then
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program on PATH is not the installed one"
    [[ "$("$program" --version)" == "$program (velmora-utils) "* ]] || fail "$program --version"
  fi
done

check_grimvale
check_message_area
check_tessaron
check_viewer
check_example_units
check_unit_system_calls
check_man_pages

echo "== apt-get remove velmora-utils velmora-scryvel"
"${sudo_cmd[@]}" apt-get remove --purge -o DPkg::Lock::Timeout=300 -y -qq velmora-utils velmora-scryvel >/dev/null
installed=no
for program in "${programs[@]}"; do
  [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program is still there after the removal"
done
[ ! -e "$docs" ] && [ ! -e "$viewer_docs" ] || fail "$docs or $viewer_docs is still there after the removal"
echo "ok: the packages are removed without a trace in /usr/bin and /usr/share/doc"

if [ ${#skipped[@]} -gt 0 ]; then
  echo "== round trip passed; SKIPPED (not in the packages): $(printf '%s\n' "${skipped[@]}" | sort -u | tr '\n' ' ')"
else
  echo "== round trip passed for every program"
fi
