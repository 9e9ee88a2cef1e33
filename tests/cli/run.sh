#!/usr/bin/env bash
# `torva list` and `torva provision` as a script drives them, in a throw-away test network
# (tests/net/netns.sh) with simulated cameras: what reaches standard output, the report and the
# exit code, the password from standard input, from a file and at a terminal without echo
# (tests/cli/prompt.py), a plan with a camera that is never heard, an address in use, a port
# already held, Ctrl+C during the offer's pauses, once and twice, and while one camera is waited
# for; an address skipped as in use told as it is found; a run in a Japanese locale, its plan's
# fields quoted and separated by ';'; hostile and mistaken files (a fifo, /dev/zero, /dev/full, a
# sparse file, a NUL in the password, CR-only line ends) and a report and a log that cannot be
# written.
#   tests/cli/run.sh PROGRAM SIM_CAMERA      needs root (network namespaces, port 67)
# Prints one line per check and "N passed, M failed"; exit code 0 when none failed.
set -u
program=${1:?usage: run.sh PROGRAM SIM_CAMERA}
camera=${2:?usage: run.sh PROGRAM SIM_CAMERA}
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
runner_need_root 'SKIP: the command-line tests need root (network namespaces, port 67)'
runner_need_tools 'SKIP: the command-line tests need %s' ip unshare
# shellcheck source=../check.sh
. "$top/tests/check.sh"
runner_network "torva-cli-$$" || runner_skip "SKIP: network namespaces cannot be created here"
work=$(mktemp -d /tmp/torva-cli.XXXXXX)
cameras=()
cleanup() {
    for pid in "${cameras[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    torva_netns_down
    rm -rf "$work"
}
trap cleanup EXIT

# A simulated camera on the camera's side, for at most `seconds`; its lines in $work/MAC.txt.
start_camera() {  # mac seconds [options...]
    local mac=$1 seconds=$2
    shift 2
    ip netns exec "$TORVA_NS_CAMERA" "$camera" --mac "$mac" --interface "$TORVA_CAMERA_IF" \
        --interval-ms 1000 --duration-s "$seconds" "$@" >"$work/$mac.txt" 2>&1 &
    cameras+=("$!")
}
stop_cameras() {
    for pid in "${cameras[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    cameras=()
}
# The program in the tool's namespace in the background, as it is itself: its process id in $!,
# for the signals.
in_tool_background() {
    ip netns exec "$TORVA_NS_TOOL" unshare --uts sh -c 'hostname "$0" && exec "$@"' \
        "$TORVA_TOOL_HOSTNAME" "$program" "$@" &
}
# Runs the program in the tool's namespace; stdout, stderr and the exit code in $out, $err and
# $status. Standard input is the caller's.
run() {
    torva_in_tool timeout 300 "$program" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
# Until the program in the background has offered its camera an address (at most 30 s).
wait_for_offer() {
    for _ in $(seq 300); do grep -q "offered" "$work/err" && break; sleep 0.1; done
}
expect_status() {  # name status
    if [ "$status" -eq "$2" ]; then pass "$1"; else fail "$1" "exit $status, stderr: $(tail -n 3 "$work/err" | tr '\n' ' ')"; fi
}
expect_equal() {  # name got want
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "got [$2], want [$3]"; fi
}
expect_grep() {  # name pattern file
    if grep -q -- "$2" "$3"; then pass "$1"; else fail "$1" "no [$2] in $(tr '\n' '|' <"$3" | cut -c1-400)"; fi
}
# The simulated camera `mac` heard no offer (its output lies in $work/MAC.txt).
expect_offered_nothing() {  # name mac
    if grep -q "heard offer" "$work/$2.txt"; then
        fail "$1" "$(grep "heard offer" "$work/$2.txt")"
    else
        pass "$1"
    fi
}
tab=$'\t'
# Where the simulated cameras send from: the address each is listed with.
at=$TORVA_CAMERA_ADDR
prefix=$TORVA_SUBNET_PREFIX
log=$work/TORVA.LOG
# The program's own lines are English but where a check sets a Japanese locale.
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=C.UTF-8
printf 'secret\n' >"$work/password"
chmod 600 "$work/password"

# --- Refused before anything is opened or sent: exit 2 ---
run provision --mac 02-4C-58-00-01-01 --address "$prefix.60" --user admin </dev/null
expect_status "no password and no terminal: refused at once" 2
expect_grep "  and told where a password may come from" "password-stdin" "$work/err"
chmod 644 "$work/password"
run provision --mac 02-4C-58-00-01-01 --address "$prefix.60" --user admin \
    --password-file "$work/password" </dev/null
expect_status "a password file others may read is refused" 2
expect_grep "  with the remedy" "chmod 600" "$work/err"
chmod 600 "$work/password"
printf 'mac,address\n# the first floor\n02-4C-58-00-01-01,%s.61\n02-4C-58-00-01-XX,%s.62\n' \
    "$prefix" "$prefix" >"$work/bad.csv"
run provision --plan "$work/bad.csv" --user admin --password-stdin <"$work/password"
expect_status "a bad plan is refused" 2
expect_grep "  naming the file and the line" "bad.csv:4: " "$work/err"
run provision --mac 02-4C-58-00-01-01 --address "$prefix.60" --user admin --password secret
expect_status "a password on the command line is no option" 2

# --- Hostile and mistaken files: refused at once, exit 2, saying why ---
# Each is run with a time cap of 10 s (a hang would end at the cap) and must end within 2 s.
run_quick() {  # standard input from the caller
    local started
    started=$(date +%s%N)
    torva_in_tool timeout 10 "$program" "$@" >"$work/out" 2>"$work/err"
    status=$?
    took=$((($(date +%s%N) - started) / 1000000))
}
expect_refused() {  # name message
    if [ "$status" -eq 2 ] && [ "$took" -lt 2000 ] && grep -qF -- "$2" "$work/err"; then
        pass "$1"
    else
        fail "$1" "exit $status after $took ms, stderr: $(tail -n 2 "$work/err" | tr '\n' ' ')"
    fi
}
printf '02-4C-58-00-01-01,%s.60\n' "$prefix" >"$work/one.csv"
printf 'ab\0cd\n' >"$work/nul-password"
truncate -s 2G "$work/sparse"
chmod 600 "$work/nul-password" "$work/sparse"
mkfifo "$work/fifo"
credentials=(--user admin --password-file "$work/password")
run_quick provision --plan "$work/one.csv" --user admin --password-file "$work/nul-password" \
    </dev/null
expect_refused "a NUL byte in the password file" "from $work/nul-password: it holds a NUL byte"
run_quick provision --plan "$work/one.csv" --user admin --password-file "$work/sparse" </dev/null
expect_refused "a sparse 2 GiB password file" "from $work/sparse: it holds a NUL byte"
run_quick provision --plan "$work/one.csv" --user admin --password-stdin </dev/zero
expect_refused "--password-stdin from /dev/zero" "from standard input: it holds a NUL byte"
run_quick provision --plan "$work/one.csv" --user admin --password-stdin < <(yes | tr -d '\n')
expect_refused "--password-stdin from an endless line" "its first line is longer than 78"
run_quick provision --plan "$work/fifo" "${credentials[@]}" </dev/null
expect_refused "a fifo that no one writes as the plan" "the plan $work/fifo: it is a fifo"
run_quick provision --plan "$work/sparse" "${credentials[@]}" </dev/null
expect_refused "a sparse 2 GiB plan" "the plan $work/sparse: larger than 1 MiB"
run_quick provision --plan "$work/one.csv" "${credentials[@]}" --report /dev/full </dev/null
expect_refused "/dev/full as the report, before anything is sent" \
    "cannot write the report /dev/full: it is a device"
run_quick provision --plan "$work/one.csv" "${credentials[@]}" --report "$work/fifo" </dev/null
expect_refused "a fifo that no one reads as the report" "it is a fifo that no one reads"
run_quick list --seconds 1 --log "$work/fifo" </dev/null
expect_refused "a fifo as the log" "cannot write the packet log $work/fifo: it is a fifo"
run_quick list --seconds 1 --log "$work/$(printf 'l%.0s' $(seq 5000))" </dev/null
expect_refused "a --log path of 5,000 characters" "--log: the path is longer than 259 characters"
# At a terminal: an escape sequence typed as the password, and a password of 100 characters.
python3 "$here/prompt.py" "$work/tty-escape.txt" "Password: " $'pw\e[2J' -- \
    "$program" provision --plan "$work/one.csv" --user admin
status=$?
expect_status "an escape typed as the password at a terminal is refused" 2
expect_grep "  and named" "from the terminal: it holds a control character (0x1B)" \
    "$work/tty-escape.txt"
python3 "$here/prompt.py" "$work/tty-long.txt" "Password: " "$(printf 'p%.0s' $(seq 100))" -- \
    "$program" provision --plan "$work/one.csv" --user admin
status=$?
expect_status "a password of 100 characters at a terminal is refused" 2
expect_grep "  and said so" "from the terminal: its first line is longer than 78" \
    "$work/tty-long.txt"
printf 'mac,address\r02-4C-58-00-01-01,%s.60\r02-4C-58-00-01-XX,%s.61\r' "$prefix" "$prefix" \
    >"$work/cr.csv"
run_quick provision --plan "$work/cr.csv" "${credentials[@]}" </dev/null
expect_refused "a plan with CR-only line ends is read line by line" "cr.csv:3: bad MAC address"

# --- list: each camera once, as it is first heard ---
start_camera 02-4C-58-00-01-01 8
start_camera 02-4C-58-00-01-02 8
run list --seconds 5 --log "$log" </dev/null
expect_status "list ends when its time is up, with exit 0" 0
expect_equal "list prints each camera once: MAC and current address" \
    "$(sort <<<"$out")" "02-4C-58-00-01-01${tab}$at
02-4C-58-00-01-02${tab}$at"
expect_grep "list keeps the packet log" "Client Hardware(MAC) address : 02-4C-58-00-01-01" "$log"
run list --seconds 2 --json --quiet </dev/null
expect_equal "list --json: one object per camera" "$(sort <<<"$out" | head -n 1)" \
    '{"mac":"02-4C-58-00-01-01","address":"'"$at"'"}'
expect_equal "  --quiet leaves standard error empty" "$err" ""
stop_cameras

# --- The port already held: exit 3, with the holder ---
in_tool_background list --seconds 4 --quiet >/dev/null 2>&1 </dev/null
holder=$!
sleep 1
run list --seconds 1 </dev/null
expect_status "a second listener cannot have the port: exit 3" 3
expect_grep "  the port message" "The DHCP port is already in use." "$work/err"
expect_grep "  and who holds it" "torva" "$work/err"
wait "$holder"

# --- One camera, the password on standard input ---
start_camera 02-4C-58-00-01-03 60
run provision --mac 02-4c-58-00-01-03 --address "$prefix.63" --user admin --password-stdin \
    --log "$log" <"$work/password"
expect_status "one camera set up: exit 0" 0
expect_equal "  its line: MAC, old address, new address, answered by ARP" "$out" \
    "02-4C-58-00-01-03${tab}$at${tab}$prefix.63${tab}arp"
expect_grep "  the camera took it" "got ack 02-4C-58-00-01-03 address $prefix.63" \
    "$work/02-4C-58-00-01-03.txt"
expect_grep "  the steps on standard error" "offered $prefix.63" "$work/err"
expect_grep "  time-stamped where standard error is no terminal" \
    "^20[0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9:]* 02-4C-58-00-01-03: " "$work/err"
stop_cameras

# --- Whether the camera answers at its new address: one that does not take it is a warning,
# exit 0, unless --require-answer; one in a network where the PC has no address and no route is
# not asked ---
start_camera 02-4C-58-00-01-12 120 --no-take-address
run provision --mac 02-4C-58-00-01-12 --address "$prefix.72" --user admin --json \
    --require-answer --password-file "$work/password" </dev/null
expect_status "a camera that did not take its address, with --require-answer: exit 1" 1
expect_grep "  the camera acknowledged, and did not take it" "address not taken 02-4C-58-00-01-12" \
    "$work/02-4C-58-00-01-12.txt"
expect_grep "  its JSON: set up, and no answer" '"result":"done","detail":"","answers":"silent"' \
    "$work/out"
expect_grep "  told on standard error" "Answers at $prefix.72: No answer in 60 s" "$work/err"
stop_cameras
start_camera 02-4C-58-00-01-13 60
run provision --mac 02-4C-58-00-01-13 --address 10.99.0.5 --unchecked=yes --user admin \
    --password-file "$work/password" </dev/null
expect_status "a camera set up where the PC has no address nor route: exit 0" 0
expect_equal "  its line: not asked" "$out" "02-4C-58-00-01-13${tab}$at${tab}10.99.0.5${tab}not-asked"
expect_grep "  the camera took it" "got ack 02-4C-58-00-01-13 address 10.99.0.5" \
    "$work/02-4C-58-00-01-13.txt"
stop_cameras

# --- An address in use: exit 4, nothing offered ---
start_camera 02-4C-58-00-01-04 30
run provision --mac 02-4C-58-00-01-04 --address "$TORVA_HOST_ADDR" --user admin \
    --password-file "$work/password" </dev/null
expect_status "an address in use: exit 4" 4
expect_equal "  its line names the reason" "$out" "02-4C-58-00-01-04${tab}$at${tab}in-use"
expect_offered_nothing "  the camera is offered nothing" 02-4C-58-00-01-04
stop_cameras

# --- In a Japanese locale, as the window picks its language: the program's lines in Japanese,
# the reason words and the JSON keys in English; the plan quoted and separated by ';' ---
start_camera 02-4C-58-00-01-0F 30
printf '"MAC";"IP-Adresse"\r\n"02-4C-58-00-01-0F";"%s"\r\n' "$TORVA_HOST_ADDR" >"$work/semi.csv"
in_japanese() {
    (
        export LANG=ja_JP.UTF-8 LANGUAGE=ja
        run "$@"
        exit "$status"
    )
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
in_japanese provision --plan "$work/semi.csv" --json --user admin \
    --password-file "$work/password" </dev/null
expect_status "Japanese locale, a quoted plan separated by ';': read, and the address in use (4)" 4
expect_equal "  the JSON line: English keys and reason, the window's Japanese detail" "$out" \
    "{\"mac\":\"02-4C-58-00-01-0F\",\"old\":\"$at\",\"new\":\"\",\"result\":\"in-use\",\"detail\":\"入力されたIPアドレス[$TORVA_HOST_ADDR]は既に使用されています。別のアドレスを指定してください。\",\"answers\":\"\"}"
expect_equal "  the separator told once, in Japanese" "$(grep -c "プランのフィールドは ';' で区切られています。';' 区切りとして読みます" "$work/err")" 1
expect_grep "  the steps in Japanese" "02-4C-58-00-01-0F: $TORVA_HOST_ADDR が使用中か確認しています" "$work/err"
if grep -q '[a-z][a-z]* [a-z][a-z]* [a-z]' "$work/err"; then
    fail "  no English step" "$(grep '[a-z][a-z]* [a-z][a-z]* [a-z]' "$work/err" | head -n 2 | tr '\n' '|')"
else
    pass "  no English step"
fi
expect_offered_nothing "  the camera is offered nothing" 02-4C-58-00-01-0F
stop_cameras
in_japanese provision --plan "$work/semi.csv" --bogus </dev/null
expect_status "Japanese locale: a bad option refused (2)" 2
expect_equal "  in Japanese, with the hint to --help" "$err" \
    "torva: '--bogus' は provision のオプションではありません
詳しくは 'torva --help' を実行してください。"

# --- At a terminal: the user name asked with echo, the password without ---
start_camera 02-4C-58-00-01-0E 30
python3 "$here/prompt.py" "$work/tty.txt" "User name: " admin "Password: " "se$$cret" -- \
    ip netns exec "$TORVA_NS_TOOL" unshare --uts sh -c 'hostname "$0" && exec "$@"' \
    "$TORVA_TOOL_HOSTNAME" "$program" provision --mac 02-4C-58-00-01-0E \
    --address "$TORVA_HOST_ADDR"
status=$?
expect_status "on a terminal both are asked, and the run goes on (here to exit 4)" 4
expect_grep "  the user name is asked, and shown as typed" "User name: admin" "$work/tty.txt"
expect_grep "  the password is asked" "Password: " "$work/tty.txt"
if grep -q "se$$cret" "$work/tty.txt"; then
    fail "  the password is not shown" "$(tr -d '\r' <"$work/tty.txt" | head -n 3)"
else
    pass "  the password is not shown"
fi
expect_grep "  the result reaches the terminal" "in-use" "$work/tty.txt"
stop_cameras

# --- A plan of four, one never heard, with a report ---
for n in 5 6 8; do start_camera "02-4C-58-00-01-0$n" 150; done
cat >"$work/site.csv" <<PLAN
MAC,Address
# the cameras of the hall, in the order they are mounted
02-4C-58-00-01-05,$prefix.65
02-4C-58-00-01-06,$prefix.66
02-4C-58-00-01-07,$prefix.67
02-4C-58-00-01-08,$prefix.68
PLAN
run provision --plan "$work/site.csv" --report "$work/report.csv" --user admin \
    --password-file "$work/password" </dev/null
expect_status "a plan with a camera never heard: exit 1" 1
# Side by side: a line as each camera ends (here the one never heard ends last); the report
# keeps the plan's order.
expect_equal "  one line per camera" "$(sort <<<"$out")" \
    "02-4C-58-00-01-05${tab}$at${tab}$prefix.65${tab}arp
02-4C-58-00-01-06${tab}$at${tab}$prefix.66${tab}arp
02-4C-58-00-01-07${tab}${tab}not-heard
02-4C-58-00-01-08${tab}$at${tab}$prefix.68${tab}arp"
expect_equal "  the report as CSV, naming the camera never heard" \
    "$(tr -d '\r' <"$work/report.csv")" "$(printf '\357\273\277')mac,old_address,new_address,result,reason,detail,answers
02-4C-58-00-01-05,$at,$prefix.65,set-up,,,arp
02-4C-58-00-01-06,$at,$prefix.66,set-up,,,arp
02-4C-58-00-01-07,,,not-set-up,not-heard,not heard within 60 s,
02-4C-58-00-01-08,$at,$prefix.68,set-up,,,arp"
for n in 5 6 8; do
    expect_grep "  camera $n took its address" "got ack 02-4C-58-00-01-0$n address $prefix.6$n" \
        "$work/02-4C-58-00-01-0$n.txt"
done
stop_cameras

# --- A report and a log that the disk refuses: the cameras are set up, the loss told, exit 5 ---
# The program's file-size limit is 0 (SIGXFSZ ignored, so a write fails with EFBIG, as on a full
# disk); its standard output and error are pipes, which the limit does not touch. The plan's
# lines end in a CR alone.
start_camera 02-4C-58-00-01-10 90
start_camera 02-4C-58-00-01-11 90
printf 'MAC,Address\r02-4C-58-00-01-10,%s.80\r02-4C-58-00-01-11,%s.81\r' "$prefix" "$prefix" \
    >"$work/cr-two.csv"
rm -f "$work/o.fifo" "$work/e.fifo"
mkfifo "$work/o.fifo" "$work/e.fifo"
cat "$work/o.fifo" >"$work/out" &
reader_out=$!
cat "$work/e.fifo" >"$work/err" &
reader_err=$!
torva_in_tool sh -c 'trap "" XFSZ; ulimit -f 0; exec timeout 300 "$@"' sh "$program" provision \
    --plan "$work/cr-two.csv" --report "$work/lost.csv" --log "$work/lost.log" "${credentials[@]}" \
    </dev/null >"$work/o.fifo" 2>"$work/e.fifo"
status=$?
wait "$reader_out" "$reader_err"
out=$(cat "$work/out")
expect_status "a report and a log that cannot be written: exit 5" 5
expect_equal "  both cameras of the CR-only plan set up" "$(cut -f1,3 <<<"$out" | sort)" \
    "02-4C-58-00-01-10${tab}$prefix.80
02-4C-58-00-01-11${tab}$prefix.81"
expect_grep "  the lost report told" "the report $work/lost.csv was not written in full: File too large" \
    "$work/err"
expect_grep "  the lost log records told" "the packet log $work/lost.log lost [0-9]* record" \
    "$work/err"
stop_cameras

# --- A plan of cameras alone, with --first: the batch's addresses, the one in use skipped ---
start_camera 02-4C-58-00-01-0C 60
start_camera 02-4C-58-00-01-0D 60
printf 'mac\n02-4C-58-00-01-0C\n02-4C-58-00-01-0D\n' >"$work/first.csv"
run provision --plan "$work/first.csv" --first "$TORVA_HOST_ADDR" --json --user admin \
    --password-file "$work/password" </dev/null
expect_status "--first: both cameras set up, exit 0" 0
next=${TORVA_HOST_ADDR##*.}
# The addresses follow the plan's order, whichever camera ends first.
expect_equal "  from the first address up, the one in use skipped; JSON lines" "$(sort <<<"$out")" \
    "{\"mac\":\"02-4C-58-00-01-0C\",\"old\":\"$at\",\"new\":\"$prefix.$((next + 1))\",\"result\":\"done\",\"detail\":\"\",\"answers\":\"arp\"}
{\"mac\":\"02-4C-58-00-01-0D\",\"old\":\"$at\",\"new\":\"$prefix.$((next + 2))\",\"result\":\"done\",\"detail\":\"\",\"answers\":\"arp\"}"
expect_grep "  the skipped address named on standard error" "skipped $TORVA_HOST_ADDR: already in use" \
    "$work/err"
# Told as it is found: before the first camera is offered the address after it, not at the end.
skipped_at=$(grep -n "skipped $TORVA_HOST_ADDR" "$work/err" | head -n 1 | cut -d: -f1)
offered_at=$(grep -n "02-4C-58-00-01-0C -> $prefix.$((next + 1)): waiting" "$work/err" | cut -d: -f1)
if [ -n "$skipped_at" ] && [ -n "$offered_at" ] && [ "$skipped_at" -lt "$offered_at" ]; then
    pass "  the skip told as it happens (line $skipped_at, the first offer line $offered_at)"
else
    fail "  the skip told as it happens" "skip on line [$skipped_at], first offer on [$offered_at]"
fi
expect_equal "  and told once" "$(grep -c "skipped $TORVA_HOST_ADDR" "$work/err")" 1
stop_cameras

# --- Ctrl+C during the offer's pauses, one camera at a time: the camera in hand finishes, the
# next is not begun ---
start_camera 02-4C-58-00-01-09 60
start_camera 02-4C-58-00-01-0A 60
printf '02-4C-58-00-01-09,%s.69\n02-4C-58-00-01-0A,%s.70\n' "$prefix" "$prefix" >"$work/two.csv"
in_tool_background provision --plan "$work/two.csv" --parallel 1 --user admin \
    --password-file "$work/password" </dev/null >"$work/out" 2>"$work/err"
pid=$!
wait_for_offer
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?
out=$(cat "$work/out")
expect_status "Ctrl+C during the pauses: the run ends with exit 1" 1
expect_equal "  the camera in hand is set up, the next one stopped" "$(cut -f1,3 <<<"$out" | sort)" \
    "02-4C-58-00-01-09${tab}$prefix.69
02-4C-58-00-01-0A${tab}stopped"
expect_grep "  the camera took its address" "got ack 02-4C-58-00-01-09 address $prefix.69" \
    "$work/02-4C-58-00-01-09.txt"
expect_offered_nothing "  the next camera is offered nothing" 02-4C-58-00-01-0A
stop_cameras

# --- Ctrl+C while two cameras side by side are in their pauses and a third is not heard: the
# two offered finish, the third is stopped at once, and the line says what is waited for ---
start_camera 02-4C-58-00-01-1A 60
start_camera 02-4C-58-00-01-1B 60
printf '02-4C-58-00-01-1A,%s.74\n02-4C-58-00-01-1B,%s.75\n02-4C-58-00-01-1C,%s.76\n' \
    "$prefix" "$prefix" "$prefix" >"$work/three.csv"
in_tool_background provision --plan "$work/three.csv" --user admin \
    --password-file "$work/password" </dev/null >"$work/out" 2>"$work/err"
pid=$!
for _ in $(seq 300); do [ "$(grep -c "offered" "$work/err")" -ge 2 ] && break; sleep 0.1; done
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?
out=$(cat "$work/out")
expect_status "Ctrl+C side by side: exit 1 (one camera stopped)" 1
expect_equal "  the two offered set up, the unheard one stopped at once" "$(cut -f1,3 <<<"$out" | sort)" \
    "02-4C-58-00-01-1A${tab}$prefix.74
02-4C-58-00-01-1B${tab}$prefix.75
02-4C-58-00-01-1C${tab}stopped"
expect_equal "  the stopped camera's line comes first" "$(head -n 1 <<<"$out" | cut -f1)" \
    "02-4C-58-00-01-1C"
expect_grep "  the line names the two cameras waited for" \
    "stopping: waiting for 2 camera(s) already offered their address to finish: 02-4C-58-00-01-1A, 02-4C-58-00-01-1B" \
    "$work/err"
stop_cameras

# --- Ctrl+C while the one camera of a run is waited for: stopped, in words of no batch ---
in_tool_background provision --mac 02-4C-58-00-01-10 --address "$prefix.72" --json --user admin \
    --password-file "$work/password" </dev/null >"$work/out" 2>"$work/err"
pid=$!
for _ in $(seq 100); do grep -q "waiting to hear it" "$work/err" && break; sleep 0.1; done
kill -INT "$pid"
wait "$pid"
status=$?
out=$(cat "$work/out")
expect_status "Ctrl+C while one camera is waited for: exit 1" 1
expect_equal "  its line: stopped, the run's own words" "$out" \
    '{"mac":"02-4C-58-00-01-10","old":"","new":"","result":"stopped","detail":"Not set up: the setup was stopped.","answers":""}'
if grep -qi "batch" "$work/err"; then
    fail "  no word of a batch" "$(grep -i batch "$work/err")"
else
    pass "  no word of a batch"
fi

# --- A second Ctrl+C ends at once, the log whole ---
start_camera 02-4C-58-00-01-0B 60
rm -f "$log"
in_tool_background provision --mac 02-4C-58-00-01-0B --address "$prefix.71" --user admin \
    --password-file "$work/password" --log "$log" </dev/null >"$work/out" 2>"$work/err"
pid=$!
wait_for_offer
kill -INT "$pid"
sleep 0.3
started=$(date +%s%N)
kill -INT "$pid"
wait "$pid"
status=$?
took=$((($(date +%s%N) - started) / 1000000))
expect_status "a second Ctrl+C: exit 130" 130
if [ "$took" -lt 1000 ]; then pass "  at once ($took ms)"; else fail "  at once" "$took ms"; fi
if [ -s "$log" ] && [ "$(tail -c 2 "$log" | od -An -c | tr -d ' ')" = '\r\n' ]; then
    pass "  the packet log ends with a whole record"
else
    fail "  the packet log ends with a whole record" "$(tail -c 80 "$log" | od -c | tail -n 3)"
fi
stop_cameras

finish
