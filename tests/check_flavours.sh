#!/bin/sh
# The two deliverables carry their build flags: demo is optimised with FMA code and no
# sanitizer; demo_debug links AddressSanitizer's run-time and has debug information.
# check_flavours.sh <demo> <demo_debug>
set -eu
demo=$1
debug=$2
fail() {
    echo "$1"
    exit 1
}
ldd "$debug" | grep -q libasan || fail "demo_debug does not link AddressSanitizer"
readelf -S "$debug" | grep -q debug_info || fail "demo_debug has no debug information"
! ldd "$demo" | grep -q libasan || fail "demo links AddressSanitizer"
objdump -d "$demo" | grep -q -E 'vfn?madd' || fail "demo has no fused multiply-adds (-mfma)"
objdump -d "$demo" | grep -q -E '\bv(mov|add|mul|div)[ps]s' || fail "demo has no AVX code (-mavx)"
echo "1 passed, 0 failed"
