# Sourced by the meeting benchmarks: make_fixture DIR writes DIR/fixture.raw, twelve espeak-ng phrases,
# each the start of a 5-second unit of meeting (48 kHz stereo float32), which the fixture plays in turn.
MEETING_PHRASES=(
  "Let us review the budget." "The hiring plan is next." "Sales grew in March."
  "We ship the release on Friday." "Please send the notes today." "The design review went well."
  "Anna will call the client." "The servers need more memory." "Marketing wants a new logo."
  "We meet again on Monday." "The report is almost done." "Thanks everyone for coming."
)

make_fixture() {
  local dir="$1" i
  for i in "${!MEETING_PHRASES[@]}"; do
    espeak-ng -w "$dir/phrase.wav" "${MEETING_PHRASES[$i]}"
    sox -V1 "$dir/phrase.wav" -r 48000 -c 2 -b 32 -e floating-point -t raw "$dir/unit-$(printf %02d "$i").raw" \
      pad 0 5 trim 0 5
  done
  cat "$dir"/unit-*.raw > "$dir/fixture.raw"
}
