#!/usr/bin/env bash
# grimkit's part of the demo (run by scripts/demo.sh): copies every sample to
# $GRIM_DEMO/grimkit/, lists them, extracts them to PNG and WAV files below
# extracted/, and packs each one back like its original, which must give the
# original byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
demo="$GRIM_DEMO/grimkit"
mkdir -p "$demo"
cp samples/unbaler/sample.LNK samples/soundsift/*.SDT samples/pigmentor/*.ssh "$demo/"
grimkit=$GRIM_BIN/bin/grimkit
echo "== grimkit: $demo"
cd "$demo"
"$grimkit" list sample.LNK VOICE.SDT MUSIC.SDT ./*.ssh
"$grimkit" extract -v -C extracted sample.LNK VOICE.SDT MUSIC.SDT ./*.ssh
echo "Packed back like the originals:"
for original in sample.LNK VOICE.SDT MUSIC.SDT ./*.ssh; do
  name=$(basename "$original")
  source=extracted/${name%.*}
  [ -d "$source" ] || source=$source.png
  "$grimkit" pack "$source" -o "again-$name" --like "$original"
  if cmp -s "$original" "again-$name"; then echo "  $name: the same bytes"; else echo "  $name: DIFFERENT"; exit 1; fi
done

# A game archive of the samples (a text, two textures, a bank), taken apart
# with --deep into pictures and sounds and packed back with --deep: the same
# bytes, and diff finds nothing.
echo "A game archive, extracted deep and packed back:"
mkdir -p game/tex game/snd
cp letter_8bit.ssh painted_32bit.ssh game/tex/
cp VOICE.SDT game/snd/
printf 'Grimspire data, as shipped.\n' >game/readme.txt
"$grimkit" pack game -o GAME.LNK
"$grimkit" extract -q --deep -C deep GAME.LNK
"$grimkit" pack deep/GAME -o again-GAME.LNK --like GAME.LNK --deep
if cmp -s GAME.LNK again-GAME.LNK && "$grimkit" diff GAME.LNK again-GAME.LNK; then
  echo "  GAME.LNK: the same bytes"
else
  echo "  GAME.LNK: DIFFERENT"
  exit 1
fi
