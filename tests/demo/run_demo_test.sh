#!/bin/sh
# Walks the demo once without a display, with what the build tree BUILD_DIR has built, and
# leaves its screenshots and logs in OUT_DIR. Then checks the batch of each language as the user
# sees it: the summary that Copy put on the clipboard, word for word (three cameras on
# consecutive addresses from the first, none failed, none skipped), the driver's line for each
# camera, the demo's own summary, and the batch's screenshots.
#   run_demo_test.sh BUILD_DIR OUT_DIR
# Exits 77 (which ctest reports as skipped) without root: the demo needs network namespaces.
# shellcheck source=../runner_prelude.sh
. "$(dirname "$0")/../runner_prelude.sh"
runner_need_root "SKIP: the demo needs root (network namespaces, port 67, raw ICMP)"
out=$2
mkdir -p "$out" || exit 1
bash "$top/scripts/demo.sh" --headless --no-build --build-dir "$1" --out "$out" >"$out/demo.out"
status=$?
cat "$out/demo.out"
[ "$status" -eq 0 ] || exit "$status"

tab=$(printf '\t')
old=192.168.77.20
fail() {
    echo "FAIL: $*" >&2
    status=1
}

# check_batch FOLDER HEADER COUNTS MAC=ADDRESS...: the cameras in the list's order.
check_batch() {
    language=$1
    dir=$out/$1
    expected=$dir/batch_summary.expected
    printf '%s\n' "$2" >"$expected"
    counts=$3
    shift 3
    for camera in "$@"; do
        mac=${camera%=*}
        address=${camera#*=}
        # Each camera set up answers ARP at its new address: the PC is on the cameras' link.
        printf '%s\n' "$mac$tab$old$tab$address$tab$set_up$tab$tab$tab$answers" >>"$expected"
        grep -qx "batch $mac $old -> $address" "$dir/driver.log" ||
            fail "$dir/driver.log lacks \"batch $mac $old -> $address\""
        grep -qx "  *camera $mac $old -> $address" "$out/demo.out" ||
            fail "the demo's summary lacks camera $mac $old -> $address"
    done
    grep -qxF "batch counts $counts" "$dir/driver.log" ||
        fail "$dir/driver.log lacks \"batch counts $counts\""
    if ! cmp -s "$expected" "$dir/batch_summary.txt"; then
        fail "the batch's summary in $dir differs from what was expected:"
        diff "$expected" "$dir/batch_summary.txt" >&2
    fi
    grep -q "batch summary $dir/batch_summary.txt" "$dir/driver.log" ||
        fail "$dir/driver.log does not name the summary's file"
    # The packet log: an offer and an acknowledgement for the single camera and each of the
    # batch's, and no more.
    for reply in DHCP_OFFER DHCP_ACK; do
        replies=$(grep -c "DHCP_MSG_TYPE($reply)" "$dir/TORVA.LOG")
        [ "$replies" -eq $(($# + 1)) ] ||
            fail "$dir/TORVA.LOG holds $replies replies $reply, not $(($# + 1))"
    done
    # Side by side: the driver has checked that two cameras were in their pauses at once, and
    # kept the picture of that moment.
    grep -q "batch side by side: [2-9][0-9]* cameras at once in their pauses" "$dir/driver.log" ||
        fail "$dir/driver.log does not say the batch ran side by side"
    for picture in 11_main_window_batch_cameras_listed 12_batch_form_opened \
        13_batch_form_filled 14_batch_progress_side_by_side 15_batch_summary \
        16_main_window_batch_done; do
        [ -s "$dir/${language}_$picture.png" ] || fail "no screenshot $dir/${language}_$picture.png"
    done
}

set_up="Set up"
answers="Yes (ARP)"
check_batch en "MAC Address${tab}Old IP Address${tab}New IP Address${tab}Result${tab}Reason${tab}Message${tab}Answers" \
    "3 set up; 0 failed (tried: refused or no answer); 0 not set up (never tried)." \
    00-0A-1B-2D-3E-60=192.168.77.60 00-0A-1B-2D-3E-61=192.168.77.61 \
    00-0A-1B-2D-3E-62=192.168.77.62
set_up="設定済み"
answers="あり (ARP)"
check_batch ja "MACアドレス${tab}元のIPアドレス${tab}新しいIPアドレス${tab}結果${tab}理由${tab}メッセージ${tab}応答" \
    "設定済み 3台、失敗 0台 (設定を試みたが拒否または応答なし)、未設定 0台 (設定を試みていない)。" \
    00-0A-1B-2D-3E-70=192.168.77.70 00-0A-1B-2D-3E-71=192.168.77.71 \
    00-0A-1B-2D-3E-72=192.168.77.72
[ "$status" -eq 0 ] && echo "batch: three cameras on consecutive addresses in each language"
exit "$status"
