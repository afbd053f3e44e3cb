# SPDX-License-Identifier: MIT
"""Virtual CD-ROM drives, and the faults a run on them is given, on each
library: the classic library finds fakecd's drives at the kernel interface;
the compatibility library plays a folder of MP3 files (made here with lame)
as a drive of its own.

A drive set is a dict of what each library holds:
  classic: FAKECD_DRIVES for fakecd: drives separated by ';', each
           "[first/]frames[d],..." or "empty", after the words of the
           quirks real drives showed ("locked 4500": a tray locked shut;
           see testtools/fakecd); None: no drive at all.
  compat:  drive 0's tracks, in CD frames ('data' for a data track); []
           an empty tray; None: no drive.  Before 1.2.78 an MP3 track can
           only be floor(k * 1152 / 588) frames long for k MP3 frames,
           k >= 2 (see make_mp3).

A fault is None, 'fakecd:IOCTL=ERRNO' (the classic library's drive refuses
that ioctl once open for use), 'sdlfault:CALL,...' (the call itself fails
with calls.ERROR), or one of what no library gives, which sdlfault makes
of each SDL_CDStatus: 'record:NUMTRACKS,CUR_TRACK' (the library leaves
those counts in the drive record), 'status:N' (the call returns N) or
'types:TYPE,...' (the first tracks of the record have those type bytes).
"""
import os
import subprocess
import sys
import threading
import wave

from lib import calls
from lib.build import PATHS
from lib.libraries import by_version, environment
from lib.skip import need

SAMPLES_PER_MP3_FRAME = 1152    # MPEG-1 layer III at 44100 Hz
SAMPLES_PER_CD_FRAME = 588      # 44100 / 75
# How the compatibility library counts an MP3 track's samples: every frame
# decoded, lame's padding included; from 1.2.78 (the first version seen
# doing so; 1.2.68 does not) only the samples lame was given, as the
# encoder's header tells.
WHOLE_FRAMES, EXACT = "whole MP3 frames", "exact samples"
MP3_LENGTHS = [((1, 2, 50), WHOLE_FRAMES), ((1, 2, 78), EXACT)]


def mp3_frames_for(cd_frames):
    """The number of MP3 frames that the compatibility library reads as
    cd_frames: it decodes every frame (lame's padding included) and cuts
    the samples to whole CD frames."""
    for k in range(2, cd_frames + 3):
        if k * SAMPLES_PER_MP3_FRAME // SAMPLES_PER_CD_FRAME == cd_frames:
            return k
    sys.exit("no MP3 reads as %d CD frames; pick another length" % cd_frames)


def make_mp3(cd_frames, path, work):
    """An MP3 track of silence that the compatibility library reads as
    CD_FRAMES long.  lame writes two MP3 frames more than the silence
    needs."""
    if by_version("compat", MP3_LENGTHS) == EXACT:
        samples = cd_frames * SAMPLES_PER_CD_FRAME
    else:
        samples = (mp3_frames_for(cd_frames) - 2) * SAMPLES_PER_MP3_FRAME
    wav = os.path.join(work, "silence.wav")
    with wave.open(wav, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(bytes(4 * samples))
    subprocess.run(["lame", "--quiet", wav, path], check=True)


# The faults sdlfault makes of the drive record, by their settings.
SPOILED = {"record": "SDLFAULT_CDRECORD", "status": "SDLFAULT_CDSTATUS",
           "types": "SDLFAULT_TRACKTYPES"}


def fault_settings(fault, log, stop=None):
    """The preloaded tools and the settings that give a run FAULT; with a
    LOG, the run's library calls are recorded there; with STOP, the program
    stops itself after that call (see calls.recorder)."""
    tool, _, what = (fault or "").partition(":")
    settings = {"FAKECD_FAIL": what} if tool == "fakecd" else {}
    if tool in ("", "fakecd") and not (log or stop):
        return [], settings
    log = log or os.path.join(calls.SCRATCH.name,
                              "calls-%d.log" % next(calls.NUMBERS))
    settings.update(calls.recorder(
        log, fail=what if tool == "sdlfault" else None, stop=stop))
    if tool in SPOILED:
        settings[SPOILED[tool]] = what
    return [PATHS["sdlfault"]], settings


class Drives:
    """Runs on the drive sets of HARDWARE (by name) on LIBRARY; the
    compatibility library's discs are made in WORK, each once.  With a
    DEVICE, the classic library's runs are on that real drive instead,
    which holds what a row's drive set says (make drives)."""

    def __init__(self, library, hardware, work, device=None):
        if library == "compat":
            need("lame")    # it makes the MP3 tracks
        self.device = device
        self.library = library
        self.hardware = hardware
        self.work = work
        self.mp3s = {}
        self.folders = {}
        # Runs start at once: each disc is still made once.
        self.making = threading.Lock()

    def mp3(self, cd_frames):
        if cd_frames not in self.mp3s:
            path = os.path.join(self.work, "len%d.mp3" % cd_frames)
            make_mp3(cd_frames, path, self.work)
            self.mp3s[cd_frames] = path
        return self.mp3s[cd_frames]

    def folder(self, name, tracks):
        with self.making:
            return self.made_folder(name, tracks)

    def made_folder(self, name, tracks):
        if name not in self.folders:
            folder = os.path.join(self.work, name)
            os.mkdir(folder)
            for n, track in enumerate(tracks, 1):
                if track == "data":
                    with open(os.path.join(folder, "track%02d.dat" % n),
                              "w") as f:
                        f.write("data\n")
                else:
                    os.link(self.mp3(track),
                            os.path.join(folder, "track%02d.mp3" % n))
            self.folders[name] = folder
        return self.folders[name]

    def environment(self, name, fault=None, log=None, stop=None, preload=(),
                    **settings):
        """The environment of a run on the drives NAME with FAULT and
        SETTINGS, the tools of PRELOAD loaded too, and the name the library
        gives drive 0."""
        discs = self.hardware[name][self.library]
        tools, more = fault_settings(fault, log, stop)
        preload = list(preload) + tools
        if self.library == "classic" and self.device:
            drive0 = more["SDL_CDROM"] = self.device
        elif self.library == "classic":
            drive0 = "/dev/fakecd0"
            # After sdlfault, so that a sleep it stops in is fakecd's too.
            preload = preload + [PATHS["fakecd"]]
            if discs is not None:
                more["FAKECD_DRIVES"] = discs
                more["SDL_CDROM"] = ":".join(
                    "/dev/fakecd%d" % n for n in range(discs.count(";") + 1))
        else:
            drive0 = ""
            more["SDL_AUDIODRIVER"] = "dummy"
            if discs is not None:
                drive0 = self.folder(name, discs)
                more["SDL12COMPAT_FAKE_CDROM_PATH"] = drive0
        more.update(settings)
        return environment(self.library, preload, **more), drive0


def write_cue(discs, path):
    """A CUE sheet at PATH, with its BIN image beside it, of the one disc of
    the classic library's DISCS ("frames[d],..."): silence, and zeros for
    a data track, each track starting where the last one ends."""
    lengths = discs.split(" ")[-1].split(",")
    image = os.path.splitext(path)[0] + ".bin"
    lines = ['FILE "%s" BINARY\n' % os.path.basename(image)]
    start = 0
    for number, length in enumerate(lengths, 1):
        kind = "MODE1/2352" if length.endswith("d") else "AUDIO"
        minutes, frames = divmod(start, 75 * 60)
        lines.append("  TRACK %02d %s\n    INDEX 01 %02d:%02d:%02d\n" % (
            number, kind, minutes, frames // 75, frames % 75))
        start += int(length.rstrip("d"))
    with open(image, "wb") as f:
        f.truncate(start * 2352)
    with open(path, "w") as f:
        f.writelines(lines)
