#!/usr/bin/env bash
# Quality of grimkit's VAG ADPCM encoder, in one command:
#   scripts/bench-adpcm.sh
# For each input (speech from espeak-ng, music-like tones and a sine sweep
# from sox), the SNR of encode -> decode against the source, beside the SNR
# of ffmpeg's adpcm_ima_wav (also 4 bits a sample) encode -> decode of the
# same input. Then the in-process speed of decoding and encoding (Google
# Benchmark). Everything is generated under build/bench-adpcm/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
grim_build bench . grimkit_adpcm_snr grimkit_sound_bench >/dev/null
bin="$PWD/build/bench/bench/grimkit"
work=$(grim_scratch bench-adpcm)
grim_fresh_scratch_dir "the benchmark's folder" "$work"
grim_machine_line

# Inputs: 16-bit mono PCM WAV files.
espeak-ng -w "$work/speech-raw.wav" \
  "The archive opens, the textures turn into pictures, and every sound of the bank plays again in the editor."
sox "$work/speech-raw.wav" -b 16 -c 1 "$work/speech.wav"
sox -n -r 44100 -b 16 -c 1 "$work/music.wav" \
  synth 6 pluck C3 pluck E3 pluck G3 pluck C4 sine 110 tremolo 5 40 remix - fade 0 6 1 norm -3 \
  chorus 0.6 0.9 50 0.4 0.25 2 -t
sox -n -r 44100 -b 16 -c 1 "$work/sweep.wav" synth 8 sine 20:20000 vol 0.8

printf '| input | rate | samples | VAG ADPCM SNR (dB) | adpcm_ima_wav SNR (dB) |\n'
printf '|---|---|---|---|---|\n'
for name in speech music sweep; do
  source="$work/$name.wav"
  "$bin/grimkit_adpcm_snr" roundtrip "$source" "$work/$name-vag.wav"
  ffmpeg -v error -y -i "$source" -c:a adpcm_ima_wav "$work/$name-ima.wav"
  ffmpeg -v error -y -i "$work/$name-ima.wav" -c:a pcm_s16le "$work/$name-ima-decoded.wav"
  vag_snr="$("$bin/grimkit_adpcm_snr" compare "$source" "$work/$name-vag.wav")"
  ima_snr="$("$bin/grimkit_adpcm_snr" compare "$source" "$work/$name-ima-decoded.wav")"
  rate="$(soxi -r "$source")"
  samples="$(soxi -s "$source")"
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$rate" "$samples" "$vag_snr" "$ima_snr"
done

echo
echo "== in process (Google Benchmark, median of 5)"
"$bin/grimkit_sound_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
