#!/usr/bin/env bash
# Checks the installed program from outside the build root, as a user's desktop starts it on
# a host that lacks the packages (the other tests run inside the root, where the launcher
# runs the program directly):
#
#   tools/launcher_check.sh BUILD_DIR
#
# BUILD_DIR (relative to the checkout) is installed as tools/install.sh does: staged inside
# the root, copied out. Its launcher is then run as root through sudo would run it for the
# user nobody, with an X server and a session bus of that user's (from the root's packages,
# reached through abstract sockets: the root's /tmp is its own), and checked from outside:
# the start window is mapped on that display, the program holds its name on that bus as
# nobody, from the root's libraries, answers an action given through the launcher, writes
# only nobody's files into nobody's XDG folders, and ends on SIGTERM. Where bubblewrap can
# make a namespace, the launcher run as nobody itself answers that action too.
#
# Then an ordinary user's desktop: a user account the check adds, its session bus (the
# host's dbus-daemon, which knows the installed service file), its sound server and the X
# server above. `pelnor start` while the program is not running has the bus start it, through
# bubblewrap; the program stays up, records, and `pelnor end` saves the record. Without
# bubblewrap the launcher refuses with what it needs and tells the desktop by a notification.
# The host's bubblewrap and dbus-daemon are installed when missing.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

say() { printf 'launcher: %s\n' "$*" >&2; }
fail() {
    say "FAILED: $*"
    [ -f "${work:-/nonexistent}/program.log" ] && { say "the program's output:"; tail -40 "$work/program.log" >&2; }
    exit 1
}

[ $# -eq 1 ] || { say "usage: $0 BUILD_DIR"; exit 2; }
build=$1
root=$(tools/buildroot.sh --root-path)
if [ -z "$root" ]; then
    say "this host has the packages: the launcher runs the program directly (test_desktop checks that)"
    exit 0
fi
[ "$(id -u)" -eq 0 ] || { say "entering the build root needs root"; exit 1; }
[ -x "$build/Corvela/shell/pelnor" ] || { say "$build has no pelnor program: build it first"; exit 1; }

app=org.pelnor.Corvela
uid=65534
gid=$(getent passwd "$uid" | cut -d: -f4)
[ -n "$gid" ] || { say "this host has no user $uid (nobody)"; exit 1; }
work=$(mktemp -d /tmp/pelnor-launcher.XXXXXX)
chmod 755 "$work"
groups=()
account=""
# The processes of a user, from /proc.
processes_of() {
    local entry
    for entry in /proc/[0-9]*; do
        [ "$(stat -c %u "$entry" 2>/dev/null)" = "$1" ] && echo "${entry#/proc/}"
    done
    return 0
}
cleanup() {
    local group
    for group in "${groups[@]}"; do
        kill -TERM -- "-$group" 2>/dev/null || true
    done
    # What the bus started for the check's own user.
    [ -n "$account" ] && { kill -TERM $(processes_of "$user_uid") 2>/dev/null || true; }
    sleep 1
    for group in "${groups[@]}"; do
        kill -KILL -- "-$group" 2>/dev/null || true
    done
    if [ -n "$account" ]; then
        kill -KILL $(processes_of "$user_uid") 2>/dev/null || true
        userdel "$account" 2>/dev/null || true
    fi
    rm -rf "$work" "$top/$build/launcher-stage"
}
trap cleanup EXIT

# Starts a command in its own process group, so that it ends with everything it started.
background() {
    local log=$1
    shift
    setsid "$@" >"$log" 2>&1 &
    groups+=("$!")
}
as_nobody() { setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
in_root_as_nobody() { tools/buildroot.sh setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1
    shift
    while ! "$@"; do
        seconds=$((seconds - 1))
        [ "$seconds" -gt 0 ] || return 1
        sleep 1
    done
}

say "installing $build from the build root into $work/prefix"
stage=$top/$build/launcher-stage
rm -rf "$stage"
tools/buildroot.sh env DESTDIR="$stage" cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$stage$work/prefix" "$work/prefix"
chmod -R a+rX "$work/prefix"
grep -qF "$root" "$work/prefix/bin/pelnor" || fail "the installed launcher does not name the build root $root"

# The user's folders.
mkdir -p "$work/runtime" "$work/config" "$work/data" "$work/cache" "$work/state"
chown "$uid:$gid" "$work/runtime" "$work/config" "$work/data" "$work/cache" "$work/state"
chmod 700 "$work/runtime"

# The user's X server and session bus, from the root's packages.
# No reset when its last client leaves: a resetting server refuses a client that connects
# meanwhile, and the checks below come and go.
background "$work/display" tools/buildroot.sh Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1600x1000x24
wait_for 30 grep -qE '^[0-9]+$' "$work/display" || fail "the X server did not start"
# Its display number, among what it says on its other outputs.
display=:$(grep -m1 -E '^[0-9]+$' "$work/display")
bus=unix:abstract=pelnor-launcher-$$
background "$work/bus.log" tools/buildroot.sh setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    dbus-daemon --session --nofork --address="$bus"
bus_up() { in_root_as_nobody env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames >/dev/null 2>&1; }
wait_for 30 bus_up || fail "the session bus did not start"

# What sudo keeps of the user's session (tools/run.sh's --preserve-env), and what it sets.
session=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root USER=root SUDO_UID="$uid" SUDO_GID="$gid"
    SUDO_USER=nobody DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime"
    DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
    XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" LANG=C.UTF-8)

say "starting the installed launcher through sudo's path (the build root's chroot, as nobody)"
background "$work/program.log" env -i "${session[@]}" "$work/prefix/bin/pelnor"

# The start window, mapped on the user's display under the application id's class.
mapped() {
    local window
    for window in $(tools/buildroot.sh env DISPLAY="$display" xwininfo -root -children 2>/dev/null |
        grep -F "\" \"$app\")" | awk '{ print $1 }'); do
        tools/buildroot.sh env DISPLAY="$display" xwininfo -id "$window" | grep -q 'Map State: IsViewable' && return 0
    done
    return 1
}
wait_for 180 mapped || fail "no window of $app is mapped on $display"
say "the start window is mapped on $display"

# The program that holds the application id on the user's bus: nobody's, the installed one,
# running on the build root's files.
owner() {
    in_root_as_nobody env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply \
        --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID "string:$app" 2>/dev/null |
        awk '/uint32/ { print $2 }'
}
wait_for 60 test -n "$(owner)" || fail "nothing holds $app on the session bus"
pid=$(owner)
[ "$(stat -c %u "/proc/$pid")" = "$uid" ] || fail "the program runs as user $(stat -c %u "/proc/$pid"), not $uid"
# Seen from outside the chroot, its paths lie under the root.
[ "$(readlink "/proc/$pid/exe")" = "$root$work/prefix/libexec/pelnor/pelnor" ] ||
    fail "the program on the bus is $(readlink "/proc/$pid/exe"), not the installed one"
[ "$(stat -Lc %d:%i "/proc/$pid/root")" = "$(stat -c %d:%i "$root")" ] ||
    fail "the program does not run in the build root"
say "the program holds $app as nobody, from $work/prefix, in the build root"

# An action through the launcher reaches the running program (until it has started up it
# answers that it is still starting).
answer() { env -i "$@" "$work/prefix/bin/pelnor" pause 2>&1 >/dev/null || true; }
no_session() { [ "$(answer "${session[@]}")" = "No session is running." ]; }
wait_for 180 no_session || fail "the launcher's action got \"$(answer "${session[@]}")\""
say "an action through the launcher reaches the program"

# Bubblewrap's path: the launcher run as the user, where the host lets a user make a namespace.
if command -v bwrap >/dev/null && as_nobody bwrap --ro-bind / / true 2>/dev/null; then
    user_session=(PATH=/usr/bin:/bin HOME=/nonexistent DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime"
        DBUS_SESSION_BUS_ADDRESS="$bus" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
        XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" LANG=C.UTF-8)
    got=$(as_nobody env -i "${user_session[@]}" "$work/prefix/bin/pelnor" pause 2>&1 >/dev/null || true)
    [ "$got" = "No session is running." ] || fail "the launcher run as nobody through bubblewrap got \"$got\""
    say "the launcher run as nobody through bubblewrap reaches the program"
else
    say "bubblewrap cannot make a namespace here: its path is not checked"
fi

# Everything the program wrote is nobody's, in nobody's folders.
written=$(find "$work/config" "$work/data" "$work/cache" "$work/state" -mindepth 1 | wc -l)
[ "$written" -gt 0 ] || fail "the program wrote nothing into the user's XDG folders"
strangers=$(find "$work/config" "$work/data" "$work/cache" "$work/state" "$work/runtime" ! -uid "$uid")
[ -z "$strangers" ] || fail "files not owned by the user: $strangers"
say "the program wrote $written files and folders, all the user's"

kill -TERM "$pid"
wait_for 60 test ! -e "/proc/$pid" || fail "SIGTERM did not end the program"
say "SIGTERM ended the program; the launcher works from outside the build root"

# An ordinary user's desktop.
missing=()
command -v bwrap >/dev/null || missing+=(bubblewrap)
command -v dbus-daemon >/dev/null && command -v dbus-monitor >/dev/null || missing+=(dbus-daemon dbus-bin)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]} on the host"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
account=pelnor-check-$$
user_uid=""
useradd --no-create-home --home-dir "$work/user/home" --shell /bin/sh --user-group "$account" ||
    { account=""; fail "useradd failed"; }
user_uid=$(id -u "$account")
user_gid=$(id -g "$account")
user_ids=(setpriv --reuid="$user_uid" --regid="$user_gid" --clear-groups)
as_user() { "${user_ids[@]}" "$@"; }
as_user bwrap --ro-bind / / true 2>/dev/null ||
    fail "bubblewrap cannot make a namespace for a user here ($(as_user bwrap --ro-bind / / true 2>&1 | head -1))"
u=$work/user
mkdir -p "$u/home" "$u/runtime/pulse" "$u/config" "$u/data" "$u/cache" "$u/state"
chown -R "$user_uid:$user_gid" "$u"
chmod 700 "$u/runtime"
user_env=(PATH=/usr/bin:/bin HOME="$u/home" USER="$account" DISPLAY="$display"
    XDG_RUNTIME_DIR="$u/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$u/runtime/bus"
    XDG_CONFIG_HOME="$u/config" XDG_DATA_HOME="$u/data" XDG_CACHE_HOME="$u/cache"
    XDG_STATE_HOME="$u/state" LANG=C.UTF-8)

# The user's sound server, from the root's packages, with a microphone that hears a tone.
background "$work/pulse.log" "${user_ids[@]}" bwrap --ro-bind "$root/usr" /usr --ro-bind "$root/etc" /etc \
    --ro-bind "$root/var" /var --symlink usr/bin /bin --symlink usr/lib /lib \
    --symlink usr/lib64 /lib64 --proc /proc --dev /dev --tmpfs /tmp --bind "$u" "$u" \
    /usr/bin/env -i "${user_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --system=no --realtime=no --high-priority=no --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$u/runtime/pulse/native" \
    -L "module-null-sink sink_name=speaker" -L "module-sine-source source_name=mic frequency=440"
wait_for 30 test -S "$u/runtime/pulse/native" || fail "the user's sound server did not start"

# The user's session bus, as a desktop's: the installed service files, 120 s for a start.
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$u/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/prefix/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
</busconfig>
EOF
background "$work/user-bus.log" "${user_ids[@]}" env -i "${user_env[@]}" dbus-daemon \
    --config-file="$work/bus.conf" --nofork
user_bus() {
    as_user env -i "${user_env[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus "$@" 2>/dev/null
}
wait_for 30 user_bus org.freedesktop.DBus.ListNames >/dev/null || fail "the user's session bus did not start"
user_owner() { user_bus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$app" | awk '/uint32/ { print $2 }'; }
[ -z "$(user_owner)" ] || fail "$app runs on the user's bus before the check starts it"

# The program: started by the bus from its service file, in bubblewrap, as the user.
say "pelnor start as $account while the program is not running: the bus starts it"
pelnor_as_user() { as_user env -i "${user_env[@]}" "$work/prefix/bin/pelnor" "$@" 2>&1; }
got=$(pelnor_as_user start Launch) || fail "pelnor start got \"$got\""
[ "$got" = "Session started, filed in Launch" ] || fail "pelnor start got \"$got\""
started=$(user_owner)
[ -n "$started" ] || fail "nothing holds $app on the user's bus after the start"
[ "$(stat -c %u "/proc/$started")" = "$user_uid" ] || fail "the program does not run as $account"
# Well past the moment a sandbox tied to the bus's activation helper would have ended it.
sleep 3
[ "$(user_owner)" = "$started" ] || fail "the program started by the bus did not stay up"
say "the program started by the bus stays up and records"
got=$(pelnor_as_user end) || fail "pelnor end got \"$got\""
[ "$got" = "Session ended and saved" ] || fail "pelnor end got \"$got\""
saved() { compgen -G "$u/data/Pelnor/kb/Launch/*.md" >/dev/null; }
wait_for 120 saved || fail "no record was saved in $u/data/Pelnor/kb/Launch"
[ "$(user_owner)" = "$started" ] || fail "the program ended with the session"
strangers=$(find "$u" ! -uid "$user_uid")
[ -z "$strangers" ] || fail "files not owned by $account: $strangers"
say "pelnor end saved the record $(basename "$(compgen -G "$u/data/Pelnor/kb/Launch/*.md" | head -1)")"
# The sandbox around it ends with it.
sandbox=$(awk '/^PPid:/ { print $2 }' "/proc/$started/status")
[ "$(cat "/proc/$sandbox/comm" 2>/dev/null)" = bwrap ] || fail "the program started by the bus runs outside bubblewrap"
kill -TERM "$started"
wait_for 60 test ! -e "/proc/$started" || fail "SIGTERM did not end the program started by the bus"
wait_for 10 test ! -e "/proc/$sandbox" || fail "bubblewrap stayed after the program ended"

# Without bubblewrap: the launcher says what it needs, on standard error and to the desktop.
mkdir "$work/no-bwrap"
for tool in /usr/bin/* /usr/sbin/*; do
    [ "$(basename "$tool")" = bwrap ] || ln -sf "$tool" "$work/no-bwrap/"
done
background "$work/notifications" "${user_ids[@]}" env -i "${user_env[@]}" dbus-monitor --session \
    "interface='org.freedesktop.Notifications',member='Notify'"
sleep 1
set +e
got=$(as_user env -i "${user_env[@]}" PATH="$work/no-bwrap" "$work/prefix/bin/pelnor" start 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 1 ] || fail "the launcher without bubblewrap ended with $status: $got"
need="running from the build root needs bubblewrap (sudo apt-get install bubblewrap) or root"
[ "$got" = "pelnor: $need" ] || fail "the launcher without bubblewrap said \"$got\""
told() { grep -qF "string \"$need\"" "$work/notifications"; }
wait_for 10 told || fail "the launcher without bubblewrap did not notify the desktop"
say "without bubblewrap the launcher says what it needs, also as a notification"
