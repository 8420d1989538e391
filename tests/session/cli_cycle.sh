#!/bin/sh
# The whole trading cycle through orvo-cli against a practice server of its own.
# usage: cli_cycle.sh ORVO_SERVER ORVO_CLI
set -u
SERVER=$1
CLI=$2
WORK=$(mktemp -d)
trap 'kill $SERVER_PID 2>/dev/null; wait $SERVER_PID 2>/dev/null; rm -rf "$WORK"' EXIT

"$SERVER" --trade-port 0 --tick-port 0 --news-port 0 --data "$WORK/data" --tick-ms 100 >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
i=0
while ! grep -q "listening trade=" "$WORK/server.out"; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "server did not start"; cat "$WORK/server.out"; exit 1; }
    sleep 0.1
done
TRADE=$(sed -n 's/.*listening trade=\([0-9]*\) tick=\([0-9]*\).*/\1/p' "$WORK/server.out")
TICK=$(sed -n 's/.*listening trade=\([0-9]*\) tick=\([0-9]*\).*/\2/p' "$WORK/server.out")
export ORVO_HOME="$WORK"

cli() {
    "$CLI" --trade-port "$TRADE" --tick-port "$TICK" --user demo01 --password 123456 "$@"
}
fail() {
    echo "FAILED: $*"
    exit 1
}
field() { # field NAME < line (text values only)
    sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"
}

cli account >"$WORK/out" || fail "account"
grep -q "custId=demo01" "$WORK/out" || fail "account output: $(cat "$WORK/out")"

EUR=$(cli products | grep "symbol=EURUSD ") || fail "products"
BID=$(echo "$EUR" | sed -n 's/.* bid=\([0-9.]*\).*/\1/p')
[ -n "$BID" ] || fail "no EURUSD bid in: $EUR"

OUT=$(cli --json buy EURUSD 2) || fail "buy: $OUT"
BILL=$(echo "$OUT" | field billId)
[ -n "$BILL" ] || fail "no bill id in: $OUT"

STOP=$(awk "BEGIN { printf \"%.4f\", $BID - 0.0300 }")
cli modify "$BILL" --stop "$STOP" >"$WORK/out" || fail "modify: $(cat "$WORK/out")"
cli positions | grep "billId=$BILL " | grep -q "stop=$STOP" || fail "stop not kept: $(cli positions)"

# A stop inside the minimum distance never leaves the client; the refusal names the bound.
BAD=$(awk "BEGIN { printf \"%.4f\", $BID + 0.0001 }")
cli modify "$BILL" --stop "$BAD" >"$WORK/err" 2>&1 && fail "a stop above the bid was accepted"
[ $? -eq 1 ] || fail "refused modify must exit 1"
grep -q "(<= 1\.0" "$WORK/err" || fail "the refusal names no bound: $(cat "$WORK/err")"
# A take profit beyond the server's price band (half the price away) is refused the same way.
cli buy EURUSD 1 --limit 99 >"$WORK/err" 2>&1 && fail "a take profit at 99 was accepted"
grep -q "(<= 1\.6" "$WORK/err" || fail "the band's refusal: $(cat "$WORK/err")"

cli close "$BILL" 1 >"$WORK/out" || fail "partial close: $(cat "$WORK/out")"
cli positions | grep "billId=$BILL " | grep -q "lots=1.00" || fail "partial close left: $(cli positions)"
cli close "$BILL" >"$WORK/out" || fail "close: $(cat "$WORK/out")"
cli positions | grep -q "billId=$BILL " && fail "position still open"

PRICE=$(awk "BEGIN { printf \"%.4f\", $BID - 0.0500 }")
OUT=$(cli --json pend buy EURUSD 1 "$PRICE") || fail "pend: $OUT"
ORDER=$(echo "$OUT" | field billId)
[ -n "$ORDER" ] || fail "no order id in: $OUT"
cli pending | grep -q "billId=$ORDER .*type=EL" || fail "pending order missing: $(cli pending)"
cli cancel "$ORDER" >"$WORK/out" || fail "cancel: $(cat "$WORK/out")"
cli pending | grep -q "billId=$ORDER " && fail "order still pending"

TODAY=$(date +%Y-%m-%d)
TOMORROW=$(date -d tomorrow +%Y-%m-%d)
N=$(cli history --from "$TODAY" --to "$TOMORROW" | grep -c "openBillId=$BILL ")
[ "$N" -eq 2 ] || fail "history shows $N closes of $BILL"

cli close NOSUCHBILL 2>/dev/null
[ $? -eq 1 ] || fail "closing an unknown bill must exit 1"
"$CLI" buy 2>/dev/null
[ $? -eq 2 ] || fail "a usage error must exit 2"
cli --password wrong account 2>"$WORK/err" && fail "wrong password accepted"
[ -s "$WORK/err" ] || fail "no message for a refused login"
echo "cli cycle passed"
