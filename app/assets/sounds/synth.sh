#!/usr/bin/env bash
# synth.sh NAME OUT.mp3: synthesises one of the game's four sounds with sox.
# NAME is bell, click, tap or fanfare. Every sound is built from plain oscillators and noise with
# envelopes, so the build needs nothing but sox (and its mp3 format) and stays repeatable (-R).
set -euo pipefail
name=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rate=44100
gen() { sox -R -n -r $rate -c 1 -b 16 "$@"; }

case "$name" in
bell)
  # A struck desk bell: a quickly decaying body, a slightly detuned longer ring for shimmer,
  # and inharmonic upper partials that die away sooner, over a tiny strike transient.
  gen "$tmp/p1.wav" synth 1.7 sine 1568 fade l 0.002 1.7 1.68 gain -6
  gen "$tmp/p2.wav" synth 1.7 sine 1572 fade t 0.002 1.7 1.68 gain -15
  gen "$tmp/p3.wav" synth 0.9 sine 4233 fade l 0.002 0.9 0.88 gain -16
  gen "$tmp/p4.wav" synth 0.4 sine 8200 fade l 0.001 0.4 0.39 gain -24
  gen "$tmp/hit.wav" synth 0.012 whitenoise gain -14 highpass 3000 fade t 0 0.012 0.01
  sox -R -m "$tmp"/p[1-4].wav "$tmp/hit.wav" "$tmp/mix.wav" \
    norm -3
  ;;
click)
  # A small rocker switch: a crisp tick, then the softer settle of the rocker a moment later.
  gen "$tmp/a.wav" synth 0.010 whitenoise bandpass 3200 1200h fade t 0 0.010 0.009 gain -2
  gen "$tmp/b.wav" synth 0.006 square 1900 fade t 0 0.006 0.005 gain -10
  gen "$tmp/c.wav" synth 0.008 whitenoise bandpass 2200 1000h fade t 0 0.008 0.007 gain -10
  sox -R -m "$tmp/a.wav" "$tmp/b.wav" "$tmp/tick.wav"
  gen "$tmp/gap.wav" trim 0 0.022
  gen "$tmp/tail.wav" trim 0 0.06
  sox -R "$tmp/tick.wav" "$tmp/gap.wav" "$tmp/c.wav" "$tmp/tail.wav" "$tmp/mix.wav" norm -4
  ;;
tap)
  # A soft palm tap: a dull thump that drops in pitch under a short, muffled burst of noise.
  gen "$tmp/thump.wav" synth 0.16 sine 170:70 fade t 0.002 0.16 0.15 gain -3
  gen "$tmp/skin.wav" synth 0.07 pinknoise lowpass 1600 fade t 0.001 0.07 0.065 gain -6
  sox -R -m "$tmp/thump.wav" "$tmp/skin.wav" "$tmp/hit.wav" norm -4
  gen "$tmp/tail.wav" trim 0 0.04
  sox -R "$tmp/hit.wav" "$tmp/tail.wav" "$tmp/mix.wav"
  ;;
fanfare)
  # A short bugle call up the major chord, G C E G - E G, the last note held.
  note() { # NOTE-FILE FREQ SECONDS
    sox -R -c 2 -r $rate -n -c 1 -b 16 "$1" synth "$3" sawtooth "$2" square "$2" \
      remix 1v0.7,2v0.25 lowpass 2600 lowpass 3400 fade q 0.018 "$3" 0.05 gain -6
  }
  note "$tmp/n1.wav" 392.00 0.13
  note "$tmp/n2.wav" 523.25 0.13
  note "$tmp/n3.wav" 659.25 0.13
  note "$tmp/n4.wav" 783.99 0.26
  note "$tmp/n5.wav" 659.25 0.13
  sox -R -c 2 -r $rate -n -c 1 -b 16 "$tmp/n6.wav" synth 0.62 sawtooth 783.99 square 783.99 \
    remix 1v0.7,2v0.25 lowpass 2600 lowpass 3400 tremolo 5.5 18 fade q 0.018 0.62 0.22 gain -6
  gen "$tmp/gap.wav" trim 0 0.025
  g="$tmp/gap.wav"
  sox -R "$tmp/n1.wav" "$g" "$tmp/n2.wav" "$g" "$tmp/n3.wav" "$g" "$tmp/n4.wav" "$g" \
    "$tmp/n5.wav" "$g" "$tmp/n6.wav" "$tmp/line.wav"
  sox -R "$tmp/line.wav" "$tmp/mix.wav" pad 0 0.35 reverb 30 50 60 norm -3
  ;;
*)
  echo "synth.sh: unknown sound '$name'" >&2
  exit 1
  ;;
esac

sox -R "$tmp/mix.wav" -r $rate -c 1 -C 128 "$out"
