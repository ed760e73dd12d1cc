"""Clips for the media tests and figures, made with Debian's ffmpeg from
frames that carry their own number (framecode.py) and from ffmpeg's sine
source: nothing is downloaded.

    make(path, kind, seconds)

kind: "webm" (VP8 and Vorbis, the seek index at the end, as ffmpeg writes
it), "webm-cues-front" (the index before the clusters), "webm-vp9" (VP9 and
Opus), "ogg" (Vorbis sound alone)."""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FPS = 25
SIZE = "320x240"


def available():
    return shutil.which("ffmpeg") is not None


def make(path, kind, seconds):
    ffmpeg = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]
    sine = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%g" % seconds]
    if kind == "ogg":
        # Noise at a high quality, so that the file is larger than the
        # player's first read and its duration has to come from its end.
        noise = ["-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:amplitude=0.3:duration=%g"
                 % seconds]
        subprocess.run(ffmpeg + noise + ["-ac", "2", "-c:a", "libvorbis", "-q:a", "10", path],
                       check=True)
        return path
    frames = subprocess.Popen([sys.executable, os.path.join(HERE, "framecode.py"), "--seconds",
                               str(seconds), "--fps", str(FPS), "--size", SIZE],
                              stdout=subprocess.PIPE)
    video = ["-f", "rawvideo", "-pix_fmt", "rgb24", "-s", SIZE, "-r", str(FPS), "-i", "-"]
    # 4:2:0, which players of this age decode (from RGB ffmpeg would pick 4:4:4).
    # Noise in the lower half (the code rows above stay clean) at a high
    # rate makes the file larger than the player's first read: it must
    # fetch the index and every far seek by range.
    noise = ["-filter_complex", "[0:v]split[a][b];[b]crop=iw:ih/2:0:ih/2,noise=alls=40:allf=t[n];"
             "[a][n]overlay=0:H/2[v]"]
    common = noise + ["-map", "[v]", "-map", "1:a", "-pix_fmt", "yuv420p", "-g", str(2 * FPS)]
    codecs = {
        "webm": ["-c:v", "libvpx", "-b:v", "6M", "-c:a", "libvorbis", "-q:a", "4"],
        "webm-cues-front": ["-c:v", "libvpx", "-b:v", "6M", "-c:a", "libvorbis", "-q:a", "4",
                            "-cues_to_front", "1"],
        "webm-vp9": ["-c:v", "libvpx-vp9", "-b:v", "6M", "-deadline", "realtime", "-cpu-used", "8",
                     "-c:a", "libopus", "-b:a", "96k"],
    }[kind]
    subprocess.run(ffmpeg + video + sine + common + codecs + [path], stdin=frames.stdout,
                   check=True)
    frames.stdout.close()
    frames.wait()
    return path
