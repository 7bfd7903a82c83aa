#!/usr/bin/env bash
# The Debian package end to end, from the tree that is already built:
#
#   1. CPack makes the package from the install rules (no rebuild);
#   2. its library dependencies cover every library the programs load, and lintian finds
#      no error and no warning (it shows the informational tags too);
#   3. apt resolves its dependencies for a system with nothing installed (simulated), and dpkg
#      installs it into a scratch root outside the build tree (its dependencies checked against
#      this machine's installed packages, whose libraries the programs then use);
#   4. the installed desktop entry and AppStream data validate, the icon exists in every size
#      the theme directory names, the USB ids agree between rule, post-install step and
#      AppStream data, and the post-install step reloads udev only when it should;
#   5. the installed tarvo-cli replays the installed recordings, and the installed application
#      starts under X, draws, finds every resource and saves its settings on close. Copies of
#      both programs without resources around them fail, which shows the checks would notice.
#
#   deb_package_test.sh <build dir> <source dir>
#
# Exits 77 (skipped) when a packaging tool is missing; scripts/install-deps installs them.
set -euo pipefail

build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

missing=()
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps fakeroot lintian appstreamcli desktop-file-validate readelf xdotool; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
[ ${#missing[@]} -eq 0 ] || skip "packaging tools missing: ${missing[*]} (scripts/install-deps installs them)"
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"
[ -x "$build/app/tarvo" ] || skip "the application is not part of this build"

# The application needs an X display: without one, run again under xvfb-run.
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null 2>&1 || skip "no X display and no xvfb-run"
  [ -z "${TARVO_DEB_TEST_UNDER_XVFB:-}" ] || fail "xvfb-run gave no display"
  TARVO_DEB_TEST_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

# Scratch space outside the build tree, so nothing can be found there by walking up from the
# installed programs.
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-deb-test.XXXXXX")
case "$work/" in "$build"/* | "$src"/*)
  rm -rf "$work"
  work=$(mktemp -d /tmp/tarvo-deb-test.XXXXXX)
  ;;
esac
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  # TARVO_DEB_TEST_KEEP=1 keeps the scratch folder for a look.
  if [ -n "${TARVO_DEB_TEST_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

section() { echo "== [${SECONDS} s] $*"; }

# Polls `check` (a command) every 100 ms until it succeeds or `seconds` pass.
wait_until() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while ! "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

section "building the package with CPack"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack failed"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work/out, got: ${debs[*]}"
deb=${debs[0]}
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"
dpkg-deb -f "$deb"

section "dependencies cover every library the programs load"
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line (alternatives and version constraints dropped).
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//; s/:.*//')
names() { grep -qxF "$1" <<<"$depends_names"; }
dpkg-deb -x "$deb" "$work/contents"
# Each library the programs name, where this machine's loader finds it, under the names dpkg
# may know it by (merged /usr: /lib and /usr/lib are one folder).
: >"$work/needed"
for exe in usr/bin/tarvo usr/bin/tarvo-cli; do
  [ -x "$work/contents/$exe" ] || fail "$exe is not in the package"
  for lib in $(readelf -d "$work/contents/$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64|AArch64|64bit/ { print $NF; exit }')
    [ -n "$path" ] || path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
    [ -n "$path" ] || fail "$exe needs $lib, which this machine does not have"
    real=$(readlink -f "$path")
    echo "$exe $lib $path $real ${path#/usr} /usr${path#/usr} ${real#/usr} /usr${real#/usr}" >>"$work/needed"
  done
done
# One dpkg query for all of them: "package[:arch][, package...]: path" per known path.
# shellcheck disable=SC2046
dpkg -S $(cut -d' ' -f3- "$work/needed" | tr ' ' '\n' | sort -u) 2>/dev/null >"$work/owners" || true
while read -r exe lib candidates; do
  owner=
  for c in $candidates; do
    owner=$(awk -v p="$c" '{ i = index($0, ": ") } substr($0, i + 2) == p { n = substr($0, 1, i - 1); sub(/[:,].*/, "", n); print n; exit }' "$work/owners")
    [ -z "$owner" ] || break
  done
  [ -n "$owner" ] || fail "no installed package holds $lib ($candidates)"
  names "$owner" || fail "$exe needs $lib from $owner, which Depends does not name: $depends"
done <"$work/needed"
for p in fonts-roboto-unhinted fonts-dejavu-core; do
  names "$p" || fail "Depends lacks $p (the fonts are links to its files)"
done

section "lintian"
set +e
lintian --display-info --fail-on error,warning "$deb" 2>&1 | tee "$work/lintian.log"
lintian_status=${PIPESTATUS[0]}
set -e
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors or warnings (above)"

section "apt resolves the dependencies on a system with nothing installed"
# Simulated against an empty package database with this machine's package lists (a clean
# Debian 12 as apt sees it); skipped when apt has no lists (apt-get update was never run).
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  : >"$work/empty-status"
  if ! apt-get -s -o Dir::State::status="$work/empty-status" install "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    fail "apt cannot install the package on a clean system"
  fi
  grep -q '^Inst tarvo ' "$work/apt.log" || fail "apt would not install tarvo: $(cat "$work/apt.log")"
  echo "apt would install tarvo with $(grep -c '^Inst ' "$work/apt.log") packages in all"
else
  echo "no apt package lists: not checked"
fi

section "installing into a scratch root with dpkg"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
# The dependencies are checked against this machine's packages: their files are the ones the
# installed programs load.
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
touch "$root/var/lib/dpkg/available"
dpkg-query -W -f='${binary:Package}\n' | while read -r p; do : >"$root/var/lib/dpkg/info/$p.list"; done
if ! fakeroot dpkg --root="$root" --force-script-chrootless --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log"
  fail "dpkg could not install the package"
fi
dpkg --root="$root" -s tarvo | grep -q '^Status: install ok installed$' || fail "the package is not configured"
# The font packages it depends on, as they are installed on this machine.
for p in fonts-roboto-unhinted fonts-dejavu-core; do
  dpkg -L "$p" | while read -r f; do
    [ -f "$f" ] && mkdir -p "$root$(dirname "$f")" && cp -p "$f" "$root$f"
  done
done

expected=(
  usr/bin/tarvo usr/bin/tarvo-cli
  usr/lib/udev/rules.d/70-tarvo.rules
  usr/share/applications/tarvo.desktop
  usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml
  usr/share/man/man1/tarvo.1.gz usr/share/man/man1/tarvo-cli.1.gz
  usr/share/doc/tarvo/copyright usr/share/doc/tarvo/changelog.gz
  usr/share/tarvo/res/fonts/roboto/Roboto-Regular.ttf usr/share/tarvo/res/fonts/roboto/Roboto-Bold.ttf
  usr/share/tarvo/res/fonts/fallback/DejaVuSans.ttf
  usr/share/tarvo/res/shaders/WaterfallShader.fsh
  usr/share/tarvo/res/packets/Tarvo5x/Tarvo5x_discover.bin
  usr/share/tarvo/res/SpectrumIconSelected.png
)
for f in "${expected[@]}"; do
  [ -e "$root/$f" ] || fail "/$f is not installed (or is a broken link)"
done
for font in "$root"/usr/share/tarvo/res/fonts/*/*.ttf; do
  [ -L "$font" ] || fail "${font#"$root"} is a copy; the package links to the font packages' files"
  case $(readlink "$font") in /*) fail "${font#"$root"} links to an absolute path" ;; esac
done

section "desktop entry, AppStream data, icons"
desktop-file-validate "$root/usr/share/applications/tarvo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml" || fail "appstreamcli validate"
grep -q '<launchable type="desktop-id">tarvo.desktop</launchable>' "$root/usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml" ||
  fail "the AppStream data does not launch tarvo.desktop"
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/tarvo.desktop")
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tarvo.desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not an installed program"
sizes=0
for png in "$root"/usr/share/icons/hicolor/*/apps/"$icon".png; do
  [ -f "$png" ] || fail "no icon named $icon in the hicolor theme"
  dir=$(basename "$(dirname "$(dirname "$png")")")
  # Width and height from the PNG header (big-endian words at bytes 16 and 20).
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "${w}x${h}" = "$dir" ] || fail "icon $dir/apps/$icon.png is ${w}x${h}"
  sizes=$((sizes + 1))
done
for dir in 48x48 64x64 128x128; do
  [ -f "$root/usr/share/icons/hicolor/$dir/apps/$icon.png" ] || fail "no $dir icon (menus and software centres use it)"
done
echo "icon $icon in $sizes sizes"

section "USB ids: code, udev rule, post-install step, AppStream data"
vid=$(sed -n 's/.*ACCESSORY_VENDOR_ID = 0[xX]\([0-9A-Fa-f]*\);.*/\1/p' "$src/link/UsbIds.h" | tr 'A-F' 'a-f')
pid=$(printf '%04x' "$(sed -n 's/.*ACCESSORY_PRODUCT_ID = \([0-9]*\);.*/\1/p' "$src/link/UsbIds.h")")
rule=$root/usr/lib/udev/rules.d/70-tarvo.rules
grep -q "ATTR{idVendor}==\"$vid\", ATTR{idProduct}==\"$pid\".*TAG+=\"uaccess\"" "$rule" ||
  fail "the udev rule does not name $vid:$pid with the uaccess tag"
vid_upper=$(tr 'a-f' 'A-F' <<<"$vid")
pid_upper=$(tr 'a-f' 'A-F' <<<"$pid")
grep -q "<modalias>usb:v${vid_upper}p${pid_upper}d\*</modalias>" "$root/usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml" ||
  fail "the AppStream data does not offer the application for usb:v${vid_upper}p${pid_upper}"

section "post-install and post-removal steps"
dpkg-deb -e "$deb" "$work/control"
fakebin=$work/fakebin
mkdir -p "$fakebin" "$work/empty"
# A stand-in udevadm that logs its arguments and answers with $UDEVADM_STATUS.
cat >"$fakebin/udevadm" <<'EOF'
#!/bin/sh
echo "udevadm $*" >>"$UDEVADM_LOG"
exit "${UDEVADM_STATUS:-0}"
EOF
chmod +x "$fakebin/udevadm"
# script, argument, PATH, udevadm status, DPKG_ROOT, expected calls ("|" between them)
cases=(
  "postinst|configure|$fakebin|0||control --reload-rules|trigger --action=change --subsystem-match=usb --attr-match=idVendor=$vid --attr-match=idProduct=$pid"
  "postinst|configure|$fakebin|1||control --reload-rules"
  "postinst|configure|$fakebin|0|/some/root|"
  "postinst|configure|$work/empty|0||"
  "postinst|abort-upgrade|$fakebin|0||"
  "postrm|remove|$fakebin|0||control --reload-rules"
  "postrm|purge|$fakebin|1||control --reload-rules"
  "postrm|upgrade|$fakebin|0||"
)
for c in "${cases[@]}"; do
  IFS='|' read -r script arg path status dpkg_root expected_calls <<<"$c"
  log=$work/udevadm.log
  : >"$log"
  env -i PATH="$path" UDEVADM_LOG="$log" UDEVADM_STATUS="$status" ${dpkg_root:+DPKG_ROOT=$dpkg_root} \
    /bin/sh "$work/control/$script" "$arg" || fail "$script $arg exited $? ($c)"
  calls=$(sed 's/^udevadm //' "$log" | paste -sd'|')
  [ "$calls" = "$expected_calls" ] || fail "$script $arg (PATH=$path, udevadm status $status, DPKG_ROOT=$dpkg_root): called [$calls], expected [$expected_calls]"
done
echo "${#cases[@]} cases"

section "the installed tarvo-cli replays the installed recordings"
home=$work/home
mkdir -p "$home" "$work/run"
run_env=(env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" PATH=/usr/bin:/bin
         LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY=$XAUTHORITY})
(cd "$work/run" && "${run_env[@]}" "$root/usr/bin/tarvo-cli" replay --hardware 2 --seconds 30 \
  --csv "$work/replay.csv" --json "$work/replay.json") || fail "installed tarvo-cli replay exited $?"
rows=$(grep -c . "$work/replay.csv" || true)
[ "$rows" -gt 10 ] || fail "the replay wrote $rows lines of CSV"
grep -q '"band0"' "$work/replay.json" || fail "the replay summary has no sweep counts"
echo "replay: $rows CSV lines"
# The same program without resources around it fails and says what is missing.
mkdir -p "$work/bare/bin"
cp "$root/usr/bin/tarvo-cli" "$root/usr/bin/tarvo" "$work/bare/bin/"
set +e
(cd "$work/run" && "${run_env[@]}" "$work/bare/bin/tarvo-cli" replay --hardware 2 --seconds 1 \
  --csv "$work/bare.csv") >"$work/bare-cli.log" 2>&1
bare_status=$?
set -e
[ "$bare_status" -eq 1 ] && grep -q 'missing' "$work/bare-cli.log" ||
  fail "tarvo-cli without resources exited $bare_status: $(cat "$work/bare-cli.log")"

section "the installed application starts under X and finds its resources"
# Lines that mean a resource was not found or not usable.
resource_errors='not found|cannot load|cannot decode|cannot open|link failed|compile'
start_app() {  # program, log prefix; sets app_pid
  (cd "$work/run" && exec "${run_env[@]}" "$1") >"$2.out" 2>"$2.err" &
  app_pid=$!
  pids+=("$app_pid")
}
app_running() { kill -0 "$app_pid" 2>/dev/null; }
app_drew() { grep -qs 'first frame drawn' "$work/app.out" || ! app_running; }
window_shown() { xdotool search --pid "$app_pid" --name '^Tarvo$' >/dev/null 2>&1 || ! app_running; }
app_exited() { ! app_running; }

start_app "$root/usr/bin/tarvo" "$work/app"
wait_until 30 app_drew || fail "no first frame within 30 s: $(cat "$work/app.out" "$work/app.err")"
app_running || fail "the application ended: $(cat "$work/app.out" "$work/app.err")"
wait_until 10 window_shown || fail "no window titled Tarvo"
app_running || fail "the application ended: $(cat "$work/app.out" "$work/app.err")"
if grep -Ei "$resource_errors" "$work/app.err"; then
  fail "the installed application misses resources (above)"
fi
kill -TERM "$app_pid"
wait_until 15 app_exited || fail "no exit within 15 s of SIGTERM"
set +e
wait "$app_pid"
app_status=$?
set -e
[ "$app_status" -eq 0 ] || fail "the application exited $app_status on SIGTERM: $(cat "$work/app.err")"
[ -s "$home/config/tarvo/settings.sqlite3" ] || fail "no settings saved under \$XDG_CONFIG_HOME/tarvo"
echo "tarvo started from $root/usr/bin, drew, and saved its settings on close"

# The same program without resources around it reports them missing: the check above would
# notice.
bare_reports() { grep -Eqsi "$resource_errors" "$work/bare-app.err" || ! app_running; }
start_app "$work/bare/bin/tarvo" "$work/bare-app"
wait_until 30 bare_reports || true
kill -9 "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
grep -Eqi "$resource_errors" "$work/bare-app.err" ||
  fail "tarvo without resources reported nothing missing: $(cat "$work/bare-app.err")"

echo "PASSED in ${SECONDS} s"
