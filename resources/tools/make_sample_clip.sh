#!/bin/sh
# Makes the sample publication's clip, sample/book/media/lane.webm: five
# seconds of a sun rising over a hill, with a soft chord, in WebM (VP8 and
# Vorbis), the kind of clip a publication can embed. Needs Debian's ffmpeg.
#
#   sh resources/tools/make_sample_clip.sh
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/sample/book/media/lane.webm"
mkdir -p "$(dirname "$out")"
# A sun rising over a hill along the lane: sky, sun and hill drawn per pixel.
sun='lt(hypot(X-200,Y-(150-22*T)),16)'
hill='gt(Y,132+10*sin(X/28)+6*sin(X/9))'
ffmpeg -nostdin -hide_banner -loglevel error -y \
  -f lavfi -i "color=s=320x180:r=25:d=5,geq=r='if($sun,252,if($hill,79,110+0.7*Y+12*T))':g='if($sun,214,if($hill,107,140+0.3*Y+10*T))':b='if($sun,120,if($hill,82,200-0.5*Y))'" \
  -f lavfi -i "aevalsrc=(0.12*sin(2*PI*220*t)+0.08*sin(2*PI*277.2*t)+0.08*sin(2*PI*329.6*t))*exp(-t/3):s=44100:d=5" \
  -map 0:v -map 1:a -pix_fmt yuv420p -c:v libvpx -crf 30 -b:v 300k -c:a libvorbis -q:a 2 \
  -metadata title="Along the lane" "$out"
echo "wrote $out ($(wc -c < "$out") bytes)"
